// The POSIX back end of the security calls: a POSIX file keeps no Windows security descriptor,
// so setting one only checks that the file is there (without following a link at its end, as
// the Windows back end opens it) and leaves a record for the tests.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "fs/os.h"
#include "fs/os_internal_posix.h"

namespace os {

using namespace posix;

namespace {

SecurityCalls calls;

bool record_call(const char* path, uint32_t length, uint32_t parts) {
  struct stat st;
  if (lstat(path, &st) != 0) {
    set_error_from_errno(errno, path);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    set_last_error(ERR_ACCESS_DENIED);
    return false;
  }
  calls.count++;
  calls.length = length;
  calls.parts = parts;
  strncpy(calls.path, path, sizeof(calls.path) - 1);
  calls.path[sizeof(calls.path) - 1] = 0;
  set_last_error(ERR_SUCCESS);
  return true;
}

}  // namespace

bool set_file_security(const char* name, const void* descriptor, uint32_t length, uint32_t parts) {
  char path[PATH_BYTES];
  return system_path_narrow(name, path, sizeof(path)) && record_call(path, length, parts);
}

bool set_file_security_wide(const char16_t* name, const void* descriptor, uint32_t length, uint32_t parts) {
  char path[PATH_BYTES];
  return system_path(name, path, sizeof(path)) && record_call(path, length, parts);
}

SecurityCalls& security_calls_for_tests() { return calls; }

}  // namespace os
