// Block header encoding checked at the byte level: fields at their offsets, the header CRC, the
// 64-bit size fields and the extended-time field with the fewest tick bytes.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "pack/header_encoder.h"
#include "support/parsed_blocks.h"
#include "support/time_record.h"

namespace {

// Copies the encoder's output into a std::string so that whole headers and their tails can be
// compared with EXPECT_EQ and substr.
std::string bytes_of(const ByteBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

// A failed encode is recorded as a test failure, but whatever bytes were written are still
// returned, so the checks that follow still run and report.
std::string encode(const EntryFields& fields) {
  ByteBuffer out;
  EXPECT_TRUE(encode_entry_header(fields, out));
  return bytes_of(out);
}

// The fields only point into the caller's string and do not own it, so that string must outlive
// every encode of these fields.
EntryFields named(const char* name) {
  EntryFields fields;
  fields.name = reinterpret_cast<const uint8_t*>(name);
  fields.name_length = strlen(name);
  return fields;
}

TEST(PackHeaderEncoder, MainAndEndHeaders) {
  struct Case {
    bool main;
    uint16_t flags;
    uint32_t expected_size;
    std::string expected_tail;  // bytes after the 7 common ones
  };
  // The 7 common bytes are followed by the fields the flags ask for. A main header always has 6
  // zero bytes, and MAIN_HAS_ENCVER adds the version byte 36 (0x24), giving 14. An end header gets
  // the CRC 0x12345678 little-endian (4 bytes) for END_DATA_CRC and volume 3 as two bytes for
  // END_VOLUME_NUMBER. END_NEXT_VOLUME adds nothing, so 7+4+2 = 13.
  const Case cases[] = {
      {true, 0, 13, std::string(6, '\0')},
      {true, MAIN_SOLID | MAIN_FIRST_VOLUME | MAIN_VOLUME, 13, std::string(6, '\0')},
      {true, MAIN_HAS_ENCVER, 14, std::string(6, '\0') + "\x24"},
      {false, 0, 7, ""},
      {false, END_DATA_CRC, 11, "\x78\x56\x34\x12"},
      {false, END_VOLUME_NUMBER, 9, std::string("\x03\x00", 2)},
      {false, END_DATA_CRC | END_VOLUME_NUMBER | END_NEXT_VOLUME, 13, std::string("\x78\x56\x34\x12\x03\x00", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.main ? "main " : "end ") << c.flags);
    ByteBuffer out;
    if (c.main) {
      encode_main_header(c.flags, 36, out);
    } else {
      encode_end_header(c.flags, 0x12345678, 3, out);
    }
    std::string header = bytes_of(out);
    parsed::Block b = parsed::parse_block(header, 0);
    EXPECT_EQ(b.type, c.main ? 0x73u : 0x7Bu);
    EXPECT_EQ(b.flags, c.flags);
    EXPECT_EQ(b.size, c.expected_size);
    // The size field read back must match the real byte count, or a reader would skip to the wrong
    // next block.
    EXPECT_EQ(header.size(), c.expected_size);
    EXPECT_TRUE(b.crc_ok);
    EXPECT_EQ(header.substr(7), c.expected_tail);
  }
}

TEST(PackHeaderEncoder, EntryFieldsAtTheirOffsets) {
  const uint8_t salt[SALT_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
  TimeRecord mtime = time_record(2024, 2, 29, 23, 59, 58);
  EntryFields fields = named("dir\\file.txt");
  fields.flags = FILE_SOLID | FILE_UNICODE;
  fields.packed_size = 1000;
  fields.unpacked_size = 2000;
  fields.data_crc = 0xCAFEBABE;
  fields.unpack_version = 29;
  fields.method = 0x33;
  fields.attributes = 0x21;
  fields.salt = salt;
  fields.mtime = &mtime;
  std::string header = encode(fields);

  // The 1000 bytes stand for the packed data that packed_size says follows the header.
  parsed::Block b = parsed::parse_block(header + std::string(1000, 'x'), 0);
  EXPECT_TRUE(b.crc_ok);
  EXPECT_EQ(b.type, 0x74u);
  // FILE_SALT and BLOCK_LONG come from the content. FILE_EXT_TIME stays clear because this mtime
  // is expected to fit the MS-DOS field.
  EXPECT_EQ(b.flags, FILE_SOLID | FILE_UNICODE | FILE_SALT | BLOCK_LONG);
  // The 32 fixed bytes, the 12-byte name and the 8 salt bytes give 52.
  EXPECT_EQ(b.size, 32u + 12 + 8);
  EXPECT_EQ(b.packed_size, 1000u);
  EXPECT_EQ(b.unpacked_size, 2000u);
  EXPECT_EQ(b.host_os, 2u);
  EXPECT_EQ(b.data_crc, 0xCAFEBABEu);
  EXPECT_EQ(b.mtime_dos, time_to_dos(mtime));
  EXPECT_EQ(b.unpack_version, 29u);
  EXPECT_EQ(b.method, 0x33u);
  EXPECT_EQ(b.attributes, 0x21u);
  EXPECT_EQ(b.name_field, "dir\\file.txt");
  EXPECT_EQ(b.after_name, std::string(reinterpret_cast<const char*>(salt), SALT_SIZE));

  // Flags the encoder owns are set from the content only.
  fields.flags |= FILE_LARGE | FILE_EXT_TIME;
  // Dropping the salt must drop FILE_SALT as well, while the FILE_LARGE and FILE_EXT_TIME set by
  // hand are ignored because the content does not need them.
  fields.salt = nullptr;
  b = parsed::parse_block(encode(fields), 0);
  EXPECT_EQ(b.flags, FILE_SOLID | FILE_UNICODE | BLOCK_LONG);
}

TEST(PackHeaderEncoder, SizesTakeTheHighWordsOnlyWhenNeeded) {
  struct Case {
    uint64_t packed, unpacked;
    bool force;
    bool large;
  };
  // The high words (8 more bytes, with FILE_LARGE) appear only when a size exceeds 32 bits, when
  // unpacked is exactly 0xFFFFFFFF, or when force_large is set. Packed 0xFFFFFFFF alone stays
  // short.
  const Case cases[] = {
      {0, 0, false, false},
      {0xFFFFFFFF, 0xFFFFFFFE, false, false},
      {0, 0xFFFFFFFF, false, true},  // would read as "size unknown"
      {0x100000000, 5, false, true},
      {0x100000001, 0x100000001, false, true},
      {12, 34, true, true},
      {0x123456789A, 0xFEDCBA987654, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.packed << " " << c.unpacked << " " << c.force);
    EntryFields fields = named("big.bin");
    fields.packed_size = c.packed;
    fields.unpacked_size = c.unpacked;
    fields.force_large = c.force;
    std::string header = encode(fields);
    parsed::Block b = parsed::parse_block(header, 0);
    EXPECT_TRUE(b.crc_ok);
    EXPECT_EQ((b.flags & FILE_LARGE) != 0, c.large);
    // The header is the 32 fixed bytes, 8 when large, and the 7 bytes of "big.bin".
    EXPECT_EQ(header.size(), 32u + (c.large ? 8 : 0) + 7);
    EXPECT_EQ(b.packed_size, c.packed);
    EXPECT_EQ(b.unpacked_size, c.unpacked);
    EXPECT_EQ(b.name_field, "big.bin");
  }
}

TEST(PackHeaderEncoder, ExtendedTimeKeepsEveryTickWithTheFewestBytes) {
  struct Case {
    int second;
    int ticks;
    uint32_t mtime_group;  // 0: no field at all
    size_t field_size;
  };
  // Each time group is a nibble. The 8 bit marks the group present, 4 marks an odd second, and the
  // low two bits count the tick bytes. field_size is therefore the 2-byte flag word plus those
  // bytes. For example, 0xB carries three tick bytes, so the field is 5 bytes. Tick bytes are
  // taken from the top, so 0x000100 needs the byte for bits 8-15 and the byte above it.
  const Case cases[] = {
      {6, 0, 0, 0},                 // MS-DOS time holds it
      {7, 0, 0xC, 2},               // odd second
      {6, 0x120000, 0x9, 3},        // one byte, bits 16-23
      {6, 0x123400, 0xA, 4},        // two bytes
      {6, 0x000100, 0xA, 4},        // low byte zero: two
      {6, 0x123456, 0xB, 5},        // three
      {59, 9999999, 0xF, 5},        // the last tick of an odd second
      {7, 0x010000, 0xD, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.second << "." << c.ticks);
    TimeRecord mtime = time_record(2023, 7, 14, 10, 20, c.second, c.ticks);
    EntryFields fields = named("t");
    fields.mtime = &mtime;
    parsed::Block b = parsed::parse_block(encode(fields), 0);
    EXPECT_EQ((b.flags & FILE_EXT_TIME) != 0, c.mtime_group != 0);
    EXPECT_EQ(b.after_name.size(), c.field_size);
    if (c.mtime_group == 0) continue;
    // The mtime group sits in bits 12-15 of the leading 16-bit word.
    EXPECT_EQ(parsed::u16_at(b.after_name, 0), c.mtime_group << 12);
    size_t consumed = 0;
    // Decoding starts from the MS-DOS time already in the header, and the group adds the odd
    // second and the ticks to it.
    parsed::ExtTimes t = parsed::decode_ext_time(b.after_name, b.mtime_dos, &consumed);
    EXPECT_EQ(consumed, c.field_size);
    EXPECT_TRUE(time_equal(t.time[0], mtime));
  }
}

TEST(PackHeaderEncoder, ExtendedTimeGroupsForTheOtherTimes) {
  TimeRecord mtime = time_record(2020, 1, 2, 3, 4, 6);  // needs no group of its own
  TimeRecord ctime = time_record(2019, 12, 31, 23, 59, 59, 1);
  TimeRecord atime = time_record(2021, 6, 7, 8, 9, 10, 0x550000);
  TimeRecord arctime = time_record(2022, 2, 3, 4, 5, 7);
  TimeRecord before_dos = time_record(1979, 12, 31, 0, 0, 0, 5);
  TimeRecord not_set = {};

  struct Case {
    const TimeRecord* ctime;
    const TimeRecord* atime;
    const TimeRecord* arctime;
    uint32_t flags;
  };
  // In 0x0F9C the mtime nibble is 0. ctime is F: an odd second 59 with tick 1 needing three bytes.
  // atime is 9: 0x550000 fits one byte. arctime is C: an odd second with no ticks. Times before
  // 1980 and zeroed records get no group, and with none at all the field is left out entirely.
  const Case cases[] = {
      {&ctime, &atime, &arctime, 0x0F9C},
      {&ctime, nullptr, nullptr, 0x0F00},
      {nullptr, &atime, nullptr, 0x0090},
      {&before_dos, &not_set, &arctime, 0x000C},  // MS-DOS time cannot hold 1979
      {&before_dos, &not_set, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    EntryFields fields = named("t");
    fields.mtime = &mtime;
    fields.ctime = c.ctime;
    fields.atime = c.atime;
    fields.arctime = c.arctime;
    parsed::Block b = parsed::parse_block(encode(fields), 0);
    EXPECT_TRUE(b.crc_ok);
    if (c.flags == 0) {
      EXPECT_EQ(b.flags & FILE_EXT_TIME, 0u);
      EXPECT_EQ(b.after_name, "");
      continue;
    }
    ASSERT_NE(b.flags & FILE_EXT_TIME, 0u);
    EXPECT_EQ(parsed::u16_at(b.after_name, 0), c.flags);
    size_t consumed = 0;
    parsed::ExtTimes t = parsed::decode_ext_time(b.after_name, b.mtime_dos, &consumed);
    EXPECT_EQ(consumed, b.after_name.size());
    EXPECT_TRUE(time_equal(t.time[0], mtime));
    const TimeRecord* given[3] = {c.ctime, c.atime, c.arctime};
    for (int i = 0; i < 3; i++) {
      // The shift 8 - 4*i picks the ctime, atime and arctime nibbles (bits 8-11, 4-7, 0-3), and
      // the 8 bit of each tells whether that time was stored.
      bool stored = (c.flags >> (8 - 4 * i)) & 8;
      if (stored) {
        EXPECT_TRUE(time_equal(t.time[i + 1], *given[i])) << i;
      } else {
        // A time that was not stored decodes as a zeroed record, with year 0.
        EXPECT_EQ(t.time[i + 1].year, 0) << i;
      }
    }
  }
}

TEST(PackHeaderEncoder, SubBlocksKeepExtraDataAndNoTimes) {
  const uint8_t extra[] = {':', 's', 0, 0};
  TimeRecord mtime = time_record(2023, 7, 14, 10, 20, 31, 77);
  EntryFields fields = named("STM");
  fields.type = BLOCK_SUB;
  fields.extra = extra;
  fields.extra_size = sizeof extra;
  fields.mtime = &mtime;
  fields.packed_size = fields.unpacked_size = 3;
  parsed::Block b = parsed::parse_block(encode(fields) + "abc", 0);
  EXPECT_TRUE(b.crc_ok);
  EXPECT_EQ(b.type, 0x7Au);
  // Sub blocks take no time field even for an mtime with an odd second and ticks, so only
  // BLOCK_LONG is set.
  EXPECT_EQ(b.flags, BLOCK_LONG);
  EXPECT_EQ(b.name_field, "STM");
  // A reader sizes the extra data as head_size - name_length - 32.
  EXPECT_EQ(b.size - 3 - 32, sizeof extra);
  EXPECT_EQ(b.after_name, std::string(reinterpret_cast<const char*>(extra), sizeof extra));
  EXPECT_EQ(b.data, "abc");

  ByteBuffer out;
  fields.unpacked_size = 0x100000000;
  // The failed encode must leave the buffer empty.
  EXPECT_FALSE(encode_entry_header(fields, out)) << "64-bit sizes would be read as extra data";
  EXPECT_EQ(out.length(), 0u);
  fields.extra_size = 0;
  EXPECT_TRUE(encode_entry_header(fields, out));

  // A name of 0xFFFF - 32 + 1 bytes would make a 65536-byte header, which the 16-bit size cannot
  // hold. One byte less fits exactly at 0xFFFF.
  std::string long_name(0xFFFF - 32 + 1, 'n');
  EntryFields too_long = named(long_name.c_str());
  EXPECT_FALSE(encode_entry_header(too_long, out));
  too_long.name_length--;
  EXPECT_TRUE(encode_entry_header(too_long, out));
  // The buffer held the header from the earlier successful encode, so this expects it to hold only
  // the new header.
  EXPECT_EQ(out.length(), 0xFFFFu);
}

}  // namespace
