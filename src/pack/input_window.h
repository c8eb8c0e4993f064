// InputWindow: the bytes the compressor reads, with the 4 MB of history that matches may reach
// and the lookahead not yet parsed, in one buffer that slides down as input arrives. Bytes are
// addressed by absolute position (a 32-bit count that the encoder rebases long before it wraps).
#pragma once

#include <stddef.h>
#include <stdint.h>

class InputWindow {
 public:
  InputWindow();
  ~InputWindow();
  InputWindow(const InputWindow&) = delete;
  InputWindow& operator=(const InputWindow&) = delete;

  const uint8_t* at(uint32_t position) const { return buffer_ + (position - base_); }
  uint32_t end() const { return end_; }
  uint32_t base() const { return base_; }

  // Drops all data; the next byte appended gets this position.
  void restart(uint32_t position);
  // Appends up to size bytes and returns how many it took: all of them unless the buffer is
  // full even after dropping everything before keep_from.
  size_t append(const uint8_t* data, size_t size, uint32_t keep_from);
  // Moves all positions down by delta.
  void rebase(uint32_t delta) {
    base_ -= delta;
    end_ -= delta;
  }

  // Bytes of the buffer; history plus room for input read ahead.
  static constexpr size_t BUFFER_SIZE = (4u << 20) + (2u << 20);

 private:
  uint8_t* buffer_;
  uint32_t base_ = 0;  // position of buffer_[0]
  uint32_t end_ = 0;   // position after the last byte
};
