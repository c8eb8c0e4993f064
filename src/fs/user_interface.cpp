/*
 * Routes the engine's log lines, errors, progress and cancel checks to the user interface chosen
 * with set_user_interface, or to a silent one while none is set. Logged errors raise
 * install_state.error_count. report_file, report_progress and keep_ui_alive dispatch window
 * messages, so a cancel can change install_state.run_state while files are extracted or long loops
 * run.
 */
#include "fs/user_interface.h"

#include <stdarg.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/paths.h"

namespace {

class SilentUserInterface final : public UserInterface {
 public:
  void append_log_line(const char*, bool) override {}
  void set_progress(int) override {}
  void pump_one_message() override {}
  void pump_messages() override {}
  void wait_after_fatal_error() override {}
  // Every question gets "no": ask_retry is false, the password stays empty, ask_replace answers
  // 'N' and ask_next_volume 0.
  bool ask_retry(const char*, const char*) override { return false; }
  bool ask_password(int, const char*, char* out, int) override {
    out[0] = 0;
    return false;
  }
  int ask_next_volume(char*) override { return 0; }
  char ask_replace(char*, uint32_t, uint32_t) override { return 'N'; }
};

SilentUserInterface silent_ui;
// Null until set_user_interface is called; user_interface() then falls back to silent_ui.
UserInterface* current_ui;

constexpr int LOG_LINE_SIZE = 1024;

void append_error_line(const char* text) {
  if (text[0] == 0) return;  // a message whose text the table lacks is dropped
  user_interface().append_log_line(text, true);
  install_state.error_count++;
}

void append_error_v(const char* format_text, va_list args) {
  char text[LOG_LINE_SIZE];
  os::format_v(text, format_text, args);
  append_error_line(text);
}

}  // namespace

UserInterface& silent_user_interface() { return silent_ui; }
void set_user_interface(UserInterface* ui) { current_ui = ui; }
UserInterface& user_interface() { return current_ui != nullptr ? *current_ui : silent_ui; }

void log_message(const char* format_text, ...) {
  char text[LOG_LINE_SIZE];
  va_list args;
  va_start(args, format_text);
  os::format_v(text, format_text, args);
  va_end(args);
  user_interface().append_log_line(text, false);
}

void log_error(const char* format_text, ...) {
  // A null format counts an error without logging a line; an empty format does neither.
  if (format_text == nullptr) {
    install_state.error_count++;
    return;
  }
  if (format_text[0] == 0) return;
  va_list args;
  va_start(args, format_text);
  append_error_v(format_text, args);
  va_end(args);
}

void log_error_unless_cancelled(const char* format_text, ...) {
  if (install_state.run_state != RUN_ACTIVE || format_text == nullptr || format_text[0] == 0) return;
  // Formatting and logging may change the system's last error; restoring it lets the caller still
  // read the error the message is about.
  uint32_t saved_error = os::last_error();
  va_list args;
  va_start(args, format_text);
  append_error_v(format_text, args);
  va_end(args);
  os::set_last_error(saved_error);
}

bool report_file(const char* name, bool skipped) {
  log_message(get_message_text(skipped ? MSG_SKIPPING : MSG_EXTRACTING), name);
  // Dispatching one message gives a cancel the chance to register; false tells the caller to stop.
  user_interface().pump_one_message();
  return install_state.run_state == RUN_ACTIVE;
}

void report_volume(char letter, const char* path) {
  // Only extraction names its volumes; the test letter's text is not in the table.
  if (letter == 'X') log_message(get_message_text(MSG_EXTRACTING_FROM), name_part(path));
  else log_message("");
}

// The whole 64-bit counters: their low halves alone go wrong past 4 GiB. Only counters too
// large for done * 100 lose their low bits, and a run not yet done never shows 100.
int percent_of(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  if (done >= total) return 100;
  // Only when done * 100 would overflow are both counters shifted right by 7, which keeps their
  // ratio.
  if (done > UINT64_MAX / 100) {
    done >>= 7;
    total >>= 7;
  }
  // For example, done 50 and total 200 give 25.
  const uint64_t percent = done * 100 / total;
  // A run with done one short of total would round to 100, so it is held at 99.
  return percent > 99 ? 99 : static_cast<int>(percent);
}

void report_progress(uint64_t total, uint64_t done, uint64_t, uint64_t) {
  user_interface().set_progress(percent_of(done, total));
  user_interface().pump_one_message();
}

namespace {
bool first_tick_recorded;
uint32_t first_tick;
}  // namespace

void keep_ui_alive() {
  uint32_t now = os::tick_count();
  // The first call only records the start tick.
  if (!first_tick_recorded) {
    first_tick_recorded = true;
    first_tick = now;
    return;
  }
  // Unsigned subtraction still gives the elapsed time across a tick-count wrap. The start tick is
  // never reset, so after the first 100 ms every call acts.
  if (now - first_tick <= 100) return;
  if (install_state.run_state != RUN_ACTIVE) {
    set_exit_code(EXIT_USER_BREAK);
    fatal_exit(EXIT_USER_BREAK);
    return;
  }
  user_interface().pump_messages();
}
