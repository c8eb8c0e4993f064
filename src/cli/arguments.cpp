/*
 * Keeps every argument in one UTF-16 buffer, each ending in a 0 unit, with offsets_ giving each
 * start. The buffer is listed as a secret once loaded, and the destructor wipes all of it.
 */
#include "cli/arguments.h"

#include <stdio.h>

#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"
#include "pack/name_field.h"

WideArguments::~WideArguments() {
  secure_wipe(texts_.data(), texts_.length() * sizeof(char16_t));
  forget_secret(texts_.data());
}

void WideArguments::list_as_secret() { register_secret(texts_.data(), texts_.length() * sizeof(char16_t)); }

void WideArguments::wipe(int index, int keep) {
  char16_t* text = texts_.data() + offsets_.data()[index];
  size_t units = wide_length(text);
  // keep leaves the switch prefix in place: for "-pSECRET" with keep 2, only "SECRET" is
  // overwritten.
  if (static_cast<size_t>(keep) < units) secure_wipe(text + keep, (units - keep) * sizeof(char16_t));
  wipe_original(index, keep);
}

void WideArguments::add(const char16_t* text, size_t units) {
  offsets_.push_back(static_cast<uint32_t>(texts_.length()));
  texts_.append(text, units);
  texts_.push_back(0);
  count_++;
}

bool is_switch(const char16_t* arg, const char* ascii) {
  for (; *ascii != 0; arg++, ascii++)
    if (*arg != static_cast<char16_t>(*ascii)) return false;
  // The argument must end where the text does, so "-ep1" does not match "-ep".
  return *arg == 0;
}

void print_wide(void* stream, const char16_t* text) {
  ByteBuffer utf8;
  append_utf8(text, wide_length(text), utf8);
  fwrite(utf8.data(), 1, utf8.length(), static_cast<FILE*>(stream));
}

void narrow_name(const char16_t* wide, char* out, int size) {
  char16_t back[NAME_SIZE];
  // Round trip: a name counts as narrow only when converting it back to wide gives every unit
  // unchanged.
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
