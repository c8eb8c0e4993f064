#include "fs/crc32.h"

#include "fs/crc32_folding.h"

namespace {

// Sixteen tables: table[k][b] is the CRC of byte b followed by k zero bytes, so sixteen input
// bytes are folded in with sixteen independent look-ups instead of sixteen dependent ones.
constexpr int SLICES = 16;
uint32_t crc_tables[SLICES][256];
bool crc_tables_ready;  // zero-filled at start, like every process-wide object
bool use_folding;       // set with the tables
bool use_wide_folding;  // likewise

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
    for (int k = 1; k < SLICES; k++) {
      uint32_t previous = crc_tables[k - 1][i];
      crc_tables[k][i] = (previous >> 8) ^ crc_tables[0][previous & 0xFF];
    }
  }
  use_folding = crc32_folding_available();
  use_wide_folding = crc32_wide_folding_available();
  crc_tables_ready = true;
}

namespace {

uint32_t update_by_tables(uint32_t crc, const uint8_t* p, size_t count) {
  const uint32_t(*t)[256] = crc_tables;
  for (; count >= 16; p += 16, count -= 16) {
    const uint32_t w0 = crc ^ load_le32(p);
    const uint32_t w1 = load_le32(p + 4);
    const uint32_t w2 = load_le32(p + 8);
    const uint32_t w3 = load_le32(p + 12);
    crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
          t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
          t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
          t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
  }
  for (; count > 0; p++, count--) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Below these the folding's set-up costs more than it saves.
constexpr size_t FOLDING_MIN = 128;
constexpr size_t WIDE_FOLDING_MIN = 512;

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t count) {
  if (!crc_tables_ready) crc32_init_table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (use_wide_folding && count >= WIDE_FOLDING_MIN) return crc32_update_wide_folding(crc, p, count, update_by_tables);
  if (use_folding && count >= FOLDING_MIN) return crc32_update_folding(crc, p, count, update_by_tables);
  return update_by_tables(crc, p, count);
}
