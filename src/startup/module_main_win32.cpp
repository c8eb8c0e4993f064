// The module's main routine: everything between the process entry and ExitProcess, in a fixed
// order. Steps that belong to the dialogs, the script and the installation actions are marked
// "seam" until those parts exist.
#include <windows.h>

#include <stdlib.h>

#include "crypt/secret_buffers.h"
#include "extract/error_reporter.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "startup/command_line.h"
#include "startup/install_state.h"
#include "ui/message_table.h"

namespace {

constexpr int ICON_RESOURCE = 100;
constexpr int BITMAP_RESOURCE = 101;

int program_main() {
  InstallState& state = install_state;

  build_lead_byte_table(ansi_lead_bytes);  // 1

  // Whichever way the process ends, fatal_exit included, these copies are wiped.
  register_secret(state.password_switch, sizeof(state.password_switch));
  register_secret(state.typed_password, sizeof(state.typed_password));
  const char* command_line = GetCommandLineA();  // 2
  if (command_line != nullptr) {
    parse_command_line(command_line, state);
    os::set_environment_variable("sfxcmd", command_line);
  }

  GetModuleFileNameA(nullptr, state.module_path, sizeof(state.module_path));  // 3
  state.module_path[sizeof(state.module_path) - 1] = 0;
  os::set_environment_variable("sfxname", state.module_path);

  HINSTANCE instance = GetModuleHandleA(nullptr);  // 4
  state.instance = instance;
  state.icon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_RESOURCE));
  state.bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(BITMAP_RESOURCE));

  // 5 seam: load the RichEdit and common-control libraries.
  load_message_table(message_table, state.module_path);  // 6
  // 7 seam: construct the two HTML views.
  // 8 seam: run the start dialog "STARTDLG" modally.

  state.dialog = nullptr;  // 9

  // 10 seam: the exit phase of the script, when the run was neither cancelled nor had errors
  //    nor was handed to an elevated copy.
  // 11, 12 seam: destroy the HTML views, free the UI libraries.
  // 13 seam: delete the TempMode folder.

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

  // 19 seam: wait for the elevated copy when one was started.

  return error_reporter.exit_code;  // 20
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  os::exit_process(static_cast<uint32_t>(program_main()));  // 21
}
