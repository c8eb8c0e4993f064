/*
 * Implements the console side of the engine's user interface: log lines, a progress bar, and the
 * questions about retrying, passwords, missing volumes and replacing files. Progress is drawn on
 * one standard-error line using carriage returns. Every other output first erases that line
 * through clear_progress, so a message never lands on top of a bar. Answers are read from standard
 * input only when both it and standard error are terminals; otherwise each question takes its no
 * or cancel answer. Passwords are the exception and do not use standard input.
 */
#include "cli/console_ui.h"

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
// The Windows C runtime names this function with a leading underscore.
#define fileno _fileno
#endif

#include "cli/arguments.h"
#include "cli/terminal_password.h"
#include "fs/buffer.h"
#include "fs/os.h"
#include "pack/name_field.h"
#include "fs/strings.h"
#include "fs/times.h"

namespace {
// A drawn line is 36 characters long ('[', 30 cells, "] " and a four-character percentage), and
// the 38 spaces written by clear_progress cover it.
constexpr int BAR_WIDTH = 30;
}

// Questions need both streams as terminals, because prompts go to standard error while answers
// come from standard input; the bar needs only standard error.
ConsoleUi::ConsoleUi()
    : interactive_(os::is_terminal(fileno(stdin)) && os::is_terminal(fileno(stderr))),
      progress_terminal_(os::is_terminal(fileno(stderr))) {}

void ConsoleUi::clear_progress() {
  if (!progress_shown_) return;
  fprintf(stderr, "\r%*s\r", BAR_WIDTH + 8, "");
  progress_shown_ = false;
  // Reset to -1 so the next set_progress redraws, even at the same percentage.
  last_percent_ = -1;
}

void ConsoleUi::append_log_line(const char* text, bool error) {
  // quiet hides only non-error lines.
  if (quiet && !error) return;
  clear_progress();
  // Engine texts are in the ANSI code page; the console gets UTF-8.
  FILE* stream = error ? stderr : stdout;
  char16_t wide[NAME_SIZE];
  // A text that fails to convert prints as an empty line.
  if (!ansi_to_wide(text, wide, NAME_SIZE)) wide[0] = 0;
  if (error) fputs("zub: ", stream);
  print_wide(stream, wide);
  fputc('\n', stream);
  fflush(stream);
}

void ConsoleUi::set_progress(int percent) {
  // Asked once: progress comes with every few kilobytes and the question is a system call.
  if (!progress_terminal_ || percent == last_percent_) return;
  last_percent_ = percent;
  char bar[BAR_WIDTH + 1];
  // Integer division: 45 percent fills 45 * 30 / 100 = 13 cells.
  int filled = percent * BAR_WIDTH / 100;
  for (int i = 0; i < BAR_WIDTH; i++) bar[i] = i < filled ? '#' : '.';
  bar[BAR_WIDTH] = 0;
  fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  fflush(stderr);
  progress_shown_ = true;
}

// The console does not wait; it only erases the bar before the fatal message.
void ConsoleUi::wait_after_fatal_error() { clear_progress(); }

bool ConsoleUi::read_answer(char* out, int size) {
  if (!interactive_) return false;
  fflush(stderr);
  if (fgets(out, size, stdin) == nullptr) return false;
  size_t length = strlen(out);
  while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\r')) out[--length] = 0;
  return true;
}

bool ConsoleUi::ask_retry(const char* text, const char* caption) {
  clear_progress();
  fprintf(stderr, "%s: %s\nRetry? [y/N] ", caption, text);
  char answer[16];
  // Only an answer starting with y or Y retries; end of input or a missing terminal means no.
  return read_answer(answer, sizeof(answer)) && (answer[0] == 'y' || answer[0] == 'Y');
}

// Asked on the terminal itself, without echo, even when standard input is redirected; with no
// terminal the answer is no password.
bool ConsoleUi::ask_password(int kind, const char* name, char* out, int size) {
  out[0] = 0;
  clear_progress();
  char16_t wide[NAME_SIZE];
  if (!ansi_to_wide(name, wide, NAME_SIZE)) wide[0] = 0;
  ByteBuffer prompt;
  const char* lead = kind == PASSWORD_FOR_HEADERS ? "Password for the archive " : "Password for ";
  prompt.append(reinterpret_cast<const uint8_t*>(lead), strlen(lead));
  append_utf8(wide, wide_length(wide), prompt);
  prompt.append(reinterpret_cast<const uint8_t*>(": "), 3);  // with the terminating zero
  TerminalPasswordResult result = read_terminal_password(reinterpret_cast<const char*>(prompt.data()), out, size);
  if (result == PASSWORD_NOT_ANSI) fputs("zub: the password has characters the ANSI code page cannot hold\n", stderr);
  // An empty password counts as none, so the caller gets false, the same as when reading fails or
  // the text cannot be held in ANSI.
  return result == PASSWORD_READ && out[0] != 0;
}

int ConsoleUi::ask_next_volume(char* path) {
  clear_progress();
  fprintf(stderr, "Next volume %s is missing. Path (empty to cancel): ", path);
  char answer[NAME_SIZE];
  // An empty answer or no terminal returns 0 to cancel; otherwise the new path, cut to NAME_SIZE,
  // replaces path in place.
  if (!read_answer(answer, sizeof(answer)) || answer[0] == 0) return 0;
  copy_cut(path, answer, NAME_SIZE);
  return 1;
}

// Returns 'Y', 'N', 'C' or 'R'. A policy set by -y or -n, or by an earlier A or N answer, applies
// without asking.
char ConsoleUi::ask_replace(char* path, uint32_t size, uint32_t dos_time) {
  if (replace_policy == REPLACE_ALL) return 'Y';
  if (replace_policy == REPLACE_NONE) return 'N';
  clear_progress();
  if (!interactive_) {
    fprintf(stderr, "zub: %s exists; not replaced (use -y to replace, or -n to skip quietly)\n", path);
    return 'N';
  }
  TimeRecord time;
  time_from_dos(time, dos_time);
  // The question repeats on any unknown answer and on a rename given an empty name; end of input
  // ends it with 'N'.
  for (;;) {
    fprintf(stderr, "%s exists. Replace with the archived file (%u bytes, %04d-%02d-%02d %02d:%02d)?\n"
            "[y]es, [n]o, [A]ll, [N]one, [r]ename, [c]ancel: ",
            path, size, time.year, time.month, time.day, time.hour, time.minute);
    char answer[NAME_SIZE];
    if (!read_answer(answer, sizeof(answer))) return 'N';
    switch (answer[0]) {
      case 'y': return 'Y';
      case 'n': return 'N';
      // A and N also change replace_policy, so every later file follows the same answer.
      case 'A':
        replace_policy = REPLACE_ALL;
        return 'Y';
      case 'N':
        replace_policy = REPLACE_NONE;
        return 'N';
      case 'c':
      case 'C': return 'C';
      // The caller gets 'R' with the new name already written into path.
      case 'r':
      case 'R':
        fprintf(stderr, "New name: ");
        if (read_answer(answer, sizeof(answer)) && answer[0] != 0) {
          copy_cut(path, answer, NAME_SIZE);
          return 'R';
        }
        break;
      default: break;
    }
  }
}
