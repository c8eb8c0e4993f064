// The choice between PPM and LZ blocks at -m4 and -m5, segment by segment: prose goes to PPM
// blocks; program-like bytes, noise, text that LZ blocks pack better (counting numbers) and
// text seen before stay in LZ blocks.
#include <stdint.h>

#include <string>

#include <gtest/gtest.h>

#include "pack/data_kind.h"
#include "support/generated_data.h"

namespace {

bool prefer_ppm(BlockKindChooser& chooser, const std::string& data) {
  return chooser.prefer_ppm(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

TEST(PackDataKind, PpmBlocksForSegmentsThatTheyPackSmaller) {
  PpmSettings settings;
  settings.order = 10;
  settings.memory_mb = 128;
  BlockKindChooser chooser(settings);
  std::string prose;
  for (uint32_t seed = 1; prose.size() < 300000; seed++) prose += test_data::text(5000, seed) + "\n\n";
  std::string numbers;
  for (int i = 1; numbers.size() < 300000; i++) numbers += std::to_string(i) + "\n";
  std::string program = test_data::random_bytes(300000, 3);
  for (size_t i = 0; i < program.size(); i += 3) program[i] = 0;

  EXPECT_TRUE(prefer_ppm(chooser, prose));
  EXPECT_FALSE(prefer_ppm(chooser, numbers));
  EXPECT_FALSE(prefer_ppm(chooser, program));
  EXPECT_EQ(chooser.trials(), 2u);  // program code is told by its bytes, without a trial
  EXPECT_FALSE(prefer_ppm(chooser, test_data::random_bytes(300000, 4)));
  EXPECT_FALSE(prefer_ppm(chooser, ""));
  std::string more_prose;
  for (uint32_t seed = 500; more_prose.size() < 300000; seed++) more_prose += test_data::text(5000, seed) + "\n\n";
  EXPECT_TRUE(prefer_ppm(chooser, more_prose));
  // Prose seen before is a long repeat, which LZ blocks copy for less.
  EXPECT_FALSE(prefer_ppm(chooser, prose));
  EXPECT_TRUE(prefer_ppm(chooser, test_data::text(3000, 999)));  // too short to sample in pieces
  // A non-solid entry starts over: nothing seen before, and no segment before it.
  EXPECT_FALSE(prefer_ppm(chooser, program));
  chooser.restart();
  EXPECT_TRUE(prefer_ppm(chooser, prose));
}

}  // namespace
