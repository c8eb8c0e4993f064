// The host has no resources: the string table is compiled in from the same list the Windows
// resource script is checked against.
#include "fs/strings.h"
#include "ui/messages.h"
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
