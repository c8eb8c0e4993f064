// Whether the installer can write to the destination, and the elevated copy when it cannot.
#pragma once

#include <windows.h>

struct DestinationAccess {
  bool writable;
  bool access_denied;
};

// Creates the destination with its missing parents, makes it the current folder and, on
// NT-family systems unless this copy is already elevated, proves it can be written with a probe
// file that is deleted at once.
DestinationAccess check_destination(const char* destination);

// Starts the program's own file again with the verb "runas" for the destination; true when the
// copy runs (its handle is then in install_state.child_process).
bool relaunch_elevated(HWND dialog, const char* destination);

// Waits for the elevated copy, takes over its exit code and closes its handle.
void finish_elevated_copy();
