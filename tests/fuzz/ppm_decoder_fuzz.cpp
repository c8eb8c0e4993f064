// Fuzz target for PPM blocks in the method-29 decoder: a stream decoded through a DataChannel
// over a scratch file into memory, as a packed comment is. Eight leading bytes choose the run:
//   byte 0, bit 0: two entries, the second solid, split at the offset in bytes 1-2
//   byte 0, bit 1: the stream is preceded by a PPM block header with the reset bit, order code
//                  from byte 6 and memory byte 6 & 3 (1 to 4 MB): the rest is random coder input
//   bytes 3-5:     the expected size (little-endian), at most MAX_OUTPUT
// Output beyond the expected size, or a window position out of range, aborts.
#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scratch_decoding.h"

namespace {

constexpr size_t PREFIX_SIZE = 8;
constexpr uint32_t MAX_OUTPUT = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < PREFIX_SIZE) return 0;
  static const std::string path = fuzz::scratch_path("ppm_decoder");
  std::vector<uint8_t> stream;
  if ((data[0] & 2) != 0) {
    stream.push_back(static_cast<uint8_t>(0xA0 | (data[6] & 0x1F)));
    stream.push_back(static_cast<uint8_t>(data[6] & 3));
  }
  stream.insert(stream.end(), data + PREFIX_SIZE, data + size);
  const bool two_entries = (data[0] & 1) != 0;
  size_t first = two_entries ? (data[1] | (size_t{data[2]} << 8)) : stream.size();
  if (first > stream.size()) first = stream.size();
  const uint32_t expected_size = (data[3] | (uint32_t{data[4]} << 8) | (uint32_t{data[5]} << 16)) % (MAX_OUTPUT + 1);
  if (!fuzz::write_scratch(path, stream.data(), stream.size())) return 0;
  fuzz::decode_scratch(path, stream.size(), first, two_entries, expected_size);
  unlink(path.c_str());
  return 0;
}
