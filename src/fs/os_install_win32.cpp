// The Windows back end of the system services the installation script needs: environment
// expansion, the Program Files folder from the registry and the temporary folder.
#include <windows.h>
#include <sddl.h>
#include <stdio.h>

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

namespace {

// "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;<user>)": full access for SYSTEM, the
// administrators and the user, inherited by everything inside, nothing from the parent.
bool private_folder_descriptor(PSECURITY_DESCRIPTOR* descriptor) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  BYTE buffer[256];
  DWORD size = 0;
  bool ok = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) != FALSE;
  CloseHandle(token);
  char* user = nullptr;
  if (!ok || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &user)) return false;
  char text[256];
  snprintf(text, sizeof(text), "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%s)", user);
  LocalFree(user);
  return ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, descriptor, nullptr) != FALSE;
}

}  // namespace

bool create_private_directory(const char* name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
  // Systems without access lists (the 9x family) create a plain folder.
  if (windows_nt_major() > 0) {
    if (!private_folder_descriptor(&descriptor)) return false;
    attributes.lpSecurityDescriptor = descriptor;
  }
  BOOL created = CreateDirectoryA(name, &attributes);
  DWORD error = GetLastError();
  if (descriptor != nullptr) LocalFree(descriptor);
  SetLastError(error);
  return created != FALSE;
}

}  // namespace os
