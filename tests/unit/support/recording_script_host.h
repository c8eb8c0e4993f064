// A ScriptHost for tests and the fuzz target: records every call, answers the TempMode question
// from a list (Yes when the list is empty) and can stand in a remembered destination.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "script/script_host.h"

class RecordingScriptHost final : public ScriptHost {
 public:
  struct Question {
    std::string question, caption;
  };
  struct Program {
    std::string command;
    bool presetup;
  };

  void set_dialog_title(const char* title) override { titles.push_back(title); }
  void set_destination(const char* folder) override { destinations.push_back(folder); }
  void add_destination_choice(const char* folder) override { choices.push_back(folder); }
  bool ask_temp_mode_question(const char* question, const char* caption) override {
    questions.push_back({question, caption});
    if (answers.empty()) return true;
    bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  void end_dialog(int result) override { dialog_results.push_back(result); }
  void set_license_caption(const char* caption) override { license_captions.push_back(caption); }
  void lookup_saved_destination(char* path) override {
    lookups.push_back(path);
    if (!saved_destination.empty()) snprintf(path, 1024, "%s", saved_destination.c_str());
  }
  void run_program(const char* command, bool presetup) override { programs.push_back({command, presetup}); }
  void delete_matching(const char* mask) override { deleted.push_back(mask); }
  void create_shortcut(const char* const parameters[SCRIPT_PARAMETER_COUNT]) override {
    shortcuts.emplace_back(parameters, parameters + SCRIPT_PARAMETER_COUNT);
  }

  // How many calls of any kind were made.
  size_t call_count() const {
    return titles.size() + destinations.size() + choices.size() + questions.size() + dialog_results.size() +
           license_captions.size() + lookups.size() + programs.size() + deleted.size() + shortcuts.size();
  }

  std::vector<bool> answers;           // TempMode answers, front first; Yes when empty
  std::string saved_destination;       // what lookup_saved_destination finds; none when empty
  std::vector<std::string> titles;
  std::vector<std::string> destinations;
  std::vector<std::string> choices;
  std::vector<Question> questions;
  std::vector<int> dialog_results;
  std::vector<std::string> license_captions;
  std::vector<std::string> lookups;
  std::vector<Program> programs;
  std::vector<std::string> deleted;
  std::vector<std::vector<std::string>> shortcuts;
};
