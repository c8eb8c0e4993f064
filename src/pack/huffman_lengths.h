// Code lengths for a method-29 Huffman table: optimal prefix codes whose longest code is at most
// max_length bits (package-merge), and the canonical codes the decoder derives from the lengths
// (ordered by length, then by symbol value, the smallest code first).
#pragma once

#include <stdint.h>

// lengths[i] for the count symbols with frequencies freq[i]. Unused symbols (0) get length 0;
// a single used symbol gets length 1. count <= 1024, (1 << max_length) >= used symbols.
void build_code_lengths(const uint32_t* freq, int count, int max_length, uint8_t* lengths);

// codes[i]: the canonical code of symbol i, to be written as lengths[i] bits, MSB first.
void build_canonical_codes(const uint8_t* lengths, int count, uint16_t* codes);
