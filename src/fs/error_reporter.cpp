#include "fs/error_reporter.h"

#include "fs/secret_buffers.h"

#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "fs/user_interface.h"

ErrorReporter error_reporter;

void reset_errors() {
  error_reporter.exit_code = EXIT_SUCCESS_CODE;
  error_reporter.user_break_armed = true;
  crc32_init_table();
}

// A warning or a user break never hides anything; a fatal error hides only a warning; every
// other code replaces what was there, so the last of them wins.
void set_exit_code(int32_t code) {
  int32_t& current = error_reporter.exit_code;
  switch (code) {
    case EXIT_WARNING:
    case EXIT_USER_BREAK:
      if (current == EXIT_SUCCESS_CODE) current = code;
      break;
    case EXIT_FATAL:
      if (current == EXIT_SUCCESS_CODE || current == EXIT_WARNING) current = code;
      break;
    default:
      current = code;
      break;
  }
}

void fatal_exit(int32_t code) {
  if (code == EXIT_USER_BREAK && !error_reporter.user_break_armed) return;
  set_exit_code(code);
  close_all_open_files();
  wipe_secrets();
  user_interface().wait_after_fatal_error();
  // The process ends with the code of this stop, not the merged one.
  os::exit_process(static_cast<uint32_t>(code));
}

void report_memory_error() {
  log_error(get_message_text(MSG_NOT_ENOUGH_MEMORY));
  fatal_exit(EXIT_MEMORY);
  os::exit_process(EXIT_MEMORY);
}

void report_read_error(const char* file_name) {
  log_error_unless_cancelled(get_message_text(MSG_READ_ERROR), file_name);
  fatal_exit(EXIT_FATAL);
  os::exit_process(EXIT_FATAL);
}

void report_write_error(const char* file_name) {
  log_error_unless_cancelled(get_message_text(MSG_WRITE_ERROR), file_name);
  fatal_exit(EXIT_WRITE);
  os::exit_process(EXIT_WRITE);
}

void report_close_error(const char* file_name) {
  log_error_unless_cancelled(get_message_text(MSG_CLOSE_ERROR));
  fatal_exit(EXIT_FATAL);
  os::exit_process(EXIT_FATAL);
}

void report_seek_error(const char* file_name) {
  fatal_exit(EXIT_FATAL);
  os::exit_process(EXIT_FATAL);
}

void report_open_error(const char* file_name) {
  log_error_unless_cancelled(get_message_text(MSG_CANNOT_OPEN), file_name);
}

void report_create_error(const char* file_name) {
  log_error_unless_cancelled(get_message_text(MSG_CANNOT_CREATE), file_name);
}

bool ask_retry_write(const char* file_name) {
  uint32_t saved_error = os::last_error();
  char text[1280];
  char name[NAME_SIZE];
  copy_cut(name, file_name, 256);  // the formatter writes at most 1024 bytes
  format(text, get_message_text(MSG_WRITE_ERROR), name);
  bool retry = user_interface().ask_retry(text, get_message_text(MSG_ERROR_CAPTION));
  os::set_last_error(saved_error);
  return retry;
}
