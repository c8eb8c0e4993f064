// MemorySource; the file ends forward to DiskFile in the header.
#include "pack/byte_streams.h"

#include <string.h>

int MemorySource::read(void* buffer, uint32_t count) {
  size_t left = size_ - position_;
  size_t n = count < left ? count : left;
  // The count is returned as an int: never more than its range at once.
  if (n > 0x40000000) n = 0x40000000;
  if (n > 0) memcpy(buffer, data_ + position_, n);
  position_ += n;
  return static_cast<int>(n);
}
