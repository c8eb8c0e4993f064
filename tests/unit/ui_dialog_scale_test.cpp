#include <gtest/gtest.h>

#include "ui/dialog_scale.h"

namespace {

TEST(UiDialogScale, ParseEntry) {
  struct Case {
    const char* entry;
    int32_t horizontal, vertical;
    bool scaling;
  } cases[] = {
      {"120*110", 120, 110, true},
      {"100*100", 100, 100, false},
      {"", 100, 100, false},         // no entry: the empty text comes back
      {"150", 100, 100, false},      // without "*" nothing changes
      {"*", 25, 25, true},           // no digits: the smallest scale, not a collapsed dialog
      {"90x*80%", 90, 80, true},     // reading stops at the first non-digit
      {"x90*y80", 25, 25, true},
      {"10*400", 25, 400, true},     // held to 25..400 %
      {"401*99999999999999999999", 400, 400, true},
  };
  for (const Case& c : cases) {
    DialogScale scale = parse_dialog_scale(c.entry);
    EXPECT_EQ(scale.horizontal, c.horizontal) << c.entry;
    EXPECT_EQ(scale.vertical, c.vertical) << c.entry;
    EXPECT_EQ(is_scaling(scale), c.scaling) << c.entry;
  }
}

// A dialog at (100, 50) with a 300 x 250 client area inside a 7-pixel-wide and 31-pixel-high
// frame, scaled to 120 % by 110 %.
TEST(UiDialogScale, DialogAndChildren) {
  const DialogScale scale = {120, 110};
  const ScreenRect window = {100, 50, 406, 330};
  const ScreenRect client = {0, 0, 300, 250};
  FrameSize frame = frame_size(window, client);
  EXPECT_EQ(frame.dx, 7);
  EXPECT_EQ(frame.dy, 31);

  int32_t width, height;
  scaled_dialog_size(scale, client, frame, &width, &height);
  EXPECT_EQ(width, 300 * 120 / 100 + 7);
  EXPECT_EQ(height, 250 * 110 / 100 + 31);

  const int32_t dy_inside = frame.dy - 3;
  struct Case {
    ScreenRect child;
    Placement expected;
  } cases[] = {
      // (110 - 100 - 3) * 1.2 = 8.4, (80 - 50 - 28) * 1.1 = 2.2, 51 * 1.2 = 61.2, 21 * 1.1 = 23.1
      {{110, 80, 160, 100}, {8, 2, 61, 23}},
      // Negative offsets truncate toward zero: -2 * 1.2 = -2.4 gives -2, -8 * 1.1 = -8.8 gives -8.
      {{101, 70, 101, 70}, {-2, -8, 1, 1}},
  };
  for (const Case& c : cases) {
    Placement place = scaled_child_placement(scale, window, frame.dx, dy_inside, c.child);
    EXPECT_EQ(place.x, c.expected.x);
    EXPECT_EQ(place.y, c.expected.y);
    EXPECT_EQ(place.width, c.expected.width);
    EXPECT_EQ(place.height, c.expected.height);
  }
  // dx / 2 truncates toward zero too: with dx = -7 it is -3, not -4.
  EXPECT_EQ(scaled_child_placement({100, 100}, window, -7, 0, {110, 50, 110, 50}).x, 13);
}

// Whatever number a table holds, the largest scale still gives the right size of a huge child.
TEST(UiDialogScale, LargeProducts) {
  DialogScale scale = parse_dialog_scale("100000*100000");
  Placement place = scaled_child_placement(scale, {0, 0, 10, 10}, 0, 0, {0, 0, 29999999, 29999999});
  EXPECT_EQ(place.width, 120000000);
  EXPECT_EQ(place.height, 120000000);
}

}  // namespace
