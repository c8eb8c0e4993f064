// The Path command: the destination folder that the script proposes.
#pragma once

#include "script/script_host.h"

// Resolves a Path value (its leading quote already removed, shorter than 1,024 characters) into
// out (1,024 bytes): ".\name" is relative to the current folder, "\name" and "X:..." stay as
// they are, anything else goes below program_files (null when it could not be read: the value
// alone). A trailing quote is removed.
void resolve_script_path(const char* value, const char* program_files, char* out);

// Sets script_path and proposes the folder (or the one remembered for it) to the dialog; does
// nothing when the command line named a destination.
void apply_path_command(ScriptHost& host, const char* value);
