// Reads archive bytes back at the byte level, independently of the engine's reader, so that
// the writing side can be tested on its own: block fields by offset, the header CRC recomputed
// with a bitwise CRC-32, the extended-time field and the compact name form decoded as the format
// describes them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "fs/times.h"

namespace parsed {

inline uint32_t byte_at(const std::string& b, size_t at) { return static_cast<uint8_t>(b.at(at)); }
inline uint32_t u16_at(const std::string& b, size_t at) { return byte_at(b, at) | byte_at(b, at + 1) << 8; }
inline uint32_t u32_at(const std::string& b, size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

inline uint32_t bitwise_crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return ~crc;
}

struct Block {
  size_t start = 0;
  uint32_t crc = 0, type = 0, flags = 0, size = 0;
  bool crc_ok = false;
  std::string header;  // the whole header
  // File and sub-blocks.
  uint64_t packed_size = 0, unpacked_size = 0;
  uint32_t host_os = 0, data_crc = 0, mtime_dos = 0, unpack_version = 0, method = 0, attributes = 0;
  std::string name_field;
  std::string after_name;  // everything of the header after the name field
  std::string data;
  // End block.
  uint32_t archive_data_crc = 0, volume_number = 0;
};

inline Block parse_block(const std::string& bytes, size_t start) {
  Block b;
  b.start = start;
  b.crc = u16_at(bytes, start);
  b.type = byte_at(bytes, start + 2);
  b.flags = u16_at(bytes, start + 3);
  b.size = u16_at(bytes, start + 5);
  b.header = bytes.substr(start, b.size);
  b.crc_ok = b.header.size() == b.size && (bitwise_crc32(b.header.substr(2)) & 0xFFFF) == b.crc;
  if (b.type == 0x74 || b.type == 0x7A) {
    const std::string& h = b.header;
    b.packed_size = u32_at(h, 7);
    b.unpacked_size = u32_at(h, 11);
    b.host_os = byte_at(h, 15);
    b.data_crc = u32_at(h, 16);
    b.mtime_dos = u32_at(h, 20);
    b.unpack_version = byte_at(h, 24);
    b.method = byte_at(h, 25);
    size_t name_length = u16_at(h, 26);
    b.attributes = u32_at(h, 28);
    size_t at = 32;
    if (b.flags & 0x0100) {
      b.packed_size |= static_cast<uint64_t>(u32_at(h, 32)) << 32;
      b.unpacked_size |= static_cast<uint64_t>(u32_at(h, 36)) << 32;
      at = 40;
    }
    b.name_field = h.substr(at, name_length);
    b.after_name = h.substr(at + name_length);
    b.data = bytes.substr(start + b.size, b.packed_size);
  } else if (b.type == 0x7B) {
    size_t at = 7;
    if (b.flags & 0x0002) {
      b.archive_data_crc = u32_at(bytes, start + at);
      at += 4;
    }
    if (b.flags & 0x0008) b.volume_number = u16_at(bytes, start + at);
  }
  return b;
}

// Every block after the marker up to the end block or the end of the bytes.
inline std::vector<Block> parse_archive(const std::string& bytes, size_t marker_at = 0) {
  std::vector<Block> blocks;
  size_t at = marker_at + 7;
  while (at + 7 <= bytes.size()) {
    Block b = parse_block(bytes, at);
    if (b.size < 7) break;
    at += b.size + b.data.size();
    blocks.push_back(b);
    if (b.type == 0x7B) break;
  }
  return blocks;
}

// The times of an extended-time field (flags word first), applied as a reader does: mtime on top
// of mtime_dos, the others from their own MS-DOS time. *consumed receives the bytes read.
struct ExtTimes {
  TimeRecord time[4];  // mtime, ctime, atime, arctime; year 0 when absent
};

inline ExtTimes decode_ext_time(const std::string& field, uint32_t mtime_dos, size_t* consumed = nullptr) {
  ExtTimes t = {};
  time_from_dos(t.time[0], mtime_dos);
  uint32_t flags = u16_at(field, 0);
  size_t at = 2;
  for (int i = 0; i < 4; i++) {
    uint32_t group = (flags >> (12 - 4 * i)) & 0xF;
    if (!(group & 8)) continue;
    if (i != 0) {
      time_from_dos(t.time[i], u32_at(field, at));
      at += 4;
    }
    uint32_t count = group & 3;
    uint32_t ticks = 0;
    for (uint32_t k = 0; k < count; k++) ticks |= byte_at(field, at++) << (8 * (k + 3 - count));
    t.time[i].ticks = static_cast<int32_t>(ticks);
    if (group & 4) t.time[i].second++;
  }
  if (consumed) *consumed = at;
  return t;
}

}  // namespace parsed
