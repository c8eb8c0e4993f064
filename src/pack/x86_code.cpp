// x86 code: the E8E9 transform and its inverse, field by field. Our program counts positions
// modulo 16 MB, where the decoder's map is one to one; every field is still checked by decoding
// it again, the cheap proof that the block comes back.
#include "pack/x86_code.h"

#include <string.h>

namespace {

constexpr uint32_t ADDRESS_RANGE = 0x1000000;
constexpr uint32_t POSITION_MASK = ADDRESS_RANGE - 1;
// Blocks from here on pass the decoder unchanged.
constexpr uint32_t MAX_BLOCK = 0x3C000;

uint32_t load32(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }

void store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The stored form of relative value v at offset o.
uint32_t encode_field(uint32_t v, uint32_t o) {
  const uint32_t absolute = v + o;
  if (absolute < ADDRESS_RANGE) return absolute;
  if (v < ADDRESS_RANGE) return v - ADDRESS_RANGE;
  return v;
}

// Calls visit(position of the field, its offset as the program counts it) for every field the
// decoder sees.
template <typename Visit>
void for_each_field(const uint8_t* block, uint32_t length, uint32_t file_pos, Visit visit) {
  if (length >= MAX_BLOCK || length <= 4) return;
  for (uint32_t i = 0; i < length - 4;) {
    const uint8_t op = block[i++];
    if ((op & 0xFE) != 0xE8) continue;
    visit(i, (i + file_pos) & POSITION_MASK);
    i += 4;
  }
}

}  // namespace

uint32_t decode_x86_field(uint32_t a, uint32_t o) {
  if (static_cast<int32_t>(a) < 0) return static_cast<int32_t>(a + o) >= 0 ? a + ADDRESS_RANGE : a;
  return a < ADDRESS_RANGE ? a - o : a;
}

bool is_pe_image(const uint8_t* data, size_t size) {
  if (size < 0x40 || data[0] != 'M' || data[1] != 'Z') return false;
  const uint32_t pe = load32(data + 0x3C);
  return pe <= size - 4 && memcmp(data + pe, "PE\0\0", 4) == 0;
}

bool holds_pe_image(const uint8_t* data, size_t size) {
  for (const uint8_t* p = data; size >= 0x40;) {
    const uint8_t* mz = static_cast<const uint8_t*>(memchr(p, 'M', size - 1));
    if (mz == nullptr) return false;
    size -= static_cast<size_t>(mz - p);
    if (is_pe_image(mz, size)) return true;
    p = mz + 1;
    size--;
  }
  return false;
}

X86Scan scan_x86_block(const uint8_t* block, uint32_t length, uint32_t file_pos, uint64_t image_size) {
  // Past 16 MB the targets of real calls fall inside the first 16 MB modulo 16 MB; a larger
  // range would let the random fields of other data pass for calls.
  if (image_size > ADDRESS_RANGE) image_size = ADDRESS_RANGE;
  X86Scan scan;
  for_each_field(block, length, file_pos, [&](uint32_t i, uint32_t o) {
    const uint32_t v = load32(block + i);
    scan.fields++;
    if (v + o < image_size) scan.targets_inside++;
    if (decode_x86_field(encode_field(v, o), o) != v) scan.reversible = false;
  });
  return scan;
}

void encode_x86_block(uint8_t* block, uint32_t length, uint32_t file_pos) {
  for_each_field(block, length, file_pos, [&](uint32_t i, uint32_t o) { store32(block + i, encode_field(load32(block + i), o)); });
}
