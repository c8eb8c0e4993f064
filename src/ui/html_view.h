// HtmlView: shows a text as HTML in the system's web browser control, hosted in a child window
// over a dialog control; without the browser the text goes into the control as plain text.
#pragma once

#include <windows.h>

class BrowserSite;
struct IWebBrowser2;

struct HtmlView {
  HINSTANCE module;       // owner of the host window class
  HWND host_window;       // null when none
  BrowserSite* site;      // counted reference
  IWebBrowser2* browser;  // counted reference
  const char* text;       // not owned; needed only during show_text
  bool ole_initialised;
  bool loaded;            // the last document reached the browser
};

// The start dialog's and the license dialog's views; zero-filled at start.
extern HtmlView text_view, license_view;

// Shows text over control (hidden meanwhile); the view does not keep the text.
void show_text(HtmlView& view, HINSTANCE module, HWND control, const char* text);
// Destroys the host window and with it the browser; the control stays hidden.
void close_view_window(HtmlView& view);
// The end of the view's life: closes its window and uninitialises OLE if the view initialised it.
void release_html_view(HtmlView& view);
