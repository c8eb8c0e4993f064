// Table headers: read back bit by bit as the format defines them (flag bits, the 20 code-length
// lengths with their 15 escape, the 404 lengths with changes, repeats and zero runs), they give
// the lengths that were planned, their planned size is their written size, and coding against
// the previous lengths is chosen where it is shorter.
#include <stdint.h>
#include <string.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pack/bit_writer.h"
#include "pack/huffman_lengths.h"
#include "pack/table_header.h"
#include "unpack/bit_reader.h"
#include "unpack/huffman_table.h"

namespace {

using Lengths = std::vector<uint8_t>;

struct ReadHeader {
  bool keep = false;
  Lengths code_lengths = Lengths(lz::CODE_LENGTH_SYMBOLS);
  Lengths lengths = Lengths(lz::TABLE_LENGTHS);
};

// The header as a decoder reads it, previous being the lengths in force before it.
ReadHeader read_header(BitReader& reader, const Lengths& previous) {
  ReadHeader h;
  uint32_t v = reader.peek_bits();
  EXPECT_EQ(v & 0x8000, 0u) << "an LZ block";
  h.keep = (v & 0x4000) != 0;
  reader.skip_bits(2);
  for (uint32_t i = 0; i < lz::CODE_LENGTH_SYMBOLS;) {
    uint32_t l = reader.read_bits(4);
    if (l != 15) {
      h.code_lengths[i++] = static_cast<uint8_t>(l);
      continue;
    }
    uint32_t z = reader.read_bits(4);
    if (z == 0) {
      h.code_lengths[i++] = 15;
    } else {
      for (uint32_t k = 0; k < z + 2 && i < lz::CODE_LENGTH_SYMBOLS; k++) h.code_lengths[i++] = 0;
    }
  }
  HuffmanTable table;
  build_huffman_table(table, h.code_lengths.data(), lz::CODE_LENGTH_SYMBOLS);
  Lengths base = h.keep ? previous : Lengths(lz::TABLE_LENGTHS, 0);
  for (uint32_t i = 0; i < lz::TABLE_LENGTHS;) {
    uint32_t n = decode_symbol(table, reader);
    if (n < 16) {
      h.lengths[i] = static_cast<uint8_t>((n + base[i]) & 15);
      i++;
      continue;
    }
    EXPECT_TRUE(n >= 18 || i > 0) << "a repeat needs a length before it";
    uint32_t count = (n == 16 || n == 18) ? reader.read_bits(3) + 3 : reader.read_bits(7) + 11;
    uint8_t value = n < 18 && i > 0 ? h.lengths[i - 1] : 0;
    for (uint32_t k = 0; k < count && i < lz::TABLE_LENGTHS; k++) h.lengths[i++] = value;
  }
  return h;
}

// A complete set of code lengths for the four tables from random counts.
Lengths random_lengths(std::mt19937& random, int unused_in_eight) {
  static const int offset[4] = {0, DIST_TABLE_OFFSET, LOW_DIST_TABLE_OFFSET, REP_LENGTH_TABLE_OFFSET};
  static const int size[4] = {lz::MAIN_SYMBOLS, lz::DIST_SYMBOLS, lz::LOW_DIST_SYMBOLS, lz::REP_LENGTH_SYMBOLS};
  Lengths lengths(lz::TABLE_LENGTHS);
  for (int t = 0; t < 4; t++) {
    std::vector<uint32_t> freq(static_cast<size_t>(size[t]));
    for (uint32_t& f : freq) f = static_cast<int>(random() % 8) < unused_in_eight ? 0 : 1 + (random() % 3000) / (1 + random() % 50);
    build_code_lengths(freq.data(), size[t], 15, lengths.data() + offset[t]);
  }
  return lengths;
}

void check_round_trip(const Lengths& lengths, const Lengths& previous, TableHeaderPlan* out_plan = nullptr) {
  TableHeaderPlan plan;
  plan_table_header(lengths.data(), previous.data(), plan);
  BitWriter writer;
  write_table_header(plan, writer);
  EXPECT_EQ(writer.bit_count(), plan.bits);
  writer.align_to_byte();
  BitReader reader;
  reader.load(writer.data(), static_cast<uint32_t>(writer.size()));
  ReadHeader h = read_header(reader, previous);
  EXPECT_EQ(h.keep, plan.keep_previous);
  EXPECT_EQ(h.lengths, lengths);
  if (out_plan) *out_plan = plan;
}

TEST(PackTableHeader, RandomTablesReadBackExactly) {
  std::mt19937 random(1);
  Lengths zeros(lz::TABLE_LENGTHS, 0);
  for (int trial = 0; trial < 100; trial++) {
    SCOPED_TRACE(trial);
    check_round_trip(random_lengths(random, trial % 8), zeros);
  }
}

TEST(PackTableHeader, SimilarPreviousLengthsAreCodedAsChanges) {
  std::mt19937 random(2);
  int kept = 0;
  for (int trial = 0; trial < 50; trial++) {
    SCOPED_TRACE(trial);
    Lengths previous = random_lengths(random, 2);
    Lengths next = previous;
    for (int k = 0; k < 12; k++) {
      int i = static_cast<int>(random() % lz::TABLE_LENGTHS);
      next[i] = static_cast<uint8_t>(1 + random() % 15);  // the header codes any lengths
    }
    TableHeaderPlan with_previous, alone;
    check_round_trip(next, previous, &with_previous);
    check_round_trip(next, Lengths(lz::TABLE_LENGTHS, 0), &alone);
    EXPECT_LE(with_previous.bits, alone.bits);
    kept += with_previous.keep_previous;
  }
  EXPECT_GT(kept, 40);
}

TEST(PackTableHeader, UnrelatedPreviousLengthsAreIgnored) {
  // Nothing in common with a header of long runs: the plain coding is shorter.
  Lengths previous(lz::TABLE_LENGTHS);
  for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) previous[i] = static_cast<uint8_t>(1 + (i * 7) % 15);
  Lengths next(lz::TABLE_LENGTHS, 0);
  for (int i = 0; i < 256; i++) next[i] = 8;
  next[lz::SYMBOL_END_OF_BLOCK] = 8;
  TableHeaderPlan plan;
  check_round_trip(next, previous, &plan);
  EXPECT_FALSE(plan.keep_previous);
  EXPECT_LT(plan.bits, 2 + 80 + 40u);  // a few runs: 8 x 257 lengths, then zeros
}

TEST(PackTableHeader, RunsCrossTablesAndStopAtTheLastLength) {
  Lengths lengths(lz::TABLE_LENGTHS, 0);
  lengths[lz::SYMBOL_END_OF_BLOCK] = 1;
  lengths['a'] = 1;  // everything else unused: 400 zeros in runs of at most 138
  check_round_trip(lengths, Lengths(lz::TABLE_LENGTHS, 0));
  Lengths all(lz::TABLE_LENGTHS, 9);  // not a valid code, but the header carries any lengths
  check_round_trip(all, Lengths(lz::TABLE_LENGTHS, 0));
}

TEST(PackTableHeader, CodeLengthLengthsUseTheEscapeForFifteenAndZeroRuns) {
  // Code lengths 1..15 with 15 twice and four unused symbols (three in a row): every form of the
  // 4-bit field. The 404 lengths: 202 singles alternating 0 and 3, then two long zero runs.
  const uint8_t code_lengths[lz::CODE_LENGTH_SYMBOLS] = {1, 2, 3, 4, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 15};
  TableHeaderPlan plan;
  memcpy(plan.code_lengths, code_lengths, sizeof code_lengths);
  plan.keep_previous = false;
  plan.count = 0;
  Lengths expected(lz::TABLE_LENGTHS, 0);
  for (int i = 0; i < 202; i++) {
    uint8_t symbol = static_cast<uint8_t>(i % 2 == 0 ? 0 : 3);
    plan.symbols[plan.count] = symbol;
    plan.extra[plan.count++] = 0;
    expected[i] = symbol;
  }
  plan.symbols[plan.count] = 19;
  plan.extra[plan.count++] = 138 - 11;
  plan.symbols[plan.count] = 19;
  plan.extra[plan.count++] = 64 - 11;

  BitWriter writer;
  write_table_header(plan, writer);
  writer.align_to_byte();
  BitReader reader;
  reader.load(writer.data(), static_cast<uint32_t>(writer.size()));
  ReadHeader h = read_header(reader, Lengths(lz::TABLE_LENGTHS, 0));
  EXPECT_EQ(h.code_lengths, Lengths(code_lengths, code_lengths + lz::CODE_LENGTH_SYMBOLS));
  EXPECT_EQ(h.lengths, expected);
}

}  // namespace
