// Installer assembly: plain copies with the checks of the module's own scans. Every source is
// opened and checked before anything is written, and stays open while the output is created,
// so that naming a source as the output fails instead of wiping it.
#include "pack/sfx_builder.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/block_headers.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"
#include "fs/buffer.h"
#include "pack/header_encoder.h"
#include "pack/pe_checksum.h"

namespace {

constexpr uint32_t COPY_CHUNK = 1u << 18;
const char TABLE_MARKER[] = "***messages**";
constexpr uint32_t TABLE_MARKER_SIZE = sizeof(TABLE_MARKER) - 1;

// The sources, opened and checked.
struct Sources {
  DiskFile module, table, archive;
  bool has_table = false;
};

bool open_source(DiskFile& file, const SfxFileName& name) {
  file.report_errors = false;
  return file.open(name.wide, name.narrow);
}

// True when the file starts with the count bytes of head; the file is back at its start.
bool starts_with(DiskFile& file, const void* head, uint32_t count) {
  uint8_t bytes[TABLE_MARKER_SIZE > MARKER_SIZE ? TABLE_MARKER_SIZE : MARKER_SIZE];
  int n = file.read(bytes, count);
  file.seek(0, 0);
  return n == static_cast<int>(count) && memcmp(bytes, head, count) == 0;
}

SfxResult open_head(const SfxParts& parts, Sources& sources) {
  if (!open_source(sources.module, parts.module)) return SFX_CANNOT_OPEN_MODULE;
  sources.has_table = parts.table.given();
  if (sources.has_table) {
    if (!open_source(sources.table, parts.table)) return SFX_CANNOT_OPEN_TABLE;
    if (!starts_with(sources.table, TABLE_MARKER, TABLE_MARKER_SIZE)) return SFX_BAD_TABLE;
  }
  int64_t head_size = sources.module.size() + (sources.has_table ? sources.table.size() : 0);
  if (head_size > SFX_MAX_ARCHIVE_OFFSET) return SFX_ARCHIVE_TOO_FAR;
  return SFX_OK;
}

SfxResult open_archive_source(const SfxParts& parts, Sources& sources) {
  if (!open_source(sources.archive, parts.archive)) return SFX_CANNOT_OPEN_ARCHIVE;
  if (!starts_with(sources.archive, ARCHIVE_MARKER, MARKER_SIZE)) return SFX_NOT_AN_ARCHIVE;
  return SFX_OK;
}

// Copies the rest of source to output, or with count >= 0 exactly count bytes of it; false on
// a read error or a source that ends first. *last receives the final byte copied (unchanged
// when nothing was).
bool copy_all(DiskFile& source, DiskFile& output, uint8_t* last, int64_t count = -1) {
  ByteBuffer buffer;
  buffer.resize(COPY_CHUNK);
  for (;;) {
    const uint32_t want = count >= 0 && count < COPY_CHUNK ? static_cast<uint32_t>(count) : COPY_CHUNK;
    if (want == 0) return true;
    int n = source.read(buffer.data(), want);
    if (n < 0) return false;
    if (n == 0) return count < 0;
    output.write(buffer.data(), static_cast<uint32_t>(n));
    *last = buffer.data()[n - 1];
    if (count >= 0) count -= n;
  }
}

SfxResult copy_head(Sources& sources, DiskFile& output) {
  uint8_t last = 0;
  if (!copy_all(sources.module, output, &last)) return SFX_READ_ERROR;
  if (sources.has_table) {
    last = 0xFF;
    if (!copy_all(sources.table, output, &last)) return SFX_READ_ERROR;
    // The table's text ends at its first zero byte; without one it would run into the archive.
    if (last != 0) {
      uint8_t zero = 0;
      output.write(&zero, 1);
    }
  }
  // The module searches for the marker from its own file's start.
  return output.tell() > SFX_MAX_ARCHIVE_OFFSET ? SFX_ARCHIVE_TOO_FAR : SFX_OK;
}

// Marker and main header as they are, the new comment, then every block after the old comment
// sub-blocks. Blocks hold no offsets, so they move as they are.
SfxResult copy_archive_with_comment(DiskFile& archive, const SfxFileName& name, const SfxScript& script,
                                    DiskFile& output) {
  ArchiveReader reader;
  reader.report_errors = false;
  if (!reader.open(name.wide, name.narrow) || !reader.check_archive(false)) return SFX_NOT_AN_ARCHIVE;
  if (reader.headers_encrypted) return SFX_HEADERS_ENCRYPTED;
  const int64_t main_end = MARKER_SIZE + reader.archive_header.head_size;
  reader.seek(0, main_end);
  int64_t rest = main_end;
  for (;;) {
    rest = reader.tell();
    if (reader.read_block() == 0) break;
    if (reader.current_type != BLOCK_SUB || strcmp(reader.sub_header.name, "CMT") != 0) break;
    reader.skip_block();
  }
  uint8_t last = 0;
  if (!archive.seek(0, 0) || !copy_all(archive, output, &last, main_end)) return SFX_READ_ERROR;
  FileSink sink(output);
  ArchiveWriter writer(sink);
  CommentCoding coding;
  coding.level = script.level;
  if (!writer.add_comment(script.data, script.size, script.wide, coding)) return SFX_BAD_COMMENT;
  if (!archive.seek(0, rest) || !copy_all(archive, output, &last)) return SFX_READ_ERROR;
  return SFX_OK;
}

}  // namespace

SfxResult write_sfx_head(DiskFile& output, const SfxParts& parts) {
  Sources sources;
  SfxResult result = open_head(parts, sources);
  return result == SFX_OK ? copy_head(sources, output) : result;
}

SfxResult check_sfx_head(const SfxParts& parts) {
  Sources sources;
  return open_head(parts, sources);
}

SfxResult append_sfx_archive(DiskFile& output, const SfxParts& parts) {
  Sources sources;
  SfxResult result = open_archive_source(parts, sources);
  if (result != SFX_OK) return result;
  uint8_t last = 0;
  return copy_all(sources.archive, output, &last) ? SFX_OK : SFX_READ_ERROR;
}

SfxResult build_sfx(const SfxParts& parts, const SfxFileName& output_name, const SfxScript* script) {
  Sources sources;
  SfxResult result = open_head(parts, sources);
  if (result == SFX_OK) result = open_archive_source(parts, sources);
  if (result != SFX_OK) return result;

  DiskFile output;
  if (!output.create(output_name.narrow, output_name.wide)) return SFX_CANNOT_CREATE;
  result = copy_head(sources, output);
  uint8_t last = 0;
  if (result == SFX_OK && script != nullptr) {
    result = copy_archive_with_comment(sources.archive, parts.archive, *script, output);
  } else if (result == SFX_OK && !copy_all(sources.archive, output, &last)) {
    result = SFX_READ_ERROR;
  }
  if (result == SFX_OK && !update_pe_header(output)) result = SFX_READ_ERROR;
  if (result != SFX_OK) {
    output.close_and_delete();
    return result;
  }
  output.close();
  return SFX_OK;
}
