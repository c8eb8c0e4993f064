// File-system operations by name: listings, look-ups, folders, attributes, times, deletion.
// Each takes a narrow name and an optional wide name; the wide call is used on NT-family systems
// when the wide name is not empty.
#pragma once

#include <stdint.h>

#include "fs/os.h"
#include "fs/strings.h"
#include "fs/times.h"

struct FindEntry {
  char name[NAME_SIZE];
  char16_t name_wide[NAME_SIZE];  // empty when the name is plain ASCII 0x20-0x7F
  uint64_t size;
  uint32_t attributes;
  bool is_dir;
  TimeRecord mtime, ctime, atime;
  uint32_t mtime_dos;
  uint64_t file_mtime, file_ctime, file_atime;
  char short_name[14];
  bool error;  // the listing ended on an error, not on "no more files"
};

class FileFinder {
 public:
  FileFinder() = default;
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  void set_path(const char* narrow, const char16_t* wide = nullptr);
  bool next(FindEntry& entry);

 private:
  char path_[NAME_SIZE] = {};
  char16_t path_wide_[NAME_SIZE] = {};
  bool first_call_ = true;
  os::FindHandle search_ = os::INVALID_FIND;
};

// The rule of every call by name: the wide call on NT-family systems when the wide name is given
// and not empty, else the narrow call.
bool use_wide_call(const char16_t* wide);

bool find_one(const char* narrow, const char16_t* wide, FindEntry& entry);
// 0 created, 2 a parent folder is missing, 1 any other failure.
int make_directory(const char* narrow, const char16_t* wide, uint32_t attributes);
bool create_path(const char* narrow, const char16_t* wide, bool path_names_file);
bool file_exists(const char* narrow, const char16_t* wide);
uint32_t get_attributes(const char* narrow, const char16_t* wide);
bool set_attributes_by_name(const char* narrow, const char16_t* wide, uint32_t attributes);
bool clear_attributes(const char* narrow, const char16_t* wide);
bool attributes_are_dir(uint32_t attributes);
bool set_times_by_name(const char* narrow, const char16_t* wide, const TimeRecord* modification,
                       const TimeRecord* creation, const TimeRecord* access);
bool delete_file(const char* narrow, const char16_t* wide);
void full_path(const char* name, char* out);
const char* display_name(const char* oem_name);
