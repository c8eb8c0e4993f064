// The named streams and the security descriptor of a file, through the Windows API.
#include <windows.h>

#include "cli/file_metadata.h"

namespace {

// WIN32_FIND_STREAM_DATA. FindFirstStreamW and FindNextStreamW came with Windows Vista; they are
// looked up so that zub.exe still starts where they are missing.
struct FindStreamData {
  LARGE_INTEGER size;
  WCHAR name[MAX_PATH + 36];
};
using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, int, void*, DWORD);
using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, void*);
constexpr int FIND_STREAM_INFO_STANDARD = 0;

const WCHAR DATA_SUFFIX[] = L":$DATA";
constexpr int DATA_SUFFIX_LENGTH = 6;

}  // namespace

bool security_descriptors_available() { return true; }

void list_named_streams(const char16_t* path, WideBuffer& names) {
  names.clear();
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto find_first = reinterpret_cast<FindFirstStreamFn>(GetProcAddress(kernel, "FindFirstStreamW"));
  auto find_next = reinterpret_cast<FindNextStreamFn>(GetProcAddress(kernel, "FindNextStreamW"));
  if (!find_first || !find_next) return;
  FindStreamData data;
  HANDLE search = find_first(reinterpret_cast<LPCWSTR>(path), FIND_STREAM_INFO_STANDARD, &data, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // ":name:$DATA"; the file's own data is "::$DATA".
    int length = lstrlenW(data.name);
    if (length <= DATA_SUFFIX_LENGTH + 1 || lstrcmpiW(data.name + length - DATA_SUFFIX_LENGTH, DATA_SUFFIX) != 0) {
      continue;
    }
    length -= DATA_SUFFIX_LENGTH;
    names.append(reinterpret_cast<const char16_t*>(data.name), static_cast<size_t>(length));
    names.push_back(0);
  } while (find_next(search, &data));
  FindClose(search);
}

bool read_security_descriptor(const char16_t* path, ByteBuffer& descriptor) {
  const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  LPCWSTR name = reinterpret_cast<LPCWSTR>(path);
  DWORD needed = 0;
  GetFileSecurityW(name, parts, nullptr, 0, &needed);
  if (needed == 0) return false;
  descriptor.resize(needed);
  if (!GetFileSecurityW(name, parts, descriptor.data(), needed, &needed)) return false;
  descriptor.resize(GetSecurityDescriptorLength(descriptor.data()));
  return true;
}
