// The compact Unicode form of an entry name: the wide name rebuilt from the narrow one and a few
// bytes stored after it in the name field.
#pragma once

#include <stddef.h>
#include <stdint.h>

// narrow is indexed by output position and must hold at least capacity bytes (the reader passes
// its whole name work buffer). Reads at most count bytes of encoded, writes at most capacity
// units of out, always zero-terminated when capacity is not 0.
void decode_unicode_name(const uint8_t* narrow, const uint8_t* encoded, size_t count, char16_t* out,
                         size_t capacity);
