// An elevated copy needs the password the first copy knows. It does not travel on the command
// line, which every process of the user can read: the first copy offers it once through a named
// pipe, only to the process it started, and the copy reads it at start-up.
#pragma once

#include <windows.h>

struct PasswordHandover {
  HANDLE pipe;      // INVALID_HANDLE_VALUE when there is nothing to hand over
  char name[96];
};

// Creates the pipe for install_state.password_switch; without a password, or when the pipe
// cannot be made, nothing is handed over (the copy then asks for the password itself).
PasswordHandover open_password_handover();
// Gives the password to the process child (and no other) when it connects, then closes the pipe.
// Waits at most 10 s and not after the child has ended.
void hand_over_password(PasswordHandover& handover, HANDLE child);
// In the elevated copy: reads the password from install_state.password_pipe.
void receive_password();
