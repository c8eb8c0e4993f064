// FileCollector: gathers what `zub a ARCHIVE FILES...` stores. Each argument is a file, a folder
// (everything below it comes too) or a wildcard mask in its last component. Every item keeps
// its path on disk, its name inside the archive, its attributes, size and times; folders are
// items of their own. Works through the fs layer only, so the same code runs on the host and in
// zub.exe.
//
// Archive names, by mode:
//   PATHS_AS_GIVEN: a relative argument keeps its path as given ("src\a.c" stores src\a.c,
//     "dir" stores dir\...); an absolute one (drive, server or leading separator) is taken from
//     its parent ("C:\work\dir" stores dir\...).
//   PATHS_FROM_PARENT: every argument from its parent ("src\a.c" stores a.c).
//   PATHS_NONE: only the name of each file; folders are searched but not stored.
// "." and ".." components cut off everything before them, so "..\lib\x.h" stores lib\x.h, and
// an argument that names no folder of its own (".", "..", "C:\") stores what is below it.
//
// Order: the arguments in the order given; below a folder, sorted by name, everything inside a
// folder before the folder itself, so that an extractor setting the folder's times meets it
// after its files have been written.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"
#include "fs/times.h"

struct FindEntry;

enum PathMode { PATHS_AS_GIVEN, PATHS_FROM_PARENT, PATHS_NONE };

struct CollectedItem {
  const char16_t* path;  // on disk, "\" separators; valid until the collector changes
  const char16_t* name;  // inside the archive: the tail of path from name_start
  size_t name_start;
  bool is_dir;
  uint32_t attributes;
  uint64_t size;
  TimeRecord mtime, ctime, atime;  // year 0 when the system gave none
  uint64_t file_mtime, file_ctime, file_atime;  // the same as UTC file times, 0 when missing
};

class FileCollector {
 public:
  explicit FileCollector(PathMode mode = PATHS_AS_GIVEN) : mode_(mode) {}
  FileCollector(const FileCollector&) = delete;
  FileCollector& operator=(const FileCollector&) = delete;

  // One argument, narrow (ANSI) and/or wide. False when nothing by that name exists.
  bool add(const char* narrow, const char16_t* wide = nullptr);

  size_t count() const { return records_.length() / sizeof(Record); }
  void item(size_t index, CollectedItem& out) const;
  // Folders that could not be listed completely, and paths too long to keep.
  int error_count() const { return errors_; }

 private:
  struct Record {
    uint32_t path_offset;  // units into paths_
    uint32_t path_length;
    uint32_t name_start;
    uint32_t attributes;
    uint8_t is_dir;
    uint8_t stored;  // false for a folder that is only searched
    uint64_t size;
    uint64_t mtime, ctime, atime;  // UTC file times, 0 when missing
  };

  Record record(size_t index) const;
  void set_record(size_t index, const Record& r);
  const char16_t* path_of(const Record& r) const { return paths_.data() + r.path_offset; }

  size_t name_start_for(const char16_t* path, size_t length, bool relative) const;
  bool add_found(const char16_t* path, size_t length, bool relative, const FindEntry& found);
  void append(const char16_t* path, size_t length, size_t name_start, const FindEntry& found, bool stored);
  void list_folder(size_t index);
  // Sorts the items of one argument and drops the folders that were only searched.
  void sort_range(size_t first);

  PathMode mode_;
  ByteBuffer records_;
  WideBuffer paths_;
  int errors_ = 0;
};
