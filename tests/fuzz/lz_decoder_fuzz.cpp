// Fuzz target for the method-29 decoder: a raw stream decoded through a DataChannel over a
// scratch file into memory, as a packed comment is. Six leading bytes choose the run:
//   byte 0, bit 0: two entries, the second solid, split at the offset in bytes 1-2
//   bytes 3-5:     the expected size (little-endian), at most MAX_OUTPUT
// Output beyond the expected size, or a window position out of range, aborts.
#include <stdint.h>
#include <unistd.h>

#include <string>

#include "scratch_decoding.h"

namespace {

constexpr size_t PREFIX_SIZE = 6;
constexpr uint32_t MAX_OUTPUT = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PREFIX_SIZE) return 0;
  static const std::string path = fuzz::scratch_path("lz_decoder");
  const bool two_entries = (data[0] & 1) != 0;
  const size_t stream_size = size - PREFIX_SIZE;
  size_t first = two_entries ? (data[1] | (size_t{data[2]} << 8)) : stream_size;
  if (first > stream_size) first = stream_size;
  const uint32_t expected_size = (data[3] | (uint32_t{data[4]} << 8) | (uint32_t{data[5]} << 16)) % (MAX_OUTPUT + 1);
  if (!fuzz::write_scratch(path, data + PREFIX_SIZE, stream_size)) return 0;
  fuzz::decode_scratch(path, stream_size, first, two_entries, expected_size);
  unlink(path.c_str());
  return 0;
}
