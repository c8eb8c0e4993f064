// The Windows back end of the system services the installation script needs: environment
// expansion, the Program Files folder from the registry and the temporary folder.
#include <windows.h>

#include "fs/os.h"

namespace os {

uint32_t expand_environment_strings(const char* text, char* out, uint32_t size) {
  return ExpandEnvironmentStringsA(text, out, size);
}

bool program_files_folder(char* out, uint32_t size) {
  if (size == 0) return false;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  DWORD bytes = size - 1;  // room for a terminator the stored string may lack
  LONG result = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  out[bytes] = 0;
  return true;
}

uint32_t temp_folder(char* out, uint32_t size) {
  DWORD length = GetTempPathA(size, out);
  return length < size ? length : 0;
}

}  // namespace os
