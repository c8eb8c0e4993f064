// HeaderBuffer over a scratch file (plain and with a stand-in decryptor) and the compact Unicode
// name form.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/header_buffer.h"
#include "archive/unicode_name.h"
#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "support/scratch_folder.h"
#include "support/xor_decryptor.h"

namespace {

class ArchiveHeaderBuffer : public ScratchFolder {
 protected:
  // Opens a file holding bytes; the buffer reads from it.
  void open_with(const std::string& bytes) {
    make_file("h.bin", bytes);
    ASSERT_TRUE(file.open(nullptr, name("h.bin").c_str()));
  }

  DiskFile file;
};

TEST_F(ArchiveHeaderBuffer, CountsOnlyWhatTheFileHeldAndZeroFillsPastIt) {
  open_with("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A");
  HeaderBuffer header(file);
  header.read(7);
  header.read(6);
  EXPECT_EQ(header.total(), 10u);
  EXPECT_EQ(header.length(), 10u);
  EXPECT_EQ(header.get_u32(), 0x04030201u);
  EXPECT_EQ(header.get_u16(), 0x0605u);
  EXPECT_EQ(header.get_byte(), 0x07);
  EXPECT_EQ(header.get_u16(), 0x0908u);
  // One byte left: a u16 or u32 reads as 0 and leaves the cursor.
  EXPECT_EQ(header.get_u16(), 0u);
  EXPECT_EQ(header.get_u32(), 0u);
  EXPECT_EQ(header.pos(), 9u);
  uint8_t bytes[3];
  memset(bytes, 0xAA, sizeof bytes);
  header.get_bytes(bytes, 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(header.pos(), 9u);
  EXPECT_EQ(header.get_byte(), 0x0A);
  EXPECT_EQ(header.pos(), 10u);
  EXPECT_EQ(header.get_byte(), 0);
  header.read(0);
  header.read(5);  // at the end of the file
  EXPECT_EQ(header.total(), 10u);
}

TEST_F(ArchiveHeaderBuffer, DecryptsWholeUnitsAndHandsOutOnlyWhatWasAsked) {
  std::string plain;
  for (int i = 0; i < 64; i++) plain += static_cast<char>(i);
  XorDecryptor decryptor;
  decryptor.key = 0x3C;
  std::string stored = plain;
  for (char& c : stored) c = static_cast<char>(c ^ 0x3C);
  open_with(stored);
  HeaderBuffer header(file);
  header.attach_decryptor(&decryptor);

  header.read(7);
  EXPECT_EQ(header.length(), 16u);
  EXPECT_EQ(header.total(), 7u);
  header.read(6);  // from the 9 bytes already decrypted
  EXPECT_EQ(header.length(), 16u);
  EXPECT_EQ(header.total(), 13u);
  header.read(20);  // 17 beyond the 3 left over: two more units
  EXPECT_EQ(header.length(), 48u);
  EXPECT_EQ(header.total(), 33u);
  EXPECT_EQ(decryptor.units, (std::vector<size_t>{16, 32}));
  EXPECT_EQ(file.tell(), 48);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()), 48), plain.substr(0, 48));
  // Decrypted bytes beyond total are not handed out.
  uint8_t bytes[2] = {0xAA, 0xAA};
  for (int i = 0; i < 32; i++) header.get_byte();
  EXPECT_EQ(header.get_byte(), 32);
  header.get_bytes(bytes, 2);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(header.pos(), 33u);
}

// A file that ends inside a unit: the cut unit cannot be decrypted, so it is not counted.
TEST_F(ArchiveHeaderBuffer, EncryptedReadCountsOnlyWholeUnitsTheFileHeld) {
  XorDecryptor decryptor;
  open_with(std::string(20, '\x11'));
  HeaderBuffer header(file);
  header.attach_decryptor(&decryptor);
  header.read(7);
  header.read(20);
  EXPECT_EQ(header.length(), 16u);
  EXPECT_EQ(header.total(), 16u);
  EXPECT_EQ(decryptor.units, (std::vector<size_t>{16}));

  DiskFile empty_file;
  make_file("empty.bin", "");
  ASSERT_TRUE(empty_file.open(nullptr, name("empty.bin").c_str()));
  HeaderBuffer empty(empty_file);
  empty.attach_decryptor(&decryptor);
  empty.read(7);
  EXPECT_EQ(empty.total(), 0u);
  EXPECT_EQ(empty.length(), 0u);
}

TEST_F(ArchiveHeaderBuffer, CrcRunsFromOffsetTwoToTheCursorOrTheEnd) {
  open_with(std::string("\xFF\xFF") + "123456789");
  HeaderBuffer header(file);
  header.read(2);
  EXPECT_EQ(header.crc(false), 0xFFFFFFFFu);
  header.read(9);
  // The finished CRC-32 of "123456789" is 0xCBF43926; crc hands out the running value.
  EXPECT_EQ(header.crc(false), ~0xCBF43926u);
  header.get_u16();
  header.get_u32();
  EXPECT_EQ(header.crc(true), ~crc32_of("1234", 4));
  EXPECT_EQ(header.crc(false), ~0xCBF43926u);
}

struct NameCase {
  const char* what;
  std::string narrow;
  std::vector<uint8_t> encoded;
  size_t capacity;
  std::u16string expected;
};

// The encoded form and the output sit in buffers of exactly count bytes and capacity units, so
// the sanitizers see any access past either.
TEST(ArchiveUnicodeName, DecodesTheCompactForm) {
  const NameCase cases[] = {
      {"one run copies the narrow name", "abc", {0x00, 0xC0, 0x01}, 1024, u"abc"},
      {"high byte", "", {0x04, 0x40, 0x16}, 1024, u"\u0416"},
      {"corrected run", "ABC", {0x04, 0xC0, 0x80, 0x10}, 1024, u"\u0451\u0452"},
      {"low byte and full unit", "", {0x00, 0x20, 'x', 0x34, 0x12}, 1024, u"x\u1234"},
      {"second flag byte", "", {0x00, 0x00, 'a', 'b', 'c', 'd', 0x00, 'e'}, 1024, u"abcde"},
      {"run stops at capacity", "abcdef", {0x00, 0xC0, 0x04}, 4, u"abc"},
      {"units stop at capacity", "", {0x00, 0x00, 'a', 'b', 'c'}, 2, u"a"},
      {"capacity of one", "abc", {0x00, 0xC0, 0x01}, 1, u""},
      {"nothing after the high byte", "abc", {0x04}, 1024, u""},
      {"no bytes at all", "abc", {}, 1024, u""},
      {"flag byte without operand", "abc", {0x00, 0x00}, 1024, u""},
      {"full unit cut in half", "", {0x00, 0x20, 'x', 0x34}, 1024, u"x"},
      {"run without its length", "abc", {0x00, 0x30, 'x'}, 1024, u"x"},
      {"corrected run without its correction", "ABC", {0x04, 0xC0, 0x80}, 1024, u""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> narrow(std::max(c.capacity, c.narrow.size()), 0);
    memcpy(narrow.data(), c.narrow.data(), c.narrow.size());
    std::vector<uint8_t> encoded(c.encoded);
    std::vector<char16_t> out(c.capacity, u'#');
    decode_unicode_name(narrow.data(), encoded.empty() ? nullptr : encoded.data(), encoded.size(), out.data(),
                        c.capacity);
    EXPECT_EQ(std::u16string(out.data()), c.expected);
  }
}

TEST(ArchiveUnicodeName, WritesNothingWithoutCapacity) {
  const uint8_t encoded[] = {0x00, 0xC0, 0x01};
  const uint8_t narrow[] = {'a', 'b', 'c'};
  char16_t out = u'#';
  decode_unicode_name(narrow, encoded, sizeof encoded, &out, 0);
  EXPECT_EQ(out, u'#');
}

}  // namespace
