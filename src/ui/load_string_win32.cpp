// Strings come from the program's own string table resource.
#include <windows.h>

#include "ui/messages.h"

bool load_string(int number, char* out, int size) {
  out[0] = 0;
  return LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(number), out, size) > 0;
}
