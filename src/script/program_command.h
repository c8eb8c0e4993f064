// Setup and Presetup commands: the program's name and its parameters.
#pragma once

#include <stddef.h>

constexpr size_t PROGRAM_COMMAND_LIMIT = 1014;  // a command this long or longer is not run

// Splits text into the program's name (into name, at most size - 1 bytes) and its parameters
// (a pointer into text; "" when there are none). A quoted name ends at the next quote; otherwise
// the name ends at the first space or directly before a "/" that follows another character.
// False for a command that is too long.
bool split_program_command(const char* text, char* name, size_t size, const char** parameters);

// Whether value names something below the folder it is taken in: not empty, no drive, no
// leading separator, no component of dots and spaces ("..").
bool stays_below(const char* value);
