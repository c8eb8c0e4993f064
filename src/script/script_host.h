// What the script does to the dialogs and to the system goes through a ScriptHost: the module
// implements it with the start dialog and the installation actions, tests with a recorder.
#pragma once

#include "script/script_lines.h"

class ScriptHost {
 public:
  // The start dialog's caption (Title).
  virtual void set_dialog_title(const char* title) = 0;
  // The text of the destination field (Path, TempMode).
  virtual void set_destination(const char* folder) = 0;
  // One more entry of the destination field's drop-down list (Path).
  virtual void add_destination_choice(const char* folder) = 0;
  // The TempMode question in a Yes/No box owned by the start dialog; true for Yes.
  virtual bool ask_temp_mode_question(const char* question, const char* caption) = 0;
  // Ends the start dialog with result (the TempMode question declined).
  virtual void end_dialog(int result) = 0;
  // The license dialog's caption (License with a value).
  virtual void set_license_caption(const char* caption) = 0;
  // Replaces path (a 1,024-byte buffer holding script_path) by its remembered destination.
  virtual void lookup_saved_destination(char* path) = 0;
  // The installation actions: Setup and Presetup, Delete, Shortcut.
  virtual void run_program(const char* command, bool presetup) = 0;
  virtual void delete_matching(const char* mask) = 0;
  virtual void create_shortcut(const char* const parameters[SCRIPT_PARAMETER_COUNT]) = 0;

 protected:
  ~ScriptHost() = default;
};
