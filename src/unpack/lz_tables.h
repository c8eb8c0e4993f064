// The fixed tables of method 29: length slots, short distances and distance slots. Computed at
// compile time, so they exist before the first decoder without any start-up code.
#pragma once

#include <stdint.h>

namespace lz {

constexpr uint32_t WINDOW_SIZE = 4194304;
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;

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
static_assert(DISTANCE.base[DIST_SLOTS - 1] + (1u << DISTANCE.bits[DIST_SLOTS - 1]) == WINDOW_SIZE,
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

// Entries of the packed tables the symbol loop decodes with (PackedTable): one word per symbol,
// to which the table adds the code length.
//   bits 0-5   the bits a lookup consumes, the code and the extra bits read with it: at most 29,
//              so that a shift by the whole entry (the hardware takes the count modulo the word
//              size, 32 or 64) shifts by exactly them
//   bits 6-9   the count of those extra bits, which follow the code
// Main table: bits 10-12 the kind of symbol, bits 16-30 its value (a literal, the length base
// of a match, the distance base of a short match, the index of a recent distance, or the
// symbol that stops the loop), bit 31 set for a literal alone, so that the commonest test is
// one of the sign. Distance table: bit 10 set where the low 4 bits are coded apart,
// bits 11-31 the distance base + 1, or there the base / 16. Low-distance table: bits 16-31 the
// symbol. Repeat-length table: bits 16-31 the length base + 2. An entry of 0 stands for a code
// longer than the lookup (and fills the lookup of a table not built yet, whose every code
// decodes as symbol 0 in 15 bits).
constexpr uint32_t ENTRY_CONSUMED_MASK = 63;
constexpr uint32_t ENTRY_EXTRA_SHIFT = 6;
constexpr uint32_t ENTRY_EXTRA_MASK = 15;
constexpr uint32_t ENTRY_VALUE_SHIFT = 16;
constexpr uint32_t KIND_MASK = 7u << 10;  // never 0 in an entry of the main table
constexpr uint32_t KIND_LITERAL = 1u << 10;
constexpr uint32_t KIND_MATCH = 2u << 10;
constexpr uint32_t KIND_RECENT = 3u << 10;
constexpr uint32_t KIND_REPEAT = 4u << 10;
constexpr uint32_t KIND_SHORT = 5u << 10;
constexpr uint32_t KIND_STOP = 6u << 10;
constexpr uint32_t ENTRY_LITERAL = 1u << 31;
constexpr uint32_t DIST_LOW_CODED = 1u << 10;
constexpr uint32_t DIST_BASE_SHIFT = 11;

// Lookup widths: most codes of the main table are 11 bits or shorter.
constexpr uint32_t MAIN_LOOKUP_BITS = 11;
constexpr uint32_t DIST_LOOKUP_BITS = 10;
constexpr uint32_t LOW_DIST_LOOKUP_BITS = 8;
constexpr uint32_t REP_LENGTH_LOOKUP_BITS = 8;

constexpr uint32_t with_extra(uint32_t extra) { return extra | (extra << ENTRY_EXTRA_SHIFT); }

struct SymbolEntries {
  uint32_t main[MAIN_SYMBOLS];
  uint32_t dist[DIST_SYMBOLS];
  uint32_t low_dist[LOW_DIST_SYMBOLS];
  uint32_t rep_length[REP_LENGTH_SYMBOLS];
};

constexpr SymbolEntries make_symbol_entries() {
  SymbolEntries e{};
  for (uint32_t s = 0; s < SYMBOL_END_OF_BLOCK; s++) e.main[s] = ENTRY_LITERAL | KIND_LITERAL | (s << ENTRY_VALUE_SHIFT);
  e.main[SYMBOL_END_OF_BLOCK] = KIND_STOP | (SYMBOL_END_OF_BLOCK << ENTRY_VALUE_SHIFT);
  e.main[SYMBOL_FILTER] = KIND_STOP | (SYMBOL_FILTER << ENTRY_VALUE_SHIFT);
  e.main[SYMBOL_REPEAT_MATCH] = KIND_REPEAT;
  for (uint32_t k = 0; k < 4; k++) e.main[SYMBOL_RECENT_DIST + k] = KIND_RECENT | (k << ENTRY_VALUE_SHIFT);
  for (uint32_t k = 0; k < SHORT_SLOTS; k++) {
    e.main[SYMBOL_SHORT_MATCH + k] =
        KIND_SHORT | with_extra(SHORT_BITS[k]) | ((SHORT_BASE[k] + 1u) << ENTRY_VALUE_SHIFT);
  }
  for (uint32_t k = 0; k < LENGTH_SLOTS; k++) {
    e.main[SYMBOL_NEW_MATCH + k] =
        KIND_MATCH | with_extra(LENGTH_BITS[k]) | ((LENGTH_BASE[k] + 3u) << ENTRY_VALUE_SHIFT);
    e.rep_length[k] = with_extra(LENGTH_BITS[k]) | ((LENGTH_BASE[k] + 2u) << ENTRY_VALUE_SHIFT);
  }
  for (uint32_t k = 0; k < DIST_SLOTS; k++) {
    e.dist[k] = k <= LAST_PLAIN_DIST_SLOT
                    ? with_extra(DISTANCE.bits[k]) | ((DISTANCE.base[k] + 1) << DIST_BASE_SHIFT)
                    : with_extra(DISTANCE.bits[k] - 4u) | DIST_LOW_CODED | ((DISTANCE.base[k] >> 4) << DIST_BASE_SHIFT);
  }
  for (uint32_t k = 0; k < LOW_DIST_SYMBOLS; k++) e.low_dist[k] = k << ENTRY_VALUE_SHIFT;
  return e;
}

constexpr SymbolEntries SYMBOL_ENTRIES = make_symbol_entries();

constexpr bool coded_bases_fit() {
  for (uint32_t k = LAST_PLAIN_DIST_SLOT + 1; k < DIST_SLOTS; k++) {
    if (DISTANCE.base[k] % 16 != 0 || (DISTANCE.base[k] >> 4) >= (1u << (32 - DIST_BASE_SHIFT))) return false;
  }
  return true;
}
static_assert(coded_bases_fit(), "the bases of the slots with coded low bits are multiples of 16 that fit their field");
static_assert(DISTANCE.bits[DIST_SLOTS - 1] - 4 <= ENTRY_EXTRA_MASK && DISTANCE.bits[LAST_PLAIN_DIST_SLOT] <= 4,
              "extra bit counts fit their field");

}  // namespace lz
