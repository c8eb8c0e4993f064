// The arithmetic of dialog scaling: the translation table's scale entry ("120*110": width and
// height in percent) and the new sizes and places of a scaled dialog and its controls.
#pragma once

#include <stdint.h>

struct DialogScale {
  int32_t horizontal, vertical;  // percent
};

struct ScreenRect {
  int32_t left, top, right, bottom;
};

struct Placement {
  int32_t x, y, width, height;
};

// (100, 100) unless the entry holds "*"; then the digits at its start and those after the "*",
// each held within DIALOG_SCALE_MIN..DIALOG_SCALE_MAX (no digits give the minimum).
constexpr int32_t DIALOG_SCALE_MIN = 25;
constexpr int32_t DIALOG_SCALE_MAX = 400;
DialogScale parse_dialog_scale(const char* entry);
inline bool is_scaling(const DialogScale& scale) {
  return scale.horizontal != 100 || scale.vertical != 100;
}

// The frame around the client area: dx = window width + 1 - client width, dy likewise.
struct FrameSize {
  int32_t dx, dy;
};
FrameSize frame_size(const ScreenRect& window, const ScreenRect& client);

// The dialog's new outer size (its position stays).
void scaled_dialog_size(const DialogScale& scale, const ScreenRect& client, const FrameSize& frame,
                        int32_t* width, int32_t* height);
// A control's new place in the dialog's client area from its screen rectangle; dy_inside is the
// frame's dy less the height of a dialog frame.
Placement scaled_child_placement(const DialogScale& scale, const ScreenRect& dialog_window,
                                 int32_t dx, int32_t dy_inside, const ScreenRect& child);
