// Generated data for round trips and seeds: random bytes, and text of a small vocabulary with a
// skewed choice of words and lines of varied length, which packs like prose.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <string>

namespace test_data {

inline std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

inline std::string text(size_t size, uint32_t seed) {
  static const char* const words[] = {"the",   "model",  "context", "of",    "escape", "a",    "and",
                                      "symbol", "order", "range",   "suffix", "entry", "to",   "solid",
                                      "in",    "block",  "unit",    "heap"};
  constexpr uint32_t WORDS = sizeof words / sizeof words[0];
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    const uint32_t r = random();
    s += words[(r % WORDS) * ((r >> 8) % WORDS) / WORDS];
    s += (r >> 16) % 9 == 0 ? ",\n" : " ";
  }
  s.resize(size);
  return s;
}

}  // namespace test_data
