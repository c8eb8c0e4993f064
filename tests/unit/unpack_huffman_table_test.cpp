// HuffmanTable: the cases the decoding rule singles out (no codes, one code, a complete code
// down to 15 bits) and, on random length sets, the table with its quick lookup, and the packed
// tables of every lookup width the LZ loop uses, against a plain reading of the rule for every
// possible peek.
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "unpack/bit_reader.h"
#include "unpack/huffman_table.h"

namespace {

struct Decoded {
  uint32_t symbol;
  uint32_t bits;  // consumed
  bool operator==(const Decoded& other) const { return symbol == other.symbol && bits == other.bits; }
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  return out << "symbol " << d.symbol << ", " << d.bits << " bits";
}

// decode_symbol on a reader whose next 16 bits are peek.
Decoded decode_peek(const HuffmanTable& table, uint32_t peek) {
  static BitReader reader;
  const uint8_t bytes[3] = {static_cast<uint8_t>(peek >> 8), static_cast<uint8_t>(peek), 0};
  reader.load(bytes, sizeof bytes);
  uint32_t symbol = decode_symbol(table, reader);
  return {symbol, static_cast<uint32_t>(reader.byte_pos) * 8 + reader.bit_pos};
}

// The rule read plainly: limits as sums clamped to 0xFFFF, a linear search for the length, an
// index past the symbols taken as 0.
class ReferenceTable {
 public:
  explicit ReferenceTable(const std::vector<uint8_t>& lengths) : symbols_(lengths.size(), 0) {
    uint32_t count_of[16] = {};
    for (uint8_t length : lengths) count_of[length & 15]++;
    count_of[0] = 0;
    for (uint32_t l = 1; l <= 15; l++) {
      uint64_t sum = 0;
      for (uint32_t k = 1; k <= l; k++) sum += uint64_t{count_of[k]} << (16 - k);
      limit_[l] = sum > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(sum);
      first_index_[l] = first_index_[l - 1] + count_of[l - 1];
    }
    size_t n = 0;
    for (uint32_t l = 1; l <= 15; l++) {
      for (size_t s = 0; s < lengths.size(); s++) {
        if ((lengths[s] & 15) == l) symbols_[n++] = static_cast<uint32_t>(s);
      }
    }
  }

  Decoded decode(uint32_t peek) const {
    const uint32_t v = peek & 0xFFFE;
    uint32_t length = 15;
    for (uint32_t l = 1; l <= 14; l++) {
      if (v < limit_[l]) {
        length = l;
        break;
      }
    }
    uint32_t index = first_index_[length] + ((v - limit_[length - 1]) >> (16 - length));
    if (index >= symbols_.size()) index = 0;
    return {symbols_[index], length};
  }

 private:
  uint32_t limit_[16] = {};
  uint32_t first_index_[16] = {};
  std::vector<uint32_t> symbols_;
};

HuffmanTable table_of(const std::vector<uint8_t>& lengths) {
  HuffmanTable table;
  build_huffman_table(table, lengths.data(), static_cast<uint32_t>(lengths.size()));
  return table;
}

TEST(UnpackHuffmanTable, NoCodesDecodeAsSymbolZeroInFifteenBits) {
  const HuffmanTable table = table_of(std::vector<uint8_t>(20, 0));
  for (uint32_t peek : {0x0000u, 0x1234u, 0x8000u, 0xFFFFu}) {
    SCOPED_TRACE(peek);
    EXPECT_EQ(decode_peek(table, peek), (Decoded{0, 15}));
  }
}

// One symbol (5) of length 1 in 17: a 0 bit is that symbol; after a 1 bit the 15-bit search
// lands on cleared entries (symbol 0) while the index stays below 17, and on symbols[0], the
// symbol itself, once it reaches 17. Only the low 4 bits of a length count.
TEST(UnpackHuffmanTable, OneCodeOfLengthOne) {
  std::vector<uint8_t> lengths(17, 0);
  lengths[5] = 0x11;
  const HuffmanTable table = table_of(lengths);
  struct Case {
    uint32_t peek;
    Decoded expected;
  };
  // Index = 1 + ((peek & 0xFFFE) - 0x8000) / 2.
  const Case cases[] = {
      {0x0000, {5, 1}},  {0x7FFF, {5, 1}},  {0x8000, {0, 15}},
      {0x801F, {0, 15}}, {0x8020, {5, 15}}, {0xFFFF, {5, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peek);
    EXPECT_EQ(decode_peek(table, c.peek), c.expected);
  }
}

// Lengths 1, 2, ..., 14, 15, 15 form a complete code; the all-ones 15-bit code is the last
// symbol of length 15, whatever the 16th bit.
TEST(UnpackHuffmanTable, CompleteCodeDownToFifteenBits) {
  std::vector<uint8_t> lengths;
  for (uint8_t l = 1; l <= 15; l++) lengths.push_back(l);
  lengths.push_back(15);
  const HuffmanTable table = table_of(lengths);
  EXPECT_EQ(decode_peek(table, 0xFFFE), (Decoded{15, 15}));
  EXPECT_EQ(decode_peek(table, 0xFFFF), (Decoded{15, 15}));
  EXPECT_EQ(decode_peek(table, 0xFFFC), (Decoded{14, 15}));
  EXPECT_EQ(decode_peek(table, 0x0000), (Decoded{0, 1}));
  EXPECT_EQ(decode_peek(table, 0xBFFF), (Decoded{1, 2}));
  EXPECT_EQ(decode_peek(table, 0xFFC0), (Decoded{10, 11}));
}

// Complete, incomplete and over-full length sets of every alphabet size the decoder uses.
std::vector<uint8_t> random_lengths(std::mt19937& rng, int round) {
  const uint32_t sizes[] = {299, 60, 17, 28, 20};
  const uint32_t count = sizes[round % 5];
  std::vector<uint8_t> lengths(count);
  switch (round % 4) {
    case 0:  // anything, mostly over-full
      for (uint8_t& l : lengths) l = static_cast<uint8_t>(rng() % 16);
      break;
    case 1:  // mostly long codes, some unused: incomplete
      for (uint8_t& l : lengths) l = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(9 + rng() % 7);
      break;
    case 2: {  // complete or nearly so, with short and long codes
      uint32_t used = 0;
      for (uint8_t& l : lengths) {
        l = 15;
        used += 1;
      }
      for (uint32_t i = 0; i < count * 16; i++) {
        uint8_t& l = lengths[rng() % count];
        if (l > 1 && used + (1u << (15 - l)) <= 32768) {
          used += 1u << (15 - l);
          l--;
        }
      }
      break;
    }
    default:  // a few short codes among zeros
      for (uint8_t& l : lengths) l = rng() % 5 == 0 ? static_cast<uint8_t>(1 + rng() % 10) : 0;
      break;
  }
  return lengths;
}

// Every one of the 65536 peeks must decode to the same symbol and length as the plain rule.
TEST(UnpackHuffmanTable, QuickLookupMatchesThePlainRule) {
  std::mt19937 rng(29);
  for (int round = 0; round < 60; round++) {
    const std::vector<uint8_t> lengths = random_lengths(rng, round);
    SCOPED_TRACE(testing::Message() << "round " << round);
    const HuffmanTable table = table_of(lengths);
    const ReferenceTable reference(lengths);
    for (uint32_t peek = 0; peek < 0x10000; peek++) {
      Decoded got = decode_peek(table, peek);
      Decoded want = reference.decode(peek);
      if (!(got == want)) {
        ADD_FAILURE() << "peek " << peek << ": " << got << " instead of " << want;
        break;
      }
    }
  }
}

// A packed table of BITS gives, for every peek, symbol_entries[symbol] + length of the plain
// rule's code: from the lookup where the code has up to BITS bits, else from an entry of 0 and
// the search for long codes.
template <uint32_t BITS>
void check_packed_table(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> symbol_entries(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++) symbol_entries[s] = static_cast<uint32_t>((s + 1) << 8);
  auto table = std::make_unique<PackedTable<BITS>>();
  table->build(lengths.data(), static_cast<uint32_t>(lengths.size()), symbol_entries.data());
  const ReferenceTable reference(lengths);
  for (uint32_t peek = 0; peek < 0x10000; peek++) {
    const Decoded want = reference.decode(peek);
    const uint32_t entry = table->entries[peek >> (16 - BITS)];
    const bool in_lookup = want.bits <= BITS;
    const uint32_t got = in_lookup ? entry : table->long_entry(peek, symbol_entries.data());
    if (got != symbol_entries[want.symbol] + want.bits || (entry == 0) == in_lookup) {
      ADD_FAILURE() << BITS << "-bit lookup, peek " << peek << ": entry " << entry << ", long entry "
                    << table->long_entry(peek, symbol_entries.data()) << " for " << want;
      return;
    }
  }
}

TEST(UnpackHuffmanTable, PackedTablesMatchThePlainRule) {
  std::mt19937 rng(36);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::vector<uint8_t> lengths = random_lengths(rng, round);
    check_packed_table<8>(lengths);
    check_packed_table<10>(lengths);
    check_packed_table<11>(lengths);
  }
  // Before its first build a table sends every peek to the long-code search, which decodes
  // symbol 0 in 15 bits as an empty code does.
  const PackedTable<11> fresh;
  const uint32_t symbol_entries[1] = {0x100};
  for (uint32_t slot = 0; slot < (1u << 11); slot++) ASSERT_EQ(fresh.entries[slot], 0u);
  EXPECT_EQ(fresh.long_entry(0x1234, symbol_entries), 0x100u + 15);
}

}  // namespace
