// Operations by name: listings and look-ups, folders, attributes, times, deletion, full paths.
#include "fs/directories.h"

#include <string.h>

#include "fs/paths.h"

namespace {

// True only for exactly "." or "..": the unit after the dot or dots must be the terminator, so
// ".a" and "..." are ordinary names. Listings skip these two entries.
bool is_dot_or_dotdot(const char16_t* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// prefix (its first prefix_units units) followed by name, cut to the buffer.
void join_wide(char16_t* out, const char16_t* prefix, size_t prefix_units, const char16_t* name) {
  // The prefix is taken by count rather than by terminator, so it can be the leading part of a
  // longer path; at most NAME_SIZE - 1 units are copied so the terminator always fits. Example:
  // the first 7 units of "C:\dir\*.txt" give "C:\dir\", then the name "a.txt" gives
  // "C:\dir\a.txt".
  size_t n = 0;
  for (size_t i = 0; i < prefix_units && n + 1 < NAME_SIZE; i++) out[n++] = prefix[i];
  for (; *name != 0 && n + 1 < NAME_SIZE; name++) out[n++] = *name;
  out[n] = 0;
}

void join_narrow(char* out, const char* prefix, size_t prefix_bytes, const char* name) {
  size_t n = 0;
  for (size_t i = 0; i < prefix_bytes && n + 1 < NAME_SIZE; i++) out[n++] = prefix[i];
  for (; *name != 0 && n + 1 < NAME_SIZE; name++) out[n++] = *name;
  out[n] = 0;
}

// True only when every unit lies in 0x20..0x7F, so control characters and anything beyond ASCII
// fail; an empty name counts as plain.
bool is_plain_ascii(const char16_t* name) {
  for (; *name != 0; name++) {
    if (*name < 0x20 || *name > 0x7F) return false;
  }
  return true;
}

// The found name put in place of the search path's name part, then everything else the
// system told about the file.
void fill_entry(FindEntry& entry, const os::FindData& data, bool wide_call, const char* search,
                const char16_t* search_wide) {
  // The form the search used is built first and the other form is converted from it; a failed
  // conversion leaves that form empty rather than partly filled.
  if (wide_call) {
    join_wide(entry.name_wide, search_wide, static_cast<size_t>(name_part_wide(search_wide) - search_wide),
              data.name_wide);
    if (!wide_to_ansi(entry.name_wide, entry.name, NAME_SIZE)) entry.name[0] = 0;
  } else {
    join_narrow(entry.name, search, static_cast<size_t>(name_part(search) - search), data.name);
    if (!ansi_to_wide(entry.name, entry.name_wide, NAME_SIZE)) entry.name_wide[0] = 0;
  }
  entry.size = data.size;
  entry.attributes = data.attributes;
  entry.is_dir = attributes_are_dir(data.attributes);
  copy_cut(entry.short_name, data.short_name, sizeof(entry.short_name));
  entry.file_ctime = data.creation_time;
  entry.file_atime = data.access_time;
  entry.file_mtime = data.modification_time;
  time_from_filetime(entry.mtime, data.modification_time);
  time_from_filetime(entry.ctime, data.creation_time);
  time_from_filetime(entry.atime, data.access_time);
  // time_to_dos reads entry.mtime, so it has to follow the conversions above.
  entry.mtime_dos = time_to_dos(entry.mtime);
  // This must come after the narrow name has been derived from the wide one, which happens in the
  // wide branch above. An empty wide name then tells callers that the narrow name is exact.
  if (is_plain_ascii(entry.name_wide)) entry.name_wide[0] = 0;
}

// Listings use the wide calls on every NT-family system, with the narrow path converted when
// there is no wide one.
struct SearchPaths {
  // Set from the system's major version, not from whether a wide path was given, so on NT a
  // listing set up with only a narrow path still goes through the wide calls.
  bool wide_call;
  char narrow[NAME_SIZE];
  char16_t wide[NAME_SIZE];
};

// Each form is taken as given when present, otherwise converted from the other. If both are null
// or empty, both stay empty.
void choose_search_paths(const char* narrow, const char16_t* wide, SearchPaths& paths) {
  paths.wide_call = os::windows_nt_major() > 0;
  paths.narrow[0] = 0;
  paths.wide[0] = 0;
  if (narrow && narrow[0] != 0) {
    copy_cut(paths.narrow, narrow, NAME_SIZE);
  } else if (wide && wide[0] != 0 && !wide_to_ansi(wide, paths.narrow, NAME_SIZE)) {
    paths.narrow[0] = 0;
  }
  if (wide && wide[0] != 0) {
    // The copy is cut at NAME_SIZE - 1 units and terminated explicitly in the last slot.
    copy_wide_n(paths.wide, wide, NAME_SIZE - 1);
    paths.wide[NAME_SIZE - 1] = 0;
  } else if (!ansi_to_wide(paths.narrow, paths.wide, NAME_SIZE)) {
    paths.wide[0] = 0;
  }
}

// Missing files or folders mean an empty listing rather than an error, and so does "no more files"
// from a wide call. error is written only on failure, so callers clear it beforehand, as next and
// find_one do.
os::FindHandle start_search(const SearchPaths& paths, os::FindData& data, bool& error) {
  os::FindHandle search =
      paths.wide_call ? os::find_first_wide(paths.wide, &data) : os::find_first(paths.narrow, &data);
  if (search == os::INVALID_FIND) {
    uint32_t code = os::last_error();
    error = code != os::ERR_FILE_NOT_FOUND && code != os::ERR_PATH_NOT_FOUND &&
            !(paths.wide_call && code == os::ERR_NO_MORE_FILES);
  }
  return search;
}

}  // namespace

// A null or empty wide name, or a system whose NT major version is not above zero, means the
// narrow call.
bool use_wide_call(const char16_t* wide) {
  return wide && wide[0] != 0 && os::windows_nt_major() > 0;
}

FileFinder::~FileFinder() {
  if (search_ != os::INVALID_FIND) os::find_close(search_);
}

// Any running search is closed before the path is replaced, so its handle is not lost. first_call_
// is reset so that the next call to next starts a new search; a null narrow name is stored as
// empty.
void FileFinder::set_path(const char* narrow, const char16_t* wide) {
  if (search_ != os::INVALID_FIND) {
    os::find_close(search_);
    search_ = os::INVALID_FIND;
  }
  copy_cut(path_, narrow ? narrow : "", NAME_SIZE);
  if (wide && wide[0] != 0) {
    copy_wide_n(path_wide_, wide, NAME_SIZE - 1);
    path_wide_[NAME_SIZE - 1] = 0;
  } else if (!ansi_to_wide(path_, path_wide_, NAME_SIZE)) {
    path_wide_[0] = 0;
  }
  first_call_ = true;
}

// The search paths are rebuilt from the stored paths on every call, and wide_call comes out the
// same each time. The loop exists only to step past "." and "..".
bool FileFinder::next(FindEntry& entry) {
  entry.error = false;
  // With neither path set this returns false with error still false, the same as an empty listing.
  if (path_[0] == 0 && path_wide_[0] == 0) return false;
  SearchPaths paths;
  choose_search_paths(path_, path_wide_, paths);
  for (;;) {
    os::FindData data;
    if (first_call_) {
      search_ = start_search(paths, data, entry.error);
      if (search_ == os::INVALID_FIND) return false;
    } else {
      // A search that has ended stays ended until a new path is set.
      if (search_ == os::INVALID_FIND) return false;
      bool found = paths.wide_call ? os::find_next_wide(search_, &data) : os::find_next(search_, &data);
      if (!found) {
        entry.error = os::last_error() != os::ERR_NO_MORE_FILES;
        os::find_close(search_);
        search_ = os::INVALID_FIND;
        return false;
      }
    }
    first_call_ = false;
    bool dots = paths.wide_call ? is_dot_or_dotdot(data.name_wide) : is_dot_or_dotdot(data.name);
    if (dots) continue;
    fill_entry(entry, data, paths.wide_call, paths.narrow, paths.wide);
    return true;
  }
}

// A pattern is refused (false, with error false) so that a look-up never stands in for some
// matching file. Only the first result is used, and its handle is closed at once.
bool find_one(const char* narrow, const char16_t* wide, FindEntry& entry) {
  entry.error = false;
  if (has_wildcards(narrow ? narrow : "", wide)) return false;
  SearchPaths paths;
  choose_search_paths(narrow, wide, paths);
  os::FindData data;
  os::FindHandle search = start_search(paths, data, entry.error);
  if (search == os::INVALID_FIND) return false;
  os::find_close(search);
  fill_entry(entry, data, paths.wide_call, paths.narrow, paths.wide);
  return true;
}

// Attributes are applied only after a successful creation and only when they are non-zero. Their
// result is not checked, so 0 can come back even if they were not applied.
int make_directory(const char* narrow, const char16_t* wide, uint32_t attributes) {
  bool made = use_wide_call(wide) ? os::create_directory_wide(wide) : os::create_directory(narrow);
  if (made) {
    if (attributes != 0) set_attributes_by_name(narrow, wide, attributes);
    return 0;
  }
  uint32_t code = os::last_error();
  // Example: creating "a\b" while "a" is missing yields ERR_PATH_NOT_FOUND, which maps to 2.
  return code == os::ERR_FILE_NOT_FOUND || code == os::ERR_PATH_NOT_FOUND ? 2 : 1;
}

// Only "\" splits: a "/" inside an archive name has been turned into "\" long before.
bool create_path(const char* narrow, const char16_t* wide, bool path_names_file) {
  // Each folder before a backslash is made, working outward from the root; one failure does not
  // stop the rest. Example: "a\b\c.txt" with path_names_file true makes "a" and "a\b"; with false,
  // it also makes "a\b\c.txt" as a folder.
  bool all_made = true;
  if (wide && wide[0] != 0) {
    size_t narrow_length = narrow ? strlen(narrow) : 0;
    size_t i = 0;
    for (; wide[i] != 0 && i < NAME_SIZE; i++) {
      if (wide[i] != '\\') continue;
      char16_t folder_wide[NAME_SIZE];
      char folder[NAME_SIZE];
      copy_wide_n(folder_wide, wide, i);
      folder_wide[i] = 0;
      // The narrow prefix of the same length while the narrow path lasts, else a conversion.
      if (narrow_length >= i) {
        memcpy(folder, narrow, i);
        folder[i] = 0;
      } else if (!wide_to_ansi(folder_wide, folder, NAME_SIZE)) {
        folder[0] = 0;
      }
      if (make_directory(folder, folder_wide, 0) != 0) all_made = false;
    }
    // A trailing separator means the last folder was already made in the loop. Example: "a\b\"
    // makes "a" and "a\b", and no further call follows.
    bool ends_in_separator = i > 0 && is_separator(wide[i - 1]);
    if (!path_names_file && !ends_in_separator) {
      if (make_directory(narrow ? narrow : "", wide, 0) != 0) all_made = false;
    }
    return all_made;
  }

  if (!narrow) return true;
  const char* p = narrow;
  // Stepping with next_char and ansi_lead_bytes keeps a trail byte of a double-byte character from
  // being taken for a backslash. chars limits the number of characters examined to NAME_SIZE.
  for (int chars = 0; *p != 0 && chars < NAME_SIZE; chars++, p = next_char(ansi_lead_bytes, p)) {
    if (*p != '\\') continue;
    char folder[NAME_SIZE];
    size_t length = static_cast<size_t>(p - narrow);
    memcpy(folder, narrow, length);
    folder[length] = 0;
    if (make_directory(folder, nullptr, 0) != 0) all_made = false;
  }
  if (!path_names_file && narrow[0] != 0 && !is_separator(*last_char(narrow))) {
    if (make_directory(narrow, nullptr, 0) != 0) all_made = false;
  }
  return all_made;
}

bool file_exists(const char* narrow, const char16_t* wide) {
  return get_attributes(narrow, wide) != os::INVALID_ATTRIBUTES;
}

uint32_t get_attributes(const char* narrow, const char16_t* wide) {
  return use_wide_call(wide) ? os::get_attributes_wide(wide) : os::get_attributes(narrow);
}

bool set_attributes_by_name(const char* narrow, const char16_t* wide, uint32_t attributes) {
  return use_wide_call(wide) ? os::set_attributes_wide(wide, attributes) : os::set_attributes(narrow, attributes);
}

bool clear_attributes(const char* narrow, const char16_t* wide) {
  return set_attributes_by_name(narrow, wide, 0);
}

bool attributes_are_dir(uint32_t attributes) {
  // The invalid value is tested first, so a failed look-up never reads as a folder.
  return attributes != os::INVALID_ATTRIBUTES && (attributes & os::ATTR_DIRECTORY) != 0;
}

// Windows refuses to open a read-only file for writing, even to set its times; the attribute
// is taken off for the moment and put back afterwards.
bool set_times_by_name(const char* narrow, const char16_t* wide, const TimeRecord* modification,
                       const TimeRecord* creation, const TimeRecord* access) {
  // On systems whose NT major version is zero, the times are not set and false is returned without
  // trying.
  if (os::windows_nt_major() == 0) return false;
  uint32_t old_attributes = get_attributes(narrow, wide);
  // The attribute is cleared only when the look-up succeeded and read-only was set, so only then
  // is it restored.
  bool cleared = old_attributes != os::INVALID_ATTRIBUTES && (old_attributes & os::ATTR_READONLY) != 0;
  if (cleared) clear_attributes(narrow, wide);

  const uint32_t share = os::SHARE_READ | os::SHARE_WRITE;
  os::FileHandle file =
      use_wide_call(wide)
          ? os::create_file_wide(wide, os::ACCESS_WRITE, share, os::DISPOSITION_OPEN_EXISTING, os::FLAG_BACKUP_SEMANTICS)
          : os::create_file(narrow, os::ACCESS_WRITE, share, os::DISPOSITION_OPEN_EXISTING, os::FLAG_BACKUP_SEMANTICS);
  if (file == os::INVALID_FILE) {
    // Put the read-only bit back: a failed time change must not leave the file writable.
    if (cleared) set_attributes_by_name(narrow, wide, old_attributes);
    return false;
  }

  uint64_t m = 0, c = 0, a = 0;
  bool has_m = time_for_system(modification, &m);
  bool has_c = time_for_system(creation, &c);
  bool has_a = time_for_system(access, &a);
  // The system call takes the times in the order creation, access, modification, which differs
  // from this function's parameter order. A time that time_for_system rejects is passed as null.
  bool set = os::set_file_times(file, has_c ? &c : nullptr, has_a ? &a : nullptr, has_m ? &m : nullptr);
  os::close_file(file);
  if (cleared) set_attributes_by_name(narrow, wide, old_attributes);
  return set;
}

bool delete_file(const char* narrow, const char16_t* wide) {
  return use_wide_call(wide) ? os::delete_file_wide(wide) : os::delete_file(narrow);
}

// When the call fails (0) or its result would not fit, out receives name itself; out may be the
// same buffer as name. length + 1 includes the terminator.
void full_path(const char* name, char* out) {
  char result[NAME_SIZE];
  uint32_t length = os::full_path_name(name, result, NAME_SIZE);
  if (length == 0 || length >= static_cast<uint32_t>(NAME_SIZE)) {
    if (out != name) copy_cut(out, name, NAME_SIZE);
    return;
  }
  memcpy(out, result, length + 1);
}

const char* display_name(const char* oem_name) {
  // This is one static buffer, so each call overwrites the text returned by the call before it.
  static char shown[NAME_SIZE];
  copy_cut(shown, oem_name, NAME_SIZE);
  oem_to_ansi(shown, shown);
  return shown;
}
