// The engine's only ways into the user interface. The module implements them with its dialogs,
// zub with a terminal, tests with a recorder; one is chosen at start-up with set_user_interface.
#pragma once

#include <stdint.h>

enum PasswordKind { PASSWORD_FOR_FILE = 1, PASSWORD_FOR_HEADERS = 2 };

class UserInterface {
 public:
  // Appends one finished line to the log.
  virtual void append_log_line(const char* text, bool error) = 0;
  virtual void set_progress(int percent) = 0;
  // Dispatches at most one pending window message.
  virtual void pump_one_message() = 0;
  // Dispatches every pending window message.
  virtual void pump_messages() = 0;
  virtual void wait_after_fatal_error() = 0;
  // The Retry/Cancel question after a failed write; true for Retry.
  virtual bool ask_retry(const char* text, const char* caption) = 0;
  virtual bool ask_password(int kind, const char* name, char* out, int size) = 0;
  virtual int ask_next_volume(char* path) = 0;
  virtual char ask_replace(char* path, uint32_t size, uint32_t dos_time) = 0;

 protected:
  ~UserInterface() = default;
};

// A user interface that shows nothing and answers every question with "no".
UserInterface& silent_user_interface();
void set_user_interface(UserInterface* ui);
UserInterface& user_interface();

// The log callbacks; formats are printf-style, output cut at 1,023 characters.
void log_message(const char* format, ...);
void log_error(const char* format, ...);
void log_error_unless_cancelled(const char* format, ...);
bool report_file(const char* name, bool skipped);
// "Extracting from" and the file-name part of a volume the run has moved on to.
void report_volume(char letter, const char* path);
void report_progress(uint64_t total, uint64_t done, uint64_t unused1, uint64_t unused2);
int percent_of(uint32_t done, uint32_t total);
// Called from long loops: after 100 ms, stops a cancelled run or keeps the window alive.
void keep_ui_alive();
