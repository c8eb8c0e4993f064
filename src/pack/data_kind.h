// A quick look at the start of a file to tell text-like data, which PPM blocks pack smaller than
// LZ blocks do, from program code, media and other binary data.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Bytes of a file's start that the look takes.
constexpr size_t DATA_KIND_SAMPLE = 1u << 16;

// Mostly printable ASCII, line ends, tabs and UTF-8 sequences, with hardly any zeros or
// control bytes.
bool looks_like_text(const uint8_t* data, size_t size);
