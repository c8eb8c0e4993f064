// Setup and Presetup programs: started by their full path through the shell, waited for when
// the installation needs them to have ended.
#include <windows.h>
#include <shellapi.h>

#include "fs/directories.h"
#include "fs/install_state.h"
#include "fs/paths.h"
#include "fs/strings.h"
#include "script/install_actions.h"
#include "script/program_command.h"

namespace {

bool full_path_of(const char* name, char* out) {
  DWORD length = GetFullPathNameA(name, NAME_SIZE, out, nullptr);
  return length > 0 && length < NAME_SIZE;
}

// A program that is not in the destination is looked for in the system folders only: the
// shell's own search would also try the folder the installer was started from, where whatever
// else was downloaded lies.
bool find_in_system_folders(const char* name, char* out) {
  if (!stays_below(name) || name_part(name) != name) return false;
  char folders[2][MAX_PATH];
  UINT system = GetSystemDirectoryA(folders[0], MAX_PATH);
  UINT windows = GetWindowsDirectoryA(folders[1], MAX_PATH);
  const bool known[2] = {system > 0 && system < MAX_PATH, windows > 0 && windows < MAX_PATH};
  for (int i = 0; i < 2; i++) {
    if (!known[i]) continue;
    DWORD length = SearchPathA(folders[i], name, ".exe", NAME_SIZE, out, nullptr);
    if (length > 0 && length < NAME_SIZE) return true;
  }
  return false;
}

// The full path of the program to start; false when there is none to start.
bool resolve_program(const char* name, bool presetup, char* program) {
  if (file_exists(name, nullptr)) return full_path_of(name, program);
  char with_exe[NAME_SIZE];
  copy_cut(with_exe, name, sizeof(with_exe));
  append_cut(with_exe, ".exe", sizeof(with_exe));
  if (file_exists(with_exe, nullptr)) return full_path_of(with_exe, program);
  if (presetup) return false;
  return find_in_system_folders(name, program);
}

HANDLE start_program(const char* program, const char* parameters, bool error_ui) {
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT |
               (error_ui ? 0 : SEE_MASK_FLAG_NO_UI);
  info.hwnd = static_cast<HWND>(install_state.dialog);
  info.lpVerb = has_extension(program, "inf") ? "Install" : nullptr;
  info.lpFile = program;
  info.lpParameters = parameters[0] != 0 ? parameters : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return INVALID_HANDLE_VALUE;
  return info.hProcess;  // may be null when the shell handed the file to a running program
}

}  // namespace

void wait_for_process(void* process) {
  while (WaitForSingleObject(static_cast<HANDLE>(process), 100) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
}

void run_program(const char* command, bool presetup) {
  InstallState& state = install_state;
  char name[NAME_SIZE];
  const char* parameters;
  if (!split_program_command(command, name, sizeof(name), &parameters)) return;
  if (state.setup_params_switch[0] != 0) parameters = state.setup_params_switch;
  char program[NAME_SIZE];
  if (!resolve_program(name, presetup, program)) return;

  HANDLE process = start_program(program, parameters, false);
  if (process == INVALID_HANDLE_VALUE) process = start_program(program, parameters, true);
  if (process == INVALID_HANDLE_VALUE) return;

  if (state.temp_mode || presetup) {
    HWND dialog = static_cast<HWND>(state.dialog);
    bool hidden = dialog != nullptr && IsWindowVisible(dialog);
    if (hidden) ShowWindow(dialog, SW_HIDE);
    if (process != nullptr) {
      WaitForInputIdle(process, 2000);
      wait_for_process(process);
    }
    if (hidden) ShowWindow(dialog, SW_SHOW);
  }
  if (process != nullptr) CloseHandle(process);
  if (has_extension(program, "exe")) return;
  Sleep(presetup ? 200 : state.temp_mode ? 7000 : 1000);
}
