// Growable arrays of bytes and of UTF-16 units. Growth: capacity + capacity/4 + 32, or the
// needed length when that is larger; running out of memory ends the program.
#pragma once

#include <stddef.h>
#include <stdint.h>

template <typename T>
class GrowableBuffer {
 public:
  GrowableBuffer() = default;
  ~GrowableBuffer();
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t length() const { return length_; }
  size_t capacity() const { return capacity_; }

  // Makes room for at least `needed` elements; the first `length` elements are kept.
  void reserve(size_t needed);
  // Sets the length, growing when needed; new elements are zero.
  void resize(size_t length);
  void append(const T* items, size_t count);
  void push_back(T item) { append(&item, 1); }
  void clear() { length_ = 0; }
  void release();

 private:
  T* data_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

using ByteBuffer = GrowableBuffer<uint8_t>;
using WideBuffer = GrowableBuffer<char16_t>;

extern template class GrowableBuffer<uint8_t>;
extern template class GrowableBuffer<char16_t>;
extern template class GrowableBuffer<uint32_t>;
