// The module's front end: the start dialog "STARTDLG" that drives the installation, and the
// UserInterface and ScriptHost through which the engine and the script reach it.
#pragma once

#include <windows.h>

class ScriptHost;
class UserInterface;

// The start dialog's window; null before it opens and after it closes.
HWND start_dialog_window();

// Runs the start dialog modally, without an owner; returns when it has ended.
void run_start_dialog();

// Ends the start dialog with result; an ended dialog is never shown again.
void end_start_dialog(HWND dialog, int result);

UserInterface& module_user_interface();
ScriptHost& module_script_host();

// The start dialog's log: the first line replaces the descriptive text by the log.
void append_log_line(const char* text, bool error);
