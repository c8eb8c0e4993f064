// A ByteSink that keeps the archive in memory, for tests of the writing side.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

#include "pack/byte_streams.h"

class MemorySink final : public ByteSink {
 public:
  void write(const void* data, uint32_t count) override {
    // A write after a seek back overwrites in place, and bytes grows only when the write runs past
    // its end.
    if (position_ + count > bytes.size()) bytes.resize(position_ + count);
    memcpy(&bytes[position_], data, count);
    position_ += count;
  }
  int64_t tell() override { return static_cast<int64_t>(position_); }
  bool seek(int64_t position) override {
    if (position < 0) return false;
    position_ = static_cast<size_t>(position);
    // Seeking past the end fills the gap with zero bytes, so bytes is always at least as long as
    // the position.
    if (position_ > bytes.size()) bytes.resize(position_);
    return true;
  }
  bool truncate_here() override {
    // Drops everything written beyond the current position.
    bytes.resize(position_);
    return true;
  }

  std::string bytes;

 private:
  size_t position_ = 0;
};
