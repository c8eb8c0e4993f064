// What the decoder fuzz targets share: the input goes to a scratch file that a DataChannel reads
// as an entry's packed data, as for a packed comment, and each decoded entry is checked for
// output beyond its expected size and window positions out of range (either aborts).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "unpack/lz_decoder.h"

namespace fuzz {

// A scratch file of this process for the target named tag.
inline std::string scratch_path(const char* tag) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zub_" + tag + "_fuzz_" + std::to_string(getpid());
}

inline bool write_scratch(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && written;
}

// Decodes the next `packed` bytes of the scratch file as one entry.
inline void decode_entry(LzDecoder& decoder, DataChannel& channel, std::vector<uint8_t>& out, int64_t packed,
                         uint32_t expected_size, bool solid) {
  channel.packed_remaining = packed;
  channel.packed_read = 0;
  channel.unpacked_written = 0;
  channel.set_memory_target(out.data(), expected_size);
  decoder.expected_size = expected_size;
  decoder.unpack(29, solid);
  if (channel.unpacked_written > expected_size) abort();
  if (decoder.window_pos > LzDecoder::WINDOW_MASK || decoder.flushed_pos > LzDecoder::WINDOW_MASK) abort();
}

// The scratch file decoded as one entry of `first` bytes and, when two_entries, a solid entry
// of the rest after it.
inline void decode_scratch(const std::string& path, size_t size, size_t first, bool two_entries,
                           uint32_t expected_size) {
  ArchiveReader archive;
  archive.report_errors = false;
  if (!archive.open(nullptr, path.c_str())) return;
  archive.current_type = BLOCK_FILE;
  DataChannel channel;
  channel.set_files(&archive, nullptr);
  channel.show_progress = false;
  channel.skip_crc = true;
  std::vector<uint8_t> out(expected_size);
  LzDecoder decoder(channel);
  decode_entry(decoder, channel, out, static_cast<int64_t>(first), expected_size, false);
  // The second entry starts where the first one's data ends, whatever was read of it.
  if (two_entries && archive.seek(0, static_cast<int64_t>(first))) {
    decode_entry(decoder, channel, out, static_cast<int64_t>(size - first), expected_size, true);
  }
}

}  // namespace fuzz
