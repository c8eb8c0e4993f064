#include "cli/arguments.h"

#include <stdio.h>

#include "fs/strings.h"
#include "pack/name_field.h"

void WideArguments::add(const char16_t* text, size_t units) {
  offsets_.push_back(static_cast<uint32_t>(texts_.length()));
  texts_.append(text, units);
  texts_.push_back(0);
  count_++;
}

bool is_switch(const char16_t* arg, const char* ascii) {
  for (; *ascii != 0; arg++, ascii++)
    if (*arg != static_cast<char16_t>(*ascii)) return false;
  return *arg == 0;
}

void print_wide(void* stream, const char16_t* text) {
  ByteBuffer utf8;
  append_utf8(text, wide_length(text), utf8);
  fwrite(utf8.data(), 1, utf8.length(), static_cast<FILE*>(stream));
}

void narrow_name(const char16_t* wide, char* out, int size) {
  char16_t back[NAME_SIZE];
  if (!wide_to_ansi(wide, out, size) || !ansi_to_wide(out, back, NAME_SIZE)) {
    out[0] = 0;
    return;
  }
  for (size_t i = 0;; i++) {
    if (back[i] != wide[i]) {
      out[0] = 0;  // lossy: only the wide form names the file
      return;
    }
    if (wide[i] == 0) return;
  }
}
