// Shortcut commands: where the link goes, what it points to and what it is called.
#pragma once

#include <stddef.h>

// The shell's special folder for the location letter of the first parameter: Programs (P),
// Start menu (S), Startup (T), else the desktop.
int shortcut_special_folder(const char* location);

// Splits the second parameter into the target (out, size bytes) and its arguments (into
// arguments, size bytes): a quoted target ends at its quote; an unquoted text that names no
// existing file is split at the last space or "/" before which an existing file or folder is
// named (looked up relative to the current folder).
void split_shortcut_target(const char* text, char* target, char* arguments, size_t size);

// The link's file name: the name part of name (or of text when name is empty), with ".lnk"
// appended unless it ends so.
void shortcut_link_name(const char* text, const char* name, char* out, size_t size);
