// Block header encoding: little-endian fields, the extended-time groups, and the header CRC
// (the low half of the inverted CRC-32 over everything after the CRC field).
#include "pack/header_encoder.h"

#include "fs/crc32.h"

const uint8_t ARCHIVE_MARKER[MARKER_SIZE] = {'Z', 'u', 'b', '!', 0x1A, 0x07, 0x00};

namespace {

constexpr size_t MAX_HEADER_SIZE = 0xFFFF;

void put_u8(ByteBuffer& out, uint32_t value) { out.push_back(static_cast<uint8_t>(value)); }

void put_u16(ByteBuffer& out, uint32_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  out.append(bytes, 2);
}

void store_u32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_u32(ByteBuffer& out, uint32_t value) {
  uint8_t bytes[4];
  store_u32(bytes, value);
  out.append(bytes, 4);
}

// The common part: CRC placeholder, type, flags and the final size.
void start_block(ByteBuffer& out, int type, uint16_t flags, size_t size) {
  out.clear();
  put_u16(out, 0);
  put_u8(out, static_cast<uint32_t>(type));
  put_u16(out, flags);
  put_u16(out, static_cast<uint32_t>(size));
}

void finish_block(ByteBuffer& out) {
  uint32_t crc = crc32_of(out.data() + 2, out.length() - 2);
  out.data()[0] = static_cast<uint8_t>(crc);
  out.data()[1] = static_cast<uint8_t>(crc >> 8);
}

bool is_set(const TimeRecord* time) { return time && time->year != 0; }

// MS-DOS time holds even seconds from 1980 to 2107; 0 when the record is outside that.
uint32_t dos_time_of(const TimeRecord* time) { return is_set(time) ? time_to_dos(*time) : 0; }

// The fewest bytes that hold ticks exactly, taken from the top of the 24-bit field.
int tick_bytes(uint32_t ticks) {
  if (ticks == 0) return 0;
  if ((ticks & 0xFFFF) == 0) return 1;
  if ((ticks & 0xFF) == 0) return 2;
  return 3;
}

// A time whose ticks do not fit the 24-bit field is no time a listing can give.
bool ticks_valid(const TimeRecord& time) { return time.ticks >= 0 && time.ticks < 10000000; }

}  // namespace

bool needs_large_sizes(uint64_t packed_size, uint64_t unpacked_size) {
  return packed_size > 0xFFFFFFFFu || unpacked_size >= 0xFFFFFFFFu;
}

bool encode_ext_time(const TimeRecord* mtime, const TimeRecord* ctime, const TimeRecord* atime,
                     const TimeRecord* arctime, ByteBuffer& out) {
  const TimeRecord* times[4] = {mtime, ctime, atime, arctime};
  uint32_t flags = 0;
  ByteBuffer groups;
  for (int i = 0; i < 4; i++) {
    const TimeRecord* time = times[i];
    uint32_t dos = dos_time_of(time);
    if (dos == 0 || !ticks_valid(*time)) continue;
    uint32_t ticks = static_cast<uint32_t>(time->ticks);
    bool odd_second = (time->second & 1) != 0;
    // mtime's base is the header's mtime_dos: its group is needed only for what that lacks.
    if (i == 0 && ticks == 0 && !odd_second) continue;
    int count = tick_bytes(ticks);
    flags |= static_cast<uint32_t>(8 | (odd_second ? 4 : 0) | count) << (12 - 4 * i);
    if (i != 0) put_u32(groups, dos);
    // Byte k of the group is bits 8 * (k + 3 - count) and up of the 24-bit ticks.
    for (int k = 0; k < count; k++) put_u8(groups, ticks >> (8 * (k + 3 - count)));
  }
  if (flags == 0) return false;
  put_u16(out, flags);
  out.append(groups.data(), groups.length());
  return true;
}

bool encode_entry_header(const EntryFields& fields, ByteBuffer& out) {
  out.clear();
  const bool sub_block = fields.type == BLOCK_SUB;
  const bool large = fields.force_large || needs_large_sizes(fields.packed_size, fields.unpacked_size);
  if (sub_block && large && fields.extra_size > 0) return false;

  uint16_t flags = static_cast<uint16_t>(fields.flags & ~(FILE_LARGE | FILE_SALT | FILE_EXT_TIME));
  if (large) flags |= FILE_LARGE;
  if (fields.salt) flags |= FILE_SALT;
  ByteBuffer ext_time;
  if (!sub_block && encode_ext_time(fields.mtime, fields.ctime, fields.atime, fields.arctime, ext_time)) {
    flags |= FILE_EXT_TIME;
  }
  // Packed data follows: the flag that tells readers of unknown block types to skip it.
  flags |= BLOCK_LONG;

  size_t extra_size = sub_block ? fields.extra_size : 0;
  size_t size = FILE_HEADER_FIXED_SIZE + (large ? 8 : 0) + fields.name_length + extra_size +
                (fields.salt ? SALT_SIZE : 0) + ext_time.length();
  if (size > MAX_HEADER_SIZE) return false;

  start_block(out, fields.type, flags, size);
  put_u32(out, static_cast<uint32_t>(fields.packed_size));
  put_u32(out, static_cast<uint32_t>(fields.unpacked_size));
  put_u8(out, fields.host_os);
  put_u32(out, fields.data_crc);
  put_u32(out, dos_time_of(fields.mtime));
  put_u8(out, fields.unpack_version);
  put_u8(out, fields.method);
  put_u16(out, static_cast<uint32_t>(fields.name_length));
  put_u32(out, fields.attributes);
  if (large) {
    put_u32(out, static_cast<uint32_t>(fields.packed_size >> 32));
    put_u32(out, static_cast<uint32_t>(fields.unpacked_size >> 32));
  }
  out.append(fields.name, fields.name_length);
  if (extra_size > 0) out.append(fields.extra, extra_size);
  if (fields.salt) out.append(fields.salt, SALT_SIZE);
  out.append(ext_time.data(), ext_time.length());
  finish_block(out);
  return true;
}

bool encode_part_header(const uint8_t* header, size_t size, uint16_t split_flags, uint64_t packed_size,
                        uint32_t data_crc, ByteBuffer& out) {
  out.clear();
  constexpr size_t FIXED = FILE_HEADER_FIXED_SIZE;
  if (size < FIXED || (header[2] != BLOCK_FILE && header[2] != BLOCK_SUB)) return false;
  const uint16_t flags = static_cast<uint16_t>((header[3] | header[4] << 8) | split_flags);
  const bool large = (flags & FILE_LARGE) != 0;
  if ((large && size < FIXED + 8) || (!large && packed_size > 0xFFFFFFFFu)) return false;
  out.append(header, size);
  uint8_t* h = out.data();
  h[3] = static_cast<uint8_t>(flags);
  h[4] = static_cast<uint8_t>(flags >> 8);
  store_u32(h + 7, static_cast<uint32_t>(packed_size));
  store_u32(h + 16, data_crc);
  if (large) store_u32(h + FILE_HEADER_FIXED_SIZE, static_cast<uint32_t>(packed_size >> 32));
  finish_block(out);
  return true;
}

void encode_main_header(uint16_t flags, uint8_t encrypt_version, ByteBuffer& out) {
  const bool has_encver = (flags & MAIN_HAS_ENCVER) != 0;
  start_block(out, BLOCK_MAIN, flags, MAIN_HEADER_SIZE + (has_encver ? 1 : 0));
  put_u16(out, 0);  // main_reserved1
  put_u32(out, 0);  // main_reserved2
  if (has_encver) put_u8(out, encrypt_version);
  finish_block(out);
}

void encode_end_header(uint16_t flags, uint32_t archive_data_crc, uint16_t volume_number, ByteBuffer& out) {
  size_t size = BLOCK_HEADER_SIZE + ((flags & END_DATA_CRC) ? 4 : 0) + ((flags & END_VOLUME_NUMBER) ? 2 : 0);
  start_block(out, BLOCK_END, flags, size);
  if (flags & END_DATA_CRC) put_u32(out, archive_data_crc);
  if (flags & END_VOLUME_NUMBER) put_u16(out, volume_number);
  finish_block(out);
}
