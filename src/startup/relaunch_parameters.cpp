/*
 * Builds the elevated copy's command line in the caller's buffer; a rejected value or an overflow
 * returns false with out emptied, except when size is 0, where out is not touched.
 */
#include "startup/relaunch_parameters.h"

#include <stdio.h>
#include <string.h>

bool format_relaunch_parameters(char* out, size_t size, const char* destination, const char* setup_params,
                                const char* pipe_name) {
  if (size == 0) return false;
  out[0] = 0;
  if (strchr(destination, '"') != nullptr || strchr(setup_params, '"') != nullptr) return false;
  // The pipe name follows -k unquoted, so a space in it would split it into a second argument.
  if (pipe_name != nullptr && strpbrk(pipe_name, "\" ") != nullptr) return false;
  int length = pipe_name != nullptr
                   ? snprintf(out, size, "-el -s2 \"-d%s\" \"-p\" \"-sp%s\" -k%s", destination, setup_params, pipe_name)
                   : snprintf(out, size, "-el -s2 \"-d%s\" \"-p\" \"-sp%s\"", destination, setup_params);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}
