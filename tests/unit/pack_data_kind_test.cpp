// The choice of PPM blocks at -m4 and -m5: prose goes to PPM blocks; program-like bytes, noise,
// and text that LZ blocks pack about as well (counting numbers) stay in LZ blocks.
#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "pack/data_kind.h"
#include "support/generated_data.h"

namespace {

bool prefer_ppm(BlockKindTrial& trial, const std::string& data) {
  return trial.prefer_ppm(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

TEST(PackDataKind, PpmBlocksForTextThatTheyPackClearlySmaller) {
  PpmSettings settings;
  settings.order = 10;
  settings.memory_mb = 128;
  BlockKindTrial trial(settings);
  std::string prose;
  for (uint32_t seed = 1; prose.size() < 200000; seed++) prose += test_data::text(5000, seed) + "\n\n";
  std::string numbers;
  for (int i = 1; numbers.size() < 200000; i++) numbers += std::to_string(i) + "\n";
  std::string program = test_data::random_bytes(50000, 3);
  for (size_t i = 0; i < program.size(); i += 3) program[i] = 0;

  EXPECT_TRUE(prefer_ppm(trial, prose));
  EXPECT_FALSE(prefer_ppm(trial, numbers));
  EXPECT_FALSE(prefer_ppm(trial, program));
  EXPECT_FALSE(prefer_ppm(trial, test_data::random_bytes(50000, 4)));
  EXPECT_FALSE(prefer_ppm(trial, ""));
  // The same trial again: nothing of the files before is carried over.
  EXPECT_TRUE(prefer_ppm(trial, prose));
}

}  // namespace
