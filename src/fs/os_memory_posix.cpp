// The POSIX back end of allocate_large: 2 MB-aligned blocks whose pages the kernel is asked to
// back with transparent huge pages (it is free to refuse; the block works either way).
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "fs/os.h"

namespace os {

namespace {

constexpr size_t HUGE_PAGE = 2u << 20;

}  // namespace

void* allocate_large(size_t size) {
  if (size == 0 || size > SIZE_MAX - HUGE_PAGE) return nullptr;
  const size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  void* block = aligned_alloc(HUGE_PAGE, rounded);
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void* allocate_large_zeroed(size_t size) {
  void* block = allocate_large(size);
  if (block != nullptr) memset(block, 0, size);
  return block;
}

void free_large(void* block) { free(block); }

}  // namespace os
