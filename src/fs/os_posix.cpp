// The POSIX back end: files, attributes, folders, full paths and the process, emulating the
// Windows calls of os.h. Root ignores permission bits, so the read-only attribute is kept as
// "no write bits" and enforced where Windows enforces it for everybody (deleting).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs/os.h"
#include "fs/os_internal_posix.h"
#include "fs/strings.h"

namespace os {

using namespace posix;

namespace {

// thread_local gives each thread its own last error, as GetLastError does.
thread_local uint32_t current_error = ERR_SUCCESS;

// A FileHandle holds the descriptor number itself.
int descriptor(FileHandle file) { return static_cast<int>(file); }

// Sharing modes have no POSIX counterpart; other openers are never refused.
FileHandle open_path(const char* path, uint32_t access, uint32_t disposition, uint32_t flags) {
  int mode = O_CLOEXEC;
  if ((access & ACCESS_WRITE) != 0) {
    mode |= (access & ACCESS_READ) != 0 ? O_RDWR : O_WRONLY;
  } else {
    mode |= O_RDONLY;
  }
  bool always_create = disposition == DISPOSITION_CREATE_ALWAYS;
  // Every other disposition opens without O_CREAT, so a missing file fails with ENOENT.
  if (always_create) mode |= O_CREAT | O_TRUNC;
  const int no_follow = (flags & FLAG_OPEN_REPARSE_POINT) != 0 ? O_NOFOLLOW : 0;

  struct stat st;
  // The stat comes before the open, so "existed" reflects the state before a create-always open
  // makes the file.
  bool existed = (no_follow != 0 ? lstat(path, &st) : stat(path, &st)) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    // Windows opens a folder only with backup semantics, and then only to set its times.
    if ((flags & FLAG_BACKUP_SEMANTICS) == 0 || always_create) {
      set_last_error(ERR_ACCESS_DENIED);
      return INVALID_FILE;
    }
    // A folder opened with backup semantics is always read-only, whatever access was asked for.
    mode = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  }
  int fd;
  do {
    // The umask still trims 0666.
    fd = open(path, mode | no_follow, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    set_error_from_errno(errno, path);
    return INVALID_FILE;
  }
  // Only a hint; its result is ignored.
  if ((flags & FLAG_SEQUENTIAL_SCAN) != 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Like CreateFile: an existing file emptied by "create always" leaves "already exists".
  set_last_error(always_create && existed ? ERR_ALREADY_EXISTS : ERR_SUCCESS);
  return fd;
}

bool delete_path(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) {
    set_error_from_errno(errno, path);
    return false;
  }
  // Symlinks are checked with lstat, so the link itself is removed. Folders are refused. A regular
  // file with no write bits is refused as read-only, even for root.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
    set_last_error(ERR_ACCESS_DENIED);
    return false;
  }
  if (unlink(path) != 0) {
    set_error_from_errno(errno, path);
    return false;
  }
  return true;
}

uint32_t attributes_of_path(const char* path) {
  FileStat st;
  // stat_file leaves errno set from statx or fstatat when it fails.
  if (!stat_file(AT_FDCWD, path, &st)) {
    set_error_from_errno(errno, path);
    return INVALID_ATTRIBUTES;
  }
  return attributes_of(st.mode, path);
}

// Read-only is the only attribute a POSIX file can keep; Windows ignores it on folders.
mode_t mode_for_attributes(mode_t mode, uint32_t attributes) {
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
  mode &= 07777;
  if ((attributes & ATTR_READONLY) != 0) return mode & ~0222;
  // Clearing read-only adds the owner write bit only if no write bit is set; for example, 0444
  // becomes 0644, while 0640 stays 0640.
  return (mode & 0222) != 0 ? mode : mode | S_IWUSR;
}

bool set_attributes_of_path(const char* path, uint32_t attributes) {
  struct stat st;
  if (stat(path, &st) != 0) {
    set_error_from_errno(errno, path);
    return false;
  }
  // Folders accept any attributes without change, as stated above.
  if (S_ISDIR(st.st_mode)) return true;
  mode_t wanted = mode_for_attributes(st.st_mode, attributes);
  // chmod is skipped when the mode already matches.
  if (wanted != (st.st_mode & 07777) && chmod(path, wanted) != 0) {
    set_error_from_errno(errno, path);
    return false;
  }
  return true;
}

bool create_directory_path(const char* path) {
  if (mkdir(path, 0777) != 0) {
    // EEXIST reports ERR_ALREADY_EXISTS here instead of set_error_from_errno's default.
    set_error_from_errno(errno, path, ERR_ALREADY_EXISTS);
    return false;
  }
  return true;
}

// Appends text to out[*n], always terminated; false when it was cut.
bool append(char* out, size_t size, size_t* n, const char* text) {
  size_t len = strlen(text);
  // The >= keeps room for the terminator; on failure out and *n are left as they were.
  if (*n + len >= size) return false;
  memcpy(out + *n, text, len + 1);
  *n += len;
  return true;
}

}  // namespace

uint32_t last_error() { return current_error; }
void set_last_error(uint32_t code) { current_error = code; }

// A fixed positive value, so callers take their NT branches; for example, create_private_directory
// builds its descriptor.
int windows_nt_major() { return 6; }

// share is accepted but ignored; see open_path.
FileHandle create_file(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                       uint32_t flags) {
  char path[PATH_BYTES];
  if (!system_path_narrow(name, path, sizeof(path))) return INVALID_FILE;
  return open_path(path, access, disposition, flags);
}

FileHandle create_file_wide(const char16_t* name, uint32_t access, uint32_t share,
                            uint32_t disposition, uint32_t flags) {
  char path[PATH_BYTES];
  if (!system_path(name, path, sizeof(path))) return INVALID_FILE;
  return open_path(path, access, disposition, flags);
}

bool close_file(FileHandle file) {
  if (file == INVALID_FILE || close(descriptor(file)) != 0) {
    // A handle of INVALID_FILE is reported as EBADF, which maps to ERR_INVALID_HANDLE.
    set_error_from_errno(file == INVALID_FILE ? EBADF : errno, nullptr);
    return false;
  }
  return true;
}

bool read_file(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  ssize_t n;
  do {
    // A read interrupted by a signal is retried.
    n = read(descriptor(file), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *done = 0;
    // EIO becomes a read fault here, whereas set_error_from_errno would report a write fault.
    if (errno == EIO) {
      set_last_error(ERR_READ_FAULT);
    } else {
      set_error_from_errno(errno, nullptr);
    }
    return false;
  }
  *done = static_cast<uint32_t>(n);
  return true;
}

// Windows writes a disk file whole or fails; a short POSIX write is continued until the
// system refuses, and the refusal reports how much did get written.
bool write_file(FileHandle file, const void* buffer, uint32_t count, uint32_t* done) {
  const char* p = static_cast<const char*>(buffer);
  uint32_t written = 0;
  while (written < count) {
    ssize_t n = write(descriptor(file), p + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *done = written;
      // A write that returns 0 is treated as a full disk.
      set_error_from_errno(n == 0 ? ENOSPC : errno, nullptr);
      return false;
    }
    written += static_cast<uint32_t>(n);
  }
  *done = written;
  return true;
}

bool set_file_pointer(FileHandle file, int64_t offset, int origin, int64_t* new_position) {
  // Origin 0 is the start, 1 the current position, and anything else the end.
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t result = lseek(descriptor(file), static_cast<off_t>(offset), whence);
  if (result < 0) {
    // With a valid origin, lseek refuses only positions before the start.
    if (errno == EINVAL) {
      set_last_error(ERR_NEGATIVE_SEEK);
    } else {
      set_error_from_errno(errno, nullptr);
    }
    return false;
  }
  // new_position may be null.
  if (new_position) *new_position = result;
  return true;
}

bool set_end_of_file(FileHandle file) {
  // Truncates or extends the file to the current position; either failing call leaves errno for
  // the mapping.
  off_t here = lseek(descriptor(file), 0, SEEK_CUR);
  if (here < 0 || ftruncate(descriptor(file), here) != 0) {
    set_error_from_errno(errno, nullptr);
    return false;
  }
  return true;
}

bool is_character_device_or_pipe(FileHandle file) {
  struct stat st;
  if (fstat(descriptor(file), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// The creation time has no place in a POSIX file system and is left alone.
bool set_file_times(FileHandle file, const uint64_t* creation, const uint64_t* access,
                    const uint64_t* modification) {
  // The same number of seconds from 1601 to 1970 as in os_names_posix.cpp.
  constexpr int64_t UNIX_EPOCH_SECONDS = 11644473600LL;
  struct timespec times[2];
  const uint64_t* given[2] = {access, modification};
  for (int i = 0; i < 2; i++) {
    // UTIME_OMIT leaves that time unchanged.
    if (!given[i]) {
      times[i].tv_sec = 0;
      times[i].tv_nsec = UTIME_OMIT;
      continue;
    }
    // For example, 116444736000000000 gives tv_sec 0 and tv_nsec 0; the remainder below one
    // second, times 100, gives the nanoseconds.
    times[i].tv_sec = static_cast<time_t>(static_cast<int64_t>(*given[i] / 10000000) - UNIX_EPOCH_SECONDS);
    times[i].tv_nsec = static_cast<long>(*given[i] % 10000000) * 100;
  }
  if (futimens(descriptor(file), times) != 0) {
    set_error_from_errno(errno, nullptr);
    return false;
  }
  return true;
}

bool get_file_info(FileHandle file, uint32_t* attributes, uint64_t* creation, uint64_t* access,
                   uint64_t* modification) {
  FileStat st;
  // An empty path makes stat_file examine the descriptor itself.
  if (!stat_file(descriptor(file), "", &st)) {
    set_error_from_errno(errno, nullptr);
    return false;
  }
  // Without a name the hidden attribute of a dot name cannot be told; POSIX keeps none anyway.
  *attributes = attributes_of(st.mode, "");
  *creation = st.creation;
  *access = st.access;
  *modification = st.modification;
  return true;
}

bool set_file_attributes(FileHandle file, uint32_t attributes) {
  struct stat st;
  if (fstat(descriptor(file), &st) != 0) {
    set_error_from_errno(errno, nullptr);
    return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  mode_t wanted = mode_for_attributes(st.st_mode, attributes);
  if (wanted != (st.st_mode & 07777) && fchmod(descriptor(file), wanted) != 0) {
    set_error_from_errno(errno, nullptr);
    return false;
  }
  return true;
}

bool delete_file(const char* name) {
  char path[PATH_BYTES];
  // && stops at a failed conversion, which has already set the last error.
  return system_path_narrow(name, path, sizeof(path)) && delete_path(path);
}

bool delete_file_wide(const char16_t* name) {
  char path[PATH_BYTES];
  return system_path(name, path, sizeof(path)) && delete_path(path);
}

// MoveFile never replaces: an existing target refuses the rename.
bool move_file(const char* from, const char* to) {
  char from_path[PATH_BYTES], to_path[PATH_BYTES];
  if (!system_path_narrow(from, from_path, sizeof(from_path)) ||
      !system_path_narrow(to, to_path, sizeof(to_path))) {
    return false;
  }
  struct stat st;
  // lstat makes a link whose target is missing still count as an existing target.
  if (lstat(to_path, &st) == 0) {
    set_last_error(ERR_ALREADY_EXISTS);
    return false;
  }
  if (rename(from_path, to_path) != 0) {
    // The error is mapped against the source path.
    set_error_from_errno(errno, from_path);
    return false;
  }
  return true;
}

uint32_t get_attributes(const char* name) {
  char path[PATH_BYTES];
  return system_path_narrow(name, path, sizeof(path)) ? attributes_of_path(path) : INVALID_ATTRIBUTES;
}

uint32_t get_attributes_wide(const char16_t* name) {
  char path[PATH_BYTES];
  return system_path(name, path, sizeof(path)) ? attributes_of_path(path) : INVALID_ATTRIBUTES;
}

bool set_attributes(const char* name, uint32_t attributes) {
  char path[PATH_BYTES];
  return system_path_narrow(name, path, sizeof(path)) && set_attributes_of_path(path, attributes);
}

bool set_attributes_wide(const char16_t* name, uint32_t attributes) {
  char path[PATH_BYTES];
  return system_path(name, path, sizeof(path)) && set_attributes_of_path(path, attributes);
}

bool create_directory(const char* name) {
  char path[PATH_BYTES];
  return system_path_narrow(name, path, sizeof(path)) && create_directory_path(path);
}

bool create_directory_wide(const char16_t* name) {
  char path[PATH_BYTES];
  return system_path(name, path, sizeof(path)) && create_directory_path(path);
}

// Like GetFullPathName: purely by the text, with "." and ".." resolved and "\" separators.
// A drive letter has no meaning here: "C:\x" is "\x", and "C:x" is relative like "x".
uint32_t full_path_name(const char* name, char* out, uint32_t size) {
  // An empty name is refused before any joining.
  if (name[0] == 0) {
    set_last_error(ERR_INVALID_NAME);
    return 0;
  }
  const char* rest = name;
  if (((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) && rest[1] == ':') rest += 2;

  char joined[PATH_BYTES * 2];
  size_t n = 0;
  joined[0] = 0;
  // A relative name is joined to the current folder, which is converted from UTF-8 through UTF-16
  // to ANSI so that all of joined uses one code page.
  if (rest[0] != '\\' && rest[0] != '/') {
    char cwd[PATH_BYTES];
    char16_t cwd_wide[PATH_BYTES];
    if (!getcwd(cwd, sizeof(cwd)) || !utf8_to_wide(cwd, cwd_wide, PATH_BYTES) ||
        !utf16_to_ansi(cwd_wide, joined, PATH_BYTES)) {
      set_error_from_errno(errno, nullptr);
      return 0;
    }
    n = strlen(joined);
    if (!append(joined, sizeof(joined), &n, "\\")) return 0;
  }
  if (!append(joined, sizeof(joined), &n, rest)) {
    set_last_error(ERR_FILENAME_EXCED_RANGE);
    return 0;
  }

  // Rebuild component by component; a trail byte of a double-byte character is never a separator.
  char result[PATH_BYTES * 2];
  size_t length = 0;
  const char* p = joined;
  bool ends_with_separator = false;
  while (*p != 0) {
    while (*p == '\\' || *p == '/') p++;
    if (*p == 0) {
      ends_with_separator = true;
      break;
    }
    const char* start = p;
    while (*p != 0 && *p != '\\' && *p != '/') p = next_char(ansi_lead_bytes, p);
    size_t part = static_cast<size_t>(p - start);
    if (part == 1 && start[0] == '.') continue;
    if (part == 2 && start[0] == '.' && start[1] == '.') {
      while (length > 0 && result[length - 1] != '\\') length--;
      if (length > 0) length--;
      continue;
    }
    result[length++] = '\\';
    memcpy(result + length, start, part);
    length += part;
  }
  // An empty result becomes "\", and a name ending in a separator keeps it.
  if (length == 0 || ends_with_separator) result[length++] = '\\';
  result[length] = 0;
  // If out is too small, the return value is the size needed including the terminator and nothing
  // is written; on success the length without it is returned.
  if (length + 1 > size) return static_cast<uint32_t>(length + 1);
  memcpy(out, result, length + 1);
  return static_cast<uint32_t>(length);
}

bool set_environment_variable(const char* name, const char* value) {
  char16_t wide[PATH_BYTES];
  char utf8[PATH_BYTES * 2];
  // A null value removes the variable.
  if (!value) return unsetenv(name) == 0;
  // The ANSI value is stored as UTF-8, the form get_environment_variable decodes.
  if (!ansi_to_utf16(value, wide, PATH_BYTES) || !wide_to_utf8(wide, utf8, sizeof(utf8))) {
    set_last_error(ERR_INVALID_PARAMETER);
    return false;
  }
  return setenv(name, utf8, 1) == 0;
}

uint32_t get_environment_variable(const char* name, char* out, uint32_t size) {
  const char* value = getenv(name);
  if (!value) {
    set_last_error(ERR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // Both buffers are static, so every call reuses them.
  static char16_t wide[PATH_BYTES * 8];
  static char ansi[PATH_BYTES * 16];
  if (!utf8_to_wide(value, wide, sizeof(wide) / sizeof(wide[0])) || !utf16_to_ansi(wide, ansi, sizeof(ansi))) {
    set_last_error(ERR_INSUFFICIENT_BUFFER);
    return 0;
  }
  uint32_t length = static_cast<uint32_t>(strlen(ansi));
  // For "abc" with size 3, the call returns 4 and writes nothing; with size 4, it copies the value
  // and returns 3.
  if (length + 1 > size) return length + 1;
  memcpy(out, ansi, length + 1);
  return length;
}

void exit_process(uint32_t code) {
  // _exit skips atexit handlers and stdio flushing, so buffered output is flushed first.
  fflush(nullptr);
  _exit(static_cast<int>(code));
}

// getrandom where the kernel has it, else /dev/urandom.
bool random_bytes(void* buffer, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    // Any failure other than EINTR, including a kernel without getrandom, falls through to
    // /dev/urandom.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == size) return true;
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The fallback fills the whole buffer again from its start.
  done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return done == size;
}

bool is_terminal(int fd) { return isatty(fd) != 0; }

}  // namespace os
