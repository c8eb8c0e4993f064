// Method-29 streams for tests and fuzz seeds, written construct by construct: table headers
// (plain, delta coded, with runs, or spelled out code by code), literals, every kind of match,
// block and entry ends. The writer also keeps the bytes the decoder must produce, following the
// byte-by-byte rules; write_random_entry strings random constructs together.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "unpack/lz_tables.h"

namespace test_stream {

enum TableId { MAIN_TABLE, DIST_TABLE, LOW_DIST_TABLE, REP_LENGTH_TABLE, TABLE_COUNT };

constexpr uint32_t TABLE_SIZES[TABLE_COUNT] = {lz::MAIN_SYMBOLS, lz::DIST_SYMBOLS, lz::LOW_DIST_SYMBOLS,
                                               lz::REP_LENGTH_SYMBOLS};
constexpr uint32_t TABLE_OFFSETS[TABLE_COUNT] = {0, lz::MAIN_SYMBOLS, lz::MAIN_SYMBOLS + lz::DIST_SYMBOLS,
                                                 lz::MAIN_SYMBOLS + lz::DIST_SYMBOLS + lz::LOW_DIST_SYMBOLS};
constexpr uint32_t WINDOW = 4194304;

// Misuse of the writer is a broken test, not a decoder fault.
inline void require(bool condition) {
  if (!condition) abort();
}

struct Code {
  uint32_t bits = 0;
  uint32_t length = 0;  // 0: the symbol has no code
};

// Canonical codes as the decoder assigns them: shorter codes first, by symbol within a length.
inline std::vector<Code> canonical_codes(const uint8_t* lengths, uint32_t count) {
  std::vector<Code> codes(count);
  uint32_t next = 0;
  for (uint32_t length = 1; length <= 15; length++) {
    for (uint32_t s = 0; s < count; s++) {
      if ((lengths[s] & 15) == length) codes[s] = {next++, length};
    }
    require(next <= (1u << length));  // no more codes than fit
    next <<= 1;
  }
  return codes;
}

class StreamWriter {
 public:
  // Every symbol usable: main 9 bits, the others 6.
  static void default_lengths(uint8_t* lengths) {
    memset(lengths, 6, lz::TABLE_LENGTHS);
    memset(lengths, 9, lz::MAIN_SYMBOLS);
  }

  // An LZ table header, aligned to a byte first. keep: coded as changes of the lengths before
  // (bit 0x4000); runs: equal lengths as runs (codes 16 to 19).
  void table_header(const uint8_t* lengths, bool keep = false, bool runs = false) {
    uint8_t code_lengths[lz::CODE_LENGTH_SYMBOLS];
    memset(code_lengths, 5, sizeof code_lengths);
    begin_header(keep, code_lengths);
    for (uint32_t i = 0; i < lz::TABLE_LENGTHS;) {
      uint32_t run = 1;
      while (i + run < lz::TABLE_LENGTHS && lengths[i + run] == lengths[i]) run++;
      if (runs && run >= 3 && lengths[i] == 0) {
        run = run > 138 ? 138 : run;
        if (run <= 10) length_code(18, run - 3);
        else length_code(19, run - 11);
      } else if (runs && run >= 3 && i > 0 && lengths[i - 1] == lengths[i]) {
        run = run > 138 ? 138 : run;
        if (run <= 10) length_code(16, run - 3);
        else length_code(17, run - 11);
      } else {
        run = 1;
        length_code(keep ? (lengths[i] - prev_lengths_[i]) & 15 : lengths[i]);
      }
      i += run;
    }
    end_header(lengths);
  }
  void default_table_header() {
    uint8_t lengths[lz::TABLE_LENGTHS];
    default_lengths(lengths);
    table_header(lengths);
  }
  // A new block with the default tables; the low-bit repeat ends with it.
  void next_default_block() {
    uint8_t lengths[lz::TABLE_LENGTHS];
    default_lengths(lengths);
    next_block(lengths);
  }

  // A header spelled out: the flag bits and the 20 code lengths (15 as 15 0, three or more
  // zeros as 15 Z), then length_code for each code, then end_header with the lengths the
  // decoder must end up with.
  void begin_header(bool keep, const uint8_t* code_lengths) {
    bits.align();
    bits.write(0, 1);
    bits.write(keep ? 1 : 0, 1);
    if (!keep) memset(prev_lengths_, 0, sizeof prev_lengths_);
    for (uint32_t i = 0; i < lz::CODE_LENGTH_SYMBOLS;) {
      uint32_t zeros = 0;
      while (i + zeros < lz::CODE_LENGTH_SYMBOLS && code_lengths[i + zeros] == 0 && zeros < 17) zeros++;
      if (zeros >= 3) {
        bits.write(15, 4);
        bits.write(zeros - 2, 4);
        i += zeros;
        continue;
      }
      bits.write(code_lengths[i], 4);
      if (code_lengths[i] == 15) bits.write(0, 4);
      i++;
    }
    code_length_codes_ = canonical_codes(code_lengths, lz::CODE_LENGTH_SYMBOLS);
    last_low_bits = 0;
    low_bits_repeat = 0;
  }
  void length_code(uint32_t code, uint32_t field = 0) {
    write_code(code_length_codes_, code);
    if (code == 16 || code == 18) bits.write(field, 3);
    if (code == 17 || code == 19) bits.write(field, 7);
  }
  void end_header(const uint8_t* lengths) {
    memcpy(prev_lengths_, lengths, sizeof prev_lengths_);
    for (int t = 0; t < TABLE_COUNT; t++) codes_[t] = canonical_codes(lengths + TABLE_OFFSETS[t], TABLE_SIZES[t]);
  }

  void symbol(TableId table, uint32_t symbol) { write_code(codes_[table], symbol); }

  void literal(uint8_t c) {
    symbol(MAIN_TABLE, c);
    expected.push_back(static_cast<char>(c));
  }
  void literals(const std::string& text) {
    for (char c : text) literal(static_cast<uint8_t>(c));
  }

  // A match with a new distance (symbols 271..298). length is what is copied, including the
  // one or two bytes that far distances add. repeat_low_bits: write low-distance symbol 16.
  void match(uint32_t length, uint32_t distance, bool repeat_low_bits = false) {
    const uint32_t bonus = long_distance_bonus(distance);
    require(length >= 3 + bonus);
    new_match(length - 3 - bonus, distance, repeat_low_bits);
  }
  // The same with the length field as it is coded (0..255): 3 + field + the bonus are copied.
  void new_match(uint32_t length_field, uint32_t distance, bool repeat_low_bits = false) {
    using namespace lz;
    require(distance >= 1 && distance <= WINDOW && length_field <= 255);
    write_length(MAIN_TABLE, SYMBOL_NEW_MATCH, length_field);
    uint32_t slot = DIST_SLOTS - 1;
    while (DISTANCE.base[slot] + 1 > distance) slot--;
    symbol(DIST_TABLE, slot);
    const uint32_t extra = distance - 1 - DISTANCE.base[slot];
    const uint32_t extra_bits = DISTANCE.bits[slot];
    if (extra_bits > 0 && slot <= LAST_PLAIN_DIST_SLOT) {
      bits.write(extra, extra_bits);
    } else if (extra_bits > 0) {
      if (extra_bits > 4) bits.write(extra >> 4, extra_bits - 4);
      const uint32_t low = extra & 15;
      if (low_bits_repeat > 0) {
        require(low == last_low_bits);
        low_bits_repeat--;
      } else if (repeat_low_bits) {
        require(low == last_low_bits);
        symbol(LOW_DIST_TABLE, LOW_DIST_REPEAT);
        low_bits_repeat = LOW_DIST_REPEAT_COUNT;
      } else {
        symbol(LOW_DIST_TABLE, low);
        last_low_bits = low;
      }
    }
    push_distance(distance);
    remember_and_copy(length_field + 3 + long_distance_bonus(distance), distance);
  }
  static uint32_t long_distance_bonus(uint32_t distance) {
    return (distance >= lz::LONG_DISTANCE_1 ? 1 : 0) + (distance >= lz::LONG_DISTANCE_2 ? 1 : 0);
  }
  // Two bytes from a distance of 1..256 (symbols 263..270).
  void short_match(uint32_t distance) {
    using namespace lz;
    require(distance >= 1 && distance <= 256);
    uint32_t k = SHORT_SLOTS - 1;
    while (SHORT_BASE[k] + 1u > distance) k--;
    symbol(MAIN_TABLE, SYMBOL_SHORT_MATCH + k);
    bits.write(distance - 1 - SHORT_BASE[k], SHORT_BITS[k]);
    push_distance(distance);
    remember_and_copy(2, distance);
  }
  // A match with recent distance index 0..3 (symbols 259..262), length 2..257.
  void recent_match(uint32_t index, uint32_t length) {
    require(index < 4 && length >= 2 && length - 2 <= 255);
    const uint32_t distance = recent_dists[index];
    for (uint32_t i = index; i > 0; i--) recent_dists[i] = recent_dists[i - 1];
    recent_dists[0] = distance;
    symbol(MAIN_TABLE, lz::SYMBOL_RECENT_DIST + index);
    write_length(REP_LENGTH_TABLE, 0, length - 2);
    remember_and_copy(length, distance);
  }
  // Symbol 258: the last match again (nothing before any match).
  void repeat_last_match() {
    symbol(MAIN_TABLE, lz::SYMBOL_REPEAT_MATCH);
    if (repeat_length != 0) copy(repeat_length, repeat_dist);
  }
  // Symbol 256 with bits 0 and the hint: new_tables_next makes the next solid entry begin with
  // a table header of its own.
  void end_entry(bool new_tables_next = false) {
    symbol(MAIN_TABLE, lz::SYMBOL_END_OF_BLOCK);
    bits.write(0, 1);
    bits.write(new_tables_next ? 1 : 0, 1);
  }
  // Symbol 256 with bit 1, then a new table header.
  void next_block(const uint8_t* lengths, bool keep = false, bool runs = false) {
    symbol(MAIN_TABLE, lz::SYMBOL_END_OF_BLOCK);
    bits.write(1, 1);
    table_header(lengths, keep, runs);
  }

  // The packed data of the entry written so far. The next entry starts a fresh stream; tables,
  // distances and the expected output go on.
  std::string take_entry() {
    std::string packed = bits.bytes();
    bits = BitWriter();
    return packed;
  }

  // The output so far as the window would give it: a distance reaching before the first byte
  // finds the window as it was (window_before, the first byte going to window_start), or zeros.
  uint8_t byte_at_distance(uint32_t distance) const {
    const int64_t from = static_cast<int64_t>(expected.size()) - (distance == 0 ? WINDOW : distance);
    if (from >= 0) return static_cast<uint8_t>(expected[static_cast<size_t>(from)]);
    return window_before != nullptr ? window_before[(window_start + from) & (WINDOW - 1)] : 0;
  }

  BitWriter bits;
  std::string expected;  // every byte the decoder must produce, over all entries written
  uint32_t recent_dists[4] = {};
  uint32_t repeat_dist = 0;
  uint32_t repeat_length = 0;
  uint32_t last_low_bits = 0;
  uint32_t low_bits_repeat = 0;  // long distances still to reuse last_low_bits
  const uint8_t* window_before = nullptr;  // WINDOW bytes
  uint32_t window_start = 0;

 private:
  void write_code(const std::vector<Code>& codes, uint32_t symbol) {
    require(symbol < codes.size() && codes[symbol].length != 0);
    bits.write(codes[symbol].bits, codes[symbol].length);
  }
  // A length slot symbol (first_symbol + slot) and its extra bits for value 0..255.
  void write_length(TableId table, uint32_t first_symbol, uint32_t value) {
    uint32_t slot = lz::LENGTH_SLOTS - 1;
    while (lz::LENGTH_BASE[slot] > value) slot--;
    symbol(table, first_symbol + slot);
    if (lz::LENGTH_BITS[slot] != 0) bits.write(value - lz::LENGTH_BASE[slot], lz::LENGTH_BITS[slot]);
  }
  void push_distance(uint32_t distance) {
    for (int i = 3; i > 0; i--) recent_dists[i] = recent_dists[i - 1];
    recent_dists[0] = distance;
  }
  void remember_and_copy(uint32_t length, uint32_t distance) {
    repeat_dist = distance;
    repeat_length = length;
    copy(length, distance);
  }
  void copy(uint32_t length, uint32_t distance) {
    for (uint32_t i = 0; i < length; i++) expected.push_back(static_cast<char>(byte_at_distance(distance)));
  }

  std::vector<Code> codes_[TABLE_COUNT];
  std::vector<Code> code_length_codes_;
  uint8_t prev_lengths_[lz::TABLE_LENGTHS] = {};
};

// Lengths for a table of count symbols, all used: every symbol starts at 15 bits, then random
// symbols are made shorter while the code space allows, so that codes of every length occur.
inline void random_lengths(std::mt19937& rng, uint8_t* lengths, uint32_t count) {
  uint32_t used = 0;  // code space in units of 2^-15
  for (uint32_t s = 0; s < count; s++) lengths[s] = 15;
  used = count;
  const uint32_t tries = count * 8;
  for (uint32_t i = 0; i < tries; i++) {
    const uint32_t s = rng() % count;
    if (lengths[s] <= 1) continue;
    const uint32_t growth = 1u << (15 - lengths[s]);
    if (used + growth > 32768) continue;
    used += growth;
    lengths[s]--;
  }
}

inline void random_table_lengths(std::mt19937& rng, uint8_t* lengths) {
  for (int t = 0; t < TABLE_COUNT; t++) random_lengths(rng, lengths + TABLE_OFFSETS[t], TABLE_SIZES[t]);
}

// About size bytes of random constructs with the tables in force: literals, new matches near
// and far (some with low-distance symbol 16), short, recent and repeated matches, and now and
// then a new block whose lengths are delta coded or written with runs.
inline void write_random_entry(StreamWriter& writer, std::mt19937& rng, size_t size) {
  // Distances from 33 on code their low 4 bits with the low-distance table.
  constexpr uint32_t FIRST_LOW_CODED = 33;
  const size_t target = writer.expected.size() + size;
  while (writer.expected.size() < target) {
    const size_t produced = writer.expected.size();
    const uint32_t history = produced < WINDOW ? static_cast<uint32_t>(produced) : WINDOW;
    const uint32_t kind = rng() % 100;
    if (kind < 40 || history < 300) {
      writer.literal(static_cast<uint8_t>(rng() % 8 == 0 ? rng() : 'a' + rng() % 4));
    } else if (kind < 70) {
      const uint32_t limit = rng() % 4 == 0 ? history : 300;
      uint32_t distance = 1 + rng() % limit;
      bool repeat_low_bits = false;
      if (distance >= FIRST_LOW_CODED && (writer.low_bits_repeat > 0 || rng() % 8 == 0)) {
        // Same low bits as the last ones, within the same slot (slot bases there are multiples
        // of 16).
        distance = (((distance - 1) & ~15u) | writer.last_low_bits) + 1;
        if (distance > history) distance -= 16;
        repeat_low_bits = distance >= FIRST_LOW_CODED;
      }
      if (distance < FIRST_LOW_CODED && writer.low_bits_repeat > 0) distance = 1 + rng() % 32;
      writer.new_match(rng() % 3 == 0 ? rng() % 256 : rng() % 12, distance, repeat_low_bits);
    } else if (kind < 80) {
      writer.short_match(1 + rng() % 256);
    } else if (kind < 90) {
      if (writer.recent_dists[3] != 0) writer.recent_match(rng() % 4, 2 + rng() % 40);
    } else if (kind < 97) {
      writer.repeat_last_match();
    } else {
      uint8_t lengths[lz::TABLE_LENGTHS];
      random_table_lengths(rng, lengths);
      writer.next_block(lengths, rng() % 2 == 0, rng() % 2 == 0);
    }
  }
}

}  // namespace test_stream
