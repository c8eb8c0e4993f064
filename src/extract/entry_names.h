// The names under which an entry may be written: relative paths that stay below the
// destination and that the file system takes as plain file names (no device, no stream, no
// character it refuses).
#pragma once

// name: the header's name in the ANSI code page, 1024 bytes, turned in place into its safe
// relative form. header_wide: the header's Unicode name or null. wide (1024 units) receives
// the safe wide form, or an empty text when there is none or it must not be used; then only
// the narrow form is used. When the wide form is used, the narrow one (which is shown in
// messages) is made safe as well. An empty name names the destination itself.
void make_entry_names(char* name, const char16_t* header_wide, char16_t* wide);

// A narrow relative name that may be handed to the file system as it is.
bool is_safe_entry_name(const char* name);
bool is_safe_entry_name_wide(const char16_t* wide);

// Characters the file system refuses and stream colons become "_", device components get a
// "_" after their base ("con" -> "con_"). False when the result is still not usable.
bool repair_entry_name(char* name);
