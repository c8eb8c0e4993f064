// The installation actions the script asks for outside the extracted files: programs, deletions,
// shortcuts, the remembered destination and the TempMode folder.
#pragma once

#include "script/script_lines.h"

// Setup (presetup false, after the start dialog) and Presetup (before extraction).
void run_program(const char* command, bool presetup);
// Returns when the process has ended; window messages that arrive meanwhile are dropped.
void wait_for_process(void* process);
// Delete: files and folders matching mask below the current folder (the destination).
void delete_matching(const char* mask);
void create_shortcut(const char* const parameters[SCRIPT_PARAMETER_COUNT]);
bool create_shell_link(const char* target, const char* link, const char* description,
                       const char* arguments, const char* icon);
bool special_folder_path(char* out, int folder);
// SavePath: the chosen destination under the script's Path, and the lookup the Path command does.
void save_destination(const char* destination);
void lookup_saved_destination(char* path);
// The registry value name of a Path: ":", "\" and "/" become "%".
void saved_path_value_name(const char* path, char* out, int size);
// Removes the TempMode folder this process created (install_state.temp_folder), never another.
void delete_temp_folder();
