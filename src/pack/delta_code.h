// Interleaved byte channels for the delta filter: fixed-width records whose columns change
// slowly, interleaved samples. The packing side stores each channel's differences, channel
// after channel; the decoder's program (filter_programs/delta.asm) sums them back.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Channel counts the search tries for data without a header that names one.
constexpr uint32_t DELTA_MAX_CHANNELS = 32;

// Writes the packed form of block (length bytes, channels >= 1) to out.
void encode_delta_block(const uint8_t* block, uint32_t length, uint32_t channels, uint8_t* out);

// The channel count (1..DELTA_MAX_CHANNELS) whose packed form of the sample has the lowest
// entropy, and that entropy in bits.
struct DeltaChoice {
  uint32_t channels = 0;
  double bits = 0;
};
DeltaChoice best_delta_channels(const uint8_t* sample, uint32_t size);
