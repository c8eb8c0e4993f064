// FileCollector. Arguments are expanded breadth-first into one record array (each folder
// record is listed once, its items appended behind it), then the items of that argument are
// sorted into their archive order. Paths are wide throughout; the fs layer derives the narrow
// forms where a system call needs them.
#include "pack/file_collector.h"

#include <string.h>

#include "fs/directories.h"
#include "fs/paths.h"
#include "fs/strings.h"

namespace {

bool is_separator_unit(char16_t unit) { return unit == '\\' || unit == '/'; }

bool is_relative(const char16_t* path) {
  return !is_separator_unit(path[0]) && !(path[0] != 0 && path[1] == ':');
}

// The found item's full path, as the listing joined it; its length.
size_t found_path(const FindEntry& entry, char16_t* out) {
  if (entry.name_wide[0] != 0) {
    copy_wide_n(out, entry.name_wide, NAME_SIZE - 1);
    out[NAME_SIZE - 1] = 0;
  } else if (!ansi_to_wide(entry.name, out, NAME_SIZE)) {
    out[0] = 0;
  }
  return wide_length(out);
}

// Archive order: a folder's contents before the folder, a separator below every character,
// so that everything below "a" stays together ahead of "a b".
bool comes_before(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  if (*a == *b) return false;
  if (*a == 0 && *b == '\\') return false;  // a is a folder above b
  if (*b == 0 && *a == '\\') return true;   // a lies inside b
  auto rank = [](char16_t unit) -> uint32_t { return unit == 0 ? 0 : unit == '\\' ? 1 : unit + 1u; };
  return rank(*a) < rank(*b);
}

}  // namespace

FileCollector::Record FileCollector::record(size_t index) const {
  Record r;
  memcpy(&r, records_.data() + index * sizeof(Record), sizeof(Record));
  return r;
}

void FileCollector::set_record(size_t index, const Record& r) {
  memcpy(records_.data() + index * sizeof(Record), &r, sizeof(Record));
}

void FileCollector::item(size_t index, CollectedItem& out) const {
  Record r = record(index);
  out.path = path_of(r);
  out.name = out.path + r.name_start;
  out.name_start = r.name_start;
  out.is_dir = r.is_dir != 0;
  out.attributes = r.attributes;
  out.size = r.size;
  time_from_filetime(out.mtime, r.mtime);
  time_from_filetime(out.ctime, r.ctime);
  time_from_filetime(out.atime, r.atime);
  out.file_mtime = r.mtime;
  out.file_ctime = r.ctime;
  out.file_atime = r.atime;
}

size_t FileCollector::name_start_for(const char16_t* path, size_t length, bool relative) const {
  size_t start = 0;
  if (mode_ != PATHS_AS_GIVEN || !relative) start = static_cast<size_t>(name_part_wide(path) - path);
  const char16_t* tail = make_safe_path_wide(path + start, nullptr);
  size_t result = static_cast<size_t>(tail - path);
  return result < length ? result : length;
}

void FileCollector::append(const char16_t* path, size_t length, size_t name_start, const FindEntry& found,
                           bool stored) {
  Record r = {};
  r.path_offset = static_cast<uint32_t>(paths_.length());
  r.path_length = static_cast<uint32_t>(length);
  r.name_start = static_cast<uint32_t>(name_start);
  r.attributes = found.attributes;
  r.is_dir = found.is_dir ? 1 : 0;
  r.stored = stored ? 1 : 0;
  r.size = found.is_dir ? 0 : found.size;
  r.mtime = found.file_mtime;
  r.ctime = found.file_ctime;
  r.atime = found.file_atime;
  paths_.append(path, length);
  paths_.push_back(0);
  records_.append(reinterpret_cast<const uint8_t*>(&r), sizeof r);
}

bool FileCollector::add_found(const char16_t* path, size_t length, bool relative, const FindEntry& found) {
  size_t start = name_start_for(path, length, relative);
  // A folder with no name of its own ("." or a root) is searched, not stored.
  bool stored = start < length && !(mode_ == PATHS_NONE && found.is_dir);
  append(path, length, start, found, stored);
  return true;
}

void FileCollector::list_folder(size_t index) {
  const Record folder = record(index);
  size_t length = folder.path_length;
  bool ends_in_separator = length > 0 && is_separator_unit(path_of(folder)[length - 1]);
  size_t prefix = length + (ends_in_separator ? 0 : 1);
  if (prefix + 2 > NAME_SIZE - 1) {
    errors_++;
    return;
  }
  char16_t mask[NAME_SIZE];
  memcpy(mask, path_of(folder), length * sizeof(char16_t));
  if (!ends_in_separator) mask[length] = '\\';
  mask[prefix] = '*';
  mask[prefix + 1] = 0;
  // Items take the folder's archive name in front, or start at their own name.
  size_t start = folder.stored ? folder.name_start : prefix;

  FileFinder finder;
  finder.set_path("", mask);
  FindEntry entry;
  char16_t path[NAME_SIZE];
  while (finder.next(entry)) {
    size_t path_length = found_path(entry, path);
    // A full buffer means the listing had to cut the path.
    if (path_length >= NAME_SIZE - 1 || path_length <= prefix) {
      errors_++;
      continue;
    }
    size_t name_start = mode_ == PATHS_NONE ? prefix : start;
    bool stored = !(mode_ == PATHS_NONE && entry.is_dir);
    append(path, path_length, name_start, entry, stored);
  }
  if (entry.error) errors_++;
}

bool FileCollector::add(const char* narrow, const char16_t* wide) {
  char16_t path[NAME_SIZE];
  if (wide && wide[0] != 0) {
    copy_wide_n(path, wide, NAME_SIZE - 1);
    path[NAME_SIZE - 1] = 0;
  } else if (!narrow || !ansi_to_wide(narrow, path, NAME_SIZE)) {
    return false;
  }
  size_t length = wide_length(path);
  for (size_t i = 0; i < length; i++) {
    if (path[i] == '/') path[i] = '\\';
  }
  // "dir\" is "dir"; a root ("\", "C:\") keeps its separator.
  while (length > 1 && path[length - 1] == '\\' && !(length == 3 && path[1] == ':')) path[--length] = 0;
  if (length == 0) return false;
  const bool relative = is_relative(path);
  const size_t first = count();

  FindEntry entry;
  char16_t found[NAME_SIZE];
  if (has_wildcards(nullptr, path)) {
    FileFinder finder;
    finder.set_path("", path);
    while (finder.next(entry)) {
      size_t found_length = found_path(entry, found);
      if (found_length >= NAME_SIZE - 1) {
        errors_++;
        continue;
      }
      add_found(found, found_length, relative, entry);
    }
    if (entry.error) errors_++;
  } else if (find_one("", path, entry)) {
    // The path as given: Windows resolves "." and ".." before it looks, so the name it
    // reports for "dir\sub\.." is "dir", which does not belong after "dir\sub\".
    add_found(path, length, relative, entry);
  } else {
    // Roots cannot be found by name, only asked for their attributes.
    uint32_t attributes = get_attributes("", path);
    if (!attributes_are_dir(attributes)) return false;
    memset(&entry, 0, sizeof entry);
    entry.attributes = attributes;
    entry.is_dir = true;
    add_found(path, length, relative, entry);
  }
  if (count() == first) return false;

  for (size_t i = first; i < count(); i++) {
    if (record(i).is_dir) list_folder(i);
  }
  sort_range(first);
  return true;
}

void FileCollector::sort_range(size_t first) {
  size_t n = count() - first;
  GrowableBuffer<uint32_t> order, scratch;
  order.resize(n);
  scratch.resize(n);
  for (size_t k = 0; k < n; k++) order.data()[k] = static_cast<uint32_t>(first + k);

  // Bottom-up merge sort of the indexes, stable.
  uint32_t* from = order.data();
  uint32_t* to = scratch.data();
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      size_t middle = left + width < n ? left + width : n;
      size_t right = left + 2 * width < n ? left + 2 * width : n;
      size_t i = left, j = middle, k = left;
      while (i < middle && j < right) {
        bool take_right = comes_before(path_of(record(from[j])), path_of(record(from[i])));
        to[k++] = take_right ? from[j++] : from[i++];
      }
      while (i < middle) to[k++] = from[i++];
      while (j < right) to[k++] = from[j++];
    }
    uint32_t* swap = from;
    from = to;
    to = swap;
  }

  ByteBuffer sorted;
  for (size_t k = 0; k < n; k++) {
    Record r = record(from[k]);
    if (r.stored) sorted.append(reinterpret_cast<const uint8_t*>(&r), sizeof r);
  }
  records_.resize(first * sizeof(Record));
  records_.append(sorted.data(), sorted.length());
}
