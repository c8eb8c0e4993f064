#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/crc32.h"
#include "support/parsed_blocks.h"

namespace {

TEST(FsCrc32, CheckValue) {
  EXPECT_EQ(crc32_of("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_of("", 0), 0u);
}

// The sixteen-byte steps and the folding of long inputs (where the processor has it) must give
// what the plain bitwise definition gives, for every length, every alignment and any split of
// the input into updates.
TEST(FsCrc32, MatchesTheBitwiseDefinition) {
  std::mt19937 random(29);
  std::vector<uint8_t> data(1000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (size_t start = 0; start < 9; start++) {
    for (size_t length = 0; start + length <= 600; length++) {
      uint32_t expected = parsed::bitwise_crc32(std::string(data.begin() + start, data.begin() + start + length));
      ASSERT_EQ(crc32_of(data.data() + start, length), expected) << start << "+" << length;
    }
  }
  // Long inputs: many steps of the widest folding, every tail after them.
  std::vector<uint8_t> long_data(9000);
  for (uint8_t& b : long_data) b = static_cast<uint8_t>(random());
  for (size_t start : {0, 1, 7, 31}) {
    for (size_t length = 8000; length < 8160; length += 3) {
      const uint32_t expected = parsed::bitwise_crc32(std::string(long_data.begin() + start, long_data.begin() + start + length));
      ASSERT_EQ(crc32_of(long_data.data() + start, length), expected) << start << "+" << length;
    }
  }
  uint32_t running = 0xFFFFFFFFu;
  size_t position = 0;
  while (position < data.size()) {
    size_t piece = std::min<size_t>(random() % 23 + (random() % 4 == 0 ? random() % 300 : 0), data.size() - position);
    running = crc32_update(running, data.data() + position, piece);
    position += piece;
  }
  EXPECT_EQ(~running, parsed::bitwise_crc32(std::string(data.begin(), data.end())));
}

}  // namespace
