// The --stream switches of zub a: FILE:NAME=SOURCE gives the entry FILE (its name as stored in
// the archive) an alternate data stream NAME that holds the data of the file SOURCE. NAME is
// stored as given: making it safe is the extractor's part, and tests need names that are not.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"

class StreamSwitches {
 public:
  StreamSwitches() = default;
  StreamSwitches(const StreamSwitches&) = delete;
  StreamSwitches& operator=(const StreamSwitches&) = delete;

  // False for a value not of that form: FILE ends at the first ":", NAME at the next "=", and
  // none of the three is empty.
  bool add(const char16_t* value);

  size_t count() const { return used_.length(); }
  // Whether switch index names the entry entry_name ("\" and "/" alike); marks it used if so.
  bool is_for(size_t index, const char16_t* entry_name);
  const char16_t* entry_name(size_t index) const { return text(index, 0); }
  // ":" and the name, as the stream is named in the archive.
  const char16_t* stream_name(size_t index) const { return text(index, 1); }
  const char16_t* source(size_t index) const { return text(index, 2); }
  bool used(size_t index) const { return used_.data()[index] != 0; }

 private:
  const char16_t* text(size_t index, size_t part) const { return texts_.data() + offsets_.data()[3 * index + part]; }

  // For each switch: FILE, ":NAME" and SOURCE, each with its terminator.
  WideBuffer texts_;
  GrowableBuffer<uint32_t> offsets_;
  ByteBuffer used_;
};
