// Delete: files and folders below the destination, and the TempMode folder at the end.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

#include "fs/directories.h"
#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"
#include "script/install_actions.h"
#include "script/program_command.h"

namespace {

constexpr int TEMPORARY_NAME_LIMIT = 10000;

// Deletes a folder with everything in it, without asking and without a progress window.
void delete_folder_tree(const char* path) {
  char from[NAME_SIZE + 1];
  copy_cut(from, path, NAME_SIZE);
  from[strlen(from) + 1] = 0;  // the list of names ends with an empty one
  SHFILEOPSTRUCTA operation;
  ZeroMemory(&operation, sizeof(operation));
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  SHFileOperationA(&operation);
}

// A file that cannot be deleted now is moved out of the way and deleted at the next restart.
void move_to_temporary_name(const char* path) {
  char moved[NAME_SIZE + 24];
  for (int number = 0; number < TEMPORARY_NAME_LIMIT; number++) {
    snprintf(moved, sizeof(moved), "%s.%d.tmp", path, number);
    if (file_exists(moved, nullptr)) continue;
    if (MoveFileA(path, moved) && os::windows_nt_major() > 0)
      MoveFileExA(moved, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return;
  }
}

// A drive or share root, or a name too short to be anything else ("C:", "C:\").
bool is_root_folder(const char* folder) {
  char trimmed[NAME_SIZE], root[NAME_SIZE];
  copy_cut(trimmed, folder, sizeof(trimmed));
  size_t length = strlen(trimmed);
  if (length > 0 && is_separator(trimmed[length - 1])) trimmed[--length] = 0;
  if (length < 3) return true;
  root_of(trimmed, root);
  size_t root_length = strlen(root);
  if (root_length > 0 && is_separator(root[root_length - 1])) root[--root_length] = 0;
  return root_length > 0 && compare_nocase(root, trimmed) == 0;
}

}  // namespace

void delete_matching(const char* mask) {
  if (!stays_below(mask)) return;  // nothing outside the destination
  char pattern[NAME_SIZE];
  DWORD length = GetCurrentDirectoryA(sizeof(pattern), pattern);
  if (length == 0 || length >= sizeof(pattern)) return;
  if (!is_separator(pattern[length - 1])) append_cut(pattern, "\\", sizeof(pattern));
  if (strlen(pattern) + strlen(mask) >= sizeof(pattern)) return;
  append_cut(pattern, mask, sizeof(pattern));
  char folder[NAME_SIZE];
  dir_part(pattern, folder, sizeof(folder));  // the folder searched, with its separator
  const bool wildcards = has_wildcards(mask, nullptr);
  const bool root = is_root_folder(folder);

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    char path[NAME_SIZE];
    copy_cut(path, folder, sizeof(path));
    if (strlen(path) + strlen(found.cFileName) >= sizeof(path)) continue;
    append_cut(path, found.cFileName, sizeof(path));
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && os::windows_nt_major() != 4) {
      if (root && wildcards) break;  // never a whole drive's folders
      delete_folder_tree(path);
    }
    if (file_exists(path, nullptr) && !DeleteFileA(path)) move_to_temporary_name(path);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

void delete_temp_folder() {
  InstallState& state = install_state;
  if (state.temp_folder[0] == 0) return;
  char current[NAME_SIZE];
  DWORD length = GetCurrentDirectoryA(sizeof(current), current);
  // The folder cannot go while it is the current one.
  if (length > 0 && length < sizeof(current) && compare_nocase_n(current, state.temp_folder, strlen(state.temp_folder)) == 0) {
    char parent[NAME_SIZE];
    dir_part(state.temp_folder, parent, sizeof(parent));
    SetCurrentDirectoryA(parent);
  }
  delete_folder_tree(state.temp_folder);
  state.temp_folder[0] = 0;
}
