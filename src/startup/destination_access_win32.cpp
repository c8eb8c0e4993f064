#include "startup/destination_access.h"

#include <shellapi.h>
#include <stdio.h>

#include "extract/error_reporter.h"
#include "fs/directories.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "script/install_actions.h"
#include "startup/install_state.h"
#include "startup/password_handover.h"

namespace {

bool is_denied(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND; }

// Creates "__tmp_zub_sfx_access_check_<tick>" in the current folder and removes it again.
bool create_access_probe(bool* access_denied) {
  char name[64];
  snprintf(name, sizeof(name), "__tmp_zub_sfx_access_check_%u", static_cast<unsigned>(GetTickCount()));
  HANDLE probe = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_ACCESS_DENIED) *access_denied = true;
    return false;
  }
  CloseHandle(probe);
  DeleteFileA(name);  // in case the system ignored the delete-on-close flag
  return true;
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
  int length = snprintf(parameters, sizeof(parameters), "-el -s2 \"-d%s\" \"-p\" \"-sp%s\"", destination,
                        state.setup_params_switch);
  if (handover.pipe != INVALID_HANDLE_VALUE && length > 0 && static_cast<size_t>(length) < sizeof(parameters))
    snprintf(parameters + length, sizeof(parameters) - length, " -k%s", handover.name);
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
