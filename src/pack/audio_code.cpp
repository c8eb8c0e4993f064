// WAV headers and the audio transform.
#include "pack/audio_code.h"

#include <string.h>

#include <vector>

namespace {

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Loads are little-endian, as RIFF stores every number.
uint32_t load16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t load32(const uint8_t* p) { return load16(p) | (load16(p + 2) << 16); }

}  // namespace

bool find_wav_samples(const uint8_t* data, size_t size, uint64_t file_size, WavSamples& out) {
  if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0) return false;
  bool pcm16 = false;
  uint32_t channels = 0;
  // Chunks are an 8-byte head and a body padded to an even size.
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = data + at;
    const uint64_t body = load32(chunk + 4);
    // The "fmt " fields read below lie within its first 16 body bytes: format tag at +8, channels
    // at +10, block align at +20, bits per sample at +22.
    if (memcmp(chunk, "fmt ", 4) == 0 && body >= 16 && at + 8 + 16 <= size) {
      channels = load16(chunk + 10);
      pcm16 = load16(chunk + 8) == WAVE_FORMAT_PCM && load16(chunk + 22) == 16 && load16(chunk + 20) == 2 * channels &&
              channels >= 1 && channels <= AUDIO_MAX_CHANNELS;
    } else if (memcmp(chunk, "data", 4) == 0) {
      // A "data" chunk before a usable 16-bit PCM "fmt " chunk ends the search.
      if (!pcm16) return false;
      out.start = at + 8;
      // A body running past the file is clipped: start 44, body 1000, file_size 500 gives end 500.
      out.end = out.start + body < file_size ? out.start + body : file_size;
      out.channels = channels;
      return out.end > out.start;
    }
    // An odd body is padded: a 17-byte body moves on 8 + 17 + 1 = 26 bytes.
    at += 8 + body + (body & 1);
  }
  return false;
}

void encode_audio_block(const uint8_t* block, uint32_t length, uint32_t channels, AudioHistory& history, uint8_t* out) {
  // The samples as the program sees them: the kept bytes, then the block.
  std::vector<uint8_t> all(AUDIO_HISTORY_SIZE + length);
  memcpy(all.data(), history.bytes, AUDIO_HISTORY_SIZE);
  memcpy(all.data() + AUDIO_HISTORY_SIZE, block, length);
  const uint32_t samples = length / 2;
  const uint32_t frame = 2 * channels;
  for (uint32_t k = 0; k < samples; k++) {
    const uint8_t* at = all.data() + AUDIO_HISTORY_SIZE + 2 * k;
    const uint32_t a = load16(at - frame);
    const uint32_t b = load16(at - 2 * frame);
    const int16_t difference = static_cast<int16_t>(load16(at) - 2 * a + b);
    // Zigzag maps 0, -1, 1 to 0, 1, 2.
    const uint16_t zigzag = static_cast<uint16_t>((static_cast<uint32_t>(difference) << 1) ^ static_cast<uint32_t>(difference >> 15));
    out[k] = static_cast<uint8_t>(zigzag);
    out[samples + k] = static_cast<uint8_t>(zigzag >> 8);
  }
  // These are the last AUDIO_HISTORY_SIZE bytes of history plus block, so this holds even for a
  // block shorter than the history.
  memcpy(history.bytes, all.data() + length, AUDIO_HISTORY_SIZE);
}
