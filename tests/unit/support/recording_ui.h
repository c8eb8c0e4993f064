// A UserInterface for tests: records log lines and progress, answers questions from a script.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "fs/user_interface.h"

class RecordingUi final : public UserInterface {
 public:
  struct Line {
    std::string text;
    bool error;
  };

  RecordingUi() { set_user_interface(this); }
  ~RecordingUi() { set_user_interface(nullptr); }

  void append_log_line(const char* text, bool error) override { lines.push_back({text, error}); }
  // The texts of the error lines, in order.
  std::vector<std::string> error_texts() const {
    std::vector<std::string> texts;
    for (const Line& line : lines) {
      if (line.error) texts.push_back(line.text);
    }
    return texts;
  }
  void set_progress(int percent) override { progress.push_back(percent); }
  void pump_one_message() override { pumped_one++; }
  void pump_messages() override { pumped_all++; }
  void wait_after_fatal_error() override { fatal_waits++; }
  bool ask_retry(const char* text, const char*) override {
    retry_questions.push_back(text);
    if (retry_answers.empty()) return false;
    bool answer = retry_answers.front();
    retry_answers.erase(retry_answers.begin());
    return answer;
  }
  bool ask_password(int, const char* name, char* out, int size) override {
    password_questions.push_back(name);
    out[0] = 0;
    if (password_answers.empty()) return false;
    snprintf(out, static_cast<size_t>(size), "%s", password_answers.front().c_str());
    password_answers.erase(password_answers.begin());
    return out[0] != 0;
  }
  int ask_next_volume(char*) override { return 0; }
  char ask_replace(char* path, uint32_t, uint32_t) override {
    replace_questions.push_back(path);
    if (replace_answers.empty()) return 'N';
    ReplaceAnswer answer = replace_answers.front();
    replace_answers.erase(replace_answers.begin());
    if (answer.letter == 'R') snprintf(path, 1024, "%s", answer.typed_name.c_str());
    return answer.letter;
  }

  struct ReplaceAnswer {
    char letter;             // 'Y', 'N', 'R' or 'C'
    std::string typed_name;  // the new name for 'R'
  };

  std::vector<Line> lines;
  std::vector<ReplaceAnswer> replace_answers;  // front first; "No" when empty
  std::vector<std::string> replace_questions;  // the paths asked about
  std::vector<std::string> password_answers;   // front first; cancelled when empty
  std::vector<std::string> password_questions; // the names asked for
  std::vector<int> progress;
  std::vector<std::string> retry_questions;
  std::vector<bool> retry_answers;  // answers to ask_retry, front first; "Cancel" when empty
  int pumped_one = 0;
  int pumped_all = 0;
  int fatal_waits = 0;
};
