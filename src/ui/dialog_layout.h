// Translation, scaling and reading direction of the program's dialogs.
#pragma once

#include <windows.h>

void dialog_common_hook(HWND dialog, UINT message, const char* resource_name);
