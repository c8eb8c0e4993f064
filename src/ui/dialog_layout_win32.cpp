/*
 * Translates and rescales a dialog as it is created, using the message table. dialog_common_hook
 * mirrors the window on WM_SETFONT for a right-to-left table. On WM_INITDIALOG, localize_dialog
 * reads the scale entry under the dialog's resource name, resizes the dialog, translates its
 * caption, and walks its children, translating each one and moving it by the same percentages.
 */
#include "ui/dialog_layout.h"

#include "ui/dialog_scale.h"

namespace {

// Upper bound on the children visited, so the walk always ends.
constexpr int CHILD_LIMIT = 512;
constexpr int SCALE_ENTRY_SIZE = 512;

ScreenRect to_screen_rect(const RECT& rect) {
  return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
}

void translate_window_text(const MessageTable& table, HWND window, const char* resource_name) {
  char text[WINDOW_TEXT_LIMIT + 1];
  // A window without text is left unchanged.
  if (GetWindowTextA(window, text, sizeof(text)) <= 0) return;
  translate_text(table, text, sizeof(text), text, resource_name, KIND_DIALOG);
  SetWindowTextA(window, text);
}

}  // namespace

void dialog_common_hook(HWND dialog, UINT message, const char* resource_name) {
  if (message == WM_SETFONT) apply_rtl_layout(message_table, dialog);
  else if (message == WM_INITDIALOG) localize_dialog(message_table, dialog, resource_name);
}

void* dialog_parameter(HWND dialog, UINT message, LPARAM lparam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lparam);
  return reinterpret_cast<void*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void apply_rtl_layout(const MessageTable& table, HWND dialog) {
  if (!table.right_to_left) return;
  LONG styles = GetWindowLongA(dialog, GWL_EXSTYLE);
  SetWindowLongA(dialog, GWL_EXSTYLE, styles | WS_EX_LAYOUTRTL);
}

void localize_dialog(const MessageTable& table, HWND dialog, const char* resource_name) {
  char entry[SCALE_ENTRY_SIZE];
  // The entry is the translation of an empty text in the dialog's context; with no '*' in it,
  // parse_dialog_scale returns 100 by 100 and nothing is scaled.
  translate_text(table, entry, sizeof(entry), "", resource_name, KIND_DIALOG);
  DialogScale scale = parse_dialog_scale(entry);
  bool scaling = is_scaling(scale);

  RECT window_rect, client_rect;
  GetWindowRect(dialog, &window_rect);
  GetClientRect(dialog, &client_rect);
  // Keeps the unscaled rectangle; children use only its left and top, which SWP_NOMOVE leaves in
  // place.
  ScreenRect window = to_screen_rect(window_rect);
  FrameSize frame = frame_size(window, to_screen_rect(client_rect));

  if (scaling) {
    int32_t width, height;
    scaled_dialog_size(scale, to_screen_rect(client_rect), frame, &width, &height);
    SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
  translate_window_text(table, dialog, resource_name);

  // Child offsets are measured from the window's top-left corner; subtracting dy less a dialog
  // frame's height turns them into client coordinates.
  int32_t dy_inside = frame.dy - GetSystemMetrics(SM_CYDLGFRAME);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int visited = 0; child != nullptr && visited < CHILD_LIMIT; visited++) {
    translate_window_text(table, child, resource_name);
    if (scaling) {
      RECT child_rect;
      GetWindowRect(child, &child_rect);
      Placement place =
          scaled_child_placement(scale, window, frame.dx, dy_inside, to_screen_rect(child_rect));
      SetWindowPos(child, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    // Stops if the sibling chain leads back to the first child.
    if (child == first) break;
  }
}
