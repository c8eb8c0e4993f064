// Estimated cost in bits (times PRICE_ONE) of every literal and match form, from the code lengths
// of the block written last, or from defaults before the first block. Parsers compare choices
// with these prices; the block writer keeps them current.
#pragma once

#include <stdint.h>

#include "pack/lz_alphabet.h"

constexpr uint32_t PRICE_ONE = 16;  // one bit

class LzPrices {
 public:
  LzPrices() { set_defaults(nullptr); }

  // Defaults; literal prices from byte counts of the data ahead when given (256 counts).
  void set_defaults(const uint32_t* byte_counts);
  // Literal prices alone, from byte counts of the data ahead, with the share of literals among
  // the main-table symbols of the last block; the match prices stay.
  void set_literals(const uint32_t* byte_counts);
  // From the code lengths of the four tables (lz::TABLE_LENGTHS in header order); symbols without a
  // code are priced as if they were rare.
  void set_from_frequencies(const uint32_t* main, const uint32_t* dist, const uint32_t* low,
                            const uint32_t* rep_length);

  uint32_t literal(uint8_t byte) const { return main_[byte]; }
  uint32_t repeat_last() const { return main_[lz::SYMBOL_REPEAT_MATCH]; }
  // length 2..257
  uint32_t recent(int k, uint32_t length) const {
    return main_[lz::SYMBOL_RECENT_DIST + k] + recent_length_[length];
  }
  // distance 1..256
  uint32_t short_match(uint32_t distance) const { return short_[distance - 1]; }
  // The distance part of a new-distance match: slot symbol, extra bits, low bits.
  uint32_t distance(uint32_t distance) const {
    uint32_t slot = dist_slot(distance);
    if (slot <= lz::LAST_PLAIN_DIST_SLOT) return dist_[slot];
    return dist_[slot] + low_[(distance - 1) & 15];
  }
  // The length part of a new-distance match, by coded length 3..258.
  uint32_t new_length(uint32_t coded_length) const { return new_length_[coded_length]; }
  // A whole new-distance match; the length must be codable at that distance.
  uint32_t new_match(uint32_t length, uint32_t dist) const {
    return new_length_[length - long_distance_bonus(dist)] + distance(dist);
  }

 private:
  void derive();

  // Symbol prices; dist_ adds the extra bits above the low four to dist_symbol_.
  uint32_t main_[lz::MAIN_SYMBOLS];
  uint32_t dist_symbol_[lz::DIST_SYMBOLS];
  uint32_t dist_[lz::DIST_SYMBOLS];
  uint32_t low_[16];
  uint32_t rep_length_[lz::REP_LENGTH_SYMBOLS];
  uint32_t new_length_[MAX_NEW_CODED_LENGTH + 1];
  uint32_t recent_length_[MAX_RECENT_LENGTH + 1];
  uint32_t short_[MAX_SHORT_DISTANCE];
  double literal_share_ = 0.6;
};
