#include <windows.h>
#include <shellapi.h>

#include "cli/arguments.h"
#include "fs/strings.h"

bool WideArguments::load(int, char**) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return false;
  for (int i = 0; i < argc; i++) {
    const char16_t* text = reinterpret_cast<const char16_t*>(argv[i]);
    add(text, wide_length(text));
  }
  LocalFree(argv);
  // Names are printed as UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  return true;
}
