// The process-wide ErrorReporter: the exit code merged by precedence, the orderly fatal stop,
// and the standard messages for failed file operations.
#pragma once

#include <stdint.h>

enum ExitCode : int32_t {
  EXIT_SUCCESS_CODE = 0,
  EXIT_WARNING = 1,
  EXIT_FATAL = 2,
  EXIT_CRC = 3,
  EXIT_WRITE = 5,
  EXIT_OPEN = 6,
  EXIT_MEMORY = 8,
  EXIT_CREATE = 9,
  EXIT_USER_BREAK = 255,
};

struct ErrorReporter {
  int32_t exit_code;
  bool user_break_armed;
};

extern ErrorReporter error_reporter;  // zero-filled at process start

void reset_errors();
void set_exit_code(int32_t code);
// Does not return, except for a user break before reset_errors has armed the reporter.
void fatal_exit(int32_t code);
[[noreturn]] void report_memory_error();
[[noreturn]] void report_read_error(const char* file_name);
[[noreturn]] void report_write_error(const char* file_name);
[[noreturn]] void report_close_error(const char* file_name);
[[noreturn]] void report_seek_error(const char* file_name);
void report_open_error(const char* file_name);
void report_create_error(const char* file_name);
bool ask_retry_write(const char* file_name);
