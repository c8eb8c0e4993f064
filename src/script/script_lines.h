// The installation script's lines: reading one line into name and value, splitting a value at
// its commas, and the escapes of the TempMode question.
#pragma once

#include <stddef.h>

constexpr int SCRIPT_LINE_SIZE = 4096;  // bytes of a line, a value and a parameter
constexpr int SCRIPT_PARAMETER_COUNT = 6;

struct ScriptLine {
  char name[SCRIPT_LINE_SIZE];   // the line before its first "=", or the whole line
  char value[SCRIPT_LINE_SIZE];  // after the first "=", environment-expanded; empty without "="
  bool has_value;                // the line holds "="
  bool cut;                      // the physical line went on: the rest is read as the next line
};

// Reads the line at position; returns the position after it, or null at the end of the script.
// The plain form (text blocks) keeps the whole line in name: no "=" split, no expansion.
const char* read_script_line(const char* position, ScriptLine& line, bool plain = false);

// Copies the parameter at position into out (size bytes): up to a comma outside quotes, with
// quotes removed and a doubled quote taken as one. Returns where the next parameter starts, or
// null when no further one follows (out is then empty for every later call).
const char* split_parameter(const char* position, char* out, size_t size);

// In place: backslash and "n" become a line feed, two backslashes one.
void unescape_question(char* text);
