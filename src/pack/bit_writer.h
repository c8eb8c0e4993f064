// BitWriter: the output side of a method-29 bit stream. Fields are written most-significant bit
// first, as the decoder's BitReader peeks them; finished bytes collect in an owned buffer that
// the owner drains whenever it likes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"

class BitWriter {
 public:
  BitWriter();
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // The low count bits of value, 0 <= count <= 25; higher bits of value must be 0.
  void put_bits(uint32_t value, int count) {
    accumulator_ = (accumulator_ << count) | value;
    pending_ += count;
    if (pending_ >= 32) spill();
  }
  // Zero bits up to the next byte boundary.
  void align_to_byte();
  // Whole bytes at a byte boundary (after align_to_byte): a block another coder made.
  void put_bytes(const uint8_t* data, size_t size);

  // Bits written since construction (or the last reset), including those still pending.
  uint64_t bit_count() const { return (static_cast<uint64_t>(byte_count_) << 3) + pending_; }
  // Whole bytes written so far that have not been taken; pending bits are not among them.
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return used_; }
  // Forgets the bytes handed out by data() and size().
  void take_bytes() { used_ = 0; }
  // Starts again from an empty stream.
  void reset();

 private:
  void spill();

  uint64_t accumulator_ = 0;  // the last pending_ bits are not yet in bytes_
  int pending_ = 0;
  ByteBuffer bytes_;
  size_t used_ = 0;
  uint64_t byte_count_ = 0;
};
