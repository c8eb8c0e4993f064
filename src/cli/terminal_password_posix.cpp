#include "cli/terminal_password.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "fs/secure_wipe.h"
#include "fs/strings.h"

namespace {

constexpr int TYPED_SIZE = 512;

// The whole line up to the newline; longer input is cut. false at the end of input.
bool read_line(int fd, char* out, int size) {
  int length = 0;
  for (;;) {
    char c;
    ssize_t got = read(fd, &c, 1);
    if (got <= 0) {
      if (length == 0) return false;
      break;
    }
    if (c == '\n' || c == '\r') break;
    if (length < size - 1) out[length++] = c;
  }
  out[length] = 0;
  return true;
}

}  // namespace

TerminalPasswordResult read_terminal_password(const char* prompt, char* out, int size) {
  out[0] = 0;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return PASSWORD_NO_TERMINAL;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    close(fd);
    return PASSWORD_NO_TERMINAL;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  // Echo goes off before the question appears, so that nothing typed after it is shown (or
  // thrown away by the mode change).
  tcsetattr(fd, TCSAFLUSH, &quiet);
  if (write(fd, prompt, strlen(prompt)) < 0) {
    // Nothing to do: the answer is read all the same.
  }
  char typed[TYPED_SIZE];
  bool have_line = read_line(fd, typed, sizeof typed);
  tcsetattr(fd, TCSANOW, &saved);
  close(fd);
  if (!have_line) {
    secure_wipe(typed, sizeof typed);
    return PASSWORD_NO_TERMINAL;
  }
  // The terminal speaks UTF-8; the password goes on in the ANSI code page.
  char16_t wide[TYPED_SIZE];
  decode_utf8(typed, wide, TYPED_SIZE);
  bool fits = wide_to_ansi(wide, out, size);
  secure_wipe(typed, sizeof typed);
  secure_wipe(wide, sizeof wide);
  if (!fits) {
    secure_wipe(out, size);
    return PASSWORD_NOT_ANSI;
  }
  out[size - 1] = 0;
  return PASSWORD_READ;
}
