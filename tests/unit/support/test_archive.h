// Small archives for extraction tests, written with the ArchiveWriter into a file: stored
// entries from memory, entries whose header says what the test wants (method, version, flags,
// sizes, a wrong CRC), and raw blocks.
#pragma once

#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"

class TestArchive {
 public:
  // name: the engine's form of the archive's path. With a password, entries with
  // FILE_ENCRYPTED are encrypted, and MAIN_ENCRYPTED_HEADERS encrypts the headers behind a
  // fixed salt: with a random one, what a wrong password makes of the first header would be a
  // file header in one run of 256 and add its own complaint.
  explicit TestArchive(const std::string& name, uint16_t main_flags = 0, const char* password = nullptr)
      : sink_(file_), writer_(sink_) {
    static const uint8_t header_salt[SALT_SIZE] = {0x5a, 0x17, 0xc3, 0x08, 0x9e, 0x41, 0x2d, 0xf6};
    EXPECT_TRUE(file_.create(name.c_str()));
    EXPECT_TRUE(writer_.set_password(password, header_salt));
    writer_.begin_archive(main_flags);
  }

  static EntryInfo entry(const char16_t* name, uint32_t attributes = 0x20) {
    EntryInfo info;
    info.name = name;
    info.attributes = attributes;
    return info;
  }

  void add_file(const EntryInfo& info, const std::string& data) {
    MemorySource source(data.data(), data.size());
    EXPECT_EQ(writer_.add_file(info, source), ADD_OK);
  }
  void add_file(const char16_t* name, const std::string& data) { add_file(entry(name), data); }

  void add_folder(const EntryInfo& info) { EXPECT_EQ(writer_.add_directory(info), ADD_OK); }

  // The header states unpacked_size and the CRC of data with crc_xor applied; data is stored
  // as it is, whatever the method says.
  void add_raw_entry(const EntryInfo& info, const std::string& data, uint64_t unpacked_size,
                     uint32_t crc_xor = 0) {
    ASSERT_TRUE(writer_.begin_entry(info));
    writer_.write_packed(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(writer_.end_entry(unpacked_size, crc32_of(data.data(), data.size()) ^ crc_xor));
  }

  void add_sub_block(const char* name, const std::string& data) {
    SubBlockInfo info;
    info.name = name;
    add_sub_block(info, data);
  }
  void add_sub_block(const SubBlockInfo& info, const std::string& data) {
    EXPECT_TRUE(writer_.add_sub_block(info, reinterpret_cast<const uint8_t*>(data.data()),
                                      static_cast<uint32_t>(data.size())));
  }
  // As add_raw_entry, for a sub-block.
  void add_raw_sub_block(const SubBlockInfo& info, const std::string& data, uint64_t unpacked_size,
                         uint32_t crc_xor = 0) {
    ASSERT_TRUE(writer_.begin_sub_block(info));
    writer_.write_packed(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(writer_.end_entry(unpacked_size, crc32_of(data.data(), data.size()) ^ crc_xor));
  }

  // For what the helpers here do not cover (the service blocks zub writes after an entry).
  ArchiveWriter& writer() { return writer_; }

  // A header of a type the reader does not parse: 7 bytes, no data.
  void add_bare_block(uint8_t type) {
    const uint8_t block[7] = {0, 0, type, 0, 0, 7, 0};
    sink_.write(block, sizeof block);
  }

  void finish() {
    writer_.end_archive();
    EXPECT_TRUE(file_.close());
  }

 private:
  DiskFile file_;
  FileSink sink_;
  ArchiveWriter writer_;
};
