// An ordered list of narrow texts, each with an optional wide form (masks, archive names).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"

class TextList {
 public:
  void add(const char* narrow, const char16_t* wide);
  void rewind();
  // False at the end; wide is null when the text has no wide form.
  bool next(const char** narrow, const char16_t** wide);
  bool next_copy(char* narrow, char16_t* wide, size_t size);
  void clear();
  int count() const { return count_; }

 private:
  ByteBuffer texts_;
  WideBuffer wide_texts_;
  GrowableBuffer<uint32_t> offsets_;  // narrow offsets of the texts that have a wide form
  int count_ = 0;
  size_t read_narrow_ = 0, read_wide_ = 0, read_offset_ = 0;
};
