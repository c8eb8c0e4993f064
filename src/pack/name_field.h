// The name field of a file header. A name that survives the trip to the ANSI and the OEM code
// page is stored in OEM alone; any other name gets FILE_UNICODE and the shorter of two forms:
// UTF-8 (the field then holds no zero byte), or the OEM name, a zero byte and the compact form.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"

// field := the name field for name ("/" is stored as "\"). *unicode tells whether FILE_UNICODE
// belongs to it. False for an empty name or one that a reader could not hold (over 1,023 units
// or bytes).
bool encode_entry_name(const char16_t* name, ByteBuffer& field, bool* unicode);

// Appends UTF-8 for units of wide; a pair of surrogates makes one 4-byte character, a lone
// surrogate is kept as a 3-byte sequence of its own value.
void append_utf8(const char16_t* wide, size_t units, ByteBuffer& out);
