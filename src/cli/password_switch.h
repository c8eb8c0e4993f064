// The -pPASSWORD switches of zub: the value is taken into an ANSI buffer and blanked in the
// arguments at once; a switch without a value asks on the terminal.
#pragma once

#include "cli/arguments.h"

// args[index] starts with a switch of prefix_units units (2 for "-p", 3 for "-hp"). confirm:
// a typed password is asked twice (when it sets a new one). Prints why and returns false when
// no password results.
bool take_password_switch(WideArguments& args, int index, int prefix_units, bool confirm, char* out, int size);
