// ArchiveReader: opens an archive file (the module itself or a further volume), finds the
// marker, and reads the block headers one at a time into typed records. It reads no entry data:
// the data of a block is the last packed_size64 bytes before next_block.
#pragma once

#include <stdint.h>

#include "archive/block_headers.h"
#include "archive/extraction_options.h"
#include "archive/header_buffer.h"
#include "crypt/crypt_context.h"
#include "fs/disk_file.h"

// What the reader needs of its header decryptor: keyed afresh for every encrypted header, then
// decrypting the header's 16-byte units.
class HeaderDecryptor : public BlockDecryptor {
 public:
  virtual void set_key(const char* password, const uint8_t* salt, bool new_version) = 0;

 protected:
  ~HeaderDecryptor() = default;
};

// The reader's own header decryptor: AES-128 CBC keyed from the password and the header's salt.
class CryptHeaderDecryptor final : public HeaderDecryptor {
 public:
  void set_key(const char* password, const uint8_t* salt, bool new_version) override {
    context.set_key(password, salt, new_version);
  }
  void cbc_decrypt(uint8_t* data, size_t count) override { context.cbc_decrypt(data, count); }

  CryptContext context;
};

class ArchiveReader : public DiskFile {
 public:
  // Without options the reader uses a record of its own with the initial values.
  explicit ArchiveReader(ExtractionOptions* options = nullptr);
  ~ArchiveReader() override;

  // Opens and checks the archive; a main header that fails its CRC is reported and refused
  // unless tolerate_bad_main_crc, as check_archive does.
  bool open_archive(const char* name, const char16_t* wide = nullptr, bool tolerate_bad_main_crc = false);
  bool check_archive(bool tolerate_bad_main_crc);
  void check_archive_or_stop(bool tolerate_bad_main_crc);
  // Header byte count, 0 when there is no further block.
  int read_block();
  void skip_block();
  int find_block(int type);
  int find_named_block(const char* name);

  bool is_directory() const { return (file_header.head_flags & FILE_DICT_MASK) == FILE_DICT_MASK; }
  bool is_volume_label() const { return file_header.host_os <= 2 && (file_header.attributes & 0x08) != 0; }
  void normalize_attributes();

  ExtractionOptions* options;
  // False for a first look whose caller leaves the report of a bad main header CRC to the
  // extraction that follows, so that it is given once.
  bool report_bad_main_crc = true;
  uint8_t header_salt[SALT_SIZE] = {};
  BlockHeader block_header = {};
  ArchiveHeader archive_header = {};
  EntryHeader file_header{};
  EntryHeader sub_header{};
  EndHeader end_header = {};
  int current_type = 0;
  int64_t block_start = 0;
  int64_t next_block = 0;
  uint32_t sfx_offset = 0;
  uint16_t computed_crc = 0;
  bool main_header_crc_ok = true;  // as check_archive found it
  bool is_solid = false;
  bool has_comment = false;
  bool headers_encrypted = false;
  bool header_broken = false;
  // Points at the reader's own decryptor; tests may put a stand-in here. Null: an archive with
  // encrypted headers reads as one whose password is wrong.
  HeaderDecryptor* header_decryptor;

 private:
  bool search_marker();
  void look_ahead_for_comment();
  bool prepare_header_decryption(HeaderBuffer& header);
  bool parse_entry(HeaderBuffer& header, EntryHeader& entry);
  void decode_entry_name(EntryHeader& entry, const char* field, size_t held);
  void read_extended_time(HeaderBuffer& header, EntryHeader& entry);
  bool zero_tail_before_position();
  void report_broken_header();

  ExtractionOptions* own_options_ = nullptr;
  CryptHeaderDecryptor own_header_decryptor_;
};
