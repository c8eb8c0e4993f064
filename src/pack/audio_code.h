// 16-bit PCM audio for our audio program (filter_programs/audio16.asm): finding the samples
// of a WAV file, and the packing side, which replaces every sample by the zigzagged difference
// from 2 a - b (a and b the two samples before it in its channel) and stores the low bytes of
// all differences before the high bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t AUDIO_MAX_CHANNELS = 8;
// The last two frames of the channels at most, which the program keeps from block to block.
constexpr uint32_t AUDIO_HISTORY_SIZE = 4 * AUDIO_MAX_CHANNELS;

struct WavSamples {
  uint64_t start = 0;  // file position of the first sample
  uint64_t end = 0;    // of the end of the samples (within the data seen)
  uint32_t channels = 0;
};

// A RIFF WAVE file with 16-bit PCM in 1..AUDIO_MAX_CHANNELS channels whose "data" chunk starts
// within the size bytes given; file_size clips the chunk.
bool find_wav_samples(const uint8_t* data, size_t size, uint64_t file_size, WavSamples& out);

// The bytes the decoder's program keeps between runs: the last AUDIO_HISTORY_SIZE bytes it
// wrote, silence before its first run.
struct AudioHistory {
  uint8_t bytes[AUDIO_HISTORY_SIZE] = {};
};

// Writes the packed form of block (length bytes, even, a whole number of frames) to out and
// moves history past the block, as the program will.
void encode_audio_block(const uint8_t* block, uint32_t length, uint32_t channels, AudioHistory& history, uint8_t* out);
