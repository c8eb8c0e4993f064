// ArchiveReader: the marker search, the main header and the comment look-ahead, and the block
// loop that parses one header at a time into the records.
#include "archive/archive_reader.h"

#include <string.h>

#include <new>

#include "archive/unicode_name.h"
#include "fs/error_reporter.h"
#include "fs/messages.h"
#include "fs/user_interface.h"

namespace {

constexpr size_t MARKER_SEARCH_BUFFER = 524288;
// The marker and a 13-byte main header are never encrypted.
constexpr int64_t FIRST_ENCRYPTED_OFFSET = MARKER_SIZE + MAIN_HEADER_SIZE;
constexpr size_t NAME_FIELD_LIMIT = 4095;
constexpr uint8_t HOST_OS_FIRST_UNKNOWN = 6;
constexpr uint8_t HOST_OS_FIRST_NON_DOS = 3;
constexpr uint32_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr int KEEP_ALIVE_BLOCKS = 128;

// Positions stay within INT64_MAX: a size that would take one past it comes from a broken header.
bool advance(int64_t& position, uint64_t amount) {
  if (position < 0 || amount > static_cast<uint64_t>(INT64_MAX - position)) return false;
  position += static_cast<int64_t>(amount);
  return true;
}

}  // namespace

ArchiveReader::ArchiveReader(ExtractionOptions* given_options)
    : options(given_options), header_decryptor(&own_header_decryptor_) {
  if (!options) {
    own_options_ = new (std::nothrow) ExtractionOptions();
    if (!own_options_) report_memory_error();
    options = own_options_;
  }
  share_write = options->archive_share_write;
  archive_header.head_type = BLOCK_MAIN;
  archive_header.head_size = MAIN_HEADER_SIZE;
}

// The file itself is closed by the DiskFile.
ArchiveReader::~ArchiveReader() { delete own_options_; }

bool ArchiveReader::open_archive(const char* archive_name, const char16_t* wide, bool tolerate_bad_main_crc) {
  share_write = options->archive_share_write;
  if (!open_or_report(archive_name, wide)) return false;
  if (check_archive(tolerate_bad_main_crc)) return true;
  log_error_unless_cancelled(get_message_text(MSG_UNKNOWN_FORMAT));
  close();
  return false;
}

void ArchiveReader::check_archive_or_stop(bool tolerate_bad_main_crc) {
  if (check_archive(tolerate_bad_main_crc)) return;
  log_error_unless_cancelled(get_message_text(MSG_UNKNOWN_FORMAT));
  fatal_exit(EXIT_FATAL);
}

bool ArchiveReader::check_archive(bool tolerate_bad_main_crc) {
  // The marker at the start of the file.
  headers_encrypted = false;
  uint8_t start[MARKER_SIZE];
  if (read(start, MARKER_SIZE) != MARKER_SIZE) return false;
  // Otherwise the marker further on, after a self-extracting module.
  sfx_offset = 0;
  if (!is_marker(start) && !search_marker()) return false;
  // Whatever follows the marker must be a main header, or the records would be stale.
  if (read_block() == 0 || current_type != BLOCK_MAIN) return false;
  skip_block();
  // A main header with a wrong CRC is reported; the caller may go on anyway.
  main_header_crc_ok = computed_crc == archive_header.head_crc;
  if (!main_header_crc_ok) {
    if (report_bad_main_crc) log_error_unless_cancelled(get_message_text(MSG_ARCHIVE_HEADER_CORRUPT));
    if (!tolerate_bad_main_crc) return false;
  }
  // The archive's flags.
  const uint16_t flags = archive_header.head_flags;
  is_solid = (flags & MAIN_SOLID) != 0;
  has_comment = (flags & MAIN_OLD_COMMENT) != 0;
  headers_encrypted = (flags & MAIN_ENCRYPTED_HEADERS) != 0;
  // Encryption newer than this reader knows cannot be read.
  if (archive_header.encrypt_version > 36) {
    set_exit_code(EXIT_WARNING);
    return false;
  }
  // Whether the archive has a comment.
  look_ahead_for_comment();
  return true;
}

// Bytes past those read never match, so a marker is found only when all seven were read.
bool ArchiveReader::search_marker() {
  const int64_t start = tell();
  ByteBuffer window;
  window.reserve(MARKER_SEARCH_BUFFER);
  int got = read(window.data(), static_cast<uint32_t>(MARKER_SEARCH_BUFFER - 16));
  const uint8_t* bytes = window.data();
  for (int i = 0; i + MARKER_SIZE <= got; i++) {
    if (bytes[i] != MARKER_HEAD || !is_marker(bytes + i)) continue;
    sfx_offset = static_cast<uint32_t>(start + i);
    seek_or_stop(0, sfx_offset);
    uint8_t marker[MARKER_SIZE];
    read(marker, MARKER_SIZE);
    return true;
  }
  return false;
}

// The comment sub-block of the new form follows the main header, possibly after other
// sub-blocks; anything else ends the search.
void ArchiveReader::look_ahead_for_comment() {
  SavedPosition saved(*this);
  const int64_t saved_block_start = block_start;
  const int64_t saved_next_block = next_block;
  while (read_block() != 0 && current_type == BLOCK_SUB) {
    if (strcmp(sub_header.name, "CMT") == 0) has_comment = true;
    skip_block();
  }
  block_start = saved_block_start;
  next_block = saved_next_block;
  saved.release();
}

int ArchiveReader::read_block() {
  // A reader closed after a failed encrypted header has no further block.
  if (!is_open()) return 0;
  // Where this block starts.
  block_start = tell();
  HeaderBuffer header(*this);
  // Headers after the first are encrypted when the main header says so.
  const bool decrypting = headers_encrypted && block_start >= sfx_offset + FIRST_ENCRYPTED_OFFSET;
  if (decrypting && !prepare_header_decryption(header)) return 0;
  // The fixed part of the block header; none at all is the end of the archive.
  header.read(BLOCK_HEADER_SIZE);
  if (header.total() == 0) {
    const int64_t file_size = size();
    if (block_start > file_size || next_block > file_size) {
      log_error_unless_cancelled(get_message_text(MSG_UNEXPECTED_END));
      set_exit_code(EXIT_WARNING);
    }
    return 0;
  }
  // The fields every block has.
  block_header.head_crc = header.get_u16();
  block_header.head_type = header.get_byte();
  block_header.head_flags = header.get_u16();
  block_header.head_size = header.get_u16();
  const int type = block_header.head_type;
  const uint16_t flags = block_header.head_flags;
  if (block_header.head_size < BLOCK_HEADER_SIZE) {
    report_broken_header();
    return 0;
  }
  // The rest of the header; an old-style comment has six bytes more.
  const bool old_comment = type == BLOCK_OLD_COMMENT || (type == BLOCK_MAIN && (flags & MAIN_OLD_COMMENT));
  header.read(old_comment ? 6 : block_header.head_size - BLOCK_HEADER_SIZE);
  // The next block follows this header.
  next_block = block_start;
  if (!advance(next_block, block_header.head_size)) {
    report_broken_header();
    return 0;
  }
  // The fields of each block type.
  switch (type) {
    case BLOCK_MAIN:
      static_cast<BlockHeader&>(archive_header) = block_header;
      archive_header.main_reserved1 = header.get_u16();
      archive_header.main_reserved2 = header.get_u32();
      archive_header.encrypt_version = (flags & MAIN_HAS_ENCVER) ? header.get_byte() : 0;
      break;
    case BLOCK_FILE:
    case BLOCK_SUB:
      if (!parse_entry(header, type == BLOCK_FILE ? file_header : sub_header)) return 0;
      break;
    case BLOCK_END:
      static_cast<BlockHeader&>(end_header) = block_header;
      end_header.archive_data_crc = (flags & END_DATA_CRC) ? header.get_u32() : 0;
      end_header.volume_number = (flags & END_VOLUME_NUMBER) ? header.get_u16() : 0;
      break;
    default:
      if ((flags & BLOCK_LONG) && !advance(next_block, header.get_u32())) {
        report_broken_header();
        return 0;
      }
      break;
  }
  // The CRC of the header as read.
  computed_crc = static_cast<uint16_t>(~header.crc(false));
  current_type = type;
  // The salt and the fill up to the last 16-byte unit lie between this header and its data.
  if (decrypting) {
    if (!advance(next_block, SALT_SIZE + (header.length() - header.total()))) {
      report_broken_header();
      return 0;
    }
    if (block_header.head_crc != computed_crc &&
        !(type == BLOCK_END && (flags & END_ZERO_TAIL) && zero_tail_before_position())) {
      log_error_unless_cancelled(get_message_text(MSG_ENCRYPTED_CRC_FAILED), name);
      close();
      header_broken = true;
      set_exit_code(EXIT_CRC);
      return 0;
    }
  }
  // A block must move the position forward, or the reader would loop.
  if (next_block <= block_start) {
    report_broken_header();
    return 0;
  }
  // The size of the header read.
  return static_cast<int>(header.total());
}

bool ArchiveReader::prepare_header_decryption(HeaderBuffer& header) {
  if (!header_decryptor) {
    // Without a decryptor the header cannot be read, as with a wrong password.
    log_error_unless_cancelled(get_message_text(MSG_ENCRYPTED_CRC_FAILED), name);
    close();
    header_broken = true;
    set_exit_code(EXIT_CRC);
    return false;
  }
  if (read(header_salt, SALT_SIZE) != SALT_SIZE) return false;
  if (options->password[0] == 0) {
    user_interface().ask_password(PASSWORD_FOR_HEADERS, name, options->password, PASSWORD_SIZE);
    if (options->password[0] == 0) {
      close();
      fatal_exit(EXIT_USER_BREAK);
      return false;
    }
  }
  header_decryptor->set_key(options->password, header_salt, archive_header.encrypt_version >= 36);
  header.attach_decryptor(header_decryptor);
  return true;
}

// An end block followed by zeros where its padding would be is accepted without its CRC.
bool ArchiveReader::zero_tail_before_position() {
  const int64_t here = tell();
  if (here < BLOCK_HEADER_SIZE) return false;
  SavedPosition saved(*this);
  seek_or_stop(0, here - BLOCK_HEADER_SIZE);
  for (int i = 0; i < BLOCK_HEADER_SIZE; i++) {
    if (read_byte() != 0) return false;
  }
  return true;
}

bool ArchiveReader::parse_entry(HeaderBuffer& header, EntryHeader& entry) {
  // The fixed fields of an entry header.
  static_cast<BlockHeader&>(entry) = block_header;
  const bool is_file = entry.head_type == BLOCK_FILE;
  entry.packed_size = header.get_u32();
  entry.unpacked_size = header.get_u32();
  entry.host_os = header.get_byte();
  entry.data_crc = header.get_u32();
  entry.mtime_dos = header.get_u32();
  entry.unpack_version = header.get_byte();
  entry.method = header.get_byte();
  entry.name_length = header.get_u16();
  entry.attributes = header.get_u32();
  // The high halves of the sizes; without them an unpacked size of all ones means unknown.
  if (entry.head_flags & FILE_LARGE) {
    entry.packed_size_high = header.get_u32();
    entry.unpacked_size_high = header.get_u32();
  } else {
    entry.packed_size_high = entry.unpacked_size_high = 0;
    if (entry.unpacked_size == 0xFFFFFFFFu) {
      entry.unpacked_size = 0;
      entry.unpacked_size_high = 0x7FFFFFFF;
    }
  }
  const uint64_t packed = static_cast<uint64_t>(entry.packed_size_high) << 32 | entry.packed_size;
  entry.packed_size64 = static_cast<int64_t>(packed);
  entry.unpacked_size64 =
      static_cast<int64_t>(static_cast<uint64_t>(entry.unpacked_size_high) << 32 | entry.unpacked_size);
  // The name field, cut to what the entry can hold.
  char field[NAME_FIELD_LIMIT + 1] = {};
  const size_t held = entry.name_length < NAME_FIELD_LIMIT ? entry.name_length : NAME_FIELD_LIMIT;
  header.get_bytes(field, held);
  copy_cut(entry.name, field, NAME_SIZE);
  entry.name_wide[0] = 0;
  // A service block keeps what follows its name as extra data.
  if (!is_file) {
    int extra = entry.head_size - entry.name_length - FILE_HEADER_FIXED_SIZE;
    if (entry.head_flags & FILE_SALT) extra -= SALT_SIZE;
    entry.extra_data.clear();
    if (extra > 0) {
      entry.extra_data.resize(static_cast<size_t>(extra));
      header.get_bytes(entry.extra_data.data(), static_cast<size_t>(extra));
    }
  }
  // A file's name, with its Unicode form when it has one.
  if (is_file) decode_entry_name(entry, field, held);
  // The salt of an encrypted entry.
  if (entry.head_flags & FILE_SALT) header.get_bytes(entry.salt, SALT_SIZE);
  // The modification time from its DOS form; the other times start cleared.
  time_from_dos(entry.mtime, entry.mtime_dos);
  entry.ctime = entry.atime = entry.arctime = TimeRecord();
  // Extended times, when stored.
  if (entry.head_flags & FILE_EXT_TIME) read_extended_time(header, entry);
  // The entry's data follows its header.
  if (!advance(next_block, packed)) {
    report_broken_header();
    return false;
  }
  // A broken entry header is still handed on: the caller decides what to do with it.
  const uint16_t check = static_cast<uint16_t>(~header.crc((entry.head_flags & FILE_PARTIAL_CRC) != 0));
  if (check != entry.head_crc) {
    if (!is_file) {
      const size_t length = strlen(entry.name);
      copy_cut(entry.name + length, "- ???", NAME_SIZE - length);
    }
    header_broken = true;
    set_exit_code(EXIT_WARNING);
    char shown[NAME_SIZE];
    oem_to_ansi(entry.name, shown);
    log_error_unless_cancelled(get_message_text(MSG_FILE_HEADER_CORRUPT), shown);
  }
  return true;
}

// field holds `held` bytes of the name field and zeros after them.
void ArchiveReader::decode_entry_name(EntryHeader& entry, const char* field, size_t held) {
  if (entry.head_flags & FILE_UNICODE) {
    const size_t length = strlen(field);
    if (length == entry.name_length) {
      decode_utf8(field, entry.name_wide, NAME_SIZE - 1);
      wide_to_ansi(entry.name_wide, entry.name, NAME_SIZE - 1);
      ansi_to_oem(entry.name, entry.name);
    } else {
      const size_t count = held > length + 1 ? held - (length + 1) : 0;
      const uint8_t* narrow = reinterpret_cast<const uint8_t*>(field);
      decode_unicode_name(narrow, narrow + length + 1, count, entry.name_wide, NAME_SIZE);
    }
    if (entry.name_wide[0] == 0) entry.head_flags &= static_cast<uint16_t>(~FILE_UNICODE);
  }
  if (entry.unpack_version < 20 && (entry.attributes & ATTRIBUTE_DIRECTORY)) {
    entry.head_flags |= FILE_DICT_MASK;
  }
  if (entry.host_os >= HOST_OS_FIRST_UNKNOWN) {
    entry.attributes = (entry.head_flags & FILE_DICT_MASK) == FILE_DICT_MASK ? ATTRIBUTE_DIRECTORY
                                                                              : ATTRIBUTE_ARCHIVE;
  }
  for (char* p = entry.name; *p != 0; p = next_char(ansi_lead_bytes, p)) {
    if (*p == '/') *p = '\\';
  }
  for (char16_t* p = entry.name_wide; *p != 0; p++) {
    if (*p == u'/') *p = u'\\';
  }
}

// Four groups of four bits, mtime first: present, one second more, count of sub-second bytes.
void ArchiveReader::read_extended_time(HeaderBuffer& header, EntryHeader& entry) {
  const unsigned flags = header.get_u16();
  TimeRecord* records[4] = {&entry.mtime, &entry.ctime, &entry.atime, &entry.arctime};
  for (int group = 0; group < 4; group++) {
    const unsigned bits = flags >> (12 - 4 * group) & 0xF;
    if (!(bits & 8)) continue;
    TimeRecord& record = *records[group];
    if (group != 0) time_from_dos(record, header.get_u32());
    const unsigned count = bits & 3;
    uint32_t ticks = 0;
    for (unsigned i = 0; i < count; i++) {
      ticks |= static_cast<uint32_t>(header.get_byte()) << (8 * (i + 3 - count));
    }
    record.ticks = static_cast<int32_t>(ticks);
    if (bits & 4) record.second++;
  }
}

void ArchiveReader::report_broken_header() {
  log_error_unless_cancelled(get_message_text(MSG_FILE_HEADER_CORRUPT), "???");
  header_broken = true;
  set_exit_code(EXIT_CRC);
}

void ArchiveReader::skip_block() { seek_or_stop(0, next_block); }

int ArchiveReader::find_block(int type) {
  for (unsigned count = 1;; count++) {
    const int size = read_block();
    if (size == 0) return 0;
    if (current_type == BLOCK_END && type != BLOCK_END) return 0;
    if (count % KEEP_ALIVE_BLOCKS == 0) keep_ui_alive();
    if (current_type == type) return size;
    skip_block();
  }
}

int ArchiveReader::find_named_block(const char* wanted) {
  for (;;) {
    const int size = read_block();
    if (size == 0 || current_type == BLOCK_END) return 0;
    if (current_type == BLOCK_SUB && strcmp(sub_header.name, wanted) == 0) return size;
    skip_block();
  }
}

void ArchiveReader::normalize_attributes() {
  if (file_header.host_os < HOST_OS_FIRST_NON_DOS) return;
  file_header.attributes = is_directory() ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE;
}
