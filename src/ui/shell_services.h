// Small services of the Windows user interface and shell that the dialogs share: safe library
// loading, the RichEdit and common-control libraries, the folder and file browsers,
// auto-completion, enabling controls and number formatting.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "fs/paths.h"  // ensure_trailing_backslash

// Limits the DLL search to the system folder, so that no library is ever picked up from the
// folder the installer was downloaded to. Called before anything else is loaded.
void restrict_library_search();
// Loads a library by its full path in the system folder; null on failure.
HMODULE load_system_library(const char* name);

// Loads the common controls (once) and registers their window classes.
void init_common_controls();
void load_ui_libraries();
void free_ui_libraries();

void set_control_enabled(HWND dialog, int id, bool enabled);
// File-system auto-completion for an edit field or a combo box's edit field.
void enable_autocomplete(HWND window);
// path receives the chosen folder; it must hold at least 260 bytes.
bool browse_for_folder(HWND owner, const char* title, char* path);
// path (1,024 bytes) holds the initial path and receives the chosen file. file_name, when not
// empty, is the label and pattern of the first filter.
bool browse_for_file(HWND owner, const char* title, char* path, const char* file_name);
// The number with the user's thousands separator, in groups of three digits.
void format_number(int32_t number, char out[20]);
// The same for sizes of 2 GB and more.
void format_unsigned(uint32_t number, char out[20]);
