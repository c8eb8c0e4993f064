#include "extract/comment_reader.h"

#include <string.h>

#include <new>

#include "archive/archive_reader.h"
#include "archive/extraction_options.h"
#include "extract/data_channel.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/strings.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr int64_t OLD_COMMENT_OFFSET = 20;  // the comment block inside an old main header
constexpr uint32_t HIGHEST_UNPACK_VERSION = 36;
// Data read into memory (comments, security descriptors) is small; zub writes comments of 1 MB
// at most. A damaged size must not make a few bytes of archive claim gigabytes.
constexpr uint64_t MAX_DATA_IN_MEMORY = 16u << 20;

// UTF-16 little-endian data to narrow text; a last odd byte is ignored, and the text ends at
// the first zero unit.
void narrow_wide_comment(ByteBuffer& text) {
  const size_t units = text.length() / 2;
  WideBuffer wide;
  wide.resize(units + 1);
  bytes_to_wide(text.data(), wide.data(), units);
  wide.data()[units] = 0;
  // Room for the longest form of every unit in any ANSI code page.
  ByteBuffer narrow;
  narrow.resize(4 * units + 1);
  char* out = reinterpret_cast<char*>(narrow.data());
  if (!wide_to_ansi(wide.data(), out, static_cast<int>(narrow.length()))) out[0] = 0;
  const size_t length = strlen(out);
  text.clear();
  text.append(narrow.data(), length);
}

bool unpack_comment(ArchiveReader& reader, ByteBuffer& text) {
  const bool wide = (reader.sub_header.attributes & SUB_WIDE_TEXT) != 0;
  if (!read_service_data(reader, &text, nullptr)) {
    text.clear();
    return false;
  }
  if (wide) narrow_wide_comment(text);
  return text.length() > 0;
}

}  // namespace

bool read_comment(ArchiveReader& reader, ByteBuffer& text) {
  if (!reader.has_comment) return false;
  SavedPosition saved(reader);
  bool found = false;
  if (reader.archive_header.head_flags & MAIN_OLD_COMMENT) {
    // Comments embedded in the main header are not decoded: the block is only read.
    reader.seek_or_stop(0, reader.sfx_offset + OLD_COMMENT_OFFSET);
    reader.read_block();
  } else {
    reader.seek_or_stop(0, reader.sfx_offset + MARKER_SIZE + reader.archive_header.head_size);
    if (reader.find_named_block("CMT") != 0) found = unpack_comment(reader, text);
  }
  saved.release();
  return found;
}

bool read_service_data(ArchiveReader& reader, ByteBuffer* memory, DiskFile* file) {
  EntryHeader& sub = reader.sub_header;
  // A damaged header is not trusted.
  if (reader.computed_crc != sub.head_crc) {
    set_exit_code(EXIT_CRC);
    return false;
  }
  // Only methods and versions this reader knows.
  if (sub.method < METHOD_STORE || sub.method > METHOD_STORE + 5 || sub.unpack_version > HIGHEST_UNPACK_VERSION)
    return false;
  // Nothing stored: right only for data that is empty.
  if (sub.packed_size == 0 && (sub.head_flags & FILE_SPLIT_AFTER) == 0) {
    if (sub.unpacked_size == 0) return true;
    set_exit_code(EXIT_CRC);
    return false;
  }
  // The channel that carries the data.
  DataChannel channel;
  // Into memory when the caller asks for it.
  if (memory != nullptr) {
    if (sub.unpacked_size > MAX_DATA_IN_MEMORY) {
      set_exit_code(EXIT_CRC);
      return false;
    }
    memory->resize(sub.unpacked_size);
    channel.set_memory_target(memory->data(), sub.unpacked_size);
  }
  // Encrypted data needs the password.
  if (sub.head_flags & FILE_ENCRYPTED) {
    const char* password = reader.options->password;
    if (password[0] == 0) return false;
    channel.set_decryption(sub.unpack_version, password, (sub.head_flags & FILE_SALT) ? sub.salt : nullptr);
  }
  // The packed data comes from the archive, without progress shown.
  channel.packed_remaining = sub.packed_size;
  channel.show_progress = false;
  channel.set_files(&reader, file);
  channel.split_after = (sub.head_flags & FILE_SPLIT_AFTER) != 0;
  channel.sub_header = &sub;
  // Stored data is copied, packed data decoded.
  if (sub.method == METHOD_STORE) {
    channel.copy_stored(sub.unpacked_size);
  } else {
    LzDecoder* decoder = new (std::nothrow) LzDecoder(channel);
    if (decoder == nullptr) report_memory_error();
    decoder->expected_size = sub.unpacked_size;
    decoder->unpack(sub.unpack_version, false);
    delete decoder;
  }
  // Data that ends short of its size would leave the rest of the buffer, or of the file,
  // as it was; its CRC alone cannot tell, as it covers only what came.
  if (~channel.unpacked_crc != sub.data_crc || channel.unpacked_written != static_cast<int64_t>(sub.unpacked_size)) {
    set_exit_code(EXIT_CRC);
    if (memory != nullptr) memory->release();
    return false;
  }
  return true;
}
