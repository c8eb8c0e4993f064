// LzDecoder: the end of a block (symbol 256) and the table header that starts an LZ block: the
// 20 lengths of the code-length alphabet, then the 404 lengths of the four tables, coded with it
// as runs or as changes of the lengths before.
#include <string.h>

#include "unpack/lz_decoder.h"

namespace {

// Bytes a table header may need before the first check inside it (2 bits and 20 lengths of at
// most 8 bits each, after the alignment), and before each of the 404 length codes (a code of at
// most 15 bits and a 7-bit run).
constexpr int32_t HEADER_START_BYTES = 25;
constexpr int32_t LENGTH_CODE_BYTES = 5;

constexpr uint32_t CODE_LENGTH_ESCAPE = 15;
// Length codes 16 and 17 repeat the previous length, 18 and 19 write zeros; 16 and 18 for 3 + a
// 3-bit count, 17 and 19 for 11 + a 7-bit count.
constexpr uint32_t REPEAT_SHORT = 16;
constexpr uint32_t REPEAT_LONG = 17;
constexpr uint32_t ZEROS_SHORT = 18;

}  // namespace

bool LzDecoder::finish_block() {
  const uint32_t bits = input.peek_bits();
  if ((bits & 0x8000) != 0) {
    input.skip_bits(1);
    have_tables = false;
    return read_block_header();
  }
  // 0 then a hint for the next solid entry: 1 means it starts with a table header of its own.
  input.skip_bits(2);
  have_tables = (bits & 0x4000) == 0;
  return false;
}

bool LzDecoder::read_block_header() {
  using namespace lz;
  // Enough input for the part before the first check, from a byte boundary.
  if (input.byte_pos > input.data_end - HEADER_START_BYTES && !input.refill_input()) return false;
  input.align_to_byte();
  const uint32_t bits = input.peek_bits();

  // The flag bit belongs to the PPM header's flag byte and is not consumed here.
  if ((bits & BLOCK_PPM) != 0) {
    block_kind = PPM_BLOCK;
    return read_ppm_header();
  }

  // An LZ block; without the keep bit the new lengths are not changes of the old ones.
  block_kind = LZ_BLOCK;
  last_low_bits = 0;
  low_bits_repeat = 0;
  if ((bits & BLOCK_KEEP_LENGTHS) == 0) memset(prev_lengths, 0, sizeof prev_lengths);
  input.skip_bits(2);

  // The length 15 is an escape: 15 0 is the length 15, 15 Z the next Z + 2 lengths 0.
  uint8_t code_lengths[CODE_LENGTH_SYMBOLS];
  for (uint32_t i = 0; i < CODE_LENGTH_SYMBOLS;) {
    const uint32_t length = input.read_bits(4);
    if (length != CODE_LENGTH_ESCAPE) {
      code_lengths[i++] = static_cast<uint8_t>(length);
      continue;
    }
    const uint32_t zeros = input.read_bits(4);
    if (zeros == 0) {
      code_lengths[i++] = CODE_LENGTH_ESCAPE;
      continue;
    }
    for (uint32_t n = zeros + 2; n > 0 && i < CODE_LENGTH_SYMBOLS; n--) code_lengths[i++] = 0;
  }
  build_huffman_table(code_length_table, code_lengths, CODE_LENGTH_SYMBOLS);

  // Runs stop at the last length.
  uint8_t lengths[TABLE_LENGTHS];
  for (uint32_t i = 0; i < TABLE_LENGTHS;) {
    if (input.byte_pos > input.data_end - LENGTH_CODE_BYTES && !input.refill_input()) return false;
    const uint32_t code = decode_symbol(code_length_table, input);
    if (code < REPEAT_SHORT) {
      lengths[i] = static_cast<uint8_t>((code + prev_lengths[i]) & 15);
      i++;
      continue;
    }
    const bool short_run = code == REPEAT_SHORT || code == ZEROS_SHORT;
    uint32_t run = short_run ? input.read_bits(3) + 3 : input.read_bits(7) + 11;
    uint8_t value = 0;
    // A repeat before any length has nothing to repeat: it repeats 0.
    if (code <= REPEAT_LONG && i > 0) value = lengths[i - 1];
    for (; run > 0 && i < TABLE_LENGTHS; run--) lengths[i++] = value;
  }

  // A header that ran past the end of the input builds nothing.
  have_tables = true;
  if (input.byte_pos > input.data_end) return false;
  const uint8_t* slice = lengths;
  main_table.build(slice, MAIN_SYMBOLS, SYMBOL_ENTRIES.main);
  slice += MAIN_SYMBOLS;
  dist_table.build(slice, DIST_SYMBOLS, SYMBOL_ENTRIES.dist);
  slice += DIST_SYMBOLS;
  low_dist_table.build(slice, LOW_DIST_SYMBOLS, SYMBOL_ENTRIES.low_dist);
  slice += LOW_DIST_SYMBOLS;
  rep_length_table.build(slice, REP_LENGTH_SYMBOLS, SYMBOL_ENTRIES.rep_length);
  memcpy(prev_lengths, lengths, sizeof prev_lengths);
  return true;
}

