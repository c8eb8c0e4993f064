// Translation, scaling and reading direction of the program's dialogs, driven by the message
// table. Every dialog procedure calls dialog_common_hook first.
#pragma once

#include <windows.h>

#include "ui/message_table.h"

// WM_SETFONT (sent before WM_INITDIALOG) mirrors the dialog for a right-to-left table;
// WM_INITDIALOG translates and scales it. Other messages pass through.
void dialog_common_hook(HWND dialog, UINT message, const char* resource_name);

// Translates the caption and the controls' texts with the resource name as context and applies
// the table's scale entry for that dialog.
void localize_dialog(const MessageTable& table, HWND dialog, const char* resource_name);
void apply_rtl_layout(const MessageTable& table, HWND dialog);

// The pointer a dialog was created with (DialogBoxParam's parameter): kept on WM_INITDIALOG,
// returned for every later message; null before.
void* dialog_parameter(HWND dialog, UINT message, LPARAM lparam);
