// The method-29 LZ alphabets from the writing side. The fixed tables (length and distance slots,
// short distances, symbol numbers) are the decoder's own, from unpack/lz_tables.h; this adds what
// only a writer needs: the lookups from a length or a distance to its slot, the table layout as
// int offsets, and the limits on what each match form can code.
#pragma once

#include <stdint.h>

#include "unpack/lz_tables.h"

constexpr uint32_t LZ_WINDOW_SIZE = 1u << 22;  // 4 MB

// Where each table's lengths start among the 404 of a header.
constexpr uint32_t DIST_TABLE_OFFSET = lz::MAIN_SYMBOLS;
constexpr uint32_t LOW_DIST_TABLE_OFFSET = DIST_TABLE_OFFSET + lz::DIST_SYMBOLS;
constexpr uint32_t REP_LENGTH_TABLE_OFFSET = LOW_DIST_TABLE_OFFSET + lz::LOW_DIST_SYMBOLS;

constexpr int MAX_CODE_LENGTH = 15;

// Long distances one repeat symbol covers: its own and the next 15.
constexpr uint32_t LOW_REPEAT_SPAN = lz::LOW_DIST_REPEAT_COUNT + 1;

// A new distance codes its length minus 3; the decoder adds one when the distance is at least
// lz::LONG_DISTANCE_1 and one more from lz::LONG_DISTANCE_2 on.
constexpr uint32_t MIN_NEW_CODED_LENGTH = 3;
constexpr uint32_t MAX_NEW_CODED_LENGTH = 258;  // slot 27: 224 + 3 + 31
constexpr uint32_t MAX_RECENT_LENGTH = 257;      // 224 + 2 + 31
constexpr uint32_t MAX_SHORT_DISTANCE = 256;
// The longest match any symbol produces: a distance of 262144 or more with coded length 258.
constexpr uint32_t MAX_MATCH_LENGTH = MAX_NEW_CODED_LENGTH + 2;
// Farthest distance the writer uses. The decoder reaches 4194304; one less keeps the match
// finders' cyclic tables (one slot per window position) free of a slot about to be reused.
constexpr uint32_t MAX_DISTANCE = LZ_WINDOW_SIZE - 1;

struct LzSlotTables {
  uint8_t length_slot[256];                // slot of (length - 3) for new distances, (length - 2) for recent
  uint8_t short_slot[MAX_SHORT_DISTANCE];  // slot of distance - 1
};
const LzSlotTables& lz_slots();

inline uint32_t long_distance_bonus(uint32_t distance) {
  return (distance >= lz::LONG_DISTANCE_1 ? 1u : 0u) + (distance >= lz::LONG_DISTANCE_2 ? 1u : 0u);
}

inline int highest_bit(uint32_t value) { return 31 - __builtin_clz(value); }

// Slot of a distance 1..4194304: two slots per power of two up to 2^17, then slots of 2^16 up
// to 2^20 and of 2^18 up to the window size (all counted on distance - 1).
inline uint32_t dist_slot(uint32_t distance) {
  uint32_t x = distance - 1;
  if (x < 4) return x;
  if (x < 0x20000) {
    uint32_t k = static_cast<uint32_t>(highest_bit(x));
    return 2 * k + ((x >> (k - 1)) & 1);
  }
  if (x < 0x100000) return 34 + ((x - 0x20000) >> 16);
  return 48 + ((x - 0x100000) >> 18);
}

// Whether a new-distance match of this length and distance can be coded.
inline bool new_match_codable(uint32_t length, uint32_t distance) {
  uint32_t bonus = long_distance_bonus(distance);
  return length >= MIN_NEW_CODED_LENGTH + bonus && length <= MAX_NEW_CODED_LENGTH + bonus;
}
