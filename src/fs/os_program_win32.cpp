// The running program's own file and child programs on Windows.
#include <windows.h>

#include "fs/buffer.h"
#include "fs/os.h"
#include "fs/strings.h"

namespace os {

uint32_t program_file_name(char* out, uint32_t size) {
  const DWORD length = GetModuleFileNameA(nullptr, out, size);
  return length < size ? length : 0;
}

namespace {

// One argument quoted the way the C runtime splits a command line: backslashes double only
// before a quote.
void append_quoted(WideBuffer& line, const char16_t* arg) {
  line.push_back(u'"');
  size_t backslashes = 0;
  for (; *arg != 0; arg++) {
    if (*arg == u'\\') {
      backslashes++;
      continue;
    }
    for (size_t i = 0; i < backslashes * (*arg == u'"' ? 2 : 1); i++) line.push_back(u'\\');
    backslashes = 0;
    if (*arg == u'"') line.push_back(u'\\');
    line.push_back(*arg);
  }
  for (size_t i = 0; i < backslashes * 2; i++) line.push_back(u'\\');
  line.push_back(u'"');
}

}  // namespace

int run_program(const char16_t* const* argv) {
  if (argv[0] == nullptr) return -1;
  WideBuffer line;
  for (size_t i = 0; argv[i] != nullptr; i++) {
    if (i > 0) line.push_back(u' ');
    append_quoted(line, argv[i]);
  }
  line.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const bool got = GetExitCodeProcess(process.hProcess, &code) != FALSE;
  CloseHandle(process.hProcess);
  return got ? static_cast<int>(code) : -1;
}

}  // namespace os
