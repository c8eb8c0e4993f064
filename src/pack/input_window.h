// InputWindow: the bytes the compressor reads, with the 4 MB of history that matches may reach
// and the lookahead not yet parsed, in one buffer that slides down as input arrives. Bytes are
// addressed by absolute position (a 32-bit count that the encoder rebases long before it wraps).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/lz_alphabet.h"

class InputWindow {
 public:
  // window_size: how far back matches reach.
  explicit InputWindow(uint32_t window_size = LZ_WINDOW_SIZE);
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

  // Room beyond the window in the buffer: a round of segments and input read ahead.
  static constexpr size_t ROOM = 2u << 20;

 private:
  size_t buffer_size_;  // the window and the room
  uint8_t* buffer_;
  uint32_t base_ = 0;  // position of buffer_[0]
  uint32_t end_ = 0;   // position after the last byte
};
