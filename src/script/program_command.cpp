/*
 * Splits the text of Setup and Presetup commands into a program name and a pointer to its
 * parameters inside the same text, and checks that a relative path stays below its folder.
 */
#include "script/program_command.h"

#include <string.h>

#include "fs/paths.h"
#include "fs/strings.h"

bool split_program_command(const char* text, char* name, size_t size, const char** parameters) {
  name[0] = 0;
  *parameters = "";
  if (strlen(text) >= PROGRAM_COMMAND_LIMIT) return false;
  if (text[0] == '"') {
    const char* start = text + 1;
    const char* quote = strchr(start, '"');
    size_t length = quote != nullptr ? static_cast<size_t>(quote - start) : strlen(start);
    // Without a closing quote the whole rest is the name; for example "\"a b\" /q" gives the name
    // "a b" and the parameters " /q".
    copy_cut(name, start, length + 1 < size ? length + 1 : size);
    if (quote != nullptr) *parameters = quote + 1;
    return true;
  }
  size_t end = 0;
  for (; text[end] != 0; end++) {
    if (text[end] == ' ') {
      *parameters = text + end + 1;
      break;
    }
    // For example "tool/q" gives "tool" and "/q"; a "/" at the very start stays in the name.
    if (text[end] == '/' && end > 0 && text[end - 1] != ' ') {
      *parameters = text + end;
      break;
    }
  }
  copy_cut(name, text, end + 1 < size ? end + 1 : size);
  return true;
}

bool stays_below(const char* value) {
  return value[0] != 0 && make_safe_path(value, nullptr) == value;
}
