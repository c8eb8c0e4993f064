// The HTML view over a dialog's text control.
#pragma once

#include <windows.h>

struct HtmlView {
  HWND host_window;
};

extern HtmlView text_view, license_view;

void show_text(HtmlView& view, HINSTANCE module, HWND control, const char* text);
void close_view_window(HtmlView& view);
void release_html_view(HtmlView& view);
