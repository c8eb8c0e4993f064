// BitReader: a bit stream read most-significant bit first, one three-byte peek per field. The
// LzDecoder's input reader is refilled from the DataChannel through refill_input; readers over a
// filter record or program get a copy of their bytes and are never refilled.
#pragma once

#include <stdint.h>
#include <string.h>

class DataChannel;

class BitReader {
 public:
  static constexpr int32_t INPUT_BUFFER_SIZE = 32768;
  // A peek loads the four bytes from byte_pos on. The zeroed slack keeps the peeks of a reader
  // that has run onto the last bytes of a full buffer inside the allocation; a filter program
  // may begin one instruction of up to 12 bytes on its last byte.
  static constexpr int32_t BUFFER_SLACK = 32;
  // Bytes kept ahead of byte_pos at the start of each decoded symbol while the channel has data.
  static constexpr int32_t REFILL_MARGIN = 30;

  // channel: the source of refill_input, or null for a reader that is never refilled.
  explicit BitReader(DataChannel* channel = nullptr);
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // The next 16 bits, not consumed: the three bytes at byte_pos, shifted by bit_pos. They are
  // fetched with one 32-bit load in big-endian order; the fourth byte lands in the low 8 bits
  // and, as the shift is 16 - bit_pos >= 9, leaves nothing in the result.
  uint32_t peek_bits() const {
    uint32_t word;
    memcpy(&word, buffer + byte_pos, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#else
    word = __builtin_bswap32(word);
#endif
    return (word >> (16 - bit_pos)) & 0xFFFF;
  }
  // n: 0..16.
  void skip_bits(uint32_t n) {
    bit_pos += n;
    byte_pos += static_cast<int32_t>(bit_pos >> 3);
    bit_pos &= 7;
  }
  // An unsigned field of n bits, 1..16.
  uint32_t read_bits(uint32_t n) {
    uint32_t value = peek_bits() >> (16 - n);
    skip_bits(n);
    return value;
  }
  void align_to_byte() { skip_bits((8 - bit_pos) & 7); }
  // The next byte of byte-aligned data, refilling near the end of the buffer; bit_pos is not
  // used. Past the end of exhausted input it returns zeros.
  uint8_t fetch_byte();

  // Moves the unread tail to the front once more than half the buffer is consumed, then reads
  // what fits. False once byte_pos has run past the valid data, or when the channel fails.
  bool refill_input();
  // A reader over a copy of at most INPUT_BUFFER_SIZE bytes, from the start.
  void load(const uint8_t* data, uint32_t size);

  int32_t byte_pos = 0;
  uint32_t bit_pos = 0;
  int32_t data_end = 0;
  int32_t refill_mark = 0;  // data_end - REFILL_MARGIN
  uint8_t* buffer;          // INPUT_BUFFER_SIZE + BUFFER_SLACK bytes, owned
  DataChannel* channel;
};
