// CRC-32 by carry-less multiplication: 64-byte blocks folded four 16-byte lanes at a time, for
// processors that have the instruction, and 128-byte blocks folded eight lanes at a time where
// the 64-bit build finds its 256-bit form (both checked once, at run time).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The multiply instruction and SSE2 are there.
bool crc32_folding_available();
// crc32_update for count >= 64; the bytes left over from whole 16-byte steps go to finish, the
// table-driven update.
uint32_t crc32_update_folding(uint32_t crc, const uint8_t* data, size_t count,
                              uint32_t (*finish)(uint32_t, const uint8_t*, size_t));

// The 256-bit multiply, AVX2 and the operating system's saving of 256-bit registers are there
// (never in the 32-bit build).
bool crc32_wide_folding_available();
// crc32_update for count >= 128, with the 256-bit multiply.
uint32_t crc32_update_wide_folding(uint32_t crc, const uint8_t* data, size_t count,
                                   uint32_t (*finish)(uint32_t, const uint8_t*, size_t));
