// The command line of the elevated copy: the destination, an empty password switch, the Setup
// parameters and the pipe that hands the password over.
#pragma once

#include <stddef.h>

// Writes "-el -s2 "-dDEST" "-p" "-spPARAMS"" and, when pipe_name is given, " -kPIPE" into out.
// False when a value holds a double quote (it would end the quoted switch and start switches of
// its own in a copy with administrator rights) or the line does not fit: never a cut line.
bool format_relaunch_parameters(char* out, size_t size, const char* destination, const char* setup_params,
                                const char* pipe_name);
