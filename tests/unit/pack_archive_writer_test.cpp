// The archive writer checked at the byte level: block order and fields, the data and its CRCs,
// headers finished in place once the data is through, dropped entries, and a real file.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fs/disk_file.h"
#include "pack/archive_writer.h"
#include "support/memory_sink.h"
#include "support/parsed_blocks.h"
#include "support/scratch_folder.h"
#include "support/time_record.h"

namespace {

using parsed::Block;
using parsed::bitwise_crc32;

// Gives its data a few bytes at a time, then fails when told to.
class TrickleSource final : public DataSource {
 public:
  // piece caps every read, so the 700000-byte source below, read in 100000-byte pieces, takes at
  // least seven reads.
  TrickleSource(std::string data, size_t piece, bool fail_at_end = false)
      : data_(std::move(data)), piece_(piece), fail_at_end_(fail_at_end) {}
  // Returns the smallest of the request, the piece size and the bytes left. With nothing left it
  // returns 0, or -1 when fail_at_end is set, so a failure comes only after all data has been
  // handed out.
  int read(void* buffer, uint32_t count) override {
    size_t n = std::min<size_t>({count, piece_, data_.size() - position_});
    if (n == 0 && fail_at_end_) return -1;
    memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<int>(n);
  }

 private:
  std::string data_;
  size_t piece_;
  bool fail_at_end_;
  size_t position_ = 0;
};

// Bytes step by 7 and drift by one every 251 positions, so the content does not repeat every 256
// bytes and a shifted or lost stretch changes both the compared data and its CRC.
std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i++) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Builds a file entry with attributes 0x20 and no times. expected_size stays 0 unless given, and
// the tests below show the written sizes follow the data actually read.
EntryInfo file_entry(const char16_t* name, uint64_t expected_size = 0) {
  EntryInfo info;
  info.name = name;
  info.attributes = 0x20;
  info.expected_size = expected_size;
  return info;
}

// Hands the whole string to add_file through a MemorySource over it.
AddResult add(ArchiveWriter& writer, const EntryInfo& info, const std::string& data) {
  MemorySource source(data.data(), data.size());
  return writer.add_file(info, source);
}

// Reduces parsed blocks to their type values so that block order is checked in one comparison.
std::vector<uint32_t> types(const std::vector<Block>& blocks) {
  std::vector<uint32_t> result;
  for (const Block& b : blocks) result.push_back(b.type);
  return result;
}

TEST(PackArchiveWriter, WritesAWholeArchiveInOrder) {
  MemorySink sink;
  ArchiveWriter writer(sink, true);
  writer.begin_archive(MAIN_SOLID);
  // The text is 18 UTF-16 units, all ASCII, so the comment is expected to stay one byte per
  // character.
  ASSERT_TRUE(writer.add_comment_text(u";Setup\nTitle=Demo\n", 18));
  const std::string a = "hello, world";
  const std::string b = pattern(700000);  // several copy chunks
  EntryInfo a_info = file_entry(u"a.txt", a.size());
  a_info.attributes = 0x21;
  a_info.mtime = time_record(2022, 5, 6, 7, 8, 9, 1234567);
  a_info.ctime = time_record(2021, 1, 1, 0, 0, 0);
  ASSERT_EQ(add(writer, a_info, a), ADD_OK);
  EntryInfo folder = file_entry(u"dir/sub/");
  folder.attributes = 0x02;
  folder.mtime = time_record(2020, 2, 2, 2, 2, 2);
  ASSERT_EQ(writer.add_directory(folder), ADD_OK);
  // The long file comes in 100000-byte pieces, so the writer has to gather its data over many
  // reads.
  TrickleSource trickle(b, 100000);
  ASSERT_EQ(writer.add_file(file_entry(u"dir/sub/b.bin", b.size()), trickle), ADD_OK);
  // END_DATA_CRC asks for a CRC over all data in the archive, and END_VOLUME_NUMBER stores the 4
  // passed here.
  writer.end_archive(END_DATA_CRC | END_VOLUME_NUMBER, 4);
  EXPECT_EQ(writer.entry_count(), 3);

  const std::string& bytes = sink.bytes;
  ASSERT_GE(bytes.size(), 7u);
  // The archive opens with a fixed seven-byte signature ahead of every block.
  EXPECT_EQ(bytes.substr(0, 7), std::string("Zub!\x1A\x07\x00", 7));
  std::vector<Block> blocks = parsed::parse_archive(bytes);
  // The expected order is main block, comment, the three entries as added, and the end block.
  ASSERT_EQ(types(blocks), (std::vector<uint32_t>{0x73, 0x7A, 0x74, 0x74, 0x74, 0x7B}));
  const Block& end = blocks.back();
  EXPECT_EQ(end.start + end.size, bytes.size()) << "nothing after the end block";
  for (const Block& block : blocks) EXPECT_TRUE(block.crc_ok) << block.type << " at " << block.start;

  EXPECT_EQ(blocks[0].flags, MAIN_SOLID);
  EXPECT_EQ(blocks[0].size, 13u);

  const Block& comment = blocks[1];
  EXPECT_EQ(comment.name_field, "CMT");
  EXPECT_EQ(comment.attributes, 0u) << "plain ASCII stays narrow";
  EXPECT_EQ(comment.data, ";Setup\nTitle=Demo\n");
  EXPECT_EQ(comment.data_crc, bitwise_crc32(comment.data));
  EXPECT_EQ(comment.unpacked_size, 18u);

  struct Expected {
    std::string name;
    std::string data;
    uint32_t flags;
    uint32_t attributes;
  };
  // The directory name loses its trailing slash and takes backslashes. Its attributes gain 0x10
  // beside the given 0x02, and its flags gain FILE_DICT_MASK. Only a.txt, whose mtime has ticks
  // and which has a ctime, gets FILE_EXT_TIME.
  const Expected expected[] = {
      {"a.txt", a, BLOCK_LONG | FILE_EXT_TIME, 0x21},
      {"dir\\sub", "", BLOCK_LONG | FILE_DICT_MASK, 0x12},
      {"dir\\sub\\b.bin", b, BLOCK_LONG, 0x20},
  };
  for (int i = 0; i < 3; i++) {
    const Block& f = blocks[2 + i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(f.name_field, expected[i].name);
    EXPECT_EQ(f.flags, expected[i].flags);
    EXPECT_EQ(f.attributes, expected[i].attributes);
    // Host OS, unpack version and method have the same fixed values for every entry added through
    // add_file or add_directory.
    EXPECT_EQ(f.host_os, 2u);
    EXPECT_EQ(f.unpack_version, 29u);
    EXPECT_EQ(f.method, 0x30u);
    EXPECT_EQ(f.packed_size, expected[i].data.size());
    EXPECT_EQ(f.unpacked_size, expected[i].data.size());
    // EXPECT_TRUE keeps a mismatch from printing the 700000-byte strings.
    EXPECT_TRUE(f.data == expected[i].data);
    EXPECT_EQ(f.data_crc, expected[i].data.empty() ? 0u : bitwise_crc32(expected[i].data));
  }
  // The extended time field follows the name and is decoded together with the DOS mtime. mtime and
  // ctime come back with their ticks, and the third slot stays not set.
  parsed::ExtTimes times = parsed::decode_ext_time(blocks[2].after_name, blocks[2].mtime_dos);
  EXPECT_TRUE(time_equal(times.time[0], a_info.mtime));
  EXPECT_TRUE(time_equal(times.time[1], a_info.ctime));
  EXPECT_EQ(times.time[2].year, 0);
  EXPECT_EQ(blocks[3].mtime_dos, time_to_dos(folder.mtime));

  EXPECT_EQ(end.flags, END_DATA_CRC | END_VOLUME_NUMBER);
  // The archive CRC runs over the comment text and both files' data in archive order; the
  // directory adds nothing.
  EXPECT_EQ(end.archive_data_crc, bitwise_crc32(comment.data + a + b));
  EXPECT_EQ(end.volume_number, 4u);
}

TEST(PackArchiveWriter, CommentForms) {
  struct Case {
    std::u16string text;
    uint32_t attributes;
    std::string data;
  };
  // Text with any non-ASCII character is stored as little-endian UTF-16 with SUB_WIDE_TEXT, so
  // 0xC9 becomes C9 00 and U+041F becomes 1F 04. Pure ASCII stays one byte each with attributes 0.
  const Case cases[] = {
      {u"Path=C:\\App", 0, "Path=C:\\App"},
      {u"Title=\u00C9t\u00E9", SUB_WIDE_TEXT, std::string("T\0i\0t\0l\0e\0=\0\xC9\0t\0\xE9\0", 18)},
      {u"\u041F", SUB_WIDE_TEXT, "\x1F\x04"},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    // A writer built with only a sink, opened and closed without arguments, still gives main,
    // comment and end blocks.
    ArchiveWriter writer(sink);
    writer.begin_archive();
    ASSERT_TRUE(writer.add_comment_text(c.text.data(), c.text.size()));
    writer.end_archive();
    std::vector<Block> blocks = parsed::parse_archive(sink.bytes);
    ASSERT_EQ(types(blocks), (std::vector<uint32_t>{0x73, 0x7A, 0x7B}));
    EXPECT_EQ(blocks[1].attributes, c.attributes);
    EXPECT_EQ(blocks[1].data, c.data);
    EXPECT_TRUE(blocks[1].crc_ok);
  }

  MemorySink sink;
  ArchiveWriter writer(sink);
  writer.begin_archive();
  ASSERT_EQ(add(writer, file_entry(u"x"), "x"), ADD_OK);
  // Once an entry has been added, a comment is refused.
  EXPECT_FALSE(writer.add_comment(reinterpret_cast<const uint8_t*>("late"), 4, false))
      << "readers look for the comment before the first entry only";
}

TEST(PackArchiveWriter, HeaderSizesComeFromTheData) {
  struct Case {
    uint64_t expected_size;
    size_t actual_size;
    bool large;
  };
  // FILE_LARGE follows the expected size: it is set from 0x80000000 up even when only 3 or 10
  // bytes arrive. Both stored sizes still match the data read.
  const Case cases[] = {
      {0, 100, false},           // grew
      {5000, 0, false},          // shrank to nothing
      {0x7FFFFFFF, 10, false},
      {0x80000000, 10, true},    // room kept for a file that may pass 4 GB while read
      {0x123456789, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_size);
    MemorySink sink;
    ArchiveWriter writer(sink);
    writer.begin_archive();
    std::string data = pattern(c.actual_size);
    ASSERT_EQ(add(writer, file_entry(u"f", c.expected_size), data), ADD_OK);
    // A second entry after each checks that finishing the first header in place left the data that
    // follows where the parser expects it.
    ASSERT_EQ(add(writer, file_entry(u"next"), "n"), ADD_OK);
    writer.end_archive();
    std::vector<Block> blocks = parsed::parse_archive(sink.bytes);
    ASSERT_EQ(types(blocks), (std::vector<uint32_t>{0x73, 0x74, 0x74, 0x7B}));
    EXPECT_TRUE(blocks[1].crc_ok);
    EXPECT_EQ((blocks[1].flags & FILE_LARGE) != 0, c.large);
    EXPECT_EQ(blocks[1].packed_size, c.actual_size);
    EXPECT_EQ(blocks[1].unpacked_size, c.actual_size);
    EXPECT_EQ(blocks[1].data_crc, c.actual_size ? bitwise_crc32(data) : 0u);
    EXPECT_EQ(blocks[2].name_field, "next");
  }
}

TEST(PackArchiveWriter, DroppedEntriesLeaveNoTrace) {
  MemorySink sink;
  ArchiveWriter writer(sink, true);
  writer.begin_archive();
  ASSERT_EQ(add(writer, file_entry(u"first"), "1111"), ADD_OK);
  // 5000 bytes come in 999-byte pieces and then a read error, so this entry fails after all its
  // data is read.
  TrickleSource failing(pattern(5000), 999, true);
  EXPECT_EQ(writer.add_file(file_entry(u"broken"), failing), ADD_READ_ERROR);
  EntryInfo unnamed = file_entry(u"");
  // An empty name and a 1024-character name are both refused with ADD_BAD_HEADER.
  EXPECT_EQ(add(writer, unnamed, "x"), ADD_BAD_HEADER);
  std::u16string too_long(1024, u'n');
  EXPECT_EQ(add(writer, file_entry(too_long.c_str()), "x"), ADD_BAD_HEADER);
  ASSERT_EQ(add(writer, file_entry(u"second"), "22"), ADD_OK);
  // This source fails only after all 300000 bytes, read as four 70000-byte pieces and one of
  // 20000, so a long stretch of data must be taken back.
  TrickleSource failing_last(pattern(300000), 70000, true);
  EXPECT_EQ(writer.add_file(file_entry(u"broken last"), failing_last), ADD_READ_ERROR);
  writer.end_archive(END_DATA_CRC);
  EXPECT_EQ(writer.entry_count(), 2);

  std::vector<Block> blocks = parsed::parse_archive(sink.bytes);
  ASSERT_EQ(types(blocks), (std::vector<uint32_t>{0x73, 0x74, 0x74, 0x7B}));
  EXPECT_EQ(blocks[1].name_field, "first");
  EXPECT_EQ(blocks[2].name_field, "second");
  EXPECT_EQ(blocks[3].start + blocks[3].size, sink.bytes.size()) << "the sink is cut after the end block";
  // Only the kept entries count toward the archive CRC, "1111" followed by "22".
  EXPECT_EQ(blocks[3].archive_data_crc, bitwise_crc32("111122"));
}

TEST(PackArchiveWriter, EntriesFromAPacker) {
  MemorySink sink;
  ArchiveWriter writer(sink);
  writer.begin_archive();
  const uint8_t salt[SALT_SIZE] = {9, 8, 7, 6, 5, 4, 3, 2};
  EntryInfo info = file_entry(u"\u20AC.txt", 100);
  info.method = 0x33;
  info.flags = FILE_SOLID | FILE_ENCRYPTED | FILE_LARGE | FILE_UNICODE | FILE_DICT_MASK;
  info.salt = salt;
  // begin_entry writes the header for data the caller packs itself. write_packed appends to it,
  // packed_so_far counts the 7 bytes, and end_entry supplies the unpacked size and CRC.
  ASSERT_TRUE(writer.begin_entry(info));
  writer.write_packed("abc", 3);
  writer.write_packed("defg", 4);
  EXPECT_EQ(writer.packed_so_far(), 7u);
  ASSERT_TRUE(writer.end_entry(100, 0x11223344));
  // A size that the header written at the start cannot hold.
  ASSERT_TRUE(writer.begin_entry(file_entry(u"outgrown", 10)));
  writer.write_packed("zzz", 3);
  // end_entry fails and the entry is left out: the parsed list holds only the first entry and the
  // sub block.
  EXPECT_FALSE(writer.end_entry(0xFFFFFFFF, 0));
  SubBlockInfo stream;
  stream.name = "STM";
  stream.extra = reinterpret_cast<const uint8_t*>(":s");
  stream.extra_size = 2;
  // A sub block stores its name, the extra bytes after it and its data, and the writer computes
  // the data CRC.
  ASSERT_TRUE(writer.add_sub_block(stream, reinterpret_cast<const uint8_t*>("data"), 4));
  writer.end_archive();

  std::vector<Block> blocks = parsed::parse_archive(sink.bytes);
  ASSERT_EQ(types(blocks), (std::vector<uint32_t>{0x73, 0x74, 0x7A, 0x7B}));
  const Block& f = blocks[1];
  // FILE_LARGE and FILE_DICT_MASK from the caller are gone, and FILE_SALT is added because a salt
  // was given.
  EXPECT_TRUE(f.crc_ok);
  // The caller's flags pass, those the writer decides follow the entry itself.
  EXPECT_EQ(f.flags, BLOCK_LONG | FILE_SOLID | FILE_ENCRYPTED | FILE_UNICODE | FILE_SALT);
  EXPECT_EQ(f.method, 0x33u);
  EXPECT_EQ(f.packed_size, 7u);
  EXPECT_EQ(f.unpacked_size, 100u);
  EXPECT_EQ(f.data_crc, 0x11223344u);
  EXPECT_EQ(f.data, "abcdefg");
  // The salt bytes sit directly after the name.
  EXPECT_EQ(f.after_name, std::string(reinterpret_cast<const char*>(salt), SALT_SIZE));
  const Block& s = blocks[2];
  EXPECT_TRUE(s.crc_ok);
  EXPECT_EQ(s.name_field, "STM");
  EXPECT_EQ(s.after_name, ":s");
  EXPECT_EQ(s.data, "data");
  EXPECT_EQ(s.data_crc, bitwise_crc32("data"));
}

using PackArchiveWriterFile = ScratchFolder;

// ScratchFolder provides name() for a path inside its folder and contents() to read a file back.
TEST_F(PackArchiveWriterFile, FinishesHeadersInPlaceInARealFile) {
  const std::string data = pattern(300000);
  {
    DiskFile file;
    ASSERT_TRUE(file.create(name("out.zub").c_str()));
    FileSink sink(file);
    ArchiveWriter writer(sink);
    writer.begin_archive();
    // An expected size of 10 against 300000 real bytes forces the header to be finished in the
    // file after the data.
    EXPECT_EQ(add(writer, file_entry(u"one.bin", 10), data), ADD_OK);
    EXPECT_EQ(add(writer, file_entry(u"two.txt"), "two"), ADD_OK);
    writer.end_archive();
    // The inner scope ends the writer and sink and closes the file before its bytes are read back.
    EXPECT_TRUE(file.close());
  }
  std::string bytes = contents("out.zub");
  std::vector<Block> blocks = parsed::parse_archive(bytes);
  ASSERT_EQ(types(blocks), (std::vector<uint32_t>{0x73, 0x74, 0x74, 0x7B}));
  EXPECT_TRUE(blocks[1].crc_ok);
  EXPECT_EQ(blocks[1].packed_size, data.size());
  EXPECT_TRUE(blocks[1].data == data);
  EXPECT_EQ(blocks[1].data_crc, bitwise_crc32(data));
  EXPECT_EQ(blocks[2].data, "two");
  EXPECT_EQ(blocks[3].start + blocks[3].size, bytes.size());
}

}  // namespace
