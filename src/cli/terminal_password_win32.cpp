/*
 * Reads a password from the console itself, through CONIN$ and CONOUT$, so redirected standard
 * handles do not matter. Echo is off for that one line and is restored right after it. The UTF-16
 * text is trimmed of its line end and converted to ANSI, and the typed copy is wiped on both the
 * failure and the success path.
 */
#include <windows.h>

#include "cli/terminal_password.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"

namespace {
constexpr DWORD TYPED_UNITS = 512;
}

TerminalPasswordResult read_terminal_password(const char* prompt, char* out, int size) {
  out[0] = 0;
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return PASSWORD_NO_TERMINAL;
  DWORD saved_mode = 0;
  if (!GetConsoleMode(input, &saved_mode)) {
    CloseHandle(input);
    return PASSWORD_NO_TERMINAL;
  }
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  if (output != INVALID_HANDLE_VALUE) WriteConsoleA(output, prompt, lstrlenA(prompt), &written, nullptr);
  SetConsoleMode(input, (saved_mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
  wchar_t typed[TYPED_UNITS];
  DWORD units = 0;
  // One unit less than the buffer, which leaves room for the terminator written after trimming.
  BOOL read_ok = ReadConsoleW(input, typed, TYPED_UNITS - 1, &units, nullptr);
  SetConsoleMode(input, saved_mode);
  CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) {
    // Echo was off, so the Enter key did not move the cursor past the prompt's line.
    WriteConsoleA(output, "\r\n", 2, &written, nullptr);
    CloseHandle(output);
  }
  if (!read_ok) {
    SecureZeroMemory(typed, sizeof typed);
    return PASSWORD_NO_TERMINAL;
  }
  while (units > 0 && (typed[units - 1] == L'\n' || typed[units - 1] == L'\r')) units--;
  // After the trailing CR and LF are dropped (e.g. 'abc\r\n' goes from 5 units to 3), the text is
  // terminated there.
  typed[units] = 0;
  bool fits = wide_to_ansi(reinterpret_cast<const char16_t*>(typed), out, size);
  SecureZeroMemory(typed, sizeof typed);
  if (!fits) {
    secure_wipe(out, size);
    return PASSWORD_NOT_ANSI;
  }
  out[size - 1] = 0;
  return PASSWORD_READ;
}
