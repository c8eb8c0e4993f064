// Reads a password from the terminal without showing it. The text arrives in the ANSI code page,
// as the key derivation takes it.
#pragma once

enum TerminalPasswordResult {
  PASSWORD_READ,
  PASSWORD_NO_TERMINAL,  // no terminal to ask on (input redirected, no console)
  PASSWORD_NOT_ANSI,     // typed characters the ANSI code page cannot hold
};

TerminalPasswordResult read_terminal_password(const char* prompt, char* out, int size);
