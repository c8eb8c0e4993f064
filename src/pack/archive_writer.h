// ArchiveWriter: writes a Zub archive block by block to a ByteSink: the marker and main header,
// the comment, file and folder entries, service sub-blocks and the end block. An entry's header
// goes out before its data with the sizes still open and is finished in place once the data is
// through, so a file is read once and never held in memory, whatever its size.
//
// Call sequence: optionally set_password; begin_archive; optionally add_comment (before any
// entry); add_file, add_directory and add_sub_block in archive order, or begin_entry /
// write_packed / end_entry for data that a packer produces; end_archive.
//
// Encryption: with a password, the data of entries begun with FILE_ENCRYPTED is encrypted as it
// is written (AES-128 CBC from the password and an 8-byte salt, FILE_SALT, fresh for each
// entry), and MAIN_ENCRYPTED_HEADERS encrypts every header after the main header, each one
// behind its salt and in whole 16-byte units. One random header salt serves all headers, so
// that a reader derives the header key once (the derivation is deliberately slow) before it
// can even list the archive; a header's CBC stream starts with its own CRC, which differs from
// header to header.
// The derivation's version flag follows what readers use: an entry's unpack_version (36 or
// more) for its data, the main header's encrypt_version for headers; archives written with a
// password carry MAIN_HAS_ENCVER with encrypt_version 29 unless told otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "archive/block_headers.h"
#include "fs/buffer.h"
#include "fs/times.h"
#include "fs/strings.h"
#include "pack/byte_streams.h"
#include "pack/cbc_encryptor.h"
#include "pack/header_encoder.h"

// The encryption version stored with a password: that of version 29 data, whose key
// derivation has the version flag off.
constexpr uint8_t ENCRYPT_VERSION_DEFAULT = 29;

struct EntryInfo {
  const char16_t* name = nullptr;  // path inside the archive, "\" or "/" between folders
  bool is_dir = false;
  uint32_t attributes = 0;  // MS-DOS style bits; a folder always gets 0x10
  // Year 0: not stored. mtime is always stored in MS-DOS form, the rest to 100 ns.
  TimeRecord mtime = {}, ctime = {}, atime = {}, arctime = {};
  // The unpacked size as listed. Above 2 GB the header reserves the 64-bit size fields, so a
  // file that grows while it is read still fits the header written before its data.
  uint64_t expected_size = 0;
  uint16_t flags = 0;  // FILE_SOLID, FILE_ENCRYPTED, FILE_SPLIT_BEFORE, FILE_SPLIT_AFTER
  uint8_t method = METHOD_STORE;
  uint8_t unpack_version = UNPACK_VERSION_DEFAULT;
  // SALT_SIZE bytes: FILE_SALT. An encrypted entry without one gets the archive's data salt.
  const uint8_t* salt = nullptr;
};

struct SubBlockInfo {
  const char* name = nullptr;  // plain ASCII: "CMT", "ACL", "STM"
  uint32_t attributes = 0;     // SUB_WIDE_TEXT for a UTF-16 comment
  const uint8_t* extra = nullptr;  // service parameters (the stream name of "STM")
  size_t extra_size = 0;
  uint16_t flags = 0;
  uint8_t method = METHOD_STORE;
  uint8_t unpack_version = UNPACK_VERSION_DEFAULT;
  const uint8_t* salt = nullptr;
  TimeRecord mtime = {};
};

// How the comment's data is stored: packed at level 1..5 when that makes it smaller (0 stores),
// and encrypted with the archive's password.
struct CommentCoding {
  int level = 0;
  bool encrypt = false;
};

// A comment's bytes as stored: plain ASCII narrow, anything else UTF-16 little-endian (true).
bool encode_comment_text(const char16_t* text, size_t units, ByteBuffer& bytes);

enum AddResult {
  ADD_OK,
  ADD_BAD_HEADER,  // the name or the header cannot be stored; nothing was written
  ADD_READ_ERROR,  // the source failed; the entry was dropped
  ADD_TRUNCATED,   // the source outgrew what its header can say; stored up to that size
};

class ArchiveWriter {
 public:
  // With keep_data_crc the writer runs a CRC-32 over all data it writes, for END_DATA_CRC.
  explicit ArchiveWriter(ByteSink& sink, bool keep_data_crc = false);
  // Wipes the writer's copy of the password.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Before begin_archive: the password (ANSI code page, at most 127 bytes kept) for encrypted
  // entries and headers; empty or null for none. Draws the header salt from the operating
  // system unless one is given (tests fix it, so that what a wrong key makes of the headers is
  // the same in every run); false, and no password, when the system gives none.
  bool set_password(const char* password, const uint8_t* header_salt = nullptr);

  // The marker and the main header at the sink's current position. Without a password
  // MAIN_ENCRYPTED_HEADERS is dropped; with one, MAIN_HAS_ENCVER is set and an encrypt_version
  // of 0 becomes ENCRYPT_VERSION_DEFAULT.
  void begin_archive(uint16_t main_flags = 0, uint8_t encrypt_version = 0);

  // The archive comment as a "CMT" sub-block; only before the first entry, where readers look
  // for it. add_comment_text stores plain ASCII as narrow text and anything else as UTF-16,
  // which every reader turns into its own code page.
  bool add_comment(const uint8_t* data, uint32_t size, bool wide, const CommentCoding& coding = CommentCoding());
  bool add_comment_text(const char16_t* text, size_t units, const CommentCoding& coding = CommentCoding());

  // A stored sub-block with its data from memory, or with all the data the source gives.
  bool add_sub_block(const SubBlockInfo& info, const uint8_t* data, uint32_t size);
  AddResult add_sub_block(const SubBlockInfo& info, DataSource& source);

  // A folder entry: FILE_DICT_MASK, attribute 0x10, no data.
  AddResult add_directory(const EntryInfo& info);
  // A stored file entry with all the data the source gives.
  AddResult add_file(const EntryInfo& info, DataSource& source);

  // An entry whose data the caller writes: begin, write the packed bytes, end with the unpacked
  // size and the CRC-32 of the unpacked data. end_entry returns false, and drops the entry,
  // when the sizes outgrew the header written by begin. For an encrypted entry write_packed
  // encrypts on the way, and end_entry adds the fill of the last 16-byte unit.
  bool begin_entry(const EntryInfo& info);
  bool begin_sub_block(const SubBlockInfo& info);
  void write_packed(const void* data, uint32_t count);
  bool end_entry(uint64_t unpacked_size, uint32_t data_crc);
  // Forgets the entry begun last; what follows is written over it.
  void discard_entry();

  // The end block, then the sink is cut there. END_DATA_CRC stores the CRC of all data written
  // (needs keep_data_crc); END_VOLUME_NUMBER stores volume_number.
  void end_archive(uint16_t end_flags = 0, uint16_t volume_number = 0);

  // Bytes of data stored for the entry so far (encrypted ones once they fill a unit).
  uint64_t packed_so_far() const { return packed_count_; }
  uint32_t archive_data_crc() const { return ~data_crc_; }
  int entry_count() const { return entry_count_; }

 private:
  bool begin_block(EntryFields& fields);
  // The stored data of the block begun last, then its end.
  AddResult copy_source(DataSource& source);
  bool use_salt(const uint8_t* given);
  // A header as stored: as it is, or behind the header salt and encrypted.
  void write_block(const ByteBuffer& header);
  // Entry data as stored: counted and, with keep_data_crc, in the data CRC.
  void write_data(const void* data, size_t count);

  ByteSink& sink_;
  bool keep_data_crc_;
  uint32_t data_crc_ = 0xFFFFFFFFu;

  // The entry begun last, kept to write its header again at the end.
  bool in_entry_ = false;
  EntryFields fields_;
  ByteBuffer name_field_, extra_, header_;
  uint8_t salt_[SALT_SIZE] = {};
  TimeRecord mtime_ = {}, ctime_ = {}, atime_ = {}, arctime_ = {};
  int64_t header_start_ = 0;
  size_t header_size_ = 0;
  uint64_t packed_count_ = 0;
  uint32_t data_crc_at_begin_ = 0xFFFFFFFFu;

  int entry_count_ = 0;
  ByteBuffer copy_buffer_;

  // Encryption.
  char password_[PASSWORD_SIZE] = {};
  uint8_t header_salt_[SALT_SIZE] = {};
  bool encrypt_headers_ = false;
  bool headers_at_least_36_ = false;
  bool encrypting_entry_ = false;
  CbcEncryptor data_encryptor_, header_encryptor_;
  ByteBuffer encrypted_;
};
