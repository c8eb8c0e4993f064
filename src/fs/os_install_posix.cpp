// The POSIX stand-ins for the system services the installation script needs: environment
// expansion as Windows does it, a fixed Program Files folder, and TMPDIR as the temporary folder.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>

#include "fs/os.h"
#include "fs/os_internal_posix.h"

namespace os {

using namespace posix;

namespace {

// Collects the expansion: counts every byte, stores those that fit before the terminator.
struct Expansion {
  char* out;
  uint32_t size;
  uint32_t length;

  void append(const char* text, size_t count) {
    for (size_t i = 0; i < count; i++, length++) {
      if (length + 1 < size) out[length] = text[i];
    }
  }
};

// Appends the ANSI value of the variable name; false when there is no such variable.
bool append_variable(Expansion& result, const char* name) {
  if (getenv(name) == nullptr) return false;
  char small[256];
  uint32_t length = get_environment_variable(name, small, sizeof(small));
  if (length < sizeof(small)) {
    result.append(small, length);
    return true;
  }
  char* large = static_cast<char*>(malloc(length));
  if (large == nullptr) return false;
  uint32_t got = get_environment_variable(name, large, length);
  if (got < length) result.append(large, got);
  free(large);
  return got < length;
}

}  // namespace

uint32_t expand_environment_strings(const char* text, char* out, uint32_t size) {
  Expansion result = {out, size, 0};
  const char* p = text;
  while (*p != 0) {
    const char* percent = strchr(p, '%');
    if (percent == nullptr) {
      result.append(p, strlen(p));
      break;
    }
    result.append(p, static_cast<size_t>(percent - p));
    const char* closing = strchr(percent + 1, '%');
    if (closing == nullptr) {  // an unfinished reference stays as it is
      result.append(percent, strlen(percent));
      break;
    }
    char name[1024];
    size_t name_length = static_cast<size_t>(closing - percent - 1);
    bool found = false;
    if (name_length > 0 && name_length < sizeof(name)) {
      memcpy(name, percent + 1, name_length);
      name[name_length] = 0;
      found = append_variable(result, name);
    }
    if (!found) result.append(percent, name_length + 2);
    p = closing + 1;
  }
  if (result.length < size) out[result.length] = 0;
  return result.length + 1;
}

bool program_files_folder(char* out, uint32_t size) {
  static const char folder[] = "C:\\Program Files";
  if (size < sizeof(folder)) return false;
  memcpy(out, folder, sizeof(folder));
  return true;
}

uint32_t temp_folder(char* out, uint32_t size) {
  const char* tmp = getenv("TMPDIR");
  if (tmp == nullptr || tmp[0] == 0) tmp = "/tmp";
  char16_t wide[PATH_BYTES];
  if (!utf8_to_wide(tmp, wide, PATH_BYTES) || !utf16_to_ansi(wide, out, size)) return 0;
  size_t length = strlen(out);
  for (size_t i = 0; i < length; i++) {
    if (out[i] == '/') out[i] = '\\';
  }
  if (length == 0 || out[length - 1] != '\\') {
    if (length + 2 > size) return 0;
    out[length++] = '\\';
    out[length] = 0;
  }
  return static_cast<uint32_t>(length);
}

bool create_private_directory(const char* name) {
  char path[PATH_BYTES];
  if (!system_path_narrow(name, path, sizeof(path))) return false;
  if (mkdir(path, 0700) != 0) {
    set_error_from_errno(errno, path);
    return false;
  }
  return true;
}

}  // namespace os
