// DataChannel: the output side (memory target, file, CRC and skip flags) and the input side
// over a plain file standing in for the archive, as the reader leaves it positioned at an
// entry's data.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "fs/messages.h"
#include "fs/strings.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"

namespace {

std::string message(int number, const char* name = "") {
  char text[1024];
  format(text, get_message_text(number), name);
  return text;
}

std::vector<std::string> error_lines(const RecordingUi& ui) { return ui.error_texts(); }

std::string pattern(size_t size) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

uint32_t crc_of(const std::string& bytes) { return crc32_of(bytes.data(), bytes.size()); }

const uint8_t* bytes_of(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(ExtractDataChannel, MemoryTargetKeepsWholeBlocksOnly) {
  RecordingUi ui;
  uint8_t target[100];
  memset(target, '-', sizeof target);
  DataChannel channel;
  channel.set_memory_target(target, sizeof target);
  std::string a(60, 'a'), b(60, 'b'), c(40, 'c');
  channel.write_unpacked(bytes_of(a), 60);
  channel.write_unpacked(bytes_of(b), 60);  // does not fit: dropped whole
  channel.write_unpacked(bytes_of(c), 40);  // fits what is left
  EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 100), a + c);
  EXPECT_EQ(channel.memory_remaining, 0u);
  EXPECT_EQ(channel.unpacked_written, 160);
  // The CRC covers every block passed on, kept or not.
  EXPECT_EQ(~channel.unpacked_crc, crc_of(a + b + c));
}

using ExtractDataChannelFiles = ScratchFolder;

TEST_F(ExtractDataChannelFiles, OutputSideHonoursSkipFlags) {
  struct Case {
    bool skip_write, skip_crc;
    const char* written;
  };
  const Case cases[] = {{false, false, "hello"}, {true, false, ""}, {false, true, "hello"}};
  RecordingUi ui;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    std::string file = "out" + std::to_string(n++);
    DiskFile output;
    ASSERT_TRUE(output.create(name(file).c_str()));
    DataChannel channel;
    channel.set_files(nullptr, &output);
    channel.skip_write = c.skip_write;
    channel.skip_crc = c.skip_crc;
    channel.write_unpacked(reinterpret_cast<const uint8_t*>("hel"), 3);
    channel.write_unpacked(reinterpret_cast<const uint8_t*>("lo"), 2);
    ASSERT_TRUE(output.close());
    EXPECT_EQ(contents(file), c.written);
    EXPECT_EQ(channel.unpacked_written, 5);
    EXPECT_EQ(channel.unpacked_crc, c.skip_crc ? 0xFFFFFFFFu : ~crc_of("hello"));
  }
}

// A reader opened on a plain file: the channel reads from wherever the file stands.
class ExtractDataChannelInput : public ScratchFolder {
 protected:
  void open_source(const std::string& bytes, int64_t data_start) {
    make_file("archive", bytes);
    ASSERT_TRUE(reader.open(nullptr, name("archive").c_str()));
    ASSERT_TRUE(reader.seek(0, data_start));
    reader.current_type = BLOCK_FILE;
    copy_cut(reader.file_header.name, "entry.bin", NAME_SIZE);
    channel.set_files(&reader, nullptr);
    channel.progress_total = static_cast<int64_t>(bytes.size());
  }

  RecordingUi ui;
  ArchiveReader reader;
  DataChannel channel;
};

TEST_F(ExtractDataChannelInput, ReadPackedStaysWithinTheEntry) {
  std::string bytes = pattern(300);
  open_source(bytes, 50);
  reader.block_start = 40;
  channel.packed_remaining = 100;
  std::vector<uint8_t> buffer(32768);
  ASSERT_EQ(channel.read_packed(buffer.data(), 32768), 100);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 100), bytes.substr(50, 100));
  EXPECT_EQ(channel.packed_read, 100);
  EXPECT_EQ(channel.packed_remaining, 0);
  // The position shown is block_start + packed_read within the file's length.
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress.back(), 140 * 100 / 300);
  EXPECT_EQ(channel.read_packed(buffer.data(), 32768), 0);
  EXPECT_EQ(reader.tell(), 150);  // nothing past the entry was read

  // Requests smaller than the entry are served in pieces.
  channel.packed_remaining = 50;
  EXPECT_EQ(channel.read_packed(buffer.data(), 30), 30);
  EXPECT_EQ(channel.read_packed(buffer.data(), 30), 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 20), bytes.substr(180, 20));
}

TEST_F(ExtractDataChannelInput, ReadPackedFailsWithoutAnOpenSource) {
  uint8_t buffer[16];
  DataChannel unattached;
  unattached.packed_remaining = 16;
  EXPECT_EQ(unattached.read_packed(buffer, 16), -1);

  open_source("0123456789abcdef", 0);
  channel.packed_remaining = 16;
  reader.close();
  EXPECT_EQ(channel.read_packed(buffer, 16), -1);
}

// The next volume is not there: the part's packed CRC is checked, the call fails and the
// channel remembers it.
TEST_F(ExtractDataChannelInput, SplitPartEndsWhenTheNextVolumeIsMissing) {
  const std::string part = "packed part bytes";
  struct Case {
    uint32_t data_crc;
    uint8_t unpack_version;
    bool packed_crc_reported;
  };
  const Case cases[] = {
      {crc_of(part), 29, false},       // the part is intact
      {crc_of(part) ^ 1, 29, true},    // damaged
      {0xFFFFFFFFu, 29, false},        // no CRC stored for the part
      {crc_of(part) ^ 1, 15, false},   // too old to carry one
  };
  open_source(part, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_crc);
    ui.lines.clear();
    ASSERT_TRUE(reader.seek(0, 0));
    reader.file_header.head_flags = FILE_SPLIT_AFTER;
    reader.file_header.data_crc = c.data_crc;
    reader.file_header.unpack_version = c.unpack_version;
    channel.packed_crc = 0xFFFFFFFFu;
    channel.packed_remaining = static_cast<int64_t>(part.size());
    channel.split_after = true;
    channel.volume_failed = false;
    uint8_t buffer[64];
    EXPECT_EQ(channel.read_packed(buffer, sizeof buffer), -1);
    EXPECT_TRUE(channel.volume_failed);
    std::vector<std::string> expected;
    if (c.packed_crc_reported) expected.push_back(message(MSG_PACKED_CRC_FAILED, "entry.bin"));
    expected.push_back(message(MSG_VOLUME_ABSENT));
    EXPECT_EQ(error_lines(ui), expected);
  }
}

TEST_F(ExtractDataChannelInput, CopyStoredWritesAtMostTheUnpackedSize) {
  struct Case {
    size_t packed, unpacked;
  };
  // The fill of a last cipher block is dropped; data longer than the copy buffer goes through.
  const Case cases[] = {{16, 5}, {70000, 70000}, {0, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    std::string bytes = pattern(c.packed + 10);
    open_source(bytes, 10);
    std::string file = "copy" + std::to_string(n++);
    DiskFile output;
    ASSERT_TRUE(output.create(name(file).c_str()));
    channel.set_files(nullptr, &output);
    channel.packed_remaining = static_cast<int64_t>(c.packed);
    channel.packed_read = 0;
    channel.unpacked_written = 0;
    channel.unpacked_crc = 0xFFFFFFFFu;
    channel.copy_stored(static_cast<int64_t>(c.unpacked));
    ASSERT_TRUE(output.close());
    std::string expected = bytes.substr(10, c.unpacked);
    EXPECT_EQ(contents(file), expected);
    EXPECT_EQ(channel.unpacked_written, static_cast<int64_t>(c.unpacked));
    EXPECT_EQ(~channel.unpacked_crc, crc_of(expected));
    EXPECT_EQ(channel.packed_read, static_cast<int64_t>(c.packed));
    reader.close();
  }
}

}  // namespace
