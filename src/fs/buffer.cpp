/*
 * Out-of-line members of GrowableBuffer, built here only for bytes, UTF-16 units and 32-bit words.
 * Only reserve allocates; resize and append go through it, so every growth uses the same rule and
 * the same out-of-memory report.
 */
#include "fs/buffer.h"

#include <stdlib.h>
#include <string.h>

#include "fs/error_reporter.h"

template <typename T>
GrowableBuffer<T>::~GrowableBuffer() {
  release();
}

template <typename T>
void GrowableBuffer<T>::release() {
  free(data_);
  data_ = nullptr;
  length_ = capacity_ = 0;
}

template <typename T>
void GrowableBuffer<T>::reserve(size_t needed) {
  if (needed <= capacity_) return;
  // From an empty buffer this step gives 32 elements and from 100 it gives 157, so a run of small
  // appends does not reallocate each time.
  size_t grown = capacity_ + capacity_ / 4 + 32;
  size_t new_capacity = grown > needed ? grown : needed;
  T* grown_data = static_cast<T*>(realloc(data_, new_capacity * sizeof(T)));
  if (grown_data == nullptr) report_memory_error();
  data_ = grown_data;
  capacity_ = new_capacity;
}

template <typename T>
void GrowableBuffer<T>::resize(size_t length) {
  reserve(length);
  if (length > length_) memset(data_ + length_, 0, (length - length_) * sizeof(T));
  length_ = length;
}

template <typename T>
void GrowableBuffer<T>::append(const T* items, size_t count) {
  reserve(length_ + count);
  if (count != 0) memcpy(data_ + length_, items, count * sizeof(T));
  length_ += count;
}

template class GrowableBuffer<uint8_t>;
template class GrowableBuffer<char16_t>;
template class GrowableBuffer<uint32_t>;
