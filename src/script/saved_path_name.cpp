/*
 * Names the registry value for a Path, for example "C:\App" becomes "C%%App", cut to size.
 */
#include "script/install_actions.h"

#include "fs/strings.h"

void saved_path_value_name(const char* path, char* out, int size) {
  copy_cut(out, path, static_cast<size_t>(size));
  for (char* c = out; *c != 0; c++) {
    if (*c == ':' || *c == '\\' || *c == '/') *c = '%';
  }
}
