// The block headers of a Zub archive as held in memory, with their type and flag values.
// All fields of the file are little-endian.
#pragma once

#include <stdint.h>

#include "crypt/key_derivation.h"
#include "fs/buffer.h"
#include "fs/strings.h"
#include "fs/times.h"

// "Zub!" 0x1A 0x07 0x00. Never stored as one constant: the module searches its own file for it.
constexpr int MARKER_SIZE = 7;
constexpr uint8_t MARKER_HEAD = 'Z';
extern const uint8_t marker_tail[MARKER_SIZE - 1];
bool is_marker(const uint8_t* bytes);

enum BlockType : int {
  BLOCK_MAIN = 0x73,
  BLOCK_FILE = 0x74,
  BLOCK_OLD_COMMENT = 0x75,
  BLOCK_AV_A = 0x76,
  BLOCK_AV_B = 0x79,
  BLOCK_SUB = 0x7A,
  BLOCK_END = 0x7B,
};

constexpr uint16_t BLOCK_LONG = 0x8000;

enum MainFlags : uint16_t {
  MAIN_VOLUME = 0x0001,
  MAIN_OLD_COMMENT = 0x0002,
  MAIN_SOLID = 0x0008,
  MAIN_NEW_NAMING = 0x0010,
  MAIN_ENCRYPTED_HEADERS = 0x0080,
  MAIN_FIRST_VOLUME = 0x0100,
  MAIN_HAS_ENCVER = 0x0200,
};

enum FileFlags : uint16_t {
  FILE_SPLIT_BEFORE = 0x0001,
  FILE_SPLIT_AFTER = 0x0002,
  FILE_ENCRYPTED = 0x0004,
  FILE_PARTIAL_CRC = 0x0008,
  FILE_SOLID = 0x0010,
  FILE_DICT_MASK = 0x00E0,
  FILE_LARGE = 0x0100,
  FILE_UNICODE = 0x0200,
  FILE_SALT = 0x0400,
  FILE_VERSION = 0x0800,
  FILE_EXT_TIME = 0x1000,
};

enum EndFlags : uint16_t {
  END_NEXT_VOLUME = 0x0001,
  END_DATA_CRC = 0x0002,
  END_ZERO_TAIL = 0x0004,
  END_VOLUME_NUMBER = 0x0008,
};

// Sub-block attribute flag of "CMT": the comment is UTF-16.
constexpr uint32_t SUB_WIDE_TEXT = 0x0001;

constexpr uint8_t METHOD_STORE = 0x30;
constexpr uint8_t METHOD_BEST = 0x35;

constexpr int BLOCK_HEADER_SIZE = 7;
constexpr int MAIN_HEADER_SIZE = 13;
constexpr int FILE_HEADER_FIXED_SIZE = 32;

struct BlockHeader {
  uint16_t head_crc;
  int head_type;
  uint16_t head_flags;
  uint16_t head_size;
};

struct ArchiveHeader : BlockHeader {
  uint16_t main_reserved1;
  uint32_t main_reserved2;
  uint8_t encrypt_version;
};

struct EntryHeader : BlockHeader {
  uint32_t packed_size;
  uint32_t unpacked_size;
  uint8_t host_os;
  uint32_t data_crc;
  uint32_t mtime_dos;
  uint8_t unpack_version;
  uint8_t method;
  uint16_t name_length;
  uint32_t attributes;
  uint32_t packed_size_high;
  uint32_t unpacked_size_high;
  char name[NAME_SIZE];            // OEM code page
  char16_t name_wide[NAME_SIZE];   // empty without a Unicode form
  ByteBuffer extra_data;
  uint8_t salt[SALT_SIZE];
  TimeRecord mtime, ctime, atime, arctime;
  int64_t packed_size64;
  int64_t unpacked_size64;
};

struct EndHeader : BlockHeader {
  uint32_t archive_data_crc;
  uint16_t volume_number;
};
