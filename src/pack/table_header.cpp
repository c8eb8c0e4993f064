// Table headers. The 404 lengths are turned into code-length symbols by a shortest-path search
// over the positions (single symbols, repeat runs, zero runs), run twice: first with flat
// prices, then with the code lengths the first result earns.
#include "pack/table_header.h"

#include <string.h>

#include "pack/bit_writer.h"
#include "pack/huffman_lengths.h"

namespace {

constexpr int SYMBOL_REPEAT_SHORT = 16;  // 3 bits: 3..10 times
constexpr int SYMBOL_REPEAT_LONG = 17;   // 7 bits: 11..138 times
constexpr int SYMBOL_ZEROS_SHORT = 18;
constexpr int SYMBOL_ZEROS_LONG = 19;
constexpr int MAX_RUN = 138;
// Price of a symbol the first-pass code left without a length, so the second search still has a
// finite cost for it.
constexpr uint32_t UNAVAILABLE_PRICE = 16;

struct Sequence {
  int count = 0;
  uint8_t symbols[lz::TABLE_LENGTHS];
  uint8_t extra[lz::TABLE_LENGTHS];
};

// Extra bits of a run: 3..10 store run-3 in 3 bits (0..7), 11..138 store run-11 in 7 bits
// (0..127).
int run_bits(int run) { return run <= 10 ? 3 : 7; }

// Cheapest sequence for lengths under the given symbol prices.
void plan_sequence(const uint8_t* lengths, const uint8_t* previous, const uint32_t* price, Sequence& out) {
  // cost[i] is the fewest bits found for coding lengths[i..end]; cost[TABLE_LENGTHS] = 0 is the
  // base the backward loop builds on.
  uint32_t cost[lz::TABLE_LENGTHS + 1];
  int16_t step[lz::TABLE_LENGTHS];  // 1: single symbol; > 1: a run of that many
  uint8_t run_symbol[lz::TABLE_LENGTHS];
  cost[lz::TABLE_LENGTHS] = 0;
  int zero_run = 0, same_run = 0;  // runs starting at i, counted from the end
  for (int i = lz::TABLE_LENGTHS - 1; i >= 0; i--) {
    zero_run = lengths[i] == 0 ? zero_run + 1 : 0;
    if (i + 1 < static_cast<int>(lz::TABLE_LENGTHS) && lengths[i] == lengths[i + 1]) same_run++;
    else same_run = 1;

    // The change modulo 16 from the decoder's length; with previous all zero this is the length
    // itself. Example: length 3 over previous 5 gives (3 - 5) & 15 = 14.
    int single = (lengths[i] - previous[i]) & 15;
    cost[i] = price[single] + cost[i + 1];
    step[i] = 1;
    run_symbol[i] = static_cast<uint8_t>(single);
    // Runs of the previous length: lengths[i..] equal lengths[i - 1].
    if (i > 0 && lengths[i] == lengths[i - 1]) {
      int longest = same_run < MAX_RUN ? same_run : MAX_RUN;
      for (int run = 3; run <= longest; run++) {
        int symbol = run <= 10 ? SYMBOL_REPEAT_SHORT : SYMBOL_REPEAT_LONG;
        uint32_t c = price[symbol] + static_cast<uint32_t>(run_bits(run)) + cost[i + run];
        // Strict comparison: on a tie the single symbol, or the shorter run tried first, is kept.
        if (c < cost[i]) {
          cost[i] = c;
          step[i] = static_cast<int16_t>(run);
          run_symbol[i] = static_cast<uint8_t>(symbol);
        }
      }
    }
    if (zero_run >= 3) {
      int longest = zero_run < MAX_RUN ? zero_run : MAX_RUN;
      for (int run = 3; run <= longest; run++) {
        int symbol = run <= 10 ? SYMBOL_ZEROS_SHORT : SYMBOL_ZEROS_LONG;
        uint32_t c = price[symbol] + static_cast<uint32_t>(run_bits(run)) + cost[i + run];
        if (c < cost[i]) {
          cost[i] = c;
          step[i] = static_cast<int16_t>(run);
          run_symbol[i] = static_cast<uint8_t>(symbol);
        }
      }
    }
  }
  out.count = 0;
  // Walks forward along the chosen steps, so each run skips the positions it covers.
  for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i += step[i]) {
    out.symbols[out.count] = run_symbol[i];
    int run = step[i];
    out.extra[out.count] = static_cast<uint8_t>(run == 1 ? 0 : run <= 10 ? run - 3 : run - 11);
    out.count++;
  }
}

// Bits of the 20 code lengths as the header stores them.
uint32_t code_length_field_bits(const uint8_t* code_lengths) {
  uint32_t bits = 0;
  // Mirrors the loop in write_table_header bit for bit: a run of 3..17 zeros costs 8 bits, a
  // length of 15 costs 8 (escape then 0), any other length 4.
  for (uint32_t i = 0; i < lz::CODE_LENGTH_SYMBOLS;) {
    if (code_lengths[i] == 0) {
      int zeros = 0;
      while (i + zeros < lz::CODE_LENGTH_SYMBOLS && code_lengths[i + zeros] == 0 && zeros < 17) zeros++;
      if (zeros >= 3) {
        bits += 8;
        i += zeros;
        continue;
      }
    }
    bits += code_lengths[i] == 15 ? 8 : 4;
    i++;
  }
  return bits;
}

void plan_with(const uint8_t* lengths, const uint8_t* previous, TableHeaderPlan& plan) {
  uint32_t price[lz::CODE_LENGTH_SYMBOLS];
  // The first pass prices every symbol at a flat 5 bits.
  for (uint32_t s = 0; s < lz::CODE_LENGTH_SYMBOLS; s++) price[s] = 5;
  Sequence sequence;
  uint32_t freq[lz::CODE_LENGTH_SYMBOLS];
  for (int pass = 0; pass < 2; pass++) {
    plan_sequence(lengths, previous, price, sequence);
    memset(freq, 0, sizeof freq);
    for (int k = 0; k < sequence.count; k++) freq[sequence.symbols[k]]++;
    // The code is rebuilt from the second pass's own frequencies too, so every symbol that
    // sequence uses ends up with a code length.
    build_code_lengths(freq, lz::CODE_LENGTH_SYMBOLS, MAX_CODE_LENGTH, plan.code_lengths);
    for (uint32_t s = 0; s < lz::CODE_LENGTH_SYMBOLS; s++) {
      price[s] = plan.code_lengths[s] != 0 ? plan.code_lengths[s] : UNAVAILABLE_PRICE;
    }
  }
  plan.count = sequence.count;
  memcpy(plan.symbols, sequence.symbols, static_cast<size_t>(sequence.count));
  memcpy(plan.extra, sequence.extra, static_cast<size_t>(sequence.count));
  // 2 for the LZ bit and the keep bit.
  uint32_t bits = 2 + code_length_field_bits(plan.code_lengths);
  for (int k = 0; k < sequence.count; k++) {
    int symbol = sequence.symbols[k];
    bits += plan.code_lengths[symbol];
    // Symbols 16 and 18 are even and carry 3 extra bits; 17 and 19 are odd and carry 7.
    if (symbol >= SYMBOL_REPEAT_SHORT) bits += (symbol & 1) == 0 ? 3 : 7;
  }
  plan.bits = bits;
}

}  // namespace

void plan_table_header(const uint8_t* lengths, const uint8_t* previous, TableHeaderPlan& plan) {
  static const uint8_t zeros[lz::TABLE_LENGTHS] = {};
  // The absolute coding is always planned; the change coding only competes with it.
  plan_with(lengths, zeros, plan);
  plan.keep_previous = false;
  bool any_previous = false;
  for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) any_previous |= previous[i] != 0;
  // With previous all zero the change coding is the same as the absolute one, so it is not planned
  // twice.
  if (!any_previous) return;
  TableHeaderPlan delta;
  plan_with(lengths, previous, delta);
  // Strict comparison: on equal size the absolute coding is kept.
  if (delta.bits < plan.bits) {
    plan = delta;
    plan.keep_previous = true;
  }
}

void write_table_header(const TableHeaderPlan& plan, BitWriter& writer) {
  writer.put_bits(0, 1);  // LZ block
  writer.put_bits(plan.keep_previous ? 1 : 0, 1);
  const uint8_t* cl = plan.code_lengths;
  for (uint32_t i = 0; i < lz::CODE_LENGTH_SYMBOLS;) {
    if (cl[i] == 0) {
      int zeros = 0;
      while (i + zeros < lz::CODE_LENGTH_SYMBOLS && cl[i + zeros] == 0 && zeros < 17) zeros++;
      if (zeros >= 3) {
        writer.put_bits(15, 4);
        // zeros - 2 lies in 1..15, leaving 0 after the escape to mean a literal length of 15.
        writer.put_bits(static_cast<uint32_t>(zeros - 2), 4);
        i += zeros;
        continue;
      }
    }
    if (cl[i] == 15) {
      writer.put_bits(15, 4);
      writer.put_bits(0, 4);
    } else {
      writer.put_bits(cl[i], 4);
    }
    i++;
  }
  uint16_t codes[lz::CODE_LENGTH_SYMBOLS];
  // Canonical codes from the planned lengths; each symbol's code is followed by its 3- or 7-bit
  // extra field.
  build_canonical_codes(cl, lz::CODE_LENGTH_SYMBOLS, codes);
  for (int k = 0; k < plan.count; k++) {
    int symbol = plan.symbols[k];
    writer.put_bits(codes[symbol], cl[symbol]);
    if (symbol == SYMBOL_REPEAT_SHORT || symbol == SYMBOL_ZEROS_SHORT) writer.put_bits(plan.extra[k], 3);
    else if (symbol == SYMBOL_REPEAT_LONG || symbol == SYMBOL_ZEROS_LONG) writer.put_bits(plan.extra[k], 7);
  }
}
