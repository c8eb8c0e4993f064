// Shared by the POSIX back end only: engine names turned into system paths, errno turned into
// Windows error codes, and the Windows attributes a stat result stands for.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace os {
namespace posix {

constexpr size_t PATH_BYTES = 4096;
constexpr uint32_t ERR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t ERR_ENVVAR_NOT_FOUND = 203;
constexpr uint32_t ERR_FILENAME_EXCED_RANGE = 206;

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD. False when out (size bytes) is too small.
bool wide_to_utf8(const char16_t* wide, char* out, size_t size);
// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD, so a name on disk that
// is not UTF-8 never reads back as another, valid name. False when out is too small.
bool utf8_to_wide(const char* text, char16_t* out, size_t capacity);
// ANSI (the emulated code page) to UTF-16 and back, for names and environment values.
bool ansi_to_utf16(const char* narrow, char16_t* out, size_t capacity);
bool utf16_to_ansi(const char16_t* wide, char* out, size_t size);

// An engine name as a UTF-8 path: "\" becomes "/", a leading drive letter is dropped ("C:\x"
// names "/x", "C:x" names "x"). False, with the last error set, when the path is too long.
bool system_path(const char16_t* wide, char* out, size_t size);
bool system_path_narrow(const char* narrow, char* out, size_t size);

// Sets the last error for errno after a call on path. ENOENT becomes path-not-found when a
// folder above path is missing, else file-not-found. exists_code is the code for EEXIST.
void set_error_from_errno(int error, const char* path, uint32_t exists_code = 183);

struct FileStat {
  uint32_t mode;
  uint64_t size;
  uint64_t creation, access, modification;  // file times
};
// stat (at dir_fd, or AT_FDCWD; an empty path: dir_fd itself), or the link itself when it points
// nowhere; creation is the birth time where the file system keeps one, else the modification time.
bool stat_file(int dir_fd, const char* path, FileStat* out);
uint64_t timespec_to_file_time(int64_t seconds, long nanoseconds);
// The attributes Windows would show: read-only without write bits, hidden for dot names.
uint32_t attributes_of(uint32_t mode, const char* path);

}  // namespace posix
}  // namespace os
