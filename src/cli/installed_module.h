// The module zub makes installers with when none is named: the file ZUB_SFX_MODULE names, or
// else share/zub/zubsfx.exe in the folder above the one zub runs from (an installed zub lives
// in PREFIX/bin, its module in PREFIX/share/zub).
#pragma once

#include <stdint.h>

// The module's name in the ANSI code page; false, after an error message, when there is none.
bool find_installed_module(char* out, uint32_t size);
