// RangeDecoder: the carry-less range decoder of PPM blocks, reading whole bytes from the
// LzDecoder's input. The encoder's mirror image is in src/pack/range_encoder.h.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"

namespace range_coder {

// Bytes move out while the top byte of the interval is settled; a range below BOTTOM whose
// interval still straddles a TOP boundary is cut at it instead (no carry ever reaches a byte
// already out). One-symbol contexts code with a total of 2^SHIFT_BITS.
constexpr uint32_t TOP = 1u << 24;
constexpr uint32_t BOTTOM = 1u << 15;
constexpr uint32_t SHIFT_BITS = 14;

}  // namespace range_coder

class RangeDecoder {
 public:
  explicit RangeDecoder(BitReader& source) : input(source) {}

  // Four bytes of code, the first one most significant.
  void start() {
    low = 0;
    code = 0;
    range = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code = (code << 8) | next_byte();
  }
  // Narrows the range to steps of 1/total; false when it cannot hold total steps (damaged
  // data). The symbol's count is then target() / range; it is never divided out: count < c
  // holds exactly when target() < c * range, and c * range <= the old range never overflows.
  bool scale(uint32_t total) {
    range /= total;
    return range != 0;
  }
  uint32_t target() const { return code - low; }
  // Whether the count among a total of 2^14 is below p (p <= 2^14).
  bool below_shift(uint32_t p) {
    range >>= range_coder::SHIFT_BITS;
    return code - low < p * range;
  }
  void take(uint32_t low_count, uint32_t high_count) {
    low += range * low_count;
    range *= high_count - low_count;
  }
  void normalise() {
    for (;;) {
      if ((low ^ (low + range)) >= range_coder::TOP) {
        if (range >= range_coder::BOTTOM) return;
        range = (0u - low) & (range_coder::BOTTOM - 1);
      }
      code = (code << 8) | next_byte();
      range <<= 8;
      low <<= 8;
    }
  }

  void copy_state(const RangeDecoder& other) {
    low = other.low;
    code = other.code;
    range = other.range;
  }

  // The buffered bytes are read in place; the reader's own call refills and ends the data.
  uint32_t next_byte() {
    if (input.byte_pos < input.data_end) return input.buffer[input.byte_pos++];
    return input.fetch_byte();
  }

  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
  BitReader& input;
};
