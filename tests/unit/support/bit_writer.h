// A bit stream written most-significant bit first, as the decoders read it: test streams are
// built with it field by field.
#pragma once

#include <stdint.h>

#include <string>

namespace test_stream {

class BitWriter {
 public:
  // The low count bits of value, count 0..32, highest first.
  void write(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i > 0; i--) write_bit((value >> (i - 1)) & 1);
  }
  // Zero bits up to the next byte boundary.
  void align() {
    while (bit_count_ % 8 != 0) write_bit(0);
  }
  // Every byte begun so far; the unused bits of the last one are 0.
  const std::string& bytes() const { return bytes_; }
  uint64_t bit_count() const { return bit_count_; }

 private:
  void write_bit(uint32_t bit) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (bit_count_ % 8)));
    bit_count_++;
  }

  std::string bytes_;
  uint64_t bit_count_ = 0;
};

}  // namespace test_stream
