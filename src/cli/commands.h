// The commands of zub. Each takes the arguments after the command word and returns the exit
// code (the engine's codes: 0 success, 1 warning, 2 fatal, 3 CRC, 6 open, 9 create, 255 break;
// 7 for a usage error, which the engine never uses).
#pragma once

#include "cli/arguments.h"

constexpr int EXIT_USAGE = 7;

int command_add(WideArguments& args, int first);
int command_sfx(WideArguments& args, int first);
int command_list(WideArguments& args, int first);
int command_comment(WideArguments& args, int first);
int command_extract(WideArguments& args, int first, bool test_only);

// Prints "zub: " and the message to standard error.
void print_error(const char* format, ...);
// Prints "zub: ", text and a name given in UTF-16 to standard error.
void print_error_name(const char* text, const char16_t* name);
