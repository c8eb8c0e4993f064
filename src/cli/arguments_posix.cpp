#include <string.h>

#include "cli/arguments.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"

bool WideArguments::load(int argc, char** argv) {
  for (int i = 0; i < argc; i++) {
    size_t length = strlen(argv[i]);
    WideBuffer wide;
    wide.resize(length + 1);
    decode_utf8(argv[i], wide.data(), length + 1);
    add(wide.data(), wide_length(wide.data()));
    secure_wipe(wide.data(), wide.length() * sizeof(char16_t));
  }
  original_ = argv;
  list_as_secret();
  return true;
}

// The strings behind argv are what /proc shows as the command line: blanking the value there
// keeps it from other users' ps once zub has read it (the prefix stays, as the switch).
void WideArguments::wipe_original(int index, int keep) {
  if (original_ == nullptr) return;
  char* text = original_[index];
  size_t length = strlen(text);
  if (static_cast<size_t>(keep) < length) memset(text + keep, 0, length - keep);
}

void make_stream_binary(void*) {}
