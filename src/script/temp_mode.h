// TempMode in the ready phase: the temporary destination folder and the question before it.
#pragma once

#include "script/script_host.h"

// The first name "ZubSFX<n>" (n = 0, 1, ...) in the temporary folder that names no existing
// file or folder, into out (1,024 bytes). The folder itself is created by the Install step.
void choose_temp_folder(char* out);

// Proposes the temporary folder and, when the value asks a question and no silent switch was
// given, asks it; any answer but Yes cancels the run and ends the start dialog.
void apply_temp_mode_ready(ScriptHost& host, const char* value, const char* question_parameter,
                           const char* caption_parameter);
