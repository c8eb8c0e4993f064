// Entry names: the safe relative path of both forms, and the checks that keep devices, streams
// and refused characters away from the file system.
#include "extract/entry_names.h"

#include <string.h>

#include "fs/paths.h"
#include "fs/strings.h"

namespace {

bool is_refused_unit(char16_t c) { return c < 0x20 || (c < 0x80 && strchr("?*<>|\":", c) != nullptr); }

}  // namespace

bool is_safe_entry_name(const char* name) {
  // A colon that is still there after the safe path is a stream name (or a stream of the
  // current folder, ":x"), never a drive.
  return is_valid_name(name) && find_char(ansi_lead_bytes, name, ':') == nullptr;
}

bool is_safe_entry_name_wide(const char16_t* wide) {
  if (wide[0] == 0) return false;
  for (const char16_t* p = wide; *p != 0; p++) {
    if (is_refused_unit(*p)) return false;
  }
  return !path_has_device_name_wide(wide);
}

bool repair_entry_name(char* name) {
  make_valid_name(name, true);
  for (char* p = name; *p != 0; p = next_char(ansi_lead_bytes, p)) {
    if (*p == ':') *p = '_';
  }
  return is_safe_entry_name(name);
}

void make_entry_names(char* name, const char16_t* header_wide, char16_t* wide) {
  wide[0] = 0;
  if (header_wide != nullptr && header_wide[0] != 0) {
    make_safe_path_wide(header_wide, wide);
    if (!is_safe_entry_name_wide(wide)) wide[0] = 0;
    char converted[NAME_SIZE];
    if (wide[0] != 0 && wide_to_ansi(wide, converted, NAME_SIZE) && is_valid_name(converted)) {
      copy_cut(name, converted, NAME_SIZE);
    }
  }
  make_safe_path(name, name);
  if (wide[0] != 0 && !is_safe_entry_name(name)) {
    if (!wide_to_ansi(wide, name, NAME_SIZE)) name[0] = 0;
    make_safe_path(name, name);
    if (!repair_entry_name(name)) name[0] = 0;
  }
}
