// Shared Windows user-interface and shell services of the dialogs.
#pragma once

#include <windows.h>
#include <stdint.h>

void restrict_library_search();
HMODULE load_system_library(const char* name);
void load_ui_libraries();
void free_ui_libraries();
void set_control_enabled(HWND dialog, int id, bool enabled);
void enable_autocomplete(HWND window);
bool browse_for_folder(HWND owner, const char* title, char* path);
bool browse_for_file(HWND owner, const char* title, char* path, const char* file_name);
void format_number(int32_t number, char out[20]);
void ensure_trailing_backslash(char* path);
