#include "fs/crc32.h"


namespace {

// Eight tables: table[k][b] is the CRC of byte b followed by k zero bytes, so eight input bytes
// are folded in with eight independent look-ups instead of eight dependent ones.
uint32_t crc_tables[8][256];
bool crc_tables_ready;  // zero-filled at start, like every process-wide object

uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void crc32_init_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    crc_tables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++) {
    for (int k = 1; k < 8; k++) {
      uint32_t previous = crc_tables[k - 1][i];
      crc_tables[k][i] = (previous >> 8) ^ crc_tables[0][previous & 0xFF];
    }
  }
  crc_tables_ready = true;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t count) {
  if (!crc_tables_ready) crc32_init_table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint32_t(*t)[256] = crc_tables;
  for (; count >= 8; p += 8, count -= 8) {
    uint32_t low = crc ^ load_le32(p);
    uint32_t high = load_le32(p + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; count > 0; p++, count--) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
