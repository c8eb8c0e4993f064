// BitWriter: fields come out most-significant bit first, bytes in order, alignment pads with
// zeros, and the decoder's BitReader reads back exactly what was written.
#include <stdint.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pack/bit_writer.h"
#include "unpack/bit_reader.h"

namespace {

// Copies the bytes the writer currently holds into a vector, so that whole buffers can be compared
// with EXPECT_EQ and joined together.
std::vector<uint8_t> bytes_of(BitWriter& writer) {
  return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
}

TEST(PackBitWriter, WritesMostSignificantBitFirst) {
  BitWriter writer;
  writer.put_bits(1, 1);      // 1
  writer.put_bits(0, 2);      // 00
  writer.put_bits(0x5, 3);    // 101
  writer.put_bits(0x3, 2);    // 11  -> 1001 0111
  // The twelve bits cross a byte boundary: 1010 1011 fills 0xAB, and 1100 starts the third byte,
  // which 0001 completes as 0xC1. At 24 bits the alignment adds nothing.
  writer.put_bits(0xABC, 12); // 1010 1011 1100
  writer.put_bits(0x1, 4);    // 0001
  writer.align_to_byte();
  EXPECT_EQ(bytes_of(writer), (std::vector<uint8_t>{0x97, 0xAB, 0xC1}));
  EXPECT_EQ(writer.bit_count(), 24u);
}

TEST(PackBitWriter, AlignsWithZerosAndOnlyWhenNeeded) {
  BitWriter writer;
  writer.put_bits(0x7, 3);
  EXPECT_EQ(writer.bit_count(), 3u);
  writer.align_to_byte();
  EXPECT_EQ(writer.bit_count(), 8u);
  writer.align_to_byte();  // already aligned: nothing added
  EXPECT_EQ(writer.bit_count(), 8u);
  writer.put_bits(0x1, 1);
  writer.align_to_byte();
  // Three ones padded with five zeros give 0xE0, and the single one bit padded to a byte gives
  // 0x80.
  EXPECT_EQ(bytes_of(writer), (std::vector<uint8_t>{0xE0, 0x80}));
}

TEST(PackBitWriter, BytesCanBeTakenBetweenFields) {
  BitWriter writer;
  writer.put_bits(0x1FFFFFF, 25);
  writer.put_bits(0x1FFFFFF, 25);  // 50 bits: six whole bytes at most are out
  std::vector<uint8_t> all = bytes_of(writer);
  writer.take_bytes();
  EXPECT_EQ(writer.size(), 0u);
  writer.put_bits(0, 6);  // 56 bits
  writer.align_to_byte();
  std::vector<uint8_t> rest = bytes_of(writer);
  all.insert(all.end(), rest.begin(), rest.end());
  // Fifty ones are six 0xFF bytes plus two pending bits. The joined result matches only if
  // take_bytes dropped exactly those six bytes and kept the two bits, which the six zeros then pad
  // to 1100 0000, or 0xC0.
  EXPECT_EQ(all, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0}));
  writer.reset();
  EXPECT_EQ(writer.bit_count(), 0u);
  EXPECT_EQ(writer.size(), 0u);
}

TEST(PackBitWriter, TheDecoderReadsBackRandomFields) {
  std::mt19937 random(29);
  struct Field {
    uint32_t value;
    int bits;
  };
  std::vector<Field> fields;
  BitWriter writer;
  uint64_t total = 0;
  while (total < 8 * 30000) {
    int bits = 1 + static_cast<int>(random() % 16);
    // The mask keeps the low bits, so 5 bits gives 0x1F. Widths stay between 1 and 16, so the
    // shift never reaches 32.
    uint32_t value = random() & ((1u << bits) - 1);
    fields.push_back({value, bits});
    writer.put_bits(value, bits);
    total += static_cast<uint64_t>(bits);
  }
  EXPECT_EQ(writer.bit_count(), total);
  writer.align_to_byte();
  // The reader gets the whole stream in one load call, so the aligned stream must fit its input
  // buffer.
  ASSERT_LE(writer.size(), static_cast<size_t>(BitReader::INPUT_BUFFER_SIZE));
  BitReader reader;
  reader.load(writer.data(), static_cast<uint32_t>(writer.size()));
  for (size_t i = 0; i < fields.size(); i++) {
    ASSERT_EQ(reader.read_bits(static_cast<uint32_t>(fields[i].bits)), fields[i].value) << "field " << i;
  }
}

}  // namespace
