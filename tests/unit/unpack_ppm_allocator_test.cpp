// PpmAllocator: the unit-size classes, the merge of adjacent free blocks (and the order in
// which merged runs are filed again), borrowing from the text room, and exhaustion.
#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

#include "unpack/ppm_allocator.h"

namespace {

TEST(UnpackPpmAllocator, ClassTables) {
  const uint8_t units[ppm::CLASS_COUNT] = {1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21, 24, 28,
                                           32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80,
                                           84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
  for (uint32_t k = 0; k < ppm::CLASS_COUNT; k++) EXPECT_EQ(ppm::CLASSES.units_of[k], units[k]) << k;
  // The smallest class that holds n units.
  const uint32_t cases[][2] = {{1, 0}, {2, 1}, {4, 3}, {5, 4}, {6, 4}, {7, 5}, {13, 8}, {15, 8},
                               {16, 9}, {24, 11}, {25, 12}, {28, 12}, {29, 13}, {125, 37}, {128, 37}};
  for (const auto& c : cases) EXPECT_EQ(ppm::CLASSES.class_of[c[0]], c[1]) << c[0];
}

// A heap whose untouched middle area has been used up by contexts.
class UnpackPpmAllocatorFull : public testing::Test {
 protected:
  void SetUp() override {
    a.start(1u << 20);
    a.init();
    // Units for arrays first, from the low end.
    for (int i = 0; i < 300; i++) arrays.push_back(a.alloc_units(1));
    // Live blocks start with a symbol count; none may look like a free block to the merge.
    while (a.hi_unit != a.lo_unit) ppm::store16(a.heap + a.alloc_context(), 1);
    for (uint32_t b : arrays) ppm::store16(a.heap + b, 1);
  }
  PpmAllocator a;
  std::vector<uint32_t> arrays;
};

TEST_F(UnpackPpmAllocatorFull, AdjacentFreeBlocksMerge) {
  for (int i = 1; i < 300; i++) EXPECT_EQ(arrays[i], arrays[i - 1] + ppm::UNIT_SIZE);
  a.free_units(arrays[10], 1);
  a.free_units(arrays[11], 1);
  a.free_units(arrays[13], 1);
  // No 2-unit block is free: the slow path merges 10 and 11 (13 stays alone).
  EXPECT_EQ(a.alloc_units(2), arrays[10]);
  EXPECT_EQ(a.glue_runs, 1u);
  EXPECT_EQ(a.alloc_units(1), arrays[13]);
}

TEST_F(UnpackPpmAllocatorFull, LongRunsAreFiledInPiecesOf128FromTheBottom) {
  for (uint32_t b : arrays) a.free_units(b, 1);
  // The 300 units merge into one run, filed as 128 units at arrays[0], 128 at arrays[128] and
  // the 44 left at arrays[256]; each list hands out its newest block first.
  EXPECT_EQ(a.alloc_units(44), arrays[256]);
  EXPECT_EQ(a.alloc_units(128), arrays[128]);
  EXPECT_EQ(a.alloc_units(100), arrays[0]);
  EXPECT_EQ(a.glue_runs, 1u);
  // The 100 units came from splitting the last 128-unit piece; its 28 units are free.
  EXPECT_EQ(a.alloc_units(28), arrays[100]);
}

TEST_F(UnpackPpmAllocatorFull, BorrowsFromTheTextRoomThenFails) {
  // Nothing is free and the middle area is gone: the slow path merges (finding nothing) and
  // takes the block from just below units_start.
  const uint32_t units_start = a.units_start;
  EXPECT_EQ(a.alloc_units(4), units_start - 4 * ppm::UNIT_SIZE);
  EXPECT_EQ(a.units_start, units_start - 4 * ppm::UNIT_SIZE);
  EXPECT_EQ(a.borrow_runs, 1u);
  EXPECT_EQ(a.glue_runs, 1u);
  // Only while more than the block's bytes lie above the text.
  a.text = a.units_start - 4 * ppm::UNIT_SIZE;
  EXPECT_EQ(a.alloc_units(4), 0u);
  a.text = a.units_start - 4 * ppm::UNIT_SIZE - 1;
  EXPECT_NE(a.alloc_units(4), 0u);
  EXPECT_EQ(a.alloc_context(), 0u);
  EXPECT_EQ(a.glue_runs, 1u);  // the countdown keeps further slow paths from merging
}

}  // namespace
