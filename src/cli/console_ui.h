// The console front end of zub: log lines on standard error, a progress bar when standard error
// is a terminal, and the questions asked on the terminal or answered by switches.
#pragma once

#include "fs/user_interface.h"

enum ReplacePolicy { REPLACE_ASK, REPLACE_ALL, REPLACE_NONE };

class ConsoleUi final : public UserInterface {
 public:
  ConsoleUi();
  void append_log_line(const char* text, bool error) override;
  void set_progress(int percent) override;
  void pump_one_message() override {}
  void pump_messages() override {}
  void wait_after_fatal_error() override;
  bool ask_retry(const char* text, const char* caption) override;
  bool ask_password(int kind, const char* name, char* out, int size) override;
  int ask_next_volume(char* path) override;
  char ask_replace(char* path, uint32_t size, uint32_t dos_time) override;

  ReplacePolicy replace_policy = REPLACE_ASK;
  bool quiet = false;  // no "Extracting" lines

 private:
  void clear_progress();
  // Reads one line from the terminal; false when standard input is not one or at its end.
  bool read_answer(char* out, int size);

  bool interactive_;
  bool progress_terminal_;  // standard error is a terminal
  bool progress_shown_ = false;
  int last_percent_ = -1;
};
