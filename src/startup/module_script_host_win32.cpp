// What the script does to the start dialog and the license dialog.
#include <windows.h>

#include "fs/install_state.h"
#include "resources/resource_ids.h"
#include "script/install_actions.h"
#include "script/script_host.h"
#include "startup/start_dialog.h"
#include "ui/prompt_dialogs.h"

namespace {

// Forwards the script's requests to the start dialog, to a message box and to the global install
// actions.
class ModuleScriptHost final : public ScriptHost {
 public:
  // Each dialog call is dropped while the start dialog is not open.
  void set_dialog_title(const char* title) override {
    if (start_dialog_window() != nullptr) SetWindowTextA(start_dialog_window(), title);
  }

  void set_destination(const char* folder) override {
    if (start_dialog_window() != nullptr) SetDlgItemTextA(start_dialog_window(), IDC_DESTINATION, folder);
  }

  // Appends a choice to the list of the destination combo box.
  void add_destination_choice(const char* folder) override {
    if (start_dialog_window() != nullptr)
      SendDlgItemMessageA(start_dialog_window(), IDC_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
  }

  // Only a Yes answer gives true.
  bool ask_temp_mode_question(const char* question, const char* caption) override {
    return MessageBoxA(start_dialog_window(), question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }

  void end_dialog(int result) override {
    if (start_dialog_window() != nullptr) end_start_dialog(start_dialog_window(), result);
  }

  void set_license_caption(const char* caption) override { set_license_dialog_caption(caption); }

  // The :: prefix calls the global functions of the same name; without it each method would call
  // itself.
  void lookup_saved_destination(char* path) override { ::lookup_saved_destination(path); }
  void run_program(const char* command, bool presetup) override { ::run_program(command, presetup); }
  void delete_matching(const char* mask) override { ::delete_matching(mask); }
  void create_shortcut(const char* const parameters[SCRIPT_PARAMETER_COUNT]) override {
    ::create_shortcut(parameters);
  }
};

// The one instance handed out by module_script_host; it keeps no state of its own.
ModuleScriptHost module_host;

}  // namespace

ScriptHost& module_script_host() { return module_host; }
