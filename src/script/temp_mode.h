// TempMode in the ready phase: the temporary destination folder and the question before it.
#pragma once

#include "script/script_host.h"

// Creates the folder "ZubSFX<n>" in the temporary folder with the first n (0, 1, ...) whose name
// is free, private to the user, and records it in install_state.temp_folder: the installation
// goes there and nowhere else, and only that folder is removed at the end. False (and no
// folder) when none can be created.
bool create_temp_folder();

// Proposes the temporary folder and, when the value asks a question and no silent switch was
// given, asks it; any answer but Yes cancels the run and ends the start dialog.
void apply_temp_mode_ready(ScriptHost& host, const char* value, const char* question_parameter,
                           const char* caption_parameter);
