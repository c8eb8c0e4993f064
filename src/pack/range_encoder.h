// RangeEncoder: the carry-less range encoder of PPM blocks, the mirror image of the decoder's
// RangeDecoder: the same arithmetic on low and range at the same points, so each byte written
// here is a byte the decoder reads.
#pragma once

#include <stdint.h>

#include "fs/buffer.h"
#include "unpack/range_decoder.h"

class RangeEncoder {
 public:
  explicit RangeEncoder(ByteBuffer& output) : out(output) {}

  // Writes nothing: the decoder's four start bytes are the four flush bytes at the end.
  void start() {
    low = 0;
    range = 0xFFFFFFFFu;
  }
  void put(uint32_t low_count, uint32_t high_count, uint32_t total) {
    range /= total;
    low += low_count * range;
    range *= high_count - low_count;
  }
  void put_shift(uint32_t low_count, uint32_t high_count) {
    range >>= range_coder::SHIFT_BITS;
    low += low_count * range;
    range *= high_count - low_count;
  }
  void normalise() {
    for (;;) {
      if ((low ^ (low + range)) >= range_coder::TOP) {
        if (range >= range_coder::BOTTOM) return;
        range = (0u - low) & (range_coder::BOTTOM - 1);
      }
      out.push_back(static_cast<uint8_t>(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }
  void flush() {
    for (int i = 0; i < 4; i++) {
      out.push_back(static_cast<uint8_t>(low >> 24));
      low <<= 8;
    }
  }

  uint32_t low = 0;
  uint32_t range = 0xFFFFFFFFu;
  ByteBuffer& out;
};
