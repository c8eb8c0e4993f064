// The running program's own file and child programs on POSIX.
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/buffer.h"
#include "fs/os.h"
#include "fs/os_internal_posix.h"
#include "fs/strings.h"

extern char** environ;

namespace {

// The pointer array holds this many entries, and one of them is the closing null, so at most 63
// arguments can be passed.
constexpr size_t MAX_ARGUMENTS = 64;

}  // namespace

namespace os {

using namespace posix;

uint32_t program_file_name(char* out, uint32_t size) {
  char utf8[PATH_BYTES];
  // readlink does not add a terminating zero, so one byte is kept free for the zero written just
  // below.
  const ssize_t n = readlink("/proc/self/exe", utf8, sizeof utf8 - 1);
  if (n <= 0) return 0;
  utf8[n] = 0;
  char16_t wide[PATH_BYTES];
  if (!utf8_to_wide(utf8, wide, PATH_BYTES) || !utf16_to_ansi(wide, out, size)) return 0;
  uint32_t length = 0;
  // Slashes become backslashes so the result reads like a Windows path; the count returned leaves
  // out the terminator.
  for (; out[length] != 0; length++) {
    if (out[length] == '/') out[length] = '\\';
  }
  return length;
}

int run_program(const char16_t* const* argv) {
  // The arguments as UTF-8, one buffer, then the pointers into it.
  ByteBuffer text;
  size_t count = 0;
  for (; argv[count] != nullptr; count++) {
    const size_t units = wide_length(argv[count]);
    const size_t start = text.length();
    // This reserves three bytes per UTF-16 unit, the most UTF-8 needs for one unit, plus one; the
    // buffer is then cut back to the bytes actually written.
    text.resize(start + units * 3 + 1);
    const size_t bytes = encode_utf8(argv[count], units, reinterpret_cast<char*>(text.data() + start));
    text.resize(start + bytes);
    text.push_back(0);
  }
  if (count == 0 || count >= MAX_ARGUMENTS) return -1;
  char* pointers[MAX_ARGUMENTS];
  // The pointers are taken only after the buffer has stopped growing, because a resize may move
  // its data.
  char* next = reinterpret_cast<char*>(text.data());
  for (size_t i = 0; i < count; i++) {
    pointers[i] = next;
    while (*next != 0) next++;
    next++;
  }
  pointers[count] = nullptr;
  pid_t child = 0;
  if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers, environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt waitpid, so it is retried; any other error gives up with -1.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal gives -1, the same as a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace os
