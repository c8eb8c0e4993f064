// BitReader: a bit stream read most-significant bit first, one three-byte peek per field. The
// LzDecoder's input reader is refilled from its DecoderChannel through refill_input; readers over a
// filter record or program get a copy of their bytes and are never refilled.
#pragma once

#include <stdint.h>
#include <string.h>

class DecoderChannel;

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
  explicit BitReader(DecoderChannel* channel = nullptr);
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
  DecoderChannel* channel;
};

// A BitReader's position held in a machine word for a hot decoding loop: the bits not yet
// consumed sit left-justified in word, so a field is a shift of the word, and a refill loads a
// whole word of bytes instead of one peek per field. A local BitBuffer lives in registers; the
// BitReader is left untouched from begin until end writes the position back, and nothing else
// may read it in between.
class BitBuffer {
 public:
#if UINTPTR_MAX > 0xFFFFFFFFu && !defined(ZUB_BIT_WORD_32)
  typedef uint64_t Word;
#else
  typedef uint32_t Word;  // 32-bit targets: a 64-bit word would take two registers per step
#endif
  static constexpr uint32_t WORD_BITS = sizeof(Word) * 8;
  // A refill leaves at least this many bits: it adds whole bytes while one more fits.
  static constexpr uint32_t MIN_BITS = WORD_BITS - 8;

  explicit BitBuffer(const BitReader& reader) : next(reader.buffer + reader.byte_pos) {
    refill();
    skip_bits(reader.bit_pos);
  }
  // The position consumed so far, back into the reader.
  void end(BitReader& reader) const {
    const uint32_t consumed = static_cast<uint32_t>(next - reader.buffer) * 8 - (count & (WORD_BITS - 1));
    reader.byte_pos = static_cast<int32_t>(consumed >> 3);
    reader.bit_pos = consumed & 7;
  }

  // Loads the word at next and keeps the whole bytes of it that fit below the held bits. The
  // bits it also puts below those bytes are the stream's own next bits, and a later refill ORs
  // the same values over them; bits shifted in by skip are zeros. Reads next..next + the word
  // size - 1, where next is at most a word ahead of the consumed position.
  void refill() {
    Word loaded;
    memcpy(&loaded, next, sizeof loaded);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#else
    loaded = byte_swap(loaded);
#endif
    const uint32_t held = count & (WORD_BITS - 1);
    word |= loaded >> held;
    next += (WORD_BITS - 1 - held) >> 3;
    count |= WORD_BITS - 8;
  }
  // The next 16 bits, not consumed. Only the held ones are sure to be the stream's.
  uint32_t peek_bits() const { return static_cast<uint32_t>(word >> (WORD_BITS - 16)); }
  // n: 0..16, no more than are held.
  void skip_bits(uint32_t n) {
    word <<= n;
    count -= n;
  }
  // An unsigned field of n bits, 0..16 (0 reads nothing and gives 0).
  uint32_t read_bits(uint32_t n) {
    const uint32_t value = peek_bits() >> (16 - n);
    skip_bits(n);
    return value;
  }
  // Consumes the number of bits in the low 6 bits of entry (0..31); the bits above are ignored,
  // as the shift takes its count modulo the word size anyway. The whole entry is subtracted
  // from count: its bits above the held count's field only change count's unused high bits.
  void consume(uint32_t entry) {
    word <<= entry & (WORD_BITS - 1);
    count -= entry;
  }
  // The next n bits, 1..31, not consumed.
  uint32_t peek_top(uint32_t n) const { return static_cast<uint32_t>(word >> (WORD_BITS - n)); }
  // The last `tail` (0..15) of the next n bits (tail < n <= 31), not consumed: the extra bits
  // that follow a code when code and extra bits are taken in one step.
  uint32_t peek_tail(uint32_t n, uint32_t tail) const { return peek_top(n) & ((1u << tail) - 1); }

  const uint8_t* next;  // the first byte not yet loaded into word
  Word word = 0;
  // Bits held in word: its low log2(WORD_BITS) bits; the bits above are left over from consume.
  uint32_t count = 0;

 private:
  static uint64_t byte_swap(uint64_t v) { return __builtin_bswap64(v); }
  static uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }
};
