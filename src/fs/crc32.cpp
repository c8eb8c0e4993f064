#include "fs/crc32.h"

namespace {
uint32_t crc_table[256];
bool crc_table_ready;  // zero-filled at start, like every process-wide object
}  // namespace

void crc32_init_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    crc_table[i] = c;
  }
  crc_table_ready = true;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t count) {
  if (!crc_table_ready) crc32_init_table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; i++) crc = crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
