// The module's main routine: everything between the process entry and ExitProcess, in a fixed
// order.
#include <windows.h>

#include <stdlib.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/secret_buffers.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "script/install_actions.h"
#include "script/script_phases.h"
#include "startup/command_line.h"
#include "startup/destination_access.h"
#include "startup/password_handover.h"
#include "startup/start_dialog.h"
#include "ui/html_view.h"
#include "ui/message_table.h"
#include "ui/shell_services.h"

namespace {

constexpr int ICON_RESOURCE = 100;
constexpr int BITMAP_RESOURCE = 101;

int program_main() {
  InstallState& state = install_state;

  // A downloaded installer sits next to whatever else was downloaded: no library may come from
  // its folder.
  restrict_library_search();
  build_lead_byte_table(ansi_lead_bytes);  // 1

  // Whichever way the process ends, fatal_exit included, these copies are wiped.
  register_secret(state.password_switch, sizeof(state.password_switch));
  register_secret(state.typed_password, sizeof(state.typed_password));
  const char* command_line = GetCommandLineA();  // 2
  if (command_line != nullptr) {
    parse_command_line(command_line, state);
    receive_password();
    os::set_environment_variable("sfxcmd", command_line);
  }

  GetModuleFileNameA(nullptr, state.module_path, sizeof(state.module_path));  // 3
  state.module_path[sizeof(state.module_path) - 1] = 0;
  os::set_environment_variable("sfxname", state.module_path);

  HINSTANCE instance = GetModuleHandleA(nullptr);  // 4
  state.instance = instance;
  state.icon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_RESOURCE));
  state.bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(BITMAP_RESOURCE));

  load_ui_libraries();  // 5
  load_message_table(message_table, state.module_path);  // 6
  // 7: the two HTML views are process-wide and start zeroed.
  set_user_interface(&module_user_interface());
  run_start_dialog();  // 8

  state.dialog = nullptr;  // 9

  if (state.run_state == RUN_ACTIVE && state.error_count == 0 && state.child_process == nullptr)  // 10
    run_script_phase(module_script_host(), state.script_text, PHASE_EXIT);
  release_html_view(license_view);  // 11
  release_html_view(text_view);
  free_ui_libraries();  // 12
  if (state.temp_mode) delete_temp_folder();  // 13

  SecureZeroMemory(state.typed_password, sizeof(state.typed_password));  // 14
  wipe_secrets();  // the switch's copy and the passwords of the last derivations go too
  free_message_table(message_table);

  if (state.script_length > 0) free(state.script_text);  // 15
  state.script_text = nullptr;

  if (state.icon != nullptr) DestroyIcon(static_cast<HICON>(state.icon));  // 16
  if (state.bitmap != nullptr) DeleteObject(static_cast<HBITMAP>(state.bitmap));

  if (error_reporter.exit_code == EXIT_SUCCESS_CODE && state.run_state != RUN_ACTIVE)  // 17
    set_exit_code(EXIT_USER_BREAK);
  state.run_state = RUN_CLOSING;  // 18

  finish_elevated_copy();  // 19

  return error_reporter.exit_code;  // 20
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  os::exit_process(static_cast<uint32_t>(program_main()));  // 21
}
