// FindFirstFile and friends on POSIX: a folder read with readdir, names matched against the
// mask in UTF-16 without regard to case, as Windows does. A name without wildcards is looked up
// directly (and so with the file system's own case rule, like every other call of this back end).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include "fs/os.h"
#include "fs/os_internal_posix.h"
#include "fs/paths.h"
#include "fs/strings.h"

namespace os {

using namespace posix;

namespace {

struct Search {
  DIR* folder;  // null once a single-name look-up has given its one result
  char16_t mask[NAME_SIZE];
};

constexpr size_t FIND_NAME_UNITS = sizeof(FindData::name_wide) / sizeof(char16_t);

bool has_wildcard_units(const char16_t* name) {
  for (; *name != 0; name++) {
    if (*name == '*' || *name == '?') return true;
  }
  return false;
}

// Case folding for the scripts a Western system meets in file names.
char16_t fold(char16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

// "*" any run, "?" one unit; a mask ending in "." or ".*" also takes a name without any dot,
// so "*.*" lists everything and "*." the names without an extension.
bool mask_matches(const char16_t* mask, const char16_t* name, bool name_has_dot) {
  for (;;) {
    if (*mask == '*') {
      while (*mask == '*') mask++;
      if (*mask == 0) return true;
      for (const char16_t* rest = name;; rest++) {
        if (mask_matches(mask, rest, name_has_dot)) return true;
        if (*rest == 0) return false;
      }
    }
    if (*name == 0) {
      if (*mask == 0) return true;
      return !name_has_dot && mask[0] == '.' && (mask[1] == 0 || (mask[1] == '*' && mask[2] == 0));
    }
    if (*mask == 0 || (*mask != '?' && fold(*mask) != fold(*name))) return false;
    mask++;
    name++;
  }
}

bool matches(const char16_t* mask, const char16_t* name) {
  bool has_dot = false;
  for (const char16_t* p = name; *p != 0; p++) has_dot = has_dot || *p == '.';
  return mask_matches(mask, name, has_dot);
}

bool fill(FindData* data, const char16_t* name, const FileStat& st, const char* system_name) {
  size_t len = wide_length(name);
  if (len >= FIND_NAME_UNITS) return false;
  memset(data, 0, sizeof(*data));
  memcpy(data->name_wide, name, (len + 1) * sizeof(char16_t));
  if (!utf16_to_ansi(name, data->name, sizeof(data->name))) return false;
  data->attributes = attributes_of(st.mode, system_name);
  data->creation_time = st.creation;
  data->access_time = st.access;
  data->modification_time = st.modification;
  data->size = (data->attributes & ATTR_DIRECTORY) != 0 ? 0 : st.size;
  return true;
}

bool next_match(Search* search, FindData* data) {
  for (;;) {
    errno = 0;
    struct dirent* found = readdir(search->folder);
    if (!found) return false;
    char16_t wide[FIND_NAME_UNITS];
    if (!utf8_to_wide(found->d_name, wide, FIND_NAME_UNITS) || !matches(search->mask, wide)) continue;
    FileStat st;
    // A file removed since readdir saw it is simply not listed.
    if (stat_file(dirfd(search->folder), found->d_name, &st) && fill(data, wide, st, found->d_name)) {
      return true;
    }
  }
}

FindHandle find_first_of(const char16_t* name, FindData* data) {
  const char16_t* name_part = name_part_wide(name);
  if (name[0] == 0 || name_part[0] == 0) {
    set_last_error(ERR_FILE_NOT_FOUND);
    return INVALID_FIND;
  }
  Search* search = static_cast<Search*>(calloc(1, sizeof(Search)));
  if (!search) {
    set_last_error(ERR_NOT_ENOUGH_MEMORY);
    return INVALID_FIND;
  }
  copy_wide_n(search->mask, name_part, NAME_SIZE - 1);

  if (!has_wildcard_units(name_part)) {
    char path[PATH_BYTES];
    FileStat st;
    if (!system_path(name, path, sizeof(path))) {
      free(search);
      return INVALID_FIND;
    }
    if (!stat_file(AT_FDCWD, path, &st)) {
      set_error_from_errno(errno, path);
      free(search);
      return INVALID_FIND;
    }
    if (!fill(data, name_part, st, path)) {
      free(search);
      set_last_error(ERR_INVALID_NAME);
      return INVALID_FIND;
    }
    return reinterpret_cast<FindHandle>(search);
  }

  char16_t folder_wide[PATH_BYTES];
  size_t folder_units = static_cast<size_t>(name_part - name);
  if (folder_units >= PATH_BYTES) folder_units = PATH_BYTES - 1;
  memcpy(folder_wide, name, folder_units * sizeof(char16_t));
  folder_wide[folder_units] = 0;
  char folder[PATH_BYTES];
  if (!system_path(folder_wide, folder, sizeof(folder))) {
    free(search);
    return INVALID_FIND;
  }
  search->folder = opendir(folder[0] != 0 ? folder : ".");
  if (!search->folder) {
    // The name part is a mask, so a missing entry can only be a missing folder.
    if (errno == ENOENT) {
      set_last_error(ERR_PATH_NOT_FOUND);
    } else {
      set_error_from_errno(errno, folder);
    }
    free(search);
    return INVALID_FIND;
  }
  if (!next_match(search, data)) {
    closedir(search->folder);
    free(search);
    set_last_error(ERR_FILE_NOT_FOUND);
    return INVALID_FIND;
  }
  return reinterpret_cast<FindHandle>(search);
}

bool find_next_of(FindHandle handle, FindData* data) {
  Search* search = reinterpret_cast<Search*>(handle);
  if (handle == INVALID_FIND || !search) {
    set_last_error(ERR_INVALID_HANDLE);
    return false;
  }
  if (!search->folder || !next_match(search, data)) {
    set_last_error(ERR_NO_MORE_FILES);
    return false;
  }
  return true;
}

}  // namespace

FindHandle find_first(const char* name, FindData* data) {
  char16_t wide[PATH_BYTES];
  if (!ansi_to_utf16(name, wide, PATH_BYTES)) {
    set_last_error(ERR_INVALID_NAME);
    return INVALID_FIND;
  }
  return find_first_of(wide, data);
}

FindHandle find_first_wide(const char16_t* name, FindData* data) { return find_first_of(name, data); }

bool find_next(FindHandle search, FindData* data) { return find_next_of(search, data); }

bool find_next_wide(FindHandle search, FindData* data) { return find_next_of(search, data); }

void find_close(FindHandle handle) {
  if (handle == INVALID_FIND || handle == 0) return;
  Search* search = reinterpret_cast<Search*>(handle);
  if (search->folder) closedir(search->folder);
  free(search);
}

}  // namespace os
