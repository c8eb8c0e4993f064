// Block headers as the writer stores them. Each encoder fills a buffer with one complete header,
// its CRC included; the archive writer decides the field values and where the header goes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "archive/block_headers.h"
#include "fs/buffer.h"
#include "fs/times.h"

// The 7 bytes that open an archive. The writer is no part of the module's image, which must
// never hold them in one piece.
extern const uint8_t ARCHIVE_MARKER[MARKER_SIZE];

// Hosts 0 to 2 keep MS-DOS style attribute bits; zub always writes 2.
constexpr uint8_t HOST_OS_MSDOS_ATTRIBUTES = 2;
// The decoder version that every entry written so far asks for.
constexpr uint8_t UNPACK_VERSION_DEFAULT = 29;

// What a file or sub-block header holds, in the writer's terms. FILE_LARGE, FILE_SALT and
// FILE_EXT_TIME are added by the encoder; the caller's flags carry the rest (FILE_UNICODE,
// FILE_DICT_MASK, FILE_SOLID, FILE_ENCRYPTED, the split bits).
struct EntryFields {
  int type = BLOCK_FILE;  // BLOCK_FILE or BLOCK_SUB
  uint16_t flags = 0;
  uint64_t packed_size = 0;
  uint64_t unpacked_size = 0;
  bool force_large = false;  // FILE_LARGE even when both sizes fit in 32 bits
  uint8_t host_os = HOST_OS_MSDOS_ATTRIBUTES;
  uint32_t data_crc = 0;
  uint8_t unpack_version = UNPACK_VERSION_DEFAULT;
  uint8_t method = METHOD_STORE;
  uint32_t attributes = 0;
  const uint8_t* name = nullptr;  // the name field exactly as stored
  size_t name_length = 0;
  const uint8_t* extra = nullptr;  // sub-blocks only: service parameters after the name
  size_t extra_size = 0;
  const uint8_t* salt = nullptr;  // SALT_SIZE bytes, or null
  // Null or year 0: not stored. mtime also gives mtime_dos.
  const TimeRecord* mtime = nullptr;
  const TimeRecord* ctime = nullptr;
  const TimeRecord* atime = nullptr;
  const TimeRecord* arctime = nullptr;
};

// True when the sizes need the high words of FILE_LARGE. An unpacked size of 0xFFFFFFFF does:
// without FILE_LARGE readers take that value as "size unknown".
bool needs_large_sizes(uint64_t packed_size, uint64_t unpacked_size);

// out := the header. False (out empty) when it cannot be written: longer than 65,535 bytes, or
// a sub-block that has extra data and needs FILE_LARGE (readers take the size of a sub-block's
// extra data from the header size, which leaves no room for the high words).
// Sub-blocks never carry the extended-time field for the same reason.
bool encode_entry_header(const EntryFields& fields, ByteBuffer& out);

// One part of an entry split over volumes, from the whole entry's header as stored (not
// encrypted): split_flags (FILE_SPLIT_BEFORE, FILE_SPLIT_AFTER) added, packed_size and data_crc
// those of the part, the header CRC made anew; every other field stays. False (out empty) when
// header is no file or sub-block header, or the part's size needs FILE_LARGE and it has none.
bool encode_part_header(const uint8_t* header, size_t size, uint16_t split_flags, uint64_t packed_size,
                        uint32_t data_crc, ByteBuffer& out);

// The main header; encrypt_version is stored only with MAIN_HAS_ENCVER.
void encode_main_header(uint16_t flags, uint8_t encrypt_version, ByteBuffer& out);

// The end block; the CRC and the volume number are stored only under their flags.
void encode_end_header(uint16_t flags, uint32_t archive_data_crc, uint16_t volume_number, ByteBuffer& out);

// Appends the extended-time field (flags word and groups) for the times that need it: mtime
// when it has an odd second or ticks, the others whenever they are set and fit MS-DOS time.
// Appends nothing and returns false when no time needs it.
bool encode_ext_time(const TimeRecord* mtime, const TimeRecord* ctime, const TimeRecord* atime,
                     const TimeRecord* arctime, ByteBuffer& out);
