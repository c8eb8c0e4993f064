// File names: splitting, roots, safe relative paths for archive names, valid names, version
// suffixes. Operations marked character-wise walk double-byte characters whole.
#pragma once

#include <stddef.h>

bool is_separator(int c);
// Character-wise: after the last separator, else after a leading "X:", else the start.
const char* name_part(const char* path);
inline char* name_part(char* path) { return const_cast<char*>(name_part(static_cast<const char*>(path))); }
const char16_t* name_part_wide(const char16_t* path);
inline char16_t* name_part_wide(char16_t* path) {
  return const_cast<char16_t*>(name_part_wide(static_cast<const char16_t*>(path)));
}
const char* last_char(const char* path);
// The last "." of the name part, or null.
const char* extension(const char* path);
bool has_extension(const char* path, const char* ext);
void dir_part(const char* path, char* out, size_t size);
void strip_name(char* path);
// Appends "\" unless the path already ends in one (character-wise); an empty path becomes "\".
// path is a 1024-byte buffer; a full one is left as it is.
void ensure_trailing_backslash(char* path);
bool is_drive_path(const char* path);
void root_of(const char* path, char* out);
bool has_wildcards(const char* narrow, const char16_t* wide);
// In place when dst is null.
void slashes_to_backslashes(char* src, char* dst, size_t size);
unsigned version_suffix(char* narrow, char16_t* wide, bool strip);

// The tail of an archive name that may be created below the destination. Besides drives,
// server prefixes and leading separators, every component made only of dots and spaces (".",
// "..", "...", ".. ", " ", also before a stream colon) is cut off together with all that
// precedes it, in both forms; an empty result names the destination itself and is refused by
// the caller. out (1024 bytes or units, may be name itself) may be null; the result is out when
// given, else the tail inside name.
const char* make_safe_path(const char* name, char* out);
const char16_t* make_safe_path_wide(const char16_t* name, char16_t* out);
// False also when any component is a reserved device name (path_has_device_name).
bool is_valid_name(const char* name);
// name is a 1024-byte buffer. Strict mode also puts "_" after the base of each device
// component ("aux.h" -> "aux_.h").
void make_valid_name(char* name, bool strict);

// Reserved device names: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with the superscripts one to
// three), CONIN$, CONOUT$, in any case; the component may carry an extension, trailing dots and
// spaces, or a stream after a colon ("con", "Aux.txt", "NUL. ", "com1 .log"). The path forms
// test every component, splitting at "\", "/" and ":" (character-wise for narrow names).
bool is_device_name(const char* component);
bool is_device_name_wide(const char16_t* component);
bool path_has_device_name(const char* path);
bool path_has_device_name_wide(const char16_t* path);
