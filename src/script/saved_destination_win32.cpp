// SavePath: the destination the user chose for a Path, remembered for the user.
#include <windows.h>
#include <string.h>

#include "fs/install_state.h"
#include "fs/strings.h"
#include "script/install_actions.h"

namespace {

constexpr const char* SAVED_PATHS_KEY = "Software\\Moxel SFX";

}  // namespace

void save_destination(const char* destination) {
  InstallState& state = install_state;
  // Nothing is stored unless SavePath was given and a Path set script_path; the value is keyed by
  // the script's proposal, not by the chosen folder.
  if (!state.save_path || state.script_path[0] == 0) return;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  char name[NAME_SIZE];
  saved_path_value_name(state.script_path, name, sizeof(name));
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(destination),
                 static_cast<DWORD>(strlen(destination) + 1));
  RegCloseKey(key);
}

void lookup_saved_destination(char* path) {
  if (!install_state.save_path) return;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  char name[NAME_SIZE], value[NAME_SIZE];
  saved_path_value_name(path, name, sizeof(name));
  // One byte is held back so that value[size] can always take a terminator, even when the data
  // fills the rest.
  DWORD type = 0, size = sizeof(value) - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    value[size] = 0;  // the stored string need not end in a terminator
    copy_cut(path, value, NAME_SIZE);
  }
  RegCloseKey(key);
}
