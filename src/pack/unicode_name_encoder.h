// The compact Unicode form of an entry name, stored after the narrow name and a zero byte: a
// high byte, then groups of four 2-bit operations (0 low byte, 1 low byte under the high byte,
// 2 whole unit, 3 a run copied from the narrow name at the same positions, optionally shifted
// by a correction under the high byte) with their operand bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"

// Appends the shortest form this encoder finds for the units of wide, given the narrow name
// that the decoder will index by output position. Tries the high bytes that occur most often
// (and 0), and for each one chooses the operations by dynamic programming over positions, the
// flag bytes included.
void encode_unicode_name(const char16_t* wide, size_t units, const uint8_t* narrow, size_t narrow_length,
                         ByteBuffer& out);
