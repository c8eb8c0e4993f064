// Fuzz target for the method-29 decoder: a raw stream decoded through a DataChannel over a
// scratch file into memory, as a packed comment is. Six leading bytes choose the run:
//   byte 0, bit 0: two entries, the second solid, split at the offset in bytes 1-2
//   bytes 3-5:     the expected size (little-endian), at most MAX_OUTPUT
// Output beyond the expected size, or a window position out of range, aborts.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "unpack/lz_decoder.h"

namespace {

constexpr size_t PREFIX_SIZE = 6;
constexpr uint32_t MAX_OUTPUT = 1 << 20;

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zub_lz_decoder_fuzz_" + std::to_string(getpid());
  }();
  return path;
}

bool write_scratch(const uint8_t* data, size_t size) {
  FILE* f = fopen(scratch_path().c_str(), "wb");
  if (!f) return false;
  bool written = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && written;
}

// Decodes the next `packed` bytes of the scratch file as one entry.
void decode_entry(LzDecoder& decoder, DataChannel& channel, std::vector<uint8_t>& out, int64_t packed,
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PREFIX_SIZE) return 0;
  const bool two_entries = (data[0] & 1) != 0;
  const size_t stream_size = size - PREFIX_SIZE;
  size_t first = two_entries ? (data[1] | (size_t{data[2]} << 8)) : stream_size;
  if (first > stream_size) first = stream_size;
  const uint32_t expected_size = (data[3] | (uint32_t{data[4]} << 8) | (uint32_t{data[5]} << 16)) % (MAX_OUTPUT + 1);
  if (!write_scratch(data + PREFIX_SIZE, stream_size)) return 0;
  {
    ArchiveReader archive;
    archive.report_errors = false;
    if (archive.open(nullptr, scratch_path().c_str())) {
      archive.current_type = BLOCK_FILE;
      DataChannel channel;
      channel.set_files(&archive, nullptr);
      channel.show_progress = false;
      channel.skip_crc = true;
      std::vector<uint8_t> out(expected_size);
      LzDecoder decoder(channel);
      decode_entry(decoder, channel, out, static_cast<int64_t>(first), expected_size, false);
      if (two_entries) {
        // The second entry starts where the first one's data ends, whatever was read of it.
        if (archive.seek(0, static_cast<int64_t>(first))) {
          decode_entry(decoder, channel, out, static_cast<int64_t>(stream_size - first), expected_size, true);
        }
      }
    }
  }
  unlink(scratch_path().c_str());
  return 0;
}
