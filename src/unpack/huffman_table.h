// HuffmanTable: canonical codes of at most 15 bits, built from a list of code lengths, decoded
// from a BitReader. Codes of up to QUICK_BITS bits are found with one lookup; longer ones by
// comparing the peeked value with the left-justified limit of each length. PackedTable is the
// form the LZ symbol loop decodes with: one lookup gives a word that says what the code stands
// for, its length and its extra bits.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

// The canonical code itself, without a lookup table.
struct HuffmanCode {
  static constexpr uint32_t MAX_SYMBOLS = 299;
  static constexpr uint32_t MAX_LENGTH = 15;

  uint32_t symbol_count = 0;
  // limit[L]: the left-justified 16-bit bound of all codes of length L or less, clamped to 0xFFFF.
  uint32_t limit[16] = {};
  // first_index[L]: where the symbols of length L start in symbols.
  uint32_t first_index[16] = {};
  // Ordered by code length, and by value within one length; unused places hold 0.
  uint16_t symbols[MAX_SYMBOLS] = {};
};

struct HuffmanTable : HuffmanCode {
  static constexpr uint32_t QUICK_BITS = 10;

  // By the top QUICK_BITS bits of a peek: (symbol << 4) | length, or 0 for a longer code.
  uint16_t quick[1u << QUICK_BITS] = {};
};

// lengths: count code lengths (only the low 4 bits count; 0: symbol not used), count <= MAX_SYMBOLS.
// Lengths that do not form a complete prefix code are accepted.
void build_huffman_code(HuffmanCode& code, const uint8_t* lengths, uint32_t count);
// The code and its quick table.
void build_huffman_table(HuffmanTable& table, const uint8_t* lengths, uint32_t count);

// (symbol << 4) | length of the code at the top of peek (bit 0 cleared), which is known to be
// at least first_length bits long.
uint32_t find_long_code(const HuffmanCode& code, uint32_t peek, uint32_t first_length = HuffmanTable::QUICK_BITS + 1);

// A symbol 0..symbol_count-1; its code is consumed. Reader: a BitReader, or a BitBuffer holding
// at least MAX_LENGTH bits.
template <class Reader>
inline uint32_t decode_symbol(const HuffmanTable& table, Reader& reader) {
  const uint32_t peek = reader.peek_bits() & 0xFFFE;
  uint32_t entry = table.quick[peek >> (16 - HuffmanTable::QUICK_BITS)];
  if (entry == 0) entry = find_long_code(table, peek);
  reader.skip_bits(entry & 15);
  return entry >> 4;
}

// entries[i], for the codes of up to `bits` bits that start with the bits of i:
// symbol_entries[symbol] + the code length, which is never 0; 0 where a longer code starts.
void fill_packed_entries(const HuffmanCode& code, const uint32_t* symbol_entries, uint32_t* entries, uint32_t bits);

// A code with packed entries by the top BITS bits of a peek. What an entry holds is the
// caller's: symbol_entries gives one word per symbol, to which the code length is added. Entries
// of 0 (all of them before the first build) stand for codes longer than BITS.
template <uint32_t BITS>
struct PackedTable {
  static constexpr uint32_t LOOKUP_BITS = BITS;

  void build(const uint8_t* lengths, uint32_t count, const uint32_t* symbol_entries) {
    build_huffman_code(code, lengths, count);
    fill_packed_entries(code, symbol_entries, entries, BITS);
  }
  // The entry of a code longer than BITS at the top of peek (16 bits).
  uint32_t long_entry(uint32_t peek, const uint32_t* symbol_entries) const {
    const uint32_t found = find_long_code(code, peek & 0xFFFE, BITS + 1);
    return symbol_entries[found >> 4] + (found & 15);
  }

  HuffmanCode code;
  uint32_t entries[1u << BITS] = {};
};
