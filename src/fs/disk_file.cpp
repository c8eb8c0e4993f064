// DiskFile, the process-wide table of open files and the final clean-up of a fatal stop.
// One thread uses all of it, so the table and the clean-up depth are plain variables.
#include "fs/disk_file.h"

#include "fs/directories.h"
#include "fs/error_reporter.h"

namespace {

constexpr int OPEN_FILE_SLOTS = 256;

// This has static storage, so every slot starts out null.
DiskFile* open_files[OPEN_FILE_SLOTS];
// Above zero only while close_all_open_files runs; close reads it to decide whether a file that
// failed to close leaves the table.
int cleanup_depth;

// A file beyond the last slot stays usable; only the clean-up of a fatal stop misses it.
void enter_in_table(DiskFile* file) {
  for (DiskFile*& slot : open_files) {
    if (!slot) {
      slot = file;
      return;
    }
  }
}

void remove_from_table(DiskFile* file) {
  for (DiskFile*& slot : open_files) {
    if (slot == file) {
      slot = nullptr;
      return;
    }
  }
}

constexpr uint32_t DEVICE_READ_LIMIT = 20000;

}  // namespace

// A file made by create that is still open when destroyed is deleted, so callers close a finished
// output before destroying it to keep it.
DiskFile::~DiskFile() {
  if (!is_open()) return;
  if (created) {
    close_and_delete();
  } else {
    close();
  }
}

// Copying is skipped when the file's own buffers are passed back in. A missing narrow name is
// converted from the wide one; when both are missing, both names end up empty.
void DiskFile::store_names(const char* narrow, const char16_t* wide) {
  if (wide != name_wide) {
    if (wide) {
      copy_wide_n(name_wide, wide, STREAM_PATH_SIZE - 1);
      name_wide[STREAM_PATH_SIZE - 1] = 0;
    } else {
      name_wide[0] = 0;
    }
  }
  if (narrow) {
    if (narrow != name) copy_cut(name, narrow, NAME_SIZE);
  } else if (!wide || !wide_to_ansi(wide, name, NAME_SIZE)) {
    name[0] = 0;
  }
}

bool DiskFile::open(const char16_t* wide, const char* narrow, bool for_writing, bool share_write_too) {
  if (is_open()) close();
  uint32_t access = os::ACCESS_READ;
  if (for_writing) access |= os::ACCESS_WRITE;
  uint32_t share = os::SHARE_READ;
  if (share_write || share_write_too) share |= os::SHARE_WRITE;
  os::FileHandle opened = os::INVALID_FILE;
  if (use_wide_call(wide)) {
    opened = os::create_file_wide(wide, access, share, os::DISPOSITION_OPEN_EXISTING, os::FLAG_SEQUENTIAL_SCAN);
  } else {
    char derived[NAME_SIZE];
    const char* call_name = narrow;
    if (!call_name) {
      if (!wide || !wide_to_ansi(wide, derived, NAME_SIZE)) derived[0] = 0;
      call_name = derived;
    }
    opened = os::create_file(call_name, access, share, os::DISPOSITION_OPEN_EXISTING, os::FLAG_SEQUENTIAL_SCAN);
  }
  // created is cleared before the handle is checked, so a failed open never leaves the object
  // marked for deletion. The names are stored only after success.
  created = false;
  if (opened == os::INVALID_FILE) return false;
  handle = opened;
  store_names(narrow, wide);
  enter_in_table(this);
  return true;
}

bool DiskFile::open_or_report(const char* narrow, const char16_t* wide) {
  if (open(wide, narrow)) return true;
  report_open_error(narrow);
  return false;
}

bool DiskFile::create(const char* narrow, const char16_t* wide) {
  if (is_open()) close();
  // The names are stored first because the create calls below use the stored copies. created is
  // set even when the call fails.
  store_names(narrow, wide);
  const uint32_t access = os::ACCESS_READ | os::ACCESS_WRITE;
  handle = use_wide_call(name_wide)
               ? os::create_file_wide(name_wide, access, os::SHARE_READ, os::DISPOSITION_CREATE_ALWAYS, create_flags)
               : os::create_file(name, access, os::SHARE_READ, os::DISPOSITION_CREATE_ALWAYS, create_flags);
  created = true;
  if (!is_open()) return false;
  enter_in_table(this);
  return true;
}

bool DiskFile::create_or_report(const char* narrow, const char16_t* wide) {
  if (create(narrow, wide)) return true;
  set_exit_code(EXIT_CREATE);
  report_create_error(narrow);
  return false;
}

// Returns the byte count, 0 at end of file, or -1 on failure. The device retry can return fewer
// bytes than were asked for, so callers loop.
int DiskFile::read(void* buffer, uint32_t count) {
  uint32_t done = 0;
  if (os::read_file(handle, buffer, count, &done)) return static_cast<int>(done);
  // Some devices and pipes refuse large reads outright but accept smaller ones.
  if (count > DEVICE_READ_LIMIT && is_device() && os::read_file(handle, buffer, DEVICE_READ_LIMIT, &done)) {
    return static_cast<int>(done);
  }
  if (report_errors) report_read_error(name);
  return -1;
}

uint8_t DiskFile::read_byte() {
  uint8_t byte = 0;
  // A failed read leaves the 0, so an error or end of file cannot be told apart from a zero byte.
  read(&byte, 1);
  return byte;
}

void DiskFile::write(const void* buffer, uint32_t count) {
  if (count == 0) return;
  for (;;) {
    uint32_t done = 0;
    if (os::write_file(handle, buffer, count, &done)) return;
    if (!report_errors) return;
    if (!ask_retry_write(name)) report_write_error(name);
    // The retry writes the whole buffer again from where the failed write began.
    if (done > 0 && done < count) seek(1, -static_cast<int64_t>(done));
  }
}

bool DiskFile::seek(int origin, int64_t offset) {
  if (!is_open()) return true;
  // Origins are 0 from the start, 1 from the current position, 2 from the end. A negative relative
  // offset is made absolute first. Example: at position 100, seek(1, -30) becomes seek(0, 70). A
  // closed file returns true without doing anything.
  if (offset < 0 && origin != 0) {
    int64_t base = origin == 1 ? tell() : size();
    offset += base;
    origin = 0;
  }
  return os::set_file_pointer(handle, offset, origin, nullptr);
}

void DiskFile::seek_or_stop(int origin, int64_t offset) {
  if (!seek(origin, offset) && report_errors) report_seek_error(name);
}

int64_t DiskFile::tell() {
  int64_t position = 0;
  if (os::set_file_pointer(handle, 0, 1, &position)) return position;
  if (report_errors) report_seek_error(name);
  return -1;
}

int64_t DiskFile::size() {
  // The position is saved before seeking to the end and put back by release, so asking for the
  // size does not move the file.
  SavedPosition saved(*this);
  seek_or_stop(2, 0);
  int64_t length = tell();
  saved.release();
  return length;
}

bool DiskFile::truncate_here() { return os::set_end_of_file(handle); }

// Seeking to length and then truncating puts the end of file there; the final seek leaves the file
// at its start.
void DiskFile::set_length_and_rewind(int64_t length) {
  seek_or_stop(0, length);
  truncate_here();
  seek_or_stop(0, 0);
}

bool DiskFile::set_times(const TimeRecord* modification, const TimeRecord* creation,
                         const TimeRecord* access) {
  uint64_t m = 0, c = 0, a = 0;
  bool has_m = time_for_system(modification, &m);
  bool has_c = time_for_system(creation, &c);
  bool has_a = time_for_system(access, &a);
  return os::set_file_times(handle, has_c ? &c : nullptr, has_a ? &a : nullptr, has_m ? &m : nullptr);
}

bool DiskFile::set_attributes(uint32_t attributes) {
  // The handle is tried first; when the file is closed or that call fails, the stored names are
  // used.
  if (is_open() && os::set_file_attributes(handle, attributes)) return true;
  return set_attributes_by_name(name, name_wide, attributes);
}

bool DiskFile::is_device() { return os::is_character_device_or_pipe(handle); }

bool DiskFile::close() {
  if (!is_open()) {
    // close_count rises on every close call, even when the file is not open, and SavedPosition
    // compares it.
    close_count++;
    return true;
  }
  bool closed = os::close_file(handle);
  // During the clean-up a file that would not close stays listed, so the clean-up fails.
  if (closed || cleanup_depth == 0) remove_from_table(this);
  handle = os::INVALID_FILE;
  close_count++;
  if (!closed && report_errors) report_close_error(name);
  return closed;
}

bool DiskFile::close_and_delete() {
  if (is_open()) close();
  return use_wide_call(name_wide) ? os::delete_file_wide(name_wide) : os::delete_file(name);
}

// Error reports are turned off for each file so the clean-up raises none itself. Files made by
// create are deleted as well as closed. Returns false if any slot stays filled.
bool close_all_open_files() {
  cleanup_depth++;
  bool all_closed = true;
  for (DiskFile*& slot : open_files) {
    DiskFile* file = slot;
    if (!file) continue;
    file->report_errors = false;
    bool done = file->created ? file->close_and_delete() : file->close();
    if (done) {
      slot = nullptr;
    } else {
      all_closed = false;
    }
  }
  cleanup_depth--;
  return all_closed;
}

int open_file_count() {
  int count = 0;
  for (DiskFile* slot : open_files) {
    if (slot) count++;
  }
  return count;
}

// The position and close_count are captured together, so release can tell whether the file was
// closed in between.
SavedPosition::SavedPosition(DiskFile& file)
    : file_(&file), position_(file.tell()), close_count_(file.close_count) {}

// A file closed in between (a volume switch reopens the same object) keeps its new position.
void SavedPosition::release() {
  if (file_ && file_->close_count == close_count_) file_->seek_or_stop(0, position_);
  file_ = nullptr;
}
