// ArchiveWriter. Headers are written twice: once before the data with the sizes and CRC open,
// and again in the same place, same length, when the data is through.
#include "pack/archive_writer.h"

#include <string.h>

#include "fs/crc32.h"
#include "fs/os.h"
#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"
#include "fs/user_interface.h"
#include "pack/lz_encoder.h"
#include "pack/name_field.h"

namespace {

constexpr uint32_t COPY_CHUNK = 1u << 18;
// Without FILE_LARGE: 0xFFFFFFFF itself would read as "size unknown".
constexpr uint64_t LARGEST_SMALL_SIZE = 0xFFFFFFFEu;
// Expected sizes above this reserve the 64-bit fields: room for a file to double while read.
constexpr uint64_t RESERVE_LARGE_ABOVE = 0x7FFFFFFFu;

// The bits a caller chooses; the writer sets the others from what it writes.
constexpr uint16_t CALLER_FILE_FLAGS =
    FILE_SPLIT_BEFORE | FILE_SPLIT_AFTER | FILE_ENCRYPTED | FILE_SOLID | FILE_VERSION;

bool is_separator_unit(char16_t unit) { return unit == '\\' || unit == '/'; }

bool is_plain_ascii(const char16_t* text, size_t units) {
  for (size_t i = 0; i < units; i++) {
    if (text[i] >= 0x80) return false;
  }
  return true;
}

}  // namespace

ArchiveWriter::ArchiveWriter(ByteSink& sink, bool keep_data_crc) : sink_(sink), keep_data_crc_(keep_data_crc) {}

ArchiveWriter::~ArchiveWriter() {
  secure_wipe(password_, sizeof password_);
  forget_secret(password_);
}

bool ArchiveWriter::set_password(const char* password, const uint8_t* header_salt) {
  secure_wipe(password_, sizeof password_);
  if (password == nullptr || password[0] == 0) return true;
  if (header_salt != nullptr) {
    memcpy(header_salt_, header_salt, SALT_SIZE);
  } else if (!os::random_bytes(header_salt_, SALT_SIZE)) {
    return false;
  }
  register_secret(password_, sizeof password_);
  copy_cut(password_, password, sizeof password_);
  return true;
}

void ArchiveWriter::begin_archive(uint16_t main_flags, uint8_t encrypt_version) {
  // The old comment form is never written: comments go into a "CMT" sub-block.
  main_flags = static_cast<uint16_t>(main_flags & ~MAIN_OLD_COMMENT);
  if (password_[0] != 0) {
    main_flags |= MAIN_HAS_ENCVER;
    if (encrypt_version == 0) encrypt_version = ENCRYPT_VERSION_DEFAULT;
  } else {
    main_flags = static_cast<uint16_t>(main_flags & ~MAIN_ENCRYPTED_HEADERS);
  }
  sink_.write(ARCHIVE_MARKER, MARKER_SIZE);
  encode_main_header(main_flags, encrypt_version, header_);
  write_block(header_);
  // The main header itself always stays readable.
  encrypt_headers_ = (main_flags & MAIN_ENCRYPTED_HEADERS) != 0;
  headers_at_least_36_ = (main_flags & MAIN_HAS_ENCVER) != 0 && encrypt_version >= 36;
}

// An encrypted header is keyed afresh from its salt (a cache hit after the first), so each one
// is a CBC stream of its own, as readers expect; the fill after it is zeros.
void ArchiveWriter::write_block(const ByteBuffer& header) {
  if (!encrypt_headers_) {
    sink_.write(header.data(), static_cast<uint32_t>(header.length()));
    return;
  }
  sink_.write(header_salt_, SALT_SIZE);
  encrypted_.clear();
  header_encryptor_.start(password_, header_salt_, headers_at_least_36_);
  header_encryptor_.encrypt(header.data(), header.length(), encrypted_);
  header_encryptor_.finish(encrypted_);
  sink_.write(encrypted_.data(), static_cast<uint32_t>(encrypted_.length()));
}

void ArchiveWriter::write_data(const void* data, size_t count) {
  if (count == 0) return;
  sink_.write(data, static_cast<uint32_t>(count));
  packed_count_ += count;
  if (keep_data_crc_) data_crc_ = crc32_update(data_crc_, data, count);
}

// An encrypted entry always has a salt: the caller's, or a fresh one. Key and IV both come from
// password and salt, so a salt shared by two entries would start both CBC streams from the same
// IV under the same key and show where their plaintexts begin alike. A fresh salt costs the
// reader one key derivation per entry, as it does for every archive of this kind.
bool ArchiveWriter::use_salt(const uint8_t* given) {
  if (given != nullptr) {
    memcpy(salt_, given, SALT_SIZE);
  } else if (password_[0] != 0 && (fields_.flags & FILE_ENCRYPTED)) {
    if (!os::random_bytes(salt_, SALT_SIZE)) return false;
  } else {
    return true;
  }
  fields_.salt = salt_;
  return true;
}

bool ArchiveWriter::add_comment(const uint8_t* data, uint32_t size, bool wide, const CommentCoding& coding) {
  if (entry_count_ > 0) return false;
  SubBlockInfo info;
  info.name = "CMT";
  info.attributes = wide ? SUB_WIDE_TEXT : 0;
  if (coding.encrypt && password_[0] != 0) info.flags = FILE_ENCRYPTED;
  if (coding.level <= 0 || size == 0) return add_sub_block(info, data, size);
  LzEncoder encoder(coding.level);
  encoder.begin_entry(false);
  encoder.write(data, size);
  encoder.end_entry(false);
  if (encoder.output_size() >= size) return add_sub_block(info, data, size);
  info.method = static_cast<uint8_t>(METHOD_STORE + (coding.level > LZ_LEVEL_BEST ? LZ_LEVEL_BEST : coding.level));
  if (!begin_sub_block(info)) return false;
  write_packed(encoder.output_data(), static_cast<uint32_t>(encoder.output_size()));
  return end_entry(size, crc32_of(data, size));
}

bool encode_comment_text(const char16_t* text, size_t units, ByteBuffer& bytes) {
  bytes.clear();
  bool wide = !is_plain_ascii(text, units);
  for (size_t i = 0; i < units; i++) {
    bytes.push_back(static_cast<uint8_t>(text[i]));
    if (wide) bytes.push_back(static_cast<uint8_t>(text[i] >> 8));
  }
  return wide;
}

bool ArchiveWriter::add_comment_text(const char16_t* text, size_t units, const CommentCoding& coding) {
  ByteBuffer bytes;
  bool wide = encode_comment_text(text, units, bytes);
  if (bytes.length() > 0xFFFFFFFFu) return false;
  return add_comment(bytes.data(), static_cast<uint32_t>(bytes.length()), wide, coding);
}

bool ArchiveWriter::add_sub_block(const SubBlockInfo& info, const uint8_t* data, uint32_t size) {
  if (!begin_sub_block(info)) return false;
  write_packed(data, size);
  return end_entry(size, crc32_of(data, size));
}

AddResult ArchiveWriter::add_directory(const EntryInfo& info) {
  EntryInfo folder = info;
  folder.is_dir = true;
  if (!begin_entry(folder)) return ADD_BAD_HEADER;
  return end_entry(0, 0) ? ADD_OK : ADD_BAD_HEADER;
}

AddResult ArchiveWriter::add_file(const EntryInfo& info, DataSource& source) {
  if (!begin_entry(info)) return ADD_BAD_HEADER;
  return copy_source(source);
}

AddResult ArchiveWriter::add_sub_block(const SubBlockInfo& info, DataSource& source) {
  if (!begin_sub_block(info)) return ADD_BAD_HEADER;
  return copy_source(source);
}

AddResult ArchiveWriter::copy_source(DataSource& source) {
  const uint64_t limit = fields_.force_large ? ~static_cast<uint64_t>(0) : LARGEST_SMALL_SIZE;
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t done = 0;
  const SourceRead read = read_source(source, limit, copy_buffer_, COPY_CHUNK, &crc, &done,
                                      [this](const uint8_t* data, uint32_t count) {
                                        write_packed(data, count);
                                        return true;
                                      });
  if (read == SOURCE_FAILED) {
    discard_entry();
    return ADD_READ_ERROR;
  }
  if (!end_entry(done, ~crc)) return ADD_BAD_HEADER;
  return read == SOURCE_TRUNCATED ? ADD_TRUNCATED : ADD_OK;
}

bool ArchiveWriter::begin_entry(const EntryInfo& info) {
  if (!info.name) return false;
  // A name ends at its last component: "dir\" is stored as "dir".
  char16_t name[NAME_SIZE];
  size_t units = 0;
  while (info.name[units] != 0) {
    if (units == NAME_SIZE - 1) return false;
    name[units] = info.name[units];
    units++;
  }
  while (units > 0 && is_separator_unit(name[units - 1])) units--;
  name[units] = 0;
  bool unicode = false;
  if (!encode_entry_name(name, name_field_, &unicode)) return false;

  fields_ = EntryFields();
  fields_.type = BLOCK_FILE;
  fields_.flags = static_cast<uint16_t>(info.flags & CALLER_FILE_FLAGS);
  if (unicode) fields_.flags |= FILE_UNICODE;
  if (info.is_dir) fields_.flags |= FILE_DICT_MASK;
  fields_.unpacked_size = info.is_dir ? 0 : info.expected_size;
  fields_.force_large = !info.is_dir && info.expected_size > RESERVE_LARGE_ABOVE;
  fields_.unpack_version = info.unpack_version;
  fields_.method = info.is_dir ? METHOD_STORE : info.method;
  fields_.attributes = info.is_dir ? info.attributes | 0x10 : info.attributes;
  fields_.name = name_field_.data();
  fields_.name_length = name_field_.length();
  if (!use_salt(info.salt)) return false;
  mtime_ = info.mtime;
  ctime_ = info.ctime;
  atime_ = info.atime;
  arctime_ = info.arctime;
  fields_.mtime = &mtime_;
  fields_.ctime = &ctime_;
  fields_.atime = &atime_;
  fields_.arctime = &arctime_;
  return begin_block(fields_);
}

bool ArchiveWriter::begin_sub_block(const SubBlockInfo& info) {
  if (!info.name) return false;
  name_field_.clear();
  name_field_.append(reinterpret_cast<const uint8_t*>(info.name), strlen(info.name));
  extra_.clear();
  if (info.extra_size > 0) extra_.append(info.extra, info.extra_size);

  fields_ = EntryFields();
  fields_.type = BLOCK_SUB;
  fields_.flags = static_cast<uint16_t>(info.flags & CALLER_FILE_FLAGS);
  fields_.unpack_version = info.unpack_version;
  fields_.method = info.method;
  fields_.attributes = info.attributes;
  fields_.name = name_field_.data();
  fields_.name_length = name_field_.length();
  fields_.extra = extra_.data();
  fields_.extra_size = extra_.length();
  if (!use_salt(info.salt)) return false;
  mtime_ = info.mtime;
  fields_.mtime = &mtime_;
  return begin_block(fields_);
}

bool ArchiveWriter::begin_block(EntryFields& fields) {
  in_entry_ = false;
  encrypting_entry_ = false;
  if (!encode_entry_header(fields, header_)) return false;
  header_start_ = sink_.tell();
  header_size_ = header_.length();
  write_block(header_);
  in_entry_ = true;
  packed_count_ = 0;
  data_crc_at_begin_ = data_crc_;
  // Without a password FILE_ENCRYPTED is only a flag: the caller's bytes go out as they are.
  if (password_[0] != 0 && (fields.flags & FILE_ENCRYPTED)) {
    encrypting_entry_ = true;
    data_encryptor_.start(password_, fields.salt, fields.unpack_version >= 36);
  }
  return true;
}

void ArchiveWriter::write_packed(const void* data, uint32_t count) {
  if (count == 0) return;
  if (!encrypting_entry_) {
    write_data(data, count);
    return;
  }
  encrypted_.clear();
  data_encryptor_.encrypt(data, count, encrypted_);
  write_data(encrypted_.data(), encrypted_.length());
}

bool ArchiveWriter::end_entry(uint64_t unpacked_size, uint32_t data_crc) {
  if (!in_entry_) return false;
  if (encrypting_entry_) {
    encrypted_.clear();
    data_encryptor_.finish(encrypted_);
    write_data(encrypted_.data(), encrypted_.length());
    encrypting_entry_ = false;
  }
  fields_.packed_size = packed_count_;
  fields_.unpacked_size = unpacked_size;
  fields_.data_crc = data_crc;
  if (!encode_entry_header(fields_, header_) || header_.length() != header_size_) {
    discard_entry();
    return false;
  }
  int64_t end = sink_.tell();
  sink_.seek(header_start_);
  write_block(header_);
  sink_.seek(end);
  in_entry_ = false;
  if (fields_.type == BLOCK_FILE) entry_count_++;
  return true;
}

void ArchiveWriter::discard_entry() {
  if (!in_entry_) return;
  sink_.seek(header_start_);
  data_crc_ = data_crc_at_begin_;
  packed_count_ = 0;
  in_entry_ = false;
  encrypting_entry_ = false;
}

void ArchiveWriter::end_archive(uint16_t end_flags, uint16_t volume_number) {
  encode_end_header(end_flags, ~data_crc_, volume_number, header_);
  write_block(header_);
  sink_.truncate_here();
}
