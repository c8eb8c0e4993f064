#include <string.h>

#include "cli/arguments.h"
#include "fs/strings.h"

bool WideArguments::load(int argc, char** argv) {
  for (int i = 0; i < argc; i++) {
    size_t length = strlen(argv[i]);
    WideBuffer wide;
    wide.resize(length + 1);
    decode_utf8(argv[i], wide.data(), length + 1);
    add(wide.data(), wide_length(wide.data()));
  }
  return true;
}
