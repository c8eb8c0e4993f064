// Wildcard masks ("*" and "?") against names and paths.
#pragma once

bool wildcard_match(const char* mask, const char* name, bool case_sensitive);
// Modes 0-4: how folders of mask and name are compared; the extractor uses mode 4.
bool match_name(const char* mask, const char* name, int mode, bool case_sensitive);
