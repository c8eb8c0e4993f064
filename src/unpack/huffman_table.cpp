// HuffmanTable: limits, the symbol order and the quick table; the search for codes longer than
// the quick table covers.
#include "unpack/huffman_table.h"

#include <string.h>

namespace {

constexpr uint32_t CLAMPED_LIMIT = 0xFFFF;

uint32_t symbol_at(const HuffmanTable& table, uint32_t length, uint32_t peek) {
  uint32_t index = table.first_index[length] + ((peek - table.limit[length - 1]) >> (16 - length));
  if (index >= table.symbol_count) index = 0;
  return table.symbols[index];
}

// An unclamped limit[L] is a sum of terms count << (16 - k) with k <= L, so for L <= QUICK_BITS
// it is a multiple of 1 << (16 - QUICK_BITS): every peek that shares its top QUICK_BITS bits
// compares alike with it, finds the same length, and (the bits below are shifted out of the
// index) the same symbol. The codes of length L start at slot limit[L-1] >> (16 - QUICK_BITS),
// where the codes before them end, and each fills 1 << (QUICK_BITS - L) slots in a row, its
// index one past the code before. A clamped limit, 0xFFFF, is above every peek (bit 0 cleared:
// at most 0xFFFE), as 0x10000 would be: it ends the quick table. Slots past limit[QUICK_BITS]
// stay 0.
void fill_quick_table(HuffmanTable& table) {
  constexpr uint32_t SLOT_SHIFT = 16 - HuffmanTable::QUICK_BITS;
  constexpr uint32_t SLOTS = 1u << HuffmanTable::QUICK_BITS;
  uint32_t slot = 0;
  for (uint32_t length = 1; length <= HuffmanTable::QUICK_BITS && slot < SLOTS; length++) {
    const uint32_t end = table.limit[length] == CLAMPED_LIMIT ? SLOTS : table.limit[length] >> SLOT_SHIFT;
    const uint32_t run = 1u << (HuffmanTable::QUICK_BITS - length);
    uint32_t index = table.first_index[length];
    for (; slot < end; slot += run, index++) {
      const uint32_t symbol = table.symbols[index < table.symbol_count ? index : 0];
      const uint16_t entry = static_cast<uint16_t>((symbol << 4) | length);
      for (uint32_t i = 0; i < run; i++) table.quick[slot + i] = entry;
    }
  }
  for (; slot < SLOTS; slot++) table.quick[slot] = 0;
}

}  // namespace

void build_huffman_table(HuffmanTable& table, const uint8_t* lengths, uint32_t count) {
  // Clear the symbols, count the lengths. Four interleaved counts: runs of one length (a
  // table header can be all zeros) would otherwise make each increment wait for the one before.
  uint32_t partial[4][16] = {};
  uint32_t s = 0;
  for (; s + 4 <= count; s += 4) {
    for (uint32_t k = 0; k < 4; k++) partial[k][lengths[s + k] & 15]++;
  }
  for (; s < count; s++) partial[0][lengths[s] & 15]++;
  uint32_t count_of[16];
  for (uint32_t length = 0; length < 16; length++) {
    count_of[length] = partial[0][length] + partial[1][length] + partial[2][length] + partial[3][length];
  }
  memset(table.symbols, 0, sizeof table.symbols);
  count_of[0] = 0;
  table.limit[0] = 0;
  table.first_index[0] = 0;

  // Limits and first indexes. N stays below 299 << 16: no overflow.
  uint32_t n = 0;
  for (uint32_t length = 1; length <= HuffmanTable::MAX_LENGTH; length++) {
    n = 2 * (n + count_of[length]);
    uint32_t limit = n << (15 - length);
    table.limit[length] = limit > CLAMPED_LIMIT ? CLAMPED_LIMIT : limit;
    table.first_index[length] = table.first_index[length - 1] + count_of[length - 1];
  }

  // Symbols by length, by value within one length.
  uint32_t next[16];
  memcpy(next, table.first_index, sizeof next);
  for (s = 0; s < count; s++) {
    const uint32_t length = lengths[s] & 15;
    if (length != 0) table.symbols[next[length]++] = static_cast<uint16_t>(s);
  }

  // Then the quick lookup of the short codes.
  table.symbol_count = count;
  fill_quick_table(table);
}

uint32_t find_long_code(const HuffmanTable& table, uint32_t peek) {
  // The quick table has ruled out every length up to QUICK_BITS; limit never decreases, so the
  // first limit above the peek gives the length, and 15 when none up to 14 is.
  uint32_t length = HuffmanTable::QUICK_BITS + 1;
  while (length < HuffmanTable::MAX_LENGTH && peek >= table.limit[length]) length++;
  return (symbol_at(table, length, peek) << 4) | length;
}
