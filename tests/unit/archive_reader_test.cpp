// ArchiveReader on small archives built byte by byte in a scratch folder: the marker search, the
// main header, the comment look-ahead, every block type, names, times, sizes, broken and cut
// headers, block searches, and encrypted headers around a stand-in cipher.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "support/block_bytes.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "support/test_lead_bytes.h"
#include "support/xor_decryptor.h"

namespace {

using namespace block_bytes;

// Offset where the first block begins when the marker sits at offset 0 and the main header has its
// default size. archive() always builds that layout, so block_start and next_block expectations
// are measured from here.
constexpr int64_t AFTER_MAIN = MARKER_SIZE + MAIN_HEADER_SIZE;

// Formats the message template for number with one optional string argument, so expected log lines
// are built the same way as reported ones. Text longer than 2047 bytes is cut by snprintf.
std::string message(int number, const char* argument = nullptr) {
  char text[2048];
  snprintf(text, sizeof text, get_message_text(number), argument);
  return text;
}

// Packs a date into the 32-bit DOS layout: years since 1980 from bit 25, month from 21, day from
// 16, hour from 11, minute from 5, and seconds halved in the low bits. Example: 2020-01-02
// 03:04:06 gives 40<<25 | 1<<21 | 2<<16 | 3<<11 | 4<<5 | 3. An odd second loses its last bit.
uint32_t dos_time(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 |
         second / 2;
}

// Entry with only its name and stored data set; every other field keeps the default from Entry, so
// tests change just the fields they check.
Entry file_entry(const std::string& name, const std::string& data = "") {
  Entry e;
  e.name = name;
  e.data = data;
  return e;
}

// Marker at offset 0, then the default main header, then the blocks in the given order, so the
// first block always starts at AFTER_MAIN.
std::string archive(const std::vector<std::string>& blocks) {
  std::string bytes = marker() + main_header();
  for (const std::string& b : blocks) bytes += b;
  return bytes;
}

// Each test gets a fresh scratch folder, cleared error state and an active run state. The
// RecordingUi member captures every log line the reader writes.
class ArchiveReaderTest : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // Clears error state left by earlier tests, so exit_code checks see only this test's reports.
    reset_errors();
    // Block searches stop when the run state is cancelled. The death test sets RUN_CANCELLED, so
    // every test must start from RUN_ACTIVE.
    install_state.run_state = RUN_ACTIVE;
  }

  // Every case writes the same file name and overwrites the earlier bytes. The encrypted tests
  // expect exactly this path in their messages.
  std::string write(const std::string& bytes) {
    make_file("a.zub", bytes);
    return name("a.zub");
  }

  // open_archive opens the file and also checks it. It returns false when the marker search or the
  // main header check fails.
  bool open(ArchiveReader& reader, const std::string& bytes) {
    return reader.open_archive(write(bytes).c_str());
  }

  // Opens the file without checking it, for tests that call check_archive themselves.
  void open_file(ArchiveReader& reader, const std::string& bytes) {
    // ASSERT_TRUE only returns from this helper. The calling test keeps running after a failed
    // open, with the failure recorded.
    ASSERT_TRUE(reader.open(nullptr, write(bytes).c_str()));
  }

  // Only error lines are returned. Tests compare the whole list, so any extra message fails them.
  std::vector<std::string> errors() const { return ui.error_texts(); }

  // Called between loop cases so each case starts with no recorded lines and a cleared error
  // state. Without it, one case's messages and exit code would carry into the next.
  void start_over() {
    ui.lines.clear();
    reset_errors();
  }

  RecordingUi ui;
};

using ArchiveReaderDeathTest = ArchiveReaderTest;

// Filler made of near-markers: every "Z" starts six of the seven marker bytes.
std::string near_markers(size_t size) {
  // The piece is the first MARKER_SIZE - 1 marker bytes. Repeating it and then cutting to size
  // makes the filler exactly size bytes long, so the real marker appended after it starts at that
  // offset.
  std::string six_bytes = marker().substr(0, MARKER_SIZE - 1);
  std::string filler;
  while (filler.size() < size) filler += six_bytes;
  filler.resize(size);
  return filler;
}

TEST_F(ArchiveReaderTest, FindsTheMarkerAtTheStartOrInsideTheSearchWindow) {
  struct Case {
    size_t offset;
    bool found;
  };
  // The search reads 524,272 bytes from offset 7: a marker starting at 524,272 is the last one
  // whose seven bytes are all read.
  const Case cases[] = {{0, true},      {1, false},      {6, false},      {7, true},
                        {448512, true}, {524272, true}, {524273, false}, {524279, false}};
  // Worked numbers: the window covers offsets 7 through 524,278. A marker at 524,272 ends at
  // 524,278 and is found, while one at 524,273 needs offset 524,279 and is not. Offsets 1 to 6
  // start before the window, and only offset 0 is checked separately.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    start_over();
    // The marker lands at c.offset, and one file entry follows the main header to show that
    // reading works from the found position.
    std::string bytes = near_markers(c.offset) + marker() + main_header() + entry(file_entry("inside.txt"));
    ArchiveReader reader;
    EXPECT_EQ(open(reader, bytes), c.found);
    if (c.found) {
      // sfx_offset records where the marker began, i.e. how many bytes come before it.
      EXPECT_EQ(reader.sfx_offset, c.offset);
      EXPECT_TRUE(errors().empty());
      EXPECT_GT(reader.read_block(), 0);
      EXPECT_EQ(reader.current_type, BLOCK_FILE);
      EXPECT_STREQ(reader.file_header.name, "inside.txt");
    } else {
      // A failed search logs only the unknown-format message and leaves the reader closed.
      EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_UNKNOWN_FORMAT)});
      EXPECT_FALSE(reader.is_open());
    }
  }
}

TEST_F(ArchiveReaderTest, RefusesFilesWithoutAMainHeaderAfterTheMarker) {
  // The cases are an empty file, five of the seven marker bytes, the marker alone, and the marker
  // followed by an end block instead of a main header.
  const std::string cases[] = {"", marker().substr(0, 5), marker(), marker() + end_header()};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    start_over();
    ArchiveReader reader;
    open_file(reader, bytes);
    // Here check_archive returns false without logging anything. Only open_archive adds the
    // unknown-format message.
    EXPECT_FALSE(reader.check_archive(true));
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(ArchiveReaderTest, BadMainHeaderCrcFailsUnlessTolerated) {
  std::string main = main_header();
  // Flipping one bit of the header's first byte makes its CRC check fail while every field stays
  // readable.
  main[0] ^= 1;
  const std::string bytes = marker() + main + end_header();
  {
    ArchiveReader reader;
    // Without tolerance the reader logs both the corrupt-header and the unknown-format messages
    // and closes the file.
    EXPECT_FALSE(open(reader, bytes));
    EXPECT_EQ(errors(), (std::vector<std::string>{message(MSG_ARCHIVE_HEADER_CORRUPT), message(MSG_UNKNOWN_FORMAT)}));
    EXPECT_FALSE(reader.is_open());
  }
  start_over();
  ArchiveReader reader;
  open_file(reader, bytes);
  // check_archive(true) reports the corrupt header but still returns true. Reading then goes on to
  // the end block, and the exit code stays 0.
  EXPECT_TRUE(reader.check_archive(true));
  EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_ARCHIVE_HEADER_CORRUPT)});
  EXPECT_GT(reader.read_block(), 0);
  EXPECT_EQ(reader.current_type, BLOCK_END);
  EXPECT_EQ(error_reporter.exit_code, 0);
}

TEST_F(ArchiveReaderTest, MainHeaderFlagsAndEncryptVersion) {
  struct Case {
    uint16_t flags;
    uint8_t encrypt_version;
    bool usable;
  };
  // Versions up to 36 are usable and 37 or more are not. The version byte only counts when
  // MAIN_HAS_ENCVER is set.
  const Case cases[] = {
      {MAIN_SOLID, 0, true},
      {MAIN_HAS_ENCVER, 36, true},
      {MAIN_HAS_ENCVER, 37, false},
      {MAIN_HAS_ENCVER | MAIN_SOLID, 200, false},
      {0, 99, true},  // no MAIN_HAS_ENCVER: the byte is not there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << int(c.encrypt_version));
    start_over();
    std::string main = main_header(c.flags, c.encrypt_version);
    ArchiveReader reader;
    open_file(reader, marker() + main + end_header());
    // An unusable version makes check_archive return false with EXIT_WARNING and logs nothing.
    EXPECT_EQ(reader.check_archive(false), c.usable);
    EXPECT_EQ(error_reporter.exit_code, c.usable ? 0 : EXIT_WARNING);
    EXPECT_TRUE(errors().empty());
    // head_size matches the size of the header as built, whether or not it carries the version
    // byte.
    EXPECT_EQ(reader.archive_header.head_size, main.size());
    if (c.usable) {
      EXPECT_EQ(reader.is_solid, (c.flags & MAIN_SOLID) != 0);
    }
  }
}

TEST_F(ArchiveReaderTest, CommentLookAheadStopsAtTheFirstBlockThatIsNoSubBlock) {
  struct Case {
    const char* what;
    std::vector<std::string> blocks;
    bool has_comment;
    int first_type;
  };
  // The look-ahead passes over sub-blocks and stops at the first other block. A file entry or an
  // unparsed type before the comment hides it, and "cmt" does not match "CMT".
  const Case cases[] = {
      {"comment first", {sub_block("CMT", "text"), end_header()}, true, BLOCK_SUB},
      {"after another sub-block", {sub_block("RR", "rr"), sub_block("CMT"), end_header()}, true, BLOCK_SUB},
      {"after a file", {entry(file_entry("a")), sub_block("CMT"), end_header()}, false, BLOCK_FILE},
      {"after an unparsed block", {block(0x77, 0, ""), sub_block("CMT"), end_header()}, false, 0x77},
      {"names are case-sensitive", {sub_block("cmt"), end_header()}, false, BLOCK_SUB},
      {"archive ends after the sub-block", {sub_block("CMT")}, true, BLOCK_SUB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    ArchiveReader reader;
    // The open itself runs the look-ahead, so has_comment is already set when it returns.
    ASSERT_TRUE(open(reader, archive(c.blocks)));
    EXPECT_EQ(reader.has_comment, c.has_comment);
    // The look-ahead leaves the reader where the main header ended.
    EXPECT_EQ(reader.next_block, AFTER_MAIN);
    EXPECT_GT(reader.read_block(), 0);
    // Even after looking several blocks ahead, the first read_block returns the block right after
    // the main header.
    EXPECT_EQ(reader.block_start, AFTER_MAIN);
    EXPECT_EQ(reader.current_type, c.first_type);
    EXPECT_TRUE(errors().empty());
  }
}

// The old comment form lies inside the main header: only its first 13 bytes are read and checked.
TEST_F(ArchiveReaderTest, OldCommentInsideTheMainHeaderIsSteppedOver) {
  // An old-comment block nested inside the main header's body, after its u16 and u32 fields.
  std::string comment = block(BLOCK_OLD_COMMENT, 0, u16(4) + u8(0x30) + u8(0) + u16(0) + "text");
  std::string main = block(BLOCK_MAIN, MAIN_OLD_COMMENT, u16(0) + u32(0) + comment);
  seal(main, MAIN_HEADER_SIZE);
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, marker() + main + entry(file_entry("after.txt"))));
  EXPECT_TRUE(reader.has_comment);
  EXPECT_TRUE(errors().empty());
  EXPECT_GT(reader.read_block(), 0);
  // The first block after the main header starts past the nested comment, so the main header's
  // size covers the whole comment.
  EXPECT_EQ(reader.block_start, static_cast<int64_t>(MARKER_SIZE + main.size()));
  EXPECT_STREQ(reader.file_header.name, "after.txt");
}

TEST_F(ArchiveReaderTest, SkipsUnparsedBlocksByHeadSizeAndAddSize) {
  struct Case {
    int type;
    uint16_t flags;
    uint32_t add_size;
  };
  const Case cases[] = {
      {0x77, BLOCK_LONG, 100}, {0x77, 0, 0}, {BLOCK_AV_A, BLOCK_LONG, 5}, {BLOCK_AV_B, 0, 0},
      {BLOCK_OLD_COMMENT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    start_over();
    // With BLOCK_LONG the fields are a u32 add_size, and that many data bytes follow the header.
    // Without it, six filler bytes belong to the header itself.
    std::string fields = (c.flags & BLOCK_LONG) ? u32(c.add_size) : std::string("\x01\x02\x03\x04\x05\x06", 6);
    std::string unparsed = block(static_cast<uint8_t>(c.type), c.flags, fields);
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({unparsed + std::string(c.add_size, 'd'), entry(file_entry("after.txt"))})));
    EXPECT_GT(reader.read_block(), 0);
    EXPECT_EQ(reader.current_type, c.type);
    // next_block is the header end plus add_size. Example: for the first case it is AFTER_MAIN +
    // unparsed.size() + 100.
    EXPECT_EQ(reader.next_block, AFTER_MAIN + static_cast<int64_t>(unparsed.size() + c.add_size));
    // skip_block jumps to next_block, past any data, so the file entry after it is read next.
    reader.skip_block();
    EXPECT_GT(reader.read_block(), 0);
    EXPECT_STREQ(reader.file_header.name, "after.txt");
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(ArchiveReaderTest, HeadSizeBelowSevenEndsReading) {
  std::string broken = block(BLOCK_FILE, 0, "");
  // Sets the u16 at offset 5 to 5, below the seven-byte minimum, and reseals so only this field is
  // wrong.
  set_u16(broken, 5, 5);
  seal(broken);
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, archive({broken, end_header()})));
  ui.lines.clear();
  EXPECT_EQ(reader.read_block(), 0);
  EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_FILE_HEADER_CORRUPT, "???")});
  EXPECT_EQ(error_reporter.exit_code, EXIT_CRC);
  EXPECT_TRUE(reader.header_broken);
}

TEST_F(ArchiveReaderTest, CombinesSizesToSixtyFourBits) {
  struct Case {
    uint16_t flags;
    uint32_t packed, packed_high, unpacked, unpacked_high;
    uint32_t expected_unpacked, expected_unpacked_high;
    int64_t expected_packed64, expected_unpacked64;
  };
  // Case 1: an all-ones unpacked size without FILE_LARGE reads as high 0x7FFFFFFF and low 0. Case
  // 2: with FILE_LARGE the value 0xFFFFFFFF is kept. Case 3: packed 3 with high 1 combines to
  // 0x100000003.
  const Case cases[] = {
      {0, 3, 0, 0xFFFFFFFF, 0, 0, 0x7FFFFFFF, 3, 0x7FFFFFFF00000000},
      {FILE_LARGE, 3, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 3, 0xFFFFFFFF},
      {FILE_LARGE, 3, 1, 5, 2, 5, 2, 0x100000003, 0x200000005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    start_over();
    Entry e = file_entry("big");
    e.flags = c.flags;
    e.packed_size = c.packed;
    e.packed_size_high = c.packed_high;
    e.unpacked_size = c.unpacked;
    e.unpacked_size_high = c.unpacked_high;
    std::string header = entry_header(e);
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({header + "abc"})));
    EXPECT_GT(reader.read_block(), 0);
    const EntryHeader& h = reader.file_header;
    EXPECT_EQ(h.unpacked_size, c.expected_unpacked);
    EXPECT_EQ(h.unpacked_size_high, c.expected_unpacked_high);
    EXPECT_EQ(h.packed_size64, c.expected_packed64);
    EXPECT_EQ(h.unpacked_size64, c.expected_unpacked64);
    // next_block adds the 64-bit packed size to the header end. In case 3 this points far past the
    // file, which read_block accepts.
    EXPECT_EQ(reader.next_block, AFTER_MAIN + static_cast<int64_t>(header.size()) + c.expected_packed64);
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(ArchiveReaderTest, PackedSizeThatWouldTakeNextBlockPastTheLimitBreaksTheHeader) {
  Entry e = file_entry("big");
  e.flags = FILE_LARGE;
  const int64_t header_size = static_cast<int64_t>(entry_header(e).size());
  // room is the largest packed size for which AFTER_MAIN + header + packed still fits in int64_t.
  const uint64_t room = static_cast<uint64_t>(INT64_MAX - AFTER_MAIN - header_size);
  const uint64_t cases[] = {room, room + 1, UINT64_MAX};
  for (uint64_t packed : cases) {
    SCOPED_TRACE(packed);
    start_over();
    e.packed_size = static_cast<uint32_t>(packed);
    // The 64-bit value is split into the low and high 32-bit fields that FILE_LARGE uses.
    e.packed_size_high = static_cast<uint32_t>(packed >> 32);
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry_header(e)})));
    ui.lines.clear();
    const int read = reader.read_block();
    // packed == room puts next_block at exactly INT64_MAX. room + 1 and UINT64_MAX would go past
    // it, so the header counts as broken with EXIT_CRC.
    if (packed == room) {
      EXPECT_GT(read, 0);
      EXPECT_EQ(reader.next_block, INT64_MAX);
      EXPECT_TRUE(errors().empty());
    } else {
      EXPECT_EQ(read, 0);
      EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_FILE_HEADER_CORRUPT, "???")});
      EXPECT_EQ(error_reporter.exit_code, EXIT_CRC);
      EXPECT_TRUE(reader.header_broken);
    }
  }
}

TEST_F(ArchiveReaderTest, DecodesEntryNames) {
  struct Case {
    const char* what;
    uint16_t flags;
    std::string field;
    std::string name;
    std::u16string wide;
  };
  // Without FILE_UNICODE the field is the narrow name, with slashes turned into backslashes. With
  // FILE_UNICODE and no zero byte, it is read as UTF-8 and a narrow form is derived. After a zero
  // byte, the rest is the compact form decoded against the narrow name.
  const Case cases[] = {
      {"separators become backslashes", 0, "dir/sub/a.txt", "dir\\sub\\a.txt", u""},
      {"OEM name kept as it is", 0, "caf\x82\\x", "caf\x82\\x", u""},
      {"UTF-8 without a zero byte", FILE_UNICODE, "d/\xC3\xA9.txt", "d\\\x82.txt", u"d\\\u00E9.txt"},
      {"three bytes of UTF-8", FILE_UNICODE, "abc", "abc", u"abc"},
      {"compact form after the zero", FILE_UNICODE, std::string("a/c\0\0\xC0\x01", 7), "a\\c", u"a\\c"},
      {"compact form with a high byte", FILE_UNICODE, std::string("x\0\x04\x40\x16", 5), "x", u"\u0416"},
      {"compact form decoding to nothing", FILE_UNICODE, std::string("abc\0\x04", 5), "abc", u""},
      {"compact form ending inside an operation", FILE_UNICODE, std::string("x\0\x04\x40", 4), "x", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    Entry e = file_entry(c.field);
    e.flags = c.flags;
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry(e)})));
    EXPECT_GT(reader.read_block(), 0);
    EXPECT_EQ(std::string(reader.file_header.name), c.name);
    EXPECT_EQ(std::u16string(reader.file_header.name_wide), c.wide);
    // FILE_UNICODE stays set only when a wide name came out. A compact form that decodes to
    // nothing clears it.
    EXPECT_EQ((reader.file_header.head_flags & FILE_UNICODE) != 0, !c.wide.empty());
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(ArchiveReaderTest, NameSeparatorsSkipTrailBytes) {
  // While this object lives, "\x81" acts as a lead byte, so the slash right after it is a trail
  // byte and stays unchanged. Only the later slash becomes a backslash.
  TestLeadBytes double_byte_page;
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, archive({entry(file_entry("\x81/x/y"))})));
  EXPECT_GT(reader.read_block(), 0);
  EXPECT_STREQ(reader.file_header.name, "\x81/x\\y");
}

TEST_F(ArchiveReaderTest, LongNamesAreCut) {
  Entry e = file_entry(std::string(1500, 'n'));
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, archive({entry(e)})));
  EXPECT_GT(reader.read_block(), 0);
  // A 1500-byte name field is cut to 1023 characters, with no error reported.
  EXPECT_EQ(strlen(reader.file_header.name), 1023u);
  EXPECT_TRUE(errors().empty());
}

TEST_F(ArchiveReaderTest, DirectoriesAndAttributesByHost) {
  struct Case {
    uint8_t unpack_version, host_os;
    uint32_t attributes;
    uint16_t flags;
    bool directory;
    uint32_t read_attributes, normalized;
  };
  // With unpack version 15, attribute 0x10 alone marks a folder, but with 20 it does not. From 29
  // on, FILE_DICT_MASK decides. For hosts 6 and 7 the read attributes are replaced by 0x10 or 0x20
  // according to that flag.
  const Case cases[] = {
      {15, 2, 0x10, 0, true, 0x10, 0x10},  // old entries mark folders by attribute only
      {20, 2, 0x10, 0, false, 0x10, 0x10},
      {29, 2, 0x21, FILE_DICT_MASK, true, 0x21, 0x21},
      {29, 3, 0x41ED, FILE_DICT_MASK, true, 0x41ED, 0x10},
      {29, 3, 0x81A4, 0, false, 0x81A4, 0x20},
      {29, 6, 0x8000, 0, false, 0x20, 0x20},
      {29, 7, 0x10, 0, false, 0x20, 0x20},
      {29, 7, 0x01, FILE_DICT_MASK, true, 0x10, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.unpack_version) << " " << int(c.host_os) << " " << c.attributes);
    start_over();
    Entry e = file_entry("d");
    e.unpack_version = c.unpack_version;
    e.host_os = c.host_os;
    e.attributes = c.attributes;
    e.flags = c.flags;
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry(e)})));
    EXPECT_GT(reader.read_block(), 0);
    EXPECT_EQ(reader.is_directory(), c.directory);
    EXPECT_EQ(reader.file_header.attributes, c.read_attributes);
    // normalize_attributes maps host-3 modes to plain attributes: 0x41ED becomes 0x10 and 0x81A4
    // becomes 0x20. Attributes of the other hosts stay as they are.
    reader.normalize_attributes();
    EXPECT_EQ(reader.file_header.attributes, c.normalized);
  }
}

TEST_F(ArchiveReaderTest, VolumeLabelsOnlyFromDosHosts) {
  const uint8_t hosts[] = {0, 2, 3};
  for (uint8_t host : hosts) {
    Entry e = file_entry("label");
    e.host_os = host;
    e.attributes = 0x08;
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry(e)})));
    EXPECT_GT(reader.read_block(), 0);
    // Attribute 0x08 counts as a label only for hosts 0 to 2.
    EXPECT_EQ(reader.is_volume_label(), host <= 2) << int(host);
  }
}

// The headers carry FILE_PARTIAL_CRC with bytes after the time field: a reader that takes more or
// fewer time bytes than it should computes a different prefix CRC and reports the header.
TEST_F(ArchiveReaderTest, ExtendedTimeGroups) {
  const uint32_t c_dos = dos_time(2020, 1, 2, 3, 4, 6);
  TimeRecord none = {};
  TimeRecord c_time;
  time_from_dos(c_time, c_dos);
  // Copies a time, sets its ticks and adds whole seconds, to build the expected value for each
  // case.
  auto with = [](TimeRecord t, int ticks, int second_added) {
    t.ticks = ticks;
    t.second += second_added;
    return t;
  };
  TimeRecord m_time;
  // mtime starts from the Entry default's DOS time. The other three times stay zeroed unless the
  // field carries them.
  time_from_dos(m_time, Entry().mtime_dos);
  struct Case {
    const char* what;
    std::string field;
    TimeRecord mtime, ctime, atime, arctime;
  };
  // The tick bytes fill from the top, little-endian. One byte 0x12 gives 0x120000, two bytes 34 12
  // give 0x123400, and three bytes 01 02 03 give 0x030201.
  const Case cases[] = {
      {"mtime with one tick byte", u16(0x9000) + u8(0x12), with(m_time, 0x120000, 0), none, none, none},
      {"mtime one second later", u16(0xC000), with(m_time, 0, 1), none, none, none},
      {"ctime alone", u16(0x0800) + u32(c_dos), m_time, c_time, none, none},
      {"ctime with three tick bytes", u16(0x8B33) + u32(c_dos) + "\x01\x02\x03", m_time, with(c_time, 0x030201, 0),
       none, none},
      {"atime with two tick bytes", u16(0x00A0) + u32(c_dos) + "\x34\x12", m_time, none, with(c_time, 0x123400, 0),
       none},
      {"arctime with everything", u16(0x000F) + u32(c_dos) + "\xAA\xBB\xCC", m_time, none, none,
       with(c_time, 0xCCBBAA, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    Entry e = file_entry("t");
    e.flags = FILE_EXT_TIME | FILE_PARTIAL_CRC;
    e.ext_time = c.field;
    // Three bytes after the time field, outside the prefix that FILE_PARTIAL_CRC checks.
    e.tail = "\x99\x98\x97";
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry(e)})));
    EXPECT_GT(reader.read_block(), 0);
    EXPECT_TRUE(errors().empty());
    EXPECT_FALSE(reader.header_broken);
    const EntryHeader& h = reader.file_header;
    EXPECT_TRUE(time_equal(h.mtime, c.mtime)) << h.mtime.second << " " << h.mtime.ticks;
    EXPECT_TRUE(time_equal(h.ctime, c.ctime)) << h.ctime.year << " " << h.ctime.ticks;
    EXPECT_TRUE(time_equal(h.atime, c.atime)) << h.atime.year << " " << h.atime.ticks;
    EXPECT_TRUE(time_equal(h.arctime, c.arctime)) << h.arctime.second << " " << h.arctime.ticks;
  }
}

TEST_F(ArchiveReaderTest, SubBlockExtraDataCountsThirtyTwoFixedBytes) {
  struct Case {
    const char* what;
    uint16_t flags;
    std::string extra, salt, ext_time;
    std::string expected_extra, expected_salt;
    int expected_ticks;
  };
  const Case cases[] = {
      {"stream name", 0, ":stream", "", "", ":stream", "", 0},
      {"none", 0, "", "", "", "", "", 0},
      {"extra data and salt", FILE_SALT, "xy", "SALTSALT", "", "xy", "SALTSALT", 0},
      // n counts the 8 bytes of the high sizes too and then reaches past the header: zeros,
      // and the time field is read from where the extra data would begin.
      {"large sub-block", FILE_LARGE | FILE_EXT_TIME, "", "", u16(0x9000) + u8(0x12), std::string(11, '\0'), "", 0x120000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    Entry e;
    e.type = BLOCK_SUB;
    e.name = "STM";
    e.flags = c.flags;
    e.extra_data = c.extra;
    e.salt = c.salt;
    e.ext_time = c.ext_time;
    e.data = "stream data";
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry(e)})));
    EXPECT_GT(reader.read_block(), 0);
    const EntryHeader& h = reader.sub_header;
    // extra_data holds only the extra bytes of the sub-block, not the salt or time fields.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.extra_data.data()), h.extra_data.length()), c.expected_extra);
    if (!c.expected_salt.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.salt), 8), c.expected_salt);
    }
    EXPECT_EQ(h.mtime.ticks, c.expected_ticks);
    // packed_size64 is 11, the length of "stream data", in every case, including the large one.
    EXPECT_EQ(h.packed_size64, 11);
    EXPECT_TRUE(errors().empty());
  }
}

TEST_F(ArchiveReaderTest, EntryWithBadCrcIsReportedAndStillReturned) {
  Entry e = file_entry("caf\x82.txt", "data");
  std::string header = entry_header(e);
  // A broken CRC on a file entry is reported, but the header is still parsed and returned.
  header[0] ^= 1;
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, archive({header + e.data})));
  ui.lines.clear();
  EXPECT_GT(reader.read_block(), 0);
  EXPECT_STREQ(reader.file_header.name, "caf\x82.txt");
  // The log shows the name in the ANSI code page.
  EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_FILE_HEADER_CORRUPT, "caf\xE9.txt")});
  // A bad entry CRC gives EXIT_WARNING, not EXIT_CRC, and marks header_broken.
  EXPECT_EQ(error_reporter.exit_code, EXIT_WARNING);
  EXPECT_TRUE(reader.header_broken);
}

TEST_F(ArchiveReaderTest, PartialCrcLeavesTrailingBytesUnchecked) {
  Entry e = file_entry("p.txt");
  e.flags = FILE_PARTIAL_CRC;
  e.tail = "tail";
  std::string header = entry_header(e);
  // Only a tail byte changes, and it lies outside the checked prefix, so no error follows.
  header[header.size() - 1] ^= 0x55;
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, archive({header})));
  EXPECT_GT(reader.read_block(), 0);
  EXPECT_TRUE(errors().empty());
  EXPECT_FALSE(reader.header_broken);
}

TEST_F(ArchiveReaderTest, SubBlockWithBadCrcIsNotFoundByName) {
  struct Case {
    std::string name, marked;
  };
  const Case cases[] = {{"CMT", "CMT- ???"}, {std::string(1021, 'c'), std::string(1021, 'c') + "- "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    start_over();
    std::string broken = sub_block(c.name, "comment");
    broken[0] ^= 1;
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({broken, sub_block("CMT", "good"), end_header()})));
    // The look-ahead met the broken one first.
    ASSERT_EQ(errors().size(), 1u);
    if (c.name == "CMT") {
      EXPECT_EQ(errors()[0], message(MSG_FILE_HEADER_CORRUPT, "CMT- ???"));
    }
    EXPECT_EQ(error_reporter.exit_code, EXIT_WARNING);
    EXPECT_TRUE(reader.header_broken);
    EXPECT_GT(reader.read_block(), 0);
    EXPECT_EQ(std::string(reader.sub_header.name), c.marked);
    reader.skip_block();
    // The marked name no longer equals "CMT", so the search passes it and finds the good block,
    // whose 4 bytes hold "good".
    EXPECT_GT(reader.find_named_block("CMT"), 0);
    EXPECT_EQ(reader.sub_header.packed_size64, 4);
  }
  start_over();
  std::string broken = sub_block("CMT", "comment");
  broken[0] ^= 1;
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, archive({broken, end_header()})));
  // With only a broken comment block, the look-ahead finds no comment and the search finds
  // nothing.
  EXPECT_FALSE(reader.has_comment);
  EXPECT_EQ(reader.find_named_block("CMT"), 0);
}

TEST_F(ArchiveReaderTest, EndOfFileWarnsOnlyWhenABlockReachesPastIt) {
  struct Case {
    const char* what;
    Entry entry;
    bool skip;
    bool warned;
  };
  Entry complete = file_entry("f", "data");
  Entry cut = file_entry("f", "data");
  // Claims 100 data bytes when only 4 follow, so the next block would start past the end of the
  // file.
  cut.packed_size = 100;
  const Case cases[] = {
      {"at a block boundary", complete, true, false},
      {"data cut short", cut, true, true},
      {"next block of the previous header beyond the end", cut, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    ArchiveReader reader;
    ASSERT_TRUE(open(reader, archive({entry(c.entry)})));
    EXPECT_GT(reader.read_block(), 0);
    if (c.skip) {
      reader.skip_block();
    } else {
      // Moves the position without skip_block, so next_block still points past the end from the
      // cut header.
      reader.seek(2, 0);
    }
    EXPECT_EQ(reader.read_block(), 0);
    // Reading at an exact block boundary ends quietly. When a block reaches past the end, it warns
    // once with EXIT_WARNING and still does not mark the header broken.
    EXPECT_EQ(errors(), c.warned ? std::vector<std::string>{message(MSG_UNEXPECTED_END)} : std::vector<std::string>{});
    EXPECT_EQ(error_reporter.exit_code, c.warned ? EXIT_WARNING : 0);
    EXPECT_FALSE(reader.header_broken);
  }
}

TEST_F(ArchiveReaderTest, FindsBlocksByTypeAndSubBlocksByName) {
  const std::string bytes =
      archive({sub_block("RR", "rr"), entry(file_entry("one", "1")), sub_block("STM", "s"),
               entry(file_entry("two", "22")), end_header(), entry(file_entry("after end"))});
  ArchiveReader reader;
  ASSERT_TRUE(open(reader, bytes));
  EXPECT_GT(reader.find_block(BLOCK_FILE), 0);
  EXPECT_STREQ(reader.file_header.name, "one");
  reader.skip_block();
  EXPECT_GT(reader.find_block(BLOCK_FILE), 0);
  EXPECT_STREQ(reader.file_header.name, "two");
  reader.skip_block();
  // The entry after the end block is never reached.
  EXPECT_EQ(reader.find_block(BLOCK_FILE), 0);  // the end block stops the search
  EXPECT_EQ(reader.current_type, BLOCK_END);

  // Seeks back to the first block so that each search starts from the top.
  reader.seek(0, AFTER_MAIN);
  EXPECT_GT(reader.find_block(BLOCK_END), 0);
  EXPECT_EQ(reader.current_type, BLOCK_END);

  reader.seek(0, AFTER_MAIN);
  EXPECT_GT(reader.find_named_block("STM"), 0);
  EXPECT_EQ(reader.sub_header.packed_size64, 1);
  reader.seek(0, AFTER_MAIN);
  // Names must match in full. "ST" does not match "STM", so the search runs on until the end
  // block.
  EXPECT_EQ(reader.find_named_block("ST"), 0);
  EXPECT_EQ(reader.current_type, BLOCK_END);
  EXPECT_TRUE(errors().empty());
}

// A cancel is noticed inside a long search: keep_ui_alive runs on every 128th block.
TEST_F(ArchiveReaderDeathTest, LongBlockSearchKeepsTheWindowAlive) {
  // With 126 unparsed blocks the wanted entry is the 127th block and is found before any check,
  // giving exit 7. With 127 it is the 128th, and the cancel is noticed there, giving
  // EXIT_USER_BREAK.
  for (int blocks_before : {126, 127}) {
    std::vector<std::string> blocks(blocks_before, block(0x77, 0, ""));
    blocks.push_back(entry(file_entry("wanted")));
    const std::string bytes = archive(blocks);
    EXPECT_EXIT(
        {
          ArchiveReader reader;
          if (!open(reader, bytes)) exit(1);
          keep_ui_alive();
          const uint32_t start = os::tick_count();
          while (os::tick_count() - start < 150) {
          }
          install_state.run_state = RUN_CANCELLED;
          exit(reader.find_block(BLOCK_FILE) > 0 ? 7 : 1);
        },
        testing::ExitedWithCode(blocks_before < 127 ? 7 : EXIT_USER_BREAK), "")
        << blocks_before;
  }
}

// A user interface that answers the password question.
class PasswordUi final : public UserInterface {
 public:
  // Installs itself as the user interface on construction and removes itself on destruction, so it
  // must outlive every reader call that may ask for a password.
  explicit PasswordUi(const char* answer) : answer_(answer) { set_user_interface(this); }
  ~PasswordUi() { set_user_interface(nullptr); }
  void append_log_line(const char*, bool) override {}
  void set_progress(int) override {}
  void pump_one_message() override {}
  void pump_messages() override {}
  void wait_after_fatal_error() override {}
  bool ask_retry(const char*, const char*) override { return false; }
  // Records the password kind and name, copies the answer cut to size, and returns false for an
  // empty answer.
  bool ask_password(int kind, const char* name, char* out, int size) override {
    asked.push_back(std::to_string(kind) + " " + name);
    snprintf(out, size, "%s", answer_);
    return answer_[0] != 0;
  }
  int ask_next_volume(char*) override { return 0; }
  char ask_replace(char*, uint32_t, uint32_t) override { return 'N'; }
  std::vector<std::string> asked;

 private:
  const char* answer_;
};

class ArchiveReaderEncrypted : public ArchiveReaderTest {
 protected:
  static uint8_t key(const char* password, const std::string& salt) {
    // The key comes from the password and the salt bytes, the same way the decryptor derives it
    // when reading.
    return XorDecryptor::key_for(password, reinterpret_cast<const uint8_t*>(salt.data()));
  }

  // The main header in the clear, then the given blocks, each already encrypted.
  static std::string encrypted_archive(const std::vector<std::string>& blocks, uint8_t encrypt_version = 0) {
    uint16_t flags = MAIN_ENCRYPTED_HEADERS;
    // The version byte goes into the main header only when a nonzero version is given.
    if (encrypt_version) flags |= MAIN_HAS_ENCVER;
    std::string bytes = marker() + main_header(flags, encrypt_version);
    for (const std::string& b : blocks) bytes += b;
    return bytes;
  }

  ExtractionOptions options;
  XorDecryptor decryptor;
};

TEST_F(ArchiveReaderEncrypted, HeadersFollowTheirSaltInWholeUnits) {
  const std::string salt1 = "salt-one", salt2 = "salt-two", salt3 = "saltEND!";
  const std::string file_header = entry_header(file_entry("secret.txt", "DATA"));
  const std::string unparsed = block(0x77, 0, "uvwxyz");  // head_size 13: one unit
  const std::string bytes =
      encrypted_archive({encrypted(file_header, salt1, key("pw", salt1)) + "DATA",
                         encrypted(unparsed, salt2, key("pw", salt2)), encrypted(end_header(), salt3, key("pw", salt3))},
                        36);
  strcpy(options.password, "pw");
  ArchiveReader reader(&options);
  reader.header_decryptor = &decryptor;
  ASSERT_TRUE(open(reader, bytes));
  EXPECT_TRUE(reader.headers_encrypted);
  // The main header is one byte longer here because version 36 is passed and its byte is present.
  const int64_t first = MARKER_SIZE + MAIN_HEADER_SIZE + 1;

  EXPECT_EQ(reader.read_block(), static_cast<int>(file_header.size()));
  EXPECT_STREQ(reader.file_header.name, "secret.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.header_salt), 8), salt1);
  // next_block is the 8 salt bytes, then the header rounded up to whole 16-byte units, then the 4
  // data bytes. Example: a 30-byte header takes 32 bytes.
  EXPECT_EQ(reader.next_block, first + 8 + static_cast<int64_t>((file_header.size() + 15) / 16 * 16) + 4);
  EXPECT_TRUE(decryptor.last_new_version);
  reader.skip_block();

  EXPECT_EQ(reader.read_block(), 13);
  EXPECT_EQ(reader.current_type, 0x77);
  // A 13-byte header needs one unit, so the block spans 8 + 16 bytes.
  EXPECT_EQ(reader.next_block - reader.block_start, 8 + 16);
  reader.skip_block();
  EXPECT_GT(reader.read_block(), 0);
  EXPECT_EQ(reader.current_type, BLOCK_END);
  reader.skip_block();
  EXPECT_EQ(reader.read_block(), 0);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(error_reporter.exit_code, 0);
  // Every decrypt call covered whole 16-byte units.
  for (size_t unit : decryptor.units) EXPECT_EQ(unit % 16, 0u);
}

TEST_F(ArchiveReaderEncrypted, PasswordIsAskedForOnceWhenNoneWasGiven) {
  const std::string salt = "saltsalt";
  const std::string bytes = encrypted_archive({encrypted(entry_header(file_entry("f")), salt, key("asked", salt))});
  PasswordUi answering("asked");
  ArchiveReader reader(&options);
  reader.header_decryptor = &decryptor;
  ASSERT_TRUE(open(reader, bytes));
  EXPECT_GT(reader.read_block(), 0);
  EXPECT_STREQ(reader.file_header.name, "f");
  // The answer is stored back into options.password, so it is asked for only once.
  EXPECT_STREQ(options.password, "asked");
  EXPECT_EQ(answering.asked, std::vector<std::string>{std::to_string(PASSWORD_FOR_HEADERS) + " " + name("a.zub")});
  // The key is derived from the asked password and the block's salt. Without a version byte the
  // decryptor is not in its new-version mode.
  EXPECT_EQ(decryptor.keyed_with.back(), "asked/" + salt);
  EXPECT_FALSE(decryptor.last_new_version);
}

TEST_F(ArchiveReaderEncrypted, WrongKeyOrNoDecryptorStopsWithTheArchiveName) {
  const std::string salt = "saltsalt";
  const std::string bytes = encrypted_archive({encrypted(entry_header(file_entry("f")), salt, key("pw", salt))});
  for (bool with_decryptor : {true, false}) {
    SCOPED_TRACE(with_decryptor);
    start_over();
    strcpy(options.password, "wrong");
    ArchiveReader reader(&options);
    reader.header_decryptor = with_decryptor ? &decryptor : nullptr;
    // The look-ahead already meets the encrypted header.
    EXPECT_TRUE(open(reader, bytes));
    // The message names the archive, not the entry. The reader closes with EXIT_CRC, and later
    // reads return 0.
    EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_ENCRYPTED_CRC_FAILED, name("a.zub").c_str())});
    EXPECT_FALSE(reader.is_open());
    EXPECT_TRUE(reader.header_broken);
    EXPECT_EQ(error_reporter.exit_code, EXIT_CRC);
    EXPECT_EQ(reader.read_block(), 0);
  }
}

TEST_F(ArchiveReaderEncrypted, EndBlockWithZeroTailNeedsNoCrc) {
  struct Case {
    uint16_t flags;
    char last_byte;
    bool accepted;
  };
  const Case cases[] = {{END_ZERO_TAIL, 0, true}, {END_ZERO_TAIL, 1, false}, {0, 0, false}};
  const std::string salt = "saltsalt";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << int(c.last_byte));
    start_over();
    std::string end = end_header(c.flags);
    // The CRC is broken on purpose. The end block is accepted only through the zero-tail rule.
    end[0] ^= 1;
    std::string stored = encrypted(end, salt, key("pw", salt));
    // The raw bytes of the unit's last seven are zero (or all but the last one).
    for (size_t i = stored.size() - 7; i < stored.size(); i++) stored[i] = 0;
    stored.back() = c.last_byte;
    strcpy(options.password, "pw");
    ArchiveReader reader(&options);
    reader.header_decryptor = &decryptor;
    // The look-ahead reads the end block.
    ASSERT_TRUE(open(reader, encrypted_archive({stored})));
    if (c.accepted) {
      EXPECT_TRUE(errors().empty());
      EXPECT_GT(reader.read_block(), 0);
      EXPECT_EQ(reader.current_type, BLOCK_END);
      // After the look-ahead reads the end block, the position is restored to after the whole
      // stored unit.
      EXPECT_EQ(reader.tell(), static_cast<int64_t>(AFTER_MAIN + stored.size()));  // position restored
    } else {
      // With a nonzero last byte, or without END_ZERO_TAIL, the broken CRC fails as it would for
      // any encrypted header.
      EXPECT_EQ(errors(), std::vector<std::string>{message(MSG_ENCRYPTED_CRC_FAILED, name("a.zub").c_str())});
      EXPECT_FALSE(reader.is_open());
    }
  }
}

TEST_F(ArchiveReaderEncrypted, CutSaltEndsReadingQuietly) {
  strcpy(options.password, "pw");
  ArchiveReader reader(&options);
  reader.header_decryptor = &decryptor;
  // Only four salt bytes follow the main header, fewer than the eight a salt needs.
  ASSERT_TRUE(open(reader, encrypted_archive({"salt"})));
  // A cut salt ends reading with no message and no exit code.
  EXPECT_EQ(reader.read_block(), 0);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(error_reporter.exit_code, 0);
}

using ArchiveReaderEncryptedDeathTest = ArchiveReaderEncrypted;

TEST_F(ArchiveReaderEncryptedDeathTest, NoPasswordIsAUserBreak) {
  const std::string salt = "saltsalt";
  const std::string bytes = encrypted_archive({encrypted(entry_header(file_entry("f")), salt, key("pw", salt))});
  // options.password is empty and no PasswordUi is installed, so opening ends the process with
  // EXIT_USER_BREAK. exit(1) is reached only if open returns.
  EXPECT_EXIT(
      {
        ArchiveReader reader(&options);
        reader.header_decryptor = &decryptor;
        open(reader, bytes);
        exit(1);
      },
      testing::ExitedWithCode(EXIT_USER_BREAK), "");
}

}  // namespace
