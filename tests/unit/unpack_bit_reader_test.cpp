// BitReader: fields across byte boundaries, skip and align, the byte fetch, and the refill of the
// decoder input from a DataChannel over a plain file (where it compacts, what it asks for, and
// where it stops).
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "unpack/bit_reader.h"

namespace {

constexpr int32_t BUFFER = BitReader::INPUT_BUFFER_SIZE;

std::string pattern(size_t size) {
  std::string bytes(size, 0);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>(i * 29 + i / 256);
  return bytes;
}

void load(BitReader& reader, const std::vector<uint8_t>& bytes) { reader.load(bytes.data(), bytes.size()); }

TEST(UnpackBitReader, PeekTakesSixteenBitsFromThreeBytes) {
  struct Case {
    int32_t byte_pos;
    uint32_t bit_pos;
    uint32_t peek;
  };
  // 1010 0101  1111 0000  1100 0011  0000 0001
  const std::vector<uint8_t> bytes = {0xA5, 0xF0, 0xC3, 0x01};
  const Case cases[] = {
      {0, 0, 0xA5F0}, {0, 1, 0x4BE1}, {0, 4, 0x5F0C}, {0, 7, 0xF861}, {1, 0, 0xF0C3}, {1, 3, 0x8618},
  };
  BitReader reader;
  load(reader, bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.byte_pos << "." << c.bit_pos);
    reader.byte_pos = c.byte_pos;
    reader.bit_pos = c.bit_pos;
    EXPECT_EQ(reader.peek_bits(), c.peek);
    EXPECT_EQ(reader.byte_pos, c.byte_pos);  // a peek consumes nothing
  }
}

TEST(UnpackBitReader, FieldsSkipAndAlign) {
  BitReader reader;
  load(reader, {0xA5, 0xF0, 0xC3, 0x01, 0x80});
  EXPECT_EQ(reader.read_bits(3), 0x5u);   // 101
  EXPECT_EQ(reader.read_bits(7), 0x17u);  // 0 0101 11
  EXPECT_EQ(reader.byte_pos, 1);
  EXPECT_EQ(reader.bit_pos, 2u);
  reader.align_to_byte();
  EXPECT_EQ(reader.byte_pos, 2);
  EXPECT_EQ(reader.bit_pos, 0u);
  reader.align_to_byte();  // already aligned: nothing
  EXPECT_EQ(reader.byte_pos, 2);
  reader.skip_bits(16);
  EXPECT_EQ(reader.byte_pos, 4);
  EXPECT_EQ(reader.read_bits(1), 1u);
  reader.skip_bits(0);
  EXPECT_EQ(reader.bit_pos, 1u);
}

// The last bytes of a full buffer are peeked inside the allocation (the sanitizers watch it),
// and the bytes past it read as zeros.
TEST(UnpackBitReader, PeekAtTheEndOfAFullBuffer) {
  std::vector<uint8_t> bytes(BUFFER, 0xFF);
  BitReader reader;
  load(reader, bytes);
  reader.byte_pos = BUFFER - 1;
  reader.bit_pos = 7;
  EXPECT_EQ(reader.peek_bits(), 0x8000u);
}

// The word-wide BitBuffer gives the fields and the position that the BitReader gives, for
// fields of every width from any bit position, with refills at any point, up to the last bits
// of a full buffer (its loads there stay inside the allocation: the sanitizers watch it).
TEST(UnpackBitReader, BitBufferReadsWhatTheReaderReads) {
  std::vector<uint8_t> bytes(BUFFER);
  std::mt19937 rng(64);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  for (int32_t start : {0, 1, BUFFER / 2, BUFFER - 40}) {
    for (uint32_t start_bit = 0; start_bit < 8; start_bit++) {
      SCOPED_TRACE(testing::Message() << start << "." << start_bit);
      BitReader reader;
      BitReader plain;
      load(reader, bytes);
      load(plain, bytes);
      reader.byte_pos = plain.byte_pos = start;
      reader.bit_pos = plain.bit_pos = start_bit;
      BitBuffer bits(reader);
      // Fields of 0..16 bits, no more between refills than a refill holds; to the last bit.
      uint32_t since_refill = start_bit;  // the start bits came out of the first refill
      while (plain.byte_pos < BUFFER - 2) {
        const uint32_t n = rng() % 17;
        if (since_refill + n > BitBuffer::MIN_BITS || rng() % 4 == 0) {
          bits.refill();
          since_refill = 0;
        }
        since_refill += n;
        const uint32_t expected = n == 0 ? 0 : plain.read_bits(n);
        ASSERT_EQ(bits.read_bits(n), expected) << n;
      }
      bits.end(reader);
      EXPECT_EQ(reader.byte_pos, plain.byte_pos);
      EXPECT_EQ(reader.bit_pos, plain.bit_pos);
    }
  }
}

TEST(UnpackBitReader, FetchByteIgnoresBitsAndStopsAtTheEndOfExhaustedInput) {
  BitReader reader;
  // Stale bytes behind the data: an exhausted reader must not hand them out.
  memset(reader.buffer, 0xFF, BUFFER);
  load(reader, {0x12, 0x34});
  reader.bit_pos = 3;
  EXPECT_EQ(reader.fetch_byte(), 0x12);
  EXPECT_EQ(reader.fetch_byte(), 0x34);
  EXPECT_EQ(reader.bit_pos, 3u);
  for (int i = 0; i < 100; i++) EXPECT_EQ(reader.fetch_byte(), 0);
  EXPECT_EQ(reader.byte_pos, 3);
  EXPECT_FALSE(reader.refill_input());

  // Near the end of a full buffer with nothing left to refill from: zeros, and the position
  // stays past the data.
  reader.byte_pos = BUFFER - 1;
  reader.data_end = 0;
  for (int i = 0; i < 100; i++) EXPECT_EQ(reader.fetch_byte(), 0);
  EXPECT_EQ(reader.byte_pos, BUFFER - 1);
  EXPECT_FALSE(reader.refill_input());
}

// A reader over a plain file standing in for the archive; the channel hands out `available`
// bytes of it.
class UnpackBitReaderRefill : public ScratchFolder {
 protected:
  void open_source(const std::string& bytes, int64_t available) {
    make_file("packed", bytes);
    ASSERT_TRUE(archive.open(nullptr, name("packed").c_str()));
    archive.current_type = BLOCK_FILE;
    channel.set_files(&archive, nullptr);
    channel.show_progress = false;
    channel.packed_remaining = available;
  }

  RecordingUi ui;
  ArchiveReader archive;
  DataChannel channel;
  BitReader reader{&channel};
};

TEST_F(UnpackBitReaderRefill, AppendsWithoutMovingUpToHalfTheBuffer) {
  const std::string bytes = pattern(40000);
  open_source(bytes, 40000);
  reader.data_end = 20000;
  reader.byte_pos = 16384;
  reader.bit_pos = 5;
  memset(reader.buffer, 0x77, 20000);
  ASSERT_TRUE(reader.refill_input());
  // 12768 fit; asked in a multiple of 16.
  EXPECT_EQ(reader.byte_pos, 16384);
  EXPECT_EQ(reader.bit_pos, 5u);
  EXPECT_EQ(reader.data_end, 20000 + 12768);
  EXPECT_EQ(reader.refill_mark, reader.data_end - 30);
  EXPECT_EQ(reader.buffer[19999], 0x77);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.buffer) + 20000, 12768), bytes.substr(0, 12768));
}

TEST_F(UnpackBitReaderRefill, MovesTheUnreadTailPastHalfTheBuffer) {
  const std::string bytes = pattern(40000);
  open_source(bytes, 40000);
  reader.data_end = 16485;
  reader.byte_pos = 16385;
  reader.bit_pos = 2;
  for (int i = 0; i < 100; i++) reader.buffer[16385 + i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(reader.refill_input());
  EXPECT_EQ(reader.byte_pos, 0);
  EXPECT_EQ(reader.bit_pos, 2u);
  for (int i = 0; i < 100; i++) ASSERT_EQ(reader.buffer[i], i);
  // 32668 would fit; 32656 is the multiple of 16 below.
  EXPECT_EQ(reader.data_end, 100 + 32656);
  EXPECT_EQ(channel.packed_read, 32656);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.buffer) + 100, 32656), bytes.substr(0, 32656));
}

TEST_F(UnpackBitReaderRefill, EndOfDataAndOverrun) {
  open_source("", 0);
  reader.data_end = 500;
  reader.byte_pos = 480;
  // The channel has nothing more: not a failure, data_end stays, the mark follows it.
  ASSERT_TRUE(reader.refill_input());
  EXPECT_EQ(reader.data_end, 500);
  EXPECT_EQ(reader.refill_mark, 470);
  // Read to the end exactly: still fine; one byte past it ends the data, and nothing changes.
  reader.byte_pos = 500;
  EXPECT_TRUE(reader.refill_input());
  reader.byte_pos = 501;
  reader.refill_mark = 1234;
  EXPECT_FALSE(reader.refill_input());
  EXPECT_EQ(reader.data_end, 500);
  EXPECT_EQ(reader.refill_mark, 1234);
}

TEST_F(UnpackBitReaderRefill, ChannelFailure) {
  open_source("0123456789abcdef", 16);
  archive.close();
  EXPECT_FALSE(reader.refill_input());
  EXPECT_EQ(reader.data_end, 0);
}

}  // namespace
