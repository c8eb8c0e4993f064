// The prompts the engine and the start dialog show.
#pragma once

#include <stdint.h>

class ScriptHost;

bool ask_password_dialog(int kind, const char* name, char* out, int size);
int ask_next_volume_dialog(char* path);
char ask_replace_dialog(char* path, uint32_t size, uint32_t dos_time);
int run_license_dialog(ScriptHost& host);
void set_license_dialog_caption(const char* caption);
