// DiskFile: the one file object. Every open file is kept in a process-wide table of 256 slots
// so that a fatal stop can close them all and remove the output that was being written.
#pragma once

#include <stdint.h>

#include "fs/os.h"
#include "fs/strings.h"
#include "fs/times.h"

class DiskFile {
 public:
  DiskFile() = default;
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool open(const char16_t* wide, const char* narrow, bool for_writing = false, bool share_write = false);
  bool open_or_report(const char* narrow, const char16_t* wide = nullptr);
  bool create(const char* narrow, const char16_t* wide = nullptr);
  bool create_or_report(const char* narrow, const char16_t* wide = nullptr);
  int read(void* buffer, uint32_t count);  // count read, or -1
  uint8_t read_byte();
  void write(const void* buffer, uint32_t count);
  bool seek(int origin, int64_t offset);
  void seek_or_stop(int origin, int64_t offset);
  int64_t tell();
  int64_t size();
  bool truncate_here();
  void set_length_and_rewind(int64_t length);
  bool set_times(const TimeRecord* modification, const TimeRecord* creation, const TimeRecord* access);
  // Through the handle while the file is open (a name swapped for a link after writing cannot
  // redirect them), by name when that fails or the file is closed.
  bool set_attributes(uint32_t attributes);
  bool is_device();
  bool close();
  bool close_and_delete();

  bool is_open() const { return handle != os::INVALID_FILE; }

  os::FileHandle handle = os::INVALID_FILE;
  bool created = false;
  bool report_errors = true;
  bool share_write = false;
  // Flags for create (os::FLAG_*): FLAG_OPEN_REPARSE_POINT where the path is ours.
  uint32_t create_flags = 0;
  char name[NAME_SIZE] = {};
  // Room for the path of a stream as well as for a name.
  char16_t name_wide[STREAM_PATH_SIZE] = {};
  uint32_t close_count = 0;

 private:
  // The names as open and create keep them: the narrow one derived from the wide one if missing.
  void store_names(const char* narrow, const char16_t* wide);
};

// Final clean-up of a fatal stop: closes every file in the table, removing those being created.
bool close_all_open_files();
// Number of files in the open-files table (for tests and diagnostics).
int open_file_count();

class SavedPosition {
 public:
  explicit SavedPosition(DiskFile& file);
  ~SavedPosition() { release(); }
  void release();

 private:
  DiskFile* file_;
  int64_t position_;
  uint32_t close_count_;
};
