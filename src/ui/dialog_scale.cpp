#include "ui/dialog_scale.h"

#include <string.h>

namespace {

// A table's percentage, held to sizes a dialog can still be used at: 0 would collapse every
// control, and thousands push the dialog far off any screen.
int32_t leading_percentage(const char* text) {
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (value > static_cast<uint32_t>(DIALOG_SCALE_MAX)) value = DIALOG_SCALE_MAX;
  }
  if (value < static_cast<uint32_t>(DIALOG_SCALE_MIN)) value = DIALOG_SCALE_MIN;
  return static_cast<int32_t>(value);
}

// A percentage of a length. The product is taken in 64 bits: a table may hold any number, and
// an overflow in 32 bits would be undefined.
int32_t percent(int64_t length, int32_t percentage) {
  return static_cast<int32_t>(length * percentage / 100);
}

}  // namespace

DialogScale parse_dialog_scale(const char* entry) {
  const char* star = strchr(entry, '*');
  if (star == nullptr) return DialogScale{100, 100};
  return DialogScale{leading_percentage(entry), leading_percentage(star + 1)};
}

FrameSize frame_size(const ScreenRect& window, const ScreenRect& client) {
  return FrameSize{(window.right - window.left + 1) - client.right,
                   (window.bottom - window.top + 1) - client.bottom};
}

void scaled_dialog_size(const DialogScale& scale, const ScreenRect& client, const FrameSize& frame,
                        int32_t* width, int32_t* height) {
  *width = percent(client.right, scale.horizontal) + frame.dx;
  *height = percent(client.bottom, scale.vertical) + frame.dy;
}

Placement scaled_child_placement(const DialogScale& scale, const ScreenRect& dialog_window,
                                 int32_t dx, int32_t dy_inside, const ScreenRect& child) {
  Placement out;
  out.x = percent(static_cast<int64_t>(child.left) - dialog_window.left - dx / 2, scale.horizontal);
  out.y = percent(static_cast<int64_t>(child.top) - dialog_window.top - dy_inside, scale.vertical);
  out.width = percent(static_cast<int64_t>(child.right) - child.left + 1, scale.horizontal);
  out.height = percent(static_cast<int64_t>(child.bottom) - child.top + 1, scale.vertical);
  return out;
}
