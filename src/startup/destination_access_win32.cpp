#include "startup/destination_access.h"

#include <shellapi.h>
#include <stdio.h>

#include "fs/directories.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "script/install_actions.h"
#include "startup/password_handover.h"
#include "startup/relaunch_parameters.h"

namespace {

bool is_denied(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND; }

// Creates "__tmp_zub_sfx_access_check_<tick>" in the current folder and removes it again. Only
// a new file will do: an existing one of that name (or a link planted under it) is never opened,
// truncated or deleted; the next number is tried instead.
bool create_access_probe(bool* access_denied) {
  const unsigned start = static_cast<unsigned>(GetTickCount());
  for (unsigned attempt = 0; attempt < 16; attempt++) {
    char name[64];
    snprintf(name, sizeof(name), "__tmp_zub_sfx_access_check_%u", start + attempt);
    HANDLE probe = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);  // delete-on-close removes it
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    if (error == ERROR_ACCESS_DENIED) *access_denied = true;
    return false;
  }
  return false;
}

}  // namespace

DestinationAccess check_destination(const char* destination) {
  DestinationAccess access = {false, false};
  SetLastError(0);
  if (!create_path(destination, nullptr, false) && is_denied(GetLastError())) access.access_denied = true;
  access.writable = SetCurrentDirectoryA(destination) != FALSE;
  if (!access.writable && GetLastError() == ERROR_ACCESS_DENIED) access.access_denied = true;
  if (access.writable && os::windows_nt_major() > 0 && !install_state.elevated)
    access.writable = create_access_probe(&access.access_denied);
  return access;
}

bool relaunch_elevated(HWND dialog, const char* destination) {
  InstallState& state = install_state;
  // The password goes through a pipe, not the command line: "-p" stays empty and "-k" names the
  // pipe. Without the pipe the copy asks for the password itself.
  PasswordHandover handover = open_password_handover();
  char parameters[3 * NAME_SIZE + 160];
  const char* pipe = handover.pipe != INVALID_HANDLE_VALUE ? handover.name : nullptr;
  if (!format_relaunch_parameters(parameters, sizeof(parameters), destination, state.setup_params_switch, pipe)) {
    hand_over_password(handover, nullptr);  // closes the pipe
    return false;
  }
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = dialog;
  info.lpVerb = "runas";
  info.lpFile = state.module_path;
  info.lpParameters = parameters;
  info.lpDirectory = ".";
  info.nShow = SW_SHOWNORMAL;
  bool started = ShellExecuteExA(&info) != FALSE && info.hProcess != nullptr;
  if (!started) {
    hand_over_password(handover, nullptr);  // closes the pipe
    return false;
  }
  hand_over_password(handover, info.hProcess);
  WaitForInputIdle(info.hProcess, 10000);
  Sleep(500);
  state.child_process = info.hProcess;
  return true;
}

void finish_elevated_copy() {
  HANDLE child = static_cast<HANDLE>(install_state.child_process);
  if (child == nullptr) return;
  wait_for_process(child);
  // A failed elevated installation must not end as a success of this copy.
  DWORD code = 0;
  if (!GetExitCodeProcess(child, &code)) code = EXIT_FATAL;
  if (code != 0) set_exit_code(static_cast<int32_t>(code));
  CloseHandle(child);
  install_state.child_process = nullptr;
}
