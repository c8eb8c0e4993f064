// The pieces of the C and C++ runtime that the module uses, in their smallest form. The C++
// library's allocation operators would bring its exception machinery (unwinder, type names,
// demangler: about 90 KB); here allocation needs no exceptions: the engine asks with std::nothrow
// and checks, and a plain new that fails is "Not enough memory". Bounded formatting goes to the
// system C library instead of the toolchain's own printf (about 26 KB); it covers every format the
// module writes (%s, %d, %u, %lu, %x with width and zero fill).
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "fs/error_reporter.h"

namespace {

void* allocate_or_stop(size_t size) {
  void* block = malloc(size != 0 ? size : 1);
  if (block == nullptr) report_memory_error();
  return block;
}

}  // namespace

void* operator new(size_t size) { return allocate_or_stop(size); }
void* operator new[](size_t size) { return allocate_or_stop(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size != 0 ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }

extern "C" void __cxa_pure_virtual() { abort(); }

// snprintf and vsnprintf come here: the result is always terminated, and the length returned is
// the full length of the text, as the C standard has it.
extern "C" int __mingw_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int length = size != 0 ? _vsnprintf(buffer, size, format, args) : -1;
  if (length < 0 || static_cast<size_t>(length) >= size) {
    if (size != 0) buffer[size - 1] = 0;
    length = _vscprintf(format, again);
  }
  va_end(again);
  return length;
}
