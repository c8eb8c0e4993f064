#include <fcntl.h>
#include <io.h>
#include <stdio.h>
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
    SecureZeroMemory(argv[i], wide_length(text) * sizeof(char16_t));
  }
  LocalFree(argv);
  list_as_secret();
  // Names are printed as UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  return true;
}

// The process's own command line stays as Windows keeps it; only our copy is wiped.
void WideArguments::wipe_original(int, int) {}

void make_stream_binary(void* stream) {
  FILE* file = static_cast<FILE*>(stream);
  fflush(file);
  _setmode(_fileno(file), _O_BINARY);
}
