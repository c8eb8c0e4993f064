// The fixed tables of method 29: length slots, short distances and distance slots. Computed at
// compile time, so they exist before the first decoder without any start-up code.
#pragma once

#include <stdint.h>

namespace lz {

constexpr uint32_t LENGTH_SLOTS = 28;
constexpr uint8_t LENGTH_BASE[LENGTH_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                               24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t LENGTH_BITS[LENGTH_SLOTS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                               2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

constexpr uint32_t SHORT_SLOTS = 8;
constexpr uint8_t SHORT_BASE[SHORT_SLOTS] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t SHORT_BITS[SHORT_SLOTS] = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr uint32_t DIST_SLOTS = 60;
// Slots above this one code their lowest 4 bits with the low-distance table.
constexpr uint32_t LAST_PLAIN_DIST_SLOT = 9;

struct DistanceSlots {
  uint32_t base[DIST_SLOTS];
  uint8_t bits[DIST_SLOTS];
};

// 4 slots of 0 extra bits, 2 each of 1..15, 14 of 16, none of 17, 12 of 18; each base follows
// the range of the slot before.
constexpr DistanceSlots make_distance_slots() {
  DistanceSlots slots{};
  uint32_t n = 0;
  for (int i = 0; i < 4; i++) slots.bits[n++] = 0;
  for (uint8_t b = 1; b <= 15; b++) {
    slots.bits[n++] = b;
    slots.bits[n++] = b;
  }
  for (int i = 0; i < 14; i++) slots.bits[n++] = 16;
  for (int i = 0; i < 12; i++) slots.bits[n++] = 18;
  slots.base[0] = 0;
  for (uint32_t i = 1; i < DIST_SLOTS; i++) slots.base[i] = slots.base[i - 1] + (1u << slots.bits[i - 1]);
  return slots;
}

constexpr DistanceSlots DISTANCE = make_distance_slots();

static_assert(DISTANCE.base[9] == 24 && DISTANCE.base[32] == 65536 && DISTANCE.base[36] == 262144 &&
                  DISTANCE.base[48] == 1048576,
              "distance bases");
static_assert(DISTANCE.base[DIST_SLOTS - 1] + (1u << DISTANCE.bits[DIST_SLOTS - 1]) == 4194304,
              "the largest distance is the window size");

// Matches at these distances or farther get one more length byte each.
constexpr uint32_t LONG_DISTANCE_1 = 0x2000;
constexpr uint32_t LONG_DISTANCE_2 = 0x40000;

// Symbols of the main table.
constexpr uint32_t SYMBOL_END_OF_BLOCK = 256;
constexpr uint32_t SYMBOL_FILTER = 257;
constexpr uint32_t SYMBOL_REPEAT_MATCH = 258;
constexpr uint32_t SYMBOL_RECENT_DIST = 259;  // 259..262
constexpr uint32_t SYMBOL_SHORT_MATCH = 263;  // 263..270
constexpr uint32_t SYMBOL_NEW_MATCH = 271;    // 271..298
// The low-distance symbol that repeats the last low bits for the next 15 long distances.
constexpr uint32_t LOW_DIST_REPEAT = 16;
constexpr uint32_t LOW_DIST_REPEAT_COUNT = 15;

// Alphabet sizes and the layout of the 404 code lengths of a table header.
constexpr uint32_t MAIN_SYMBOLS = 299;
constexpr uint32_t DIST_SYMBOLS = 60;
constexpr uint32_t LOW_DIST_SYMBOLS = 17;
constexpr uint32_t REP_LENGTH_SYMBOLS = 28;
constexpr uint32_t CODE_LENGTH_SYMBOLS = 20;
constexpr uint32_t TABLE_LENGTHS = MAIN_SYMBOLS + DIST_SYMBOLS + LOW_DIST_SYMBOLS + REP_LENGTH_SYMBOLS;

// Header bits of a block: the PPM flag, and (LZ) the delta coding against the previous lengths.
constexpr uint32_t BLOCK_PPM = 0x8000;
constexpr uint32_t BLOCK_KEEP_LENGTHS = 0x4000;

}  // namespace lz
