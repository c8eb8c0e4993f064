// Archive bytes assembled field by field for tests and fuzz seeds: each header comes out with a
// correct head_size and head_crc, and a test changes the one field it is about afterwards
// (then calls seal again, or not, to get a header whose CRC fails).
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "archive/block_headers.h"
#include "fs/crc32.h"

namespace block_bytes {

inline std::string u8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string u16(uint16_t v) { return u8(v & 0xFF) + u8(v >> 8); }
inline std::string u32(uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }

inline std::string marker() {
  return u8(MARKER_HEAD) + std::string(reinterpret_cast<const char*>(marker_tail), MARKER_SIZE - 1);
}

// The 16-bit check value over bytes 2 to end of a header.
inline uint16_t header_crc(const std::string& header, size_t end) {
  return static_cast<uint16_t>(~crc32_update(0xFFFFFFFFu, header.data() + 2, end - 2));
}

inline void set_u16(std::string& bytes, size_t offset, uint16_t v) {
  bytes[offset] = static_cast<char>(v & 0xFF);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

// Writes head_crc over the whole header, or over its first crc_end bytes.
inline void seal(std::string& header, size_t crc_end = std::string::npos) {
  set_u16(header, 0, header_crc(header, crc_end == std::string::npos ? header.size() : crc_end));
}

// A header of the given type with fields after offset 7; head_size is the resulting length.
inline std::string block(uint8_t type, uint16_t flags, const std::string& fields) {
  std::string header = u16(0) + u8(type) + u16(flags) + u16(static_cast<uint16_t>(7 + fields.size())) + fields;
  seal(header);
  return header;
}

inline std::string main_header(uint16_t flags = 0, uint8_t encrypt_version = 0) {
  std::string fields = u16(0) + u32(0);
  if (flags & MAIN_HAS_ENCVER) fields += u8(encrypt_version);
  return block(BLOCK_MAIN, flags, fields);
}

inline std::string end_header(uint16_t flags = 0) {
  std::string fields;
  if (flags & END_DATA_CRC) fields += u32(0x12345678);
  if (flags & END_VOLUME_NUMBER) fields += u16(1);
  return block(BLOCK_END, flags, fields);
}

// A file or sub-block header. packed_size defaults to the size of data, which entry() appends.
struct Entry {
  uint8_t type = BLOCK_FILE;
  uint16_t flags = 0;
  std::optional<uint32_t> packed_size;
  uint32_t unpacked_size = 0;
  uint8_t host_os = 2;
  uint32_t data_crc = 0;
  uint32_t mtime_dos = 0x5A8C6C00;  // 2025-04-12 13:32:00
  uint8_t unpack_version = 29;
  uint8_t method = METHOD_STORE;
  std::string name = "a.txt";
  std::optional<uint16_t> name_length;  // defaults to the size of name
  uint32_t attributes = 0x20;
  uint32_t packed_size_high = 0;
  uint32_t unpacked_size_high = 0;
  std::string extra_data;  // sub-blocks
  std::string salt;        // with FILE_SALT
  std::string ext_time;    // with FILE_EXT_TIME: flags and what follows
  std::string tail;        // bytes no field covers; outside the CRC with FILE_PARTIAL_CRC
  std::string data;
};

inline std::string entry_header(const Entry& e) {
  std::string fields = u32(e.packed_size.value_or(static_cast<uint32_t>(e.data.size()))) +
                       u32(e.unpacked_size) + u8(e.host_os) + u32(e.data_crc) + u32(e.mtime_dos) +
                       u8(e.unpack_version) + u8(e.method) +
                       u16(e.name_length.value_or(static_cast<uint16_t>(e.name.size()))) + u32(e.attributes);
  if (e.flags & FILE_LARGE) fields += u32(e.packed_size_high) + u32(e.unpacked_size_high);
  fields += e.name + e.extra_data + e.salt + e.ext_time;
  std::string header = block(e.type, e.flags, fields + e.tail);
  if (e.flags & FILE_PARTIAL_CRC) seal(header, 7 + fields.size());
  return header;
}

inline std::string entry(const Entry& e) { return entry_header(e) + e.data; }

inline std::string sub_block(const std::string& name, const std::string& data = "") {
  Entry e;
  e.type = BLOCK_SUB;
  e.name = name;
  e.attributes = 0;
  e.data = data;
  return entry(e);
}

// A header as stored with encrypted headers: the salt, then the header filled with zeros to whole
// 16-byte units and passed through the test's XOR "cipher".
inline std::string encrypted(const std::string& header, const std::string& salt, uint8_t key) {
  std::string units = header;
  units.resize((units.size() + 15) / 16 * 16, '\0');
  for (char& c : units) c = static_cast<char>(c ^ key);
  return salt + units;
}

}  // namespace block_bytes
