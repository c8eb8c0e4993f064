// Engine names to system paths and back, errno to Windows error codes, stat to attributes.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include "fs/os.h"
#include "fs/os_internal_posix.h"

namespace os {
namespace posix {

namespace {

// Written in place of anything that cannot be converted, in either direction between UTF-8 and
// UTF-16.
constexpr char16_t REPLACEMENT = 0xFFFD;
constexpr uint64_t UNIX_EPOCH_SECONDS = 11644473600ULL;  // 1601-01-01 to 1970-01-01

// A high unit followed by a low unit forms one code point above U+FFFF; either unit on its own is
// a lone surrogate.
bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Appends code as UTF-8 at out[*n]; false when it does not fit with a terminator after it.
bool put_utf8(uint32_t code, char* out, size_t size, size_t* n) {
  char bytes[4];
  size_t count;
  // The code's range picks the length: below 0x80 one byte, below 0x800 two, below 0x10000 three,
  // else four. For example, U+00E9 becomes 0xC3 0xA9.
  if (code < 0x80) {
    bytes[0] = static_cast<char>(code);
    count = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | code >> 6);
    bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    count = 2;
  } else if (code < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | code >> 12);
    bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | code >> 18);
    bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
    count = 4;
  }
  // Using >= keeps one byte free for the terminator the callers write afterwards. On failure
  // nothing is copied and *n is unchanged.
  if (*n + count >= size) return false;
  memcpy(out + *n, bytes, count);
  *n += count;
  return true;
}

// The folder above path exists (or path has none): tells a missing file from a missing folder.
bool parent_exists(const char* path) {
  char parent[PATH_BYTES];
  size_t len = strlen(path);
  if (len >= sizeof(parent)) return false;
  memcpy(parent, path, len + 1);
  while (len > 0 && parent[len - 1] == '/') len--;  // "a/b/" names b
  while (len > 0 && parent[len - 1] != '/') len--;
  if (len == 0) return true;                        // relative to the current folder
  while (len > 1 && parent[len - 1] == '/') len--;  // keep "/" itself
  // At this point the last component and its trailing slashes are gone. For example, "a/b/"
  // becomes "a" and "/x/y" becomes "/x", while "/y" keeps "/".
  parent[len] = 0;
  struct stat st;
  // A parent that exists but is not a folder also counts as missing, so the caller reports
  // path-not-found.
  return stat(parent, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool wide_to_utf8(const char16_t* wide, char* out, size_t size) {
  size_t n = 0;
  for (size_t i = 0; wide[i] != 0; i++) {
    uint32_t code = wide[i];
    // Reading wide[i + 1] stays in bounds because wide[i] is not the terminator, and a terminator
    // there is not a low surrogate. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (is_high_surrogate(code) && is_low_surrogate(wide[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    } else if (is_high_surrogate(code) || is_low_surrogate(code)) {
      code = REPLACEMENT;
    }
    if (!put_utf8(code, out, size, &n)) return false;
  }
  // With size 0, an empty input reaches this point without put_utf8 having refused it, so this
  // check keeps out[0] from being written.
  if (size == 0) return false;
  out[n] = 0;
  return true;
}

bool utf8_to_wide(const char* text, char16_t* out, size_t capacity) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  size_t n = 0;
  while (*p != 0) {
    uint32_t code = REPLACEMENT;
    int trail = 0;
    uint32_t minimum = 0;
    // The lead byte sets how many continuation bytes follow and the smallest value that length may
    // encode. Lead bytes 0xF8 and above keep trail 0.
    if (*p < 0x80) {
      code = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      code = *p & 0x1F, trail = 1, minimum = 0x80;
    } else if ((*p & 0xF0) == 0xE0) {
      code = *p & 0x0F, trail = 2, minimum = 0x800;
    } else if ((*p & 0xF8) == 0xF0) {
      code = *p & 0x07, trail = 3, minimum = 0x10000;
    }
    int used = 1;
    if (trail > 0) {
      int k = 1;
      while (k <= trail && (p[k] & 0xC0) == 0x80) code = code << 6 | (p[k++] & 0x3F);
      // Rejects truncated sequences, overlong forms (C0 80 gives 0, below the minimum of 0x80),
      // values past U+10FFFF and encoded surrogates. used stays 1, so decoding resumes right after
      // the lead byte.
      if (k <= trail || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = REPLACEMENT;  // one bad byte, then resynchronise on the next
      } else {
        used = k;
      }
    } else if (*p >= 0x80) {
      // A stray continuation byte or an invalid lead byte.
      code = REPLACEMENT;
    }
    p += used;
    // Code points above U+FFFF need a surrogate pair; for example, 0x1F600 becomes D83D DE00.
    size_t units = code >= 0x10000 ? 2 : 1;
    // The >= keeps one unit free for the terminator.
    if (n + units >= capacity) return false;
    if (units == 2) {
      out[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(code);
    }
  }
  if (capacity == 0) return false;
  out[n] = 0;
  return true;
}

bool ansi_to_utf16(const char* narrow, char16_t* out, size_t capacity) {
  // The length -1 converts through the terminator; a positive result counts as success.
  return multibyte_to_wide(CP_ANSI, narrow, -1, out, static_cast<int>(capacity)) > 0;
}

bool utf16_to_ansi(const char16_t* wide, char* out, size_t size) {
  return wide_to_multibyte(CP_ANSI, wide, -1, out, static_cast<int>(size)) > 0;
}

bool system_path(const char16_t* wide, char* out, size_t size) {
  const char16_t* p = wide;
  // Only a letter followed by ':' is dropped. A path like "1:x" stays as it is.
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') p += 2;
  char16_t separated[PATH_BYTES];
  size_t n = 0;
  // Copies at most PATH_BYTES - 1 units. If input is left over afterwards, the path did not fit.
  for (; *p != 0 && n + 1 < PATH_BYTES; p++) separated[n++] = *p == '\\' ? u'/' : *p;
  separated[n] = 0;
  if (*p != 0 || !wide_to_utf8(separated, out, size)) {
    set_last_error(ERR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool system_path_narrow(const char* narrow, char* out, size_t size) {
  // ansi_to_utf16 below is given PATH_BYTES / 2 units.
  static_assert(PATH_BYTES / 2 >= 1024 + 1, "an ANSI name of a full buffer must convert");
  char16_t wide[PATH_BYTES / 2];
  if (!ansi_to_utf16(narrow, wide, PATH_BYTES / 2)) {
    set_last_error(ERR_FILENAME_EXCED_RANGE);
    return false;
  }
  return system_path(wide, out, size);
}

void set_error_from_errno(int error, const char* path, uint32_t exists_code) {
  uint32_t code;
  switch (error) {
    case 0: code = ERR_SUCCESS; break;
    // Without a path, no parent can be checked, so the result is always file-not-found.
    case ENOENT: code = path && !parent_exists(path) ? ERR_PATH_NOT_FOUND : ERR_FILE_NOT_FOUND; break;
    case ENOTDIR:
    case ELOOP: code = ERR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: code = ERR_ACCESS_DENIED; break;
    case EEXIST: code = exists_code; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: code = ERR_DISK_FULL; break;
    case ENAMETOOLONG: code = ERR_FILENAME_EXCED_RANGE; break;
    case EBADF: code = ERR_INVALID_HANDLE; break;
    case ENOMEM: code = ERR_NOT_ENOUGH_MEMORY; break;
    case EMFILE:
    case ENFILE: code = ERR_TOO_MANY_OPEN_FILES; break;
    case ENOTEMPTY: code = ERR_DIR_NOT_EMPTY; break;
    case EBUSY: code = ERR_SHARING_VIOLATION; break;
    case EIO: code = ERR_WRITE_FAULT; break;
    // Any errno not listed above ends up here.
    default: code = ERR_INVALID_PARAMETER; break;
  }
  set_last_error(code);
}

// Result is in 100-nanosecond units since 1601. For example, seconds 0 gives 11644473600 *
// 10000000 = 116444736000000000.
uint64_t timespec_to_file_time(int64_t seconds, long nanoseconds) {
  int64_t since_1601 = seconds + static_cast<int64_t>(UNIX_EPOCH_SECONDS);
  // A time before 1601 cannot be represented and becomes 0.
  if (since_1601 < 0) return 0;
  return static_cast<uint64_t>(since_1601) * 10000000ULL + static_cast<uint64_t>(nanoseconds) / 100;
}

bool stat_file(int dir_fd, const char* path, FileStat* out) {
  // With AT_EMPTY_PATH, an empty path stats dir_fd itself; get_file_info relies on this to stat an
  // open descriptor.
  const int empty = path[0] == 0 ? AT_EMPTY_PATH : 0;
#ifdef STATX_BTIME
  struct statx sx;
  // The first call follows links. The retry without following them still describes a link whose
  // target is missing.
  if (statx(dir_fd, path, empty | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 &&
      statx(dir_fd, path, empty | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return false;
  }
  out->mode = sx.stx_mode;
  out->size = sx.stx_size;
  out->access = timespec_to_file_time(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  out->modification = timespec_to_file_time(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  // stx_mask reports whether the file system actually filled in the birth time.
  out->creation = (sx.stx_mask & STATX_BTIME)
                      ? timespec_to_file_time(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                      : out->modification;
#else
  struct stat st;
  if (fstatat(dir_fd, path, &st, empty) != 0 && fstatat(dir_fd, path, &st, empty | AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  out->mode = st.st_mode;
  out->size = static_cast<uint64_t>(st.st_size);
  out->access = timespec_to_file_time(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  out->modification = timespec_to_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out->creation = out->modification;
#endif
  return true;
}

uint32_t attributes_of(uint32_t mode, const char* path) {
  uint32_t attributes = 0;
  // Folders get only the directory attribute. Read-only applies to files that have no write bit
  // for anyone.
  if (S_ISDIR(mode)) {
    attributes |= ATTR_DIRECTORY;
  } else {
    attributes |= ATTR_ARCHIVE;
    if ((mode & 0222) == 0) attributes |= ATTR_READONLY;
  }
  size_t len = strlen(path);
  while (len > 0 && path[len - 1] == '/') len--;
  size_t start = len;
  while (start > 0 && path[start - 1] != '/') start--;
  const char* name = path + start;
  size_t name_len = len - start;
  // For example, ".git" is hidden, while "." and ".." are not.
  bool dot_or_dotdot = (name_len == 1 && name[0] == '.') || (name_len == 2 && name[0] == '.' && name[1] == '.');
  if (name_len > 0 && name[0] == '.' && !dot_or_dotdot) attributes |= ATTR_HIDDEN;
  return attributes == 0 ? ATTR_NORMAL : attributes;
}

}  // namespace posix
}  // namespace os
