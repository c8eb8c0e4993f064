// BitWriter. Bits gather in a 64-bit accumulator; put_bits keeps fewer than 32 of them pending,
// so one more field of up to 25 bits never overflows it.
#include "pack/bit_writer.h"

#include <string.h>

namespace {
constexpr size_t INITIAL_CAPACITY = 1 << 16;
}

BitWriter::BitWriter() { bytes_.resize(INITIAL_CAPACITY); }

void BitWriter::spill() {
  if (used_ + 8 > bytes_.length()) bytes_.resize(bytes_.length() * 2);
  uint8_t* out = bytes_.data() + used_;
  while (pending_ >= 8) {
    pending_ -= 8;
    *out++ = static_cast<uint8_t>(accumulator_ >> pending_);
  }
  size_t written = static_cast<size_t>(out - (bytes_.data() + used_));
  used_ += written;
  byte_count_ += written;
}

void BitWriter::align_to_byte() {
  int fill = (8 - (pending_ & 7)) & 7;
  accumulator_ <<= fill;
  pending_ += fill;
  spill();
}

void BitWriter::put_bytes(const uint8_t* data, size_t size) {
  align_to_byte();
  if (used_ + size > bytes_.length()) {
    size_t capacity = bytes_.length();
    while (used_ + size > capacity) capacity *= 2;
    bytes_.resize(capacity);
  }
  memcpy(bytes_.data() + used_, data, size);
  used_ += size;
  byte_count_ += size;
}

void BitWriter::reset() {
  accumulator_ = 0;
  pending_ = 0;
  used_ = 0;
  byte_count_ = 0;
}
