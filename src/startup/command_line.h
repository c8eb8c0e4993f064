// The module's command-line switches: -d, -p, -s, -s1, -s2, -sp and -el.
#pragma once

#include "fs/install_state.h"

// Fills dest_switch, password_switch, setup_params_switch, elevated, silent_mode and
// silent_switch from the process command line; the text is not changed.
void parse_command_line(const char* command_line, InstallState& state);
