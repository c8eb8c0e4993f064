// The writing side of encryption at the byte level: the CBC stream in 16-byte units, and what the
// ArchiveWriter stores with a password (salts, encrypted data with its fill, encrypted headers
// behind their salts, the encryption version), read back here with the CryptContext alone.
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypt/crypt_context.h"
#include "crypt/key_derivation.h"
#include "pack/archive_writer.h"
#include "pack/cbc_encryptor.h"
#include "support/memory_sink.h"
#include "support/parsed_blocks.h"

namespace {

using parsed::Block;
using parsed::byte_at;
using parsed::u16_at;

std::string pattern(size_t size, int seed = 0) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i++) s[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
  return s;
}

std::string decrypt(const std::string& bytes, const char* password, const std::string& salt, bool at_least_36) {
  CryptContext context;
  context.set_key(password, reinterpret_cast<const uint8_t*>(salt.data()), at_least_36);
  std::string plain = bytes;
  context.cbc_decrypt(reinterpret_cast<uint8_t*>(&plain[0]), plain.size());
  return plain;
}

size_t whole_units(size_t n) { return (n + 15) / 16 * 16; }

TEST(CryptCbcEncryptor, PiecesGiveTheSameStreamAsOneCallWithZeroFill) {
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string plain = pattern(100);
  // The reference: the whole text filled up with zeros, encrypted in one call.
  std::string expected = plain + std::string(whole_units(plain.size()) - plain.size(), '\0');
  {
    CryptContext context;
    context.set_key("pw", salt, false);
    context.cbc_encrypt(reinterpret_cast<uint8_t*>(&expected[0]), expected.size());
  }
  const std::vector<std::vector<size_t>> splits = {{100}, {1, 15, 16, 17, 0, 51}, {33, 33, 34}, {64, 36}, {7, 93}};
  for (const std::vector<size_t>& pieces : splits) {
    SCOPED_TRACE(pieces.size());
    CbcEncryptor encryptor;
    encryptor.start("pw", salt, false);
    ByteBuffer out;
    size_t at = 0;
    for (size_t n : pieces) {
      encryptor.encrypt(plain.data() + at, n, out);
      at += n;
      EXPECT_EQ(out.length(), at / 16 * 16);  // whole units go out as soon as they are complete
    }
    encryptor.finish(out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.length()), expected);
    // A fresh start begins the chain at the initialisation vector again.
    ByteBuffer again;
    encryptor.start("pw", salt, false);
    encryptor.encrypt(plain.data(), 16, again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data()), 16), expected.substr(0, 16));
  }
  // Nothing pending: finish adds nothing.
  CbcEncryptor encryptor;
  encryptor.start("pw", salt, false);
  ByteBuffer out;
  encryptor.encrypt(plain.data(), 32, out);
  encryptor.finish(out);
  EXPECT_EQ(out.length(), 32u);
}

class CryptWriter : public testing::Test {
 protected:
  void SetUp() override { key_cache.clear(); }
  void TearDown() override { key_cache.clear(); }

  static EntryInfo entry(const char16_t* name, uint16_t flags) {
    EntryInfo info;
    info.name = name;
    info.attributes = 0x20;
    info.flags = flags;
    return info;
  }
  static void add(ArchiveWriter& writer, const EntryInfo& info, const std::string& data) {
    MemorySource source(data.data(), data.size());
    EXPECT_EQ(writer.add_file(info, source), ADD_OK);
  }
};

TEST_F(CryptWriter, EncryptedEntriesCarryTheirOwnSaltAndWholeUnits) {
  MemorySink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.set_password("secret"));
  writer.begin_archive();
  const std::string sizes_plain[] = {pattern(5, 1), pattern(0), pattern(32, 2), pattern(70000, 3)};
  for (const std::string& data : sizes_plain) add(writer, entry(u"e.bin", FILE_ENCRYPTED), data);
  add(writer, entry(u"plain.txt", 0), "in the clear");
  writer.end_archive();

  std::vector<Block> blocks = parsed::parse_archive(sink.bytes);
  ASSERT_EQ(blocks.size(), 7u);
  // Main header: 14 bytes with the encryption version of version 29 data.
  EXPECT_EQ(blocks[0].flags, static_cast<uint32_t>(MAIN_HAS_ENCVER));
  EXPECT_EQ(blocks[0].size, 14u);
  EXPECT_EQ(byte_at(sink.bytes, 7 + 13), ENCRYPT_VERSION_DEFAULT);
  std::set<std::string> salts;
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const Block& b = blocks[1 + i];
    EXPECT_TRUE(b.crc_ok);
    EXPECT_EQ(b.flags & (FILE_ENCRYPTED | FILE_SALT), static_cast<uint32_t>(FILE_ENCRYPTED | FILE_SALT));
    EXPECT_EQ(b.unpacked_size, sizes_plain[i].size());
    EXPECT_EQ(b.packed_size, whole_units(sizes_plain[i].size()));
    EXPECT_EQ(b.data_crc, parsed::bitwise_crc32(sizes_plain[i]));
    // The salt is the last 8 bytes of the header (no extended time here); each entry has its
    // own, so that no two CBC streams share key and IV.
    std::string entry_salt = b.header.substr(b.header.size() - 8);
    EXPECT_TRUE(salts.insert(entry_salt).second);
    std::string plain = decrypt(b.data, "secret", entry_salt, false);
    EXPECT_EQ(plain, sizes_plain[i] + std::string(b.packed_size - sizes_plain[i].size(), '\0'));
    if (!sizes_plain[i].empty()) {
      EXPECT_NE(b.data.substr(0, 16), plain.substr(0, 16));
    }
  }
  EXPECT_EQ(blocks[5].flags & (FILE_ENCRYPTED | FILE_SALT), 0u);
  EXPECT_EQ(blocks[5].data, "in the clear");
  EXPECT_EQ(blocks[6].type, static_cast<uint32_t>(BLOCK_END));
}

TEST_F(CryptWriter, EncryptedHeadersFollowTheirSaltInWholeUnits) {
  MemorySink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.set_password("secret"));
  writer.begin_archive(MAIN_ENCRYPTED_HEADERS);
  add(writer, entry(u"hidden-name.txt", FILE_ENCRYPTED), pattern(40, 4));
  add(writer, entry(u"open-data.txt", 0), "visible only to the password holder");
  writer.end_archive();
  const std::string& bytes = sink.bytes;

  // The marker and the main header stay readable.
  Block main = parsed::parse_block(bytes, 7);
  EXPECT_TRUE(main.crc_ok);
  EXPECT_EQ(main.flags, static_cast<uint32_t>(MAIN_ENCRYPTED_HEADERS | MAIN_HAS_ENCVER));
  EXPECT_EQ(byte_at(bytes, 20), ENCRYPT_VERSION_DEFAULT);
  // Names are in headers only; the data of the entry without FILE_ENCRYPTED stays plain.
  EXPECT_EQ(bytes.find("hidden-name"), std::string::npos);
  EXPECT_EQ(bytes.find("open-data"), std::string::npos);
  EXPECT_NE(bytes.find("visible only"), std::string::npos);

  // Each later block: salt, header encrypted in whole units (its own CBC stream), then data.
  size_t at = 21;
  std::vector<Block> blocks;
  std::string header_salt;
  while (at < bytes.size()) {
    std::string salt = bytes.substr(at, 8);
    if (header_salt.empty()) header_salt = salt;
    EXPECT_EQ(salt, header_salt);
    std::string first = decrypt(bytes.substr(at + 8, 16), "secret", salt, false);
    size_t size = u16_at(first, 5);
    ASSERT_GE(size, 7u);
    std::string header = decrypt(bytes.substr(at + 8, whole_units(size)), "secret", salt, false);
    EXPECT_EQ(header.substr(size), std::string(whole_units(size) - size, '\0'));  // zero fill
    Block b = parsed::parse_block(header.substr(0, size) + bytes.substr(at + 8 + whole_units(size)), 0);
    EXPECT_TRUE(b.crc_ok);
    blocks.push_back(b);
    at += 8 + whole_units(size) + b.data.size();
  }
  EXPECT_EQ(at, bytes.size());
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].name_field, "hidden-name.txt");
  EXPECT_EQ(blocks[0].packed_size, 48u);
  std::string data_salt = blocks[0].header.substr(blocks[0].size - 8);
  EXPECT_NE(data_salt, header_salt);
  EXPECT_EQ(decrypt(blocks[0].data, "secret", data_salt, false), pattern(40, 4) + std::string(8, '\0'));
  EXPECT_EQ(blocks[1].data, "visible only to the password holder");
  EXPECT_EQ(blocks[2].type, static_cast<uint32_t>(BLOCK_END));
}

TEST_F(CryptWriter, VersionFlagFollowsEncryptVersionAndUnpackVersion) {
  // A 40-character password makes the two derivations differ.
  const char* password = "forty characters of password, for L = 88";
  MemorySink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.set_password(password));
  writer.begin_archive(MAIN_ENCRYPTED_HEADERS, 36);
  EntryInfo info = entry(u"v36.bin", FILE_ENCRYPTED);
  info.unpack_version = 36;
  add(writer, info, pattern(20, 5));
  writer.end_archive();
  const std::string& bytes = sink.bytes;
  EXPECT_EQ(byte_at(bytes, 20), 36u);
  const std::string salt = bytes.substr(21, 8);
  std::string first = decrypt(bytes.substr(29, 16), password, salt, true);
  EXPECT_EQ(byte_at(first, 2), static_cast<uint32_t>(BLOCK_FILE));
  // The whole unit, not one byte: a wrong key gives 116 in any one byte once in 256 salts.
  EXPECT_NE(decrypt(bytes.substr(29, 16), password, salt, false), first);
  size_t size = u16_at(first, 5);
  std::string header = decrypt(bytes.substr(29, whole_units(size)), password, salt, true).substr(0, size);
  Block b = parsed::parse_block(header + bytes.substr(29 + whole_units(size)), 0);
  EXPECT_EQ(decrypt(b.data, password, header.substr(size - 8), true), pattern(20, 5) + std::string(12, '\0'));
}

TEST_F(CryptWriter, WithoutAPasswordNothingIsEncrypted) {
  MemorySink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.set_password(""));
  writer.begin_archive(MAIN_ENCRYPTED_HEADERS);
  add(writer, entry(u"raw.bin", FILE_ENCRYPTED), "raw bytes");
  writer.end_archive();
  std::vector<Block> blocks = parsed::parse_archive(sink.bytes);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].flags, 0u);
  EXPECT_EQ(blocks[1].flags & (FILE_ENCRYPTED | FILE_SALT), static_cast<uint32_t>(FILE_ENCRYPTED));
  EXPECT_EQ(blocks[1].data, "raw bytes");
}

TEST_F(CryptWriter, EverySetPasswordDrawsNewSalts) {
  std::vector<std::string> salts;
  for (int i = 0; i < 2; i++) {
    MemorySink sink;
    ArchiveWriter writer(sink);
    ASSERT_TRUE(writer.set_password("pw"));
    writer.begin_archive(MAIN_ENCRYPTED_HEADERS);
    add(writer, entry(u"e", FILE_ENCRYPTED), "x");
    writer.end_archive();
    salts.push_back(sink.bytes.substr(21, 8));
  }
  EXPECT_NE(salts[0], salts[1]);
  EXPECT_NE(salts[0], std::string(8, '\0'));
}

}  // namespace
