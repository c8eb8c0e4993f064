// The block of lines that follows a Text line without "=" or a License line.
#pragma once

constexpr int TEXT_BLOCK_SIZE = 65536;   // bytes allocated for a block
constexpr int TEXT_BLOCK_LIMIT = 65531;  // characters a block may reach before its CR LF

// Collects the lines after position up to a line starting with "}" (or the end of the script),
// skipping lines starting with "{" while nothing is collected yet. Each line loses its trailing
// spaces and ends in CR LF. Returns a newly allocated text that the caller frees with free().
char* read_text_block(const char* position);
