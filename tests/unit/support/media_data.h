// Generated data for the channel filters: a table of fixed-width records whose columns change
// slowly, a 16-bit PCM WAV file (tones with a little noise) and a 24-bit BMP file (gradients
// and soft shapes with a little noise), each in the layout its header declares.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <random>
#include <string>

namespace media_data {

constexpr double PI = 3.14159265358979323846;

inline void put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}

inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// Records of 16 bytes: a time stamp, a measured value, a counter, a small state and padding.
inline std::string table(size_t records, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s;
  uint32_t time = 1700000000, counter = 0;
  int32_t value = 20000;
  for (size_t i = 0; i < records; i++) {
    const uint32_t r = random();
    time += 1000 + r % 16;
    value += static_cast<int32_t>((r >> 4) % 101) - 50;
    counter += (r >> 12) % 3;
    put32(s, time);
    put32(s, static_cast<uint32_t>(value));
    put32(s, counter);
    s.push_back(static_cast<char>((r >> 20) % 4));
    s.push_back(0);
    put16(s, 0xFFFF);
  }
  return s;
}

inline std::string wav(uint32_t channels, size_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s = "RIFF";
  put32(s, static_cast<uint32_t>(36 + frames * channels * 2));
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, 1);
  put16(s, channels);
  put32(s, 44100);
  put32(s, 44100 * channels * 2);
  put16(s, channels * 2);
  put16(s, 16);
  s += "data";
  put32(s, static_cast<uint32_t>(frames * channels * 2));
  for (size_t i = 0; i < frames; i++) {
    const double t = static_cast<double>(i) / 44100;
    const double envelope = 0.5 + 0.4 * sin(t * 3);
    for (uint32_t c = 0; c < channels; c++) {
      const double tone = sin(2 * PI * (220 + 110 * c) * t) * 9000 + sin(2 * PI * 1375 * t + c) * 3000;
      const int noise = static_cast<int>(random() % 33) - 16;
      put16(s, static_cast<uint32_t>(static_cast<int>(tone * envelope) + noise) & 0xFFFF);
    }
  }
  return s;
}

// Rows bottom-up, each padded to 4 bytes.
inline std::string bmp(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t stride = (width * 3 + 3) & ~3u;
  std::string s = "BM";
  put32(s, 54 + stride * height);
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, width);
  put32(s, height);
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);
  put32(s, stride * height);
  put32(s, 2835);
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      const double dx = x - width / 2.0, dy = y - height / 3.0;
      const double shape = 60 * exp(-(dx * dx + dy * dy) / (width * height / 8.0 + 1));
      const int base = static_cast<int>(x * 160 / (width + 1) + shape);
      for (int c = 0; c < 3; c++) {
        const int v = base + static_cast<int>(y * (40 + 30 * c) / (height + 1)) + static_cast<int>(random() % 5);
        s.push_back(static_cast<char>(v < 0 ? 0 : v > 255 ? 255 : v));
      }
    }
    s.append(stride - width * 3, '\0');
  }
  return s;
}

}  // namespace media_data
