// The host has no resources: the string table is compiled in from the same list the Windows
// resource script is checked against.
#include <unistd.h>

#include "fs/messages.h"
#include "fs/strings.h"
#include "ui/string_table.h"

bool load_string(int number, char* out, int size) {
  out[0] = 0;
  for (const StringTableEntry& entry : string_table) {
    if (entry.number == number) {
      copy_cut(out, entry.text, static_cast<size_t>(size));
      return true;
    }
  }
  return false;
}

bool has_dialog_resource(const char*) { return false; }

// The host build has no module of its own to carry a table; its path is that of the running
// program, with the engine's separators.
void program_file_name(char* out, int size) {
  char utf8[4096];
  ssize_t length = readlink("/proc/self/exe", utf8, sizeof(utf8) - 1);
  if (length < 0) length = 0;
  utf8[length] = 0;
  char16_t wide[NAME_SIZE];
  decode_utf8(utf8, wide, NAME_SIZE);
  if (!wide_to_ansi(wide, out, size)) out[0] = 0;
  for (char* p = out; *p != 0; p++)
    if (*p == '/') *p = '\\';
}
