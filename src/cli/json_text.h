// JSON output pieces for the listings scripts read: strings escaped from UTF-16 into UTF-8,
// and times as ISO 8601 text.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include "fs/times.h"

// name as a JSON string, quotes included: '"', '\' and control characters escaped, the rest
// UTF-8 (a lone surrogate becomes U+FFFD).
void write_json_string(FILE* out, const char16_t* text, size_t units);
// "YYYY-MM-DDTHH:MM:SS.fffffff" (the stored clock time, no zone), or null when not set.
void write_json_time(FILE* out, const TimeRecord& time);
