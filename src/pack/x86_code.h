// x86 code for the E8E9 filter: recognising a PE image, and the packing side of the filter,
// which turns the relative targets of calls (E8) and jumps (E9) into absolute ones, so that
// calls to one function look alike wherever they are. The decoder's filter turns them back.
#pragma once

#include <stddef.h>
#include <stdint.h>

// An MZ header whose e_lfanew points at a "PE\0\0" signature inside the data.
bool is_pe_image(const uint8_t* data, size_t size);

// A PE image anywhere in the data (an archive or installer payload that holds programs).
bool holds_pe_image(const uint8_t* data, size_t size);

// What the scan of a block found: fields the decoder will look at, and of them those whose
// target lies inside [0, image_size) (at most 16 MB: positions count modulo 16 MB), the mark of
// real calls and jumps.
struct X86Scan {
  uint32_t fields = 0;
  uint32_t targets_inside = 0;
  bool reversible = true;  // every field has a form the decoder turns back into it
};

// Scans a block at file position file_pos (the low 32 bits) as the decoder will: positions
// count modulo 16 MB, as in our program.
X86Scan scan_x86_block(const uint8_t* block, uint32_t length, uint32_t file_pos, uint64_t image_size);
// Rewrites the block in place; only for a block whose scan was reversible.
void encode_x86_block(uint8_t* block, uint32_t length, uint32_t file_pos);
// The decoder's rule for one field at offset o (below 16 MB): for the tests and the check above.
uint32_t decode_x86_field(uint32_t a, uint32_t o);
