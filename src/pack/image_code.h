// 24-bit images for the RGB filter (filter_programs/rgb.asm): finding the pixel rows of a BMP
// file, and the packing side, which subtracts each pixel's middle byte from the two beside it
// and then replaces every byte by its difference from the prediction of the decoder (left,
// above or above-left, whichever is nearest to left + above - above-left), plane by plane.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BmpPixels {
  uint64_t start = 0;   // file position of the first row
  uint64_t end = 0;     // of the end of the rows (clipped to the file)
  uint32_t stride = 0;  // bytes per row, padding included
};

// An uncompressed BMP with 24-bit pixels whose header lies within the size bytes given.
bool find_bmp_pixels(const uint8_t* data, size_t size, uint64_t file_size, BmpPixels& out);

// Writes the packed form of block (length bytes of whole rows of stride bytes, stride a
// multiple of 3) to out.
void encode_rgb_block(const uint8_t* block, uint32_t length, uint32_t stride, uint8_t* out);
