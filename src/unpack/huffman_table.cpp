// HuffmanTable: limits, the symbol order, the quick table and packed entries; the search for
// codes longer than a lookup covers.
#include "unpack/huffman_table.h"

#include <string.h>

namespace {

constexpr uint32_t CLAMPED_LIMIT = 0xFFFF;

uint32_t symbol_at(const HuffmanCode& code, uint32_t length, uint32_t peek) {
  uint32_t index = code.first_index[length] + ((peek - code.limit[length - 1]) >> (16 - length));
  if (index >= code.symbol_count) index = 0;
  return code.symbols[index];
}

// run copies of entry; runs are powers of two, so a run of a vector's width or more is whole
// vectors.
template <class Entry>
inline void fill_run(Entry* to, Entry entry, uint32_t run) {
  typedef Entry Vector __attribute__((vector_size(16)));
  constexpr uint32_t PER_VECTOR = 16 / sizeof(Entry);
  if (run < PER_VECTOR) {
    for (uint32_t i = 0; i < run; i++) to[i] = entry;
    return;
  }
  const Vector v = Vector{} + entry;
  for (uint32_t i = 0; i < run; i += PER_VECTOR) memcpy(to + i, &v, sizeof v);
}

// An unclamped limit[L] is a sum of terms count << (16 - k) with k <= L, so for L <= bits it is
// a multiple of 1 << (16 - bits): every peek that shares its top `bits` bits compares alike
// with it, finds the same length, and (the bits below are shifted out of the index) the same
// symbol. The codes of length L start at slot limit[L-1] >> (16 - bits), where the codes before
// them end, and each fills 1 << (bits - L) slots in a row, its index one past the code before.
// A clamped limit, 0xFFFF, is above every peek (bit 0 cleared: at most 0xFFFE), as 0x10000
// would be: it ends the table. Slots past limit[bits] get long_entry.
template <class Entry, class MakeEntry>
void fill_lookup(const HuffmanCode& code, uint32_t bits, Entry* entries, Entry long_entry, MakeEntry make_entry) {
  const uint32_t slot_shift = 16 - bits;
  const uint32_t slots = 1u << bits;
  uint32_t slot = 0;
  for (uint32_t length = 1; length <= bits && slot < slots; length++) {
    const uint32_t end = code.limit[length] == CLAMPED_LIMIT ? slots : code.limit[length] >> slot_shift;
    const uint32_t run = 1u << (bits - length);
    uint32_t index = code.first_index[length];
    for (; slot < end; slot += run, index++) {
      const uint32_t symbol = code.symbols[index < code.symbol_count ? index : 0];
      fill_run(entries + slot, make_entry(symbol, length), run);
    }
  }
  for (; slot < slots; slot++) entries[slot] = long_entry;
}

}  // namespace

void build_huffman_code(HuffmanCode& code, const uint8_t* lengths, uint32_t count) {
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
  memset(code.symbols, 0, sizeof code.symbols);
  count_of[0] = 0;
  code.limit[0] = 0;
  code.first_index[0] = 0;

  // Limits and first indexes. N stays below 299 << 16: no overflow.
  uint32_t n = 0;
  for (uint32_t length = 1; length <= HuffmanCode::MAX_LENGTH; length++) {
    n = 2 * (n + count_of[length]);
    uint32_t limit = n << (15 - length);
    code.limit[length] = limit > CLAMPED_LIMIT ? CLAMPED_LIMIT : limit;
    code.first_index[length] = code.first_index[length - 1] + count_of[length - 1];
  }

  // Symbols by length, by value within one length.
  uint32_t next[16];
  memcpy(next, code.first_index, sizeof next);
  for (s = 0; s < count; s++) {
    const uint32_t length = lengths[s] & 15;
    if (length != 0) code.symbols[next[length]++] = static_cast<uint16_t>(s);
  }
  code.symbol_count = count;
}

void build_huffman_table(HuffmanTable& table, const uint8_t* lengths, uint32_t count) {
  build_huffman_code(table, lengths, count);
  fill_lookup(table, HuffmanTable::QUICK_BITS, table.quick, uint16_t{0},
              [](uint32_t symbol, uint32_t length) { return static_cast<uint16_t>((symbol << 4) | length); });
}

void fill_packed_entries(const HuffmanCode& code, const uint32_t* symbol_entries, uint32_t* entries, uint32_t bits) {
  fill_lookup(code, bits, entries, uint32_t{0},
              [symbol_entries](uint32_t symbol, uint32_t length) { return symbol_entries[symbol] + length; });
}

uint32_t find_long_code(const HuffmanCode& code, uint32_t peek, uint32_t first_length) {
  // The lookup has ruled out every length below first_length; limit never decreases, so the
  // first limit above the peek gives the length, and 15 when none up to 14 is.
  uint32_t length = first_length;
  while (length < HuffmanCode::MAX_LENGTH && peek >= code.limit[length]) length++;
  return (symbol_at(code, length, peek) << 4) | length;
}
