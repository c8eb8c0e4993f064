// Strings come from the program's own string table resource.
#include <windows.h>

#include "fs/messages.h"

bool load_string(int number, char* out, int size) {
  out[0] = 0;
  // out is emptied first, so a missing string leaves an empty text; true only when LoadStringA
  // copied characters.
  return LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(number), out, size) > 0;
}

bool has_dialog_resource(const char* name) {
  return FindResourceA(GetModuleHandleA(nullptr), name, MAKEINTRESOURCEA(5)) != nullptr;  // RT_DIALOG
}

void program_file_name(char* out, int size) {
  DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
  // A truncated name returns size; the last byte then takes the terminator.
  if (length >= static_cast<DWORD>(size)) length = static_cast<DWORD>(size) - 1;
  out[length] = 0;
}
