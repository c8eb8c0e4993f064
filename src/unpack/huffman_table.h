// HuffmanTable: canonical codes of at most 15 bits, built from a list of code lengths, decoded
// from a BitReader. Codes of up to QUICK_BITS bits are found with one lookup; longer ones by
// comparing the peeked value with the left-justified limit of each length.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

struct HuffmanTable {
  static constexpr uint32_t MAX_SYMBOLS = 299;
  static constexpr uint32_t MAX_LENGTH = 15;
  static constexpr uint32_t QUICK_BITS = 10;

  uint32_t symbol_count = 0;
  // limit[L]: the left-justified 16-bit bound of all codes of length L or less, clamped to 0xFFFF.
  uint32_t limit[16] = {};
  // first_index[L]: where the symbols of length L start in symbols.
  uint32_t first_index[16] = {};
  // Ordered by code length, and by value within one length; unused places hold 0.
  uint16_t symbols[MAX_SYMBOLS] = {};
  // By the top QUICK_BITS bits of a peek: (symbol << 4) | length, or 0 for a longer code.
  uint16_t quick[1u << QUICK_BITS] = {};
};

// lengths: count code lengths (only the low 4 bits count; 0: symbol not used), count <= MAX_SYMBOLS.
// Lengths that do not form a complete prefix code are accepted.
void build_huffman_table(HuffmanTable& table, const uint8_t* lengths, uint32_t count);

// (symbol << 4) | length of the code at the top of peek (bit 0 cleared), which is longer than
// QUICK_BITS.
uint32_t find_long_code(const HuffmanTable& table, uint32_t peek);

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
