// Wildcard masks: "*" and "?" against a name, and a mask against a path with folders.
// match_entry, which needs the options record, lives with the extractor.
#include "fs/masks.h"

#include <string.h>

#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"

namespace {

bool same_char(char m, char c, bool case_sensitive) {
  if (m == c) return true;
  if (case_sensitive) return false;
  return os::upper_ansi_char(static_cast<uint8_t>(m)) ==
         os::upper_ansi_char(static_cast<uint8_t>(c));
}

bool same_text(const char* a, const char* b, bool case_sensitive) {
  return case_sensitive ? equal(a, b) == 0 : compare_nocase(a, b) == 0;
}

bool same_text_n(const char* a, const char* b, size_t n, bool case_sensitive) {
  return case_sensitive ? equal_n(a, b, n) == 0 : compare_nocase_n(a, b, n) == 0;
}

}  // namespace

bool wildcard_match(const char* mask, const char* name, bool case_sensitive) {
  for (;;) {
    // m from the mask (advancing it), c from the name.
    char m = *mask++;
    char c = *name;
    // The end of the mask.
    if (m == 0) return c == 0;
    // "?" takes exactly one character.
    if (m == '?') {
      if (c == 0) return false;
      name++;
      continue;
    }
    // "*" takes any run of characters; "*.", "*.*" and "*.ext" follow the dot rules.
    if (m == '*') {
      if (*mask == 0) return true;
      if (*mask == '.') {
        if (equal(mask, ".*") == 0) return true;
        const char* dot = strchr(name, '.');
        if (mask[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot != nullptr) {
          name = dot;
          if (!has_wildcards(mask, nullptr) && strchr(dot + 1, '.') == nullptr) {
            return same_text(mask + 1, dot + 1, case_sensitive);
          }
        }
      }
      for (; *name != 0; name++) {
        if (wildcard_match(mask, name, case_sensitive)) return true;
      }
      return false;
    }
    // The same character.
    if (c != 0 && same_char(m, c, case_sensitive)) {
      name++;
      continue;
    }
    // A dot of the mask past the end of the name: "abc" matches "abc." and "abc.*".
    if (m == '.' && c == 0) return wildcard_match(mask, name, case_sensitive);
    // Any other character of the mask does not match.
    return false;
  }
}

bool match_name(const char* mask, const char* name, int mode, bool case_sensitive) {
  if (mode != 0) {
    // The mask names the entry itself or a folder above it.
    size_t mask_length = strlen(mask);
    if (mode != 2 && strlen(name) >= mask_length &&
        same_text_n(mask, name, mask_length, case_sensitive) &&
        (name[mask_length] == 0 || is_separator(name[mask_length]))) {
      return true;
    }
    // The mask is the entry's folder.
    char mask_folder[NAME_SIZE], name_folder[NAME_SIZE];
    dir_part(mask, mask_folder, sizeof mask_folder);
    dir_part(name, name_folder, sizeof name_folder);
    if (same_text(mask, name_folder, case_sensitive)) return true;
    // Same folder only.
    if (mode == 1 || mode == 2) {
      if (!same_text(mask_folder, name_folder, case_sensitive)) return false;
    }
    // Folders with wildcards match the whole path; otherwise prefix or equal folders.
    if (mode == 3 || mode == 4) {
      if (has_wildcards(mask_folder, nullptr)) return wildcard_match(mask, name, case_sensitive);
      if (mode == 3 || has_wildcards(mask, nullptr)) {
        size_t folder_length = strlen(mask_folder);
        if (folder_length != 0 &&
            !(strlen(name_folder) >= folder_length &&
              same_text_n(mask_folder, name_folder, folder_length, case_sensitive))) {
          return false;
        }
      } else if (!same_text(mask_folder, name_folder, case_sensitive)) {
        return false;
      }
    }
  }
  // Name parts; "__zub_" names are never matched.
  const char* name_only = name_part(name);
  if (compare_nocase_n(name_only, "__zub_", 6) == 0) return false;
  return wildcard_match(name_part(mask), name_only, case_sensitive);
}
