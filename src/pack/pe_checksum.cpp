// The image checksum: the file as 16-bit little-endian words (a last odd byte padded with
// zero), the checksum field itself counted as zero, added with the carries folded back in,
// plus the file's length.
#include "pack/pe_checksum.h"

#include <string.h>

#include "fs/buffer.h"

namespace {

constexpr uint32_t CHUNK = 1u << 16;
constexpr uint32_t HEADER_READ = 4096;
constexpr uint32_t OPTIONAL_HEADER_OFFSET = 24;  // behind "PE\0\0" and the file header
constexpr uint32_t CHECKSUM_OFFSET = 64;         // inside the optional header
constexpr uint32_t CERTIFICATE_ENTRY = 4;        // in the data directories

uint32_t get_u16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t* p) { return get_u16(p) | get_u16(p + 2) << 16; }
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t fold(uint64_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum);
}

// The checksum of the whole file, the four bytes at checksum_at taken as zero.
bool file_checksum(DiskFile& file, uint32_t checksum_at, uint32_t* checksum) {
  ByteBuffer buffer;
  buffer.resize(CHUNK);
  if (!file.seek(0, 0)) return false;
  uint64_t sum = 0, position = 0;
  for (;;) {
    const int n = file.read(buffer.data(), CHUNK);
    if (n < 0) return false;
    if (n == 0) break;
    uint8_t* bytes = buffer.data();
    for (int i = 0; i < n; i++) {
      const uint64_t at = position + static_cast<uint64_t>(i);
      if (at >= checksum_at && at < checksum_at + 4u) bytes[i] = 0;
    }
    // Chunks are even in size, so words never straddle two of them; only the file's end can be odd.
    for (int i = 0; i + 1 < n; i += 2) sum += get_u16(bytes + i);
    if (n & 1) sum += bytes[n - 1];
    sum = fold(sum);
    position += static_cast<uint64_t>(n);
    if (static_cast<uint32_t>(n) < CHUNK) break;
  }
  *checksum = fold(sum) + static_cast<uint32_t>(position);
  return true;
}

}  // namespace

bool update_pe_header(DiskFile& file) {
  uint8_t header[HEADER_READ] = {};
  if (!file.seek(0, 0)) return false;
  const int n = file.read(header, HEADER_READ);
  if (n < 0) return false;
  if (n < 0x40 || header[0] != 'M' || header[1] != 'Z') return true;
  const uint32_t pe = get_u32(header + 0x3C);
  if (pe > HEADER_READ - 256 || pe + 256 > static_cast<uint32_t>(n) || memcmp(header + pe, "PE\0\0", 4) != 0) return true;
  const uint32_t optional = pe + OPTIONAL_HEADER_OFFSET;
  const uint32_t magic = get_u16(header + optional);
  if (magic != 0x10B && magic != 0x20B) return true;
  const uint32_t directories = optional + (magic == 0x10B ? 96 : 112);
  const uint32_t directory_count = get_u32(header + directories - 4);
  const uint32_t certificate = directories + CERTIFICATE_ENTRY * 8;
  if (directory_count > CERTIFICATE_ENTRY && get_u32(header + certificate) != 0) {
    uint8_t zeros[8] = {};
    if (!file.seek(0, certificate)) return false;
    file.write(zeros, sizeof zeros);
  }
  const uint32_t checksum_at = optional + CHECKSUM_OFFSET;
  uint32_t checksum = 0;
  if (!file_checksum(file, checksum_at, &checksum)) return false;
  uint8_t field[4];
  put_u32(field, checksum);
  if (!file.seek(0, checksum_at)) return false;
  file.write(field, sizeof field);
  return true;
}
