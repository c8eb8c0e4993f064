// The delta transform and the search for the channel count.
#include "pack/delta_code.h"

#include <vector>

#include "pack/byte_entropy.h"

// Output is channel after channel, each byte the previous minus the current, starting from 0 per
// channel; 10,20,12,22 with 2 channels gives 246,254 then 236,254.
void encode_delta_block(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out) {
  for (uint32_t c = 0; c < channels && c < length; c++) {
    uint8_t prev = 0;
    for (uint32_t d = c; d < length; d += channels) {
      *out++ = static_cast<uint8_t>(prev - block[d]);
      prev = block[d];
    }
  }
}

DeltaChoice best_delta_channels(const uint8_t* sample, uint32_t size) {
  DeltaChoice best;
  std::vector<uint8_t> packed(size);
  // Strict < keeps the fewest channels on a tie; with size 0 or 1 no count is tried and channels
  // stays 0.
  for (uint32_t channels = 1; channels <= DELTA_MAX_CHANNELS && channels < size; channels++) {
    encode_delta_block(sample, size, channels, packed.data());
    const double bits = byte_entropy_bits(packed.data(), size);
    if (best.channels == 0 || bits < best.bits) best = {channels, bits};
  }
  return best;
}
