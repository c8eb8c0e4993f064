// BMP headers and the RGB transform.
#include "pack/image_code.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// BITMAPINFOHEADER is the smallest info header accepted, and BI_RGB is the only compression value
// accepted, which means uncompressed pixels.
constexpr uint32_t BITMAPINFOHEADER_SIZE = 40;
constexpr uint32_t BI_RGB = 0;

// These are little-endian loads, the byte order of every BMP header field read below.
uint32_t load16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t load32(const uint8_t* p) { return load16(p) | (load16(p + 2) << 16); }

// This returns whichever of the three neighbours is nearest to left + above - above_left, with
// ties going first to left and then to above. Example: left 10, above 20, above_left 15 gives p
// 15, pa 5, pb 5, pc 0, so the result is above_left.
uint32_t paeth(uint32_t left, uint32_t above, uint32_t above_left) {
  const int p = static_cast<int>(left + above) - static_cast<int>(above_left);
  const int pa = abs(p - static_cast<int>(left));
  const int pb = abs(p - static_cast<int>(above));
  const int pc = abs(p - static_cast<int>(above_left));
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? above : above_left;
}

}  // namespace

bool find_bmp_pixels(const uint8_t* data, size_t size, uint64_t file_size, BmpPixels& out) {
  if (size < 14 + BITMAPINFOHEADER_SIZE || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t offset = load32(data + 10);
  const uint32_t info_size = load32(data + 14);
  const int32_t width = static_cast<int32_t>(load32(data + 18));
  const int32_t height = static_cast<int32_t>(load32(data + 22));
  // A negative height means rows stored top-down. It still counts as abs(height) rows, but
  // INT32_MIN is refused because negating it has no int32 value.
  if (info_size < BITMAPINFOHEADER_SIZE || load16(data + 26) != 1 || load16(data + 28) != 24 ||
      load32(data + 30) != BI_RGB || width <= 0 || width > 0x10000000 || height == 0 || height == INT32_MIN) {
    return false;
  }
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  // Rows are padded to 4 bytes: a width of 5 gives 15 + 3 = 18, rounded down to 16.
  out.stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  out.start = offset;
  out.end = offset + rows * out.stride;
  // When the rows run past the end of the file, end is clipped. The result is false when the pixel
  // offset lies at or beyond the file's end.
  if (out.end > file_size) out.end = file_size;
  return out.start < out.end;
}

void encode_rgb_block(const uint8_t* block, uint32_t length, uint32_t stride, uint8_t* out) {
  // What the prediction runs on: the block with the middle byte taken from the other two.
  std::vector<uint8_t> d(block, block + length);
  for (uint32_t i = 0; i + 2 < length; i += 3) {
    d[i] = static_cast<uint8_t>(d[i] - block[i + 1]);
    d[i + 2] = static_cast<uint8_t>(d[i + 2] - block[i + 1]);
  }
  // Each byte plane is written whole, one after another. left starts at 0 for each plane and
  // carries across row ends. Until a row above and an above-left pixel exist (i >= stride + 3),
  // the prediction is just the left byte.
  for (uint32_t c = 0; c < 3; c++) {
    uint32_t left = 0;
    for (uint32_t i = c; i < length; i += 3) {
      const uint32_t predicted = i >= stride + 3 ? paeth(left, d[i - stride], d[i - stride - 3]) : left;
      *out++ = static_cast<uint8_t>(predicted - d[i]);
      left = d[i];
    }
  }
}
