// InputWindow. Sliding moves the kept bytes to the start of the buffer: a few megabytes copied
// for every two megabytes of input.
#include "pack/input_window.h"

#include <string.h>

#include <new>

#include "fs/error_reporter.h"

InputWindow::InputWindow(uint32_t window_size) : buffer_size_(window_size + ROOM) {
  buffer_ = new (std::nothrow) uint8_t[buffer_size_];
  if (buffer_ == nullptr) report_memory_error();
}

InputWindow::~InputWindow() { delete[] buffer_; }

void InputWindow::restart(uint32_t position) {
  base_ = position;
  end_ = position;
}

size_t InputWindow::append(const uint8_t* data, size_t size, uint32_t keep_from) {
  size_t room = buffer_size_ - (end_ - base_);
  if (room < size && keep_from > base_) {
    uint32_t drop = keep_from - base_;
    memmove(buffer_, buffer_ + drop, end_ - keep_from);
    base_ = keep_from;
    room = buffer_size_ - (end_ - base_);
  }
  size_t n = size < room ? size : room;
  memcpy(buffer_ + (end_ - base_), data, n);
  end_ += static_cast<uint32_t>(n);
  return n;
}
