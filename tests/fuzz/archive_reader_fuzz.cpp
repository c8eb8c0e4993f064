// Fuzz target for the block header reader and the comment reader: any bytes as an archive file,
// checked, its comment read, then read block by block, with a stand-in header cipher so that the
// encrypted path is reached too.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/unicode_name.h"
#include "extract/comment_reader.h"
#include "support/xor_decryptor.h"

namespace {

constexpr int BLOCK_LIMIT = 4096;

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zub_archive_reader_fuzz_" + std::to_string(getpid());
  }();
  return path;
}

bool write_scratch(const uint8_t* data, size_t size) {
  FILE* f = fopen(scratch_path().c_str(), "wb");
  if (!f) return false;
  bool written = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && written;
}

// Reads every block the reader finds; a seek far past the end may be refused by the file system,
// so blocks that point beyond the file end the walk.
void walk_blocks(ArchiveReader& reader) {
  const int64_t file_size = reader.size();
  for (int i = 0; i < BLOCK_LIMIT; i++) {
    if (reader.read_block() == 0) return;
    if (reader.current_type == BLOCK_FILE) {
      EntryHeader& entry = reader.file_header;
      if (strlen(entry.name) >= NAME_SIZE || wide_length(entry.name_wide) >= NAME_SIZE) abort();
      reader.normalize_attributes();
    }
    if (reader.current_type == BLOCK_SUB && strlen(reader.sub_header.name) >= NAME_SIZE) abort();
    if (reader.next_block <= reader.block_start || reader.next_block > file_size) return;
    reader.skip_block();
  }
}

// The compact name form on its own, with a capacity from the first byte so that the capacity
// limit is reached as often as the end of the input.
void decode_name(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t capacity = data[0] % 40;
  std::vector<uint8_t> narrow(capacity + 1, 'n');
  std::vector<uint8_t> encoded(data + 1, data + size);
  std::vector<char16_t> out(capacity);
  decode_unicode_name(narrow.data(), encoded.data(), encoded.size(), out.data(), capacity);
  if (capacity > 0 && std::find(out.begin(), out.end(), u'\0') == out.end()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decode_name(data, size);
  if (!write_scratch(data, size)) return 0;
  ExtractionOptions options;
  strcpy(options.password, "pw");
  XorDecryptor decryptor;
  {
    ArchiveReader reader(&options);
    reader.header_decryptor = &decryptor;
    // Read and seek failures stay results instead of ending the process.
    reader.report_errors = false;
    if (reader.open(nullptr, scratch_path().c_str()) && reader.check_archive(true)) {
      // The comment first, as an installer reads it: stored, packed or encrypted data of any
      // kind behind a "CMT" header.
      ByteBuffer comment;
      if (read_comment(reader, comment) && comment.length() == 0) abort();
      walk_blocks(reader);
    }
  }
  unlink(scratch_path().c_str());
  return 0;
}
