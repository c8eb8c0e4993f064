// The host window and the browser control of an HtmlView, and the plain-text fallback when the
// control cannot show the document.
#include "ui/html_view.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <string.h>

#include "fs/os.h"
#include "ui/browser_site_win32.h"
#include "ui/html_text.h"
#include "ui/shell_services.h"

// Zero-filled as globals, so ole_initialised and loaded start false and the pointers null, which
// show_text and close_view_window rely on.
HtmlView text_view, license_view;

namespace {

const char host_class_name[] = "ZubHtmlClassName";
// Upper bound on how long load_document pumps messages waiting for the browser's document; past it
// the view falls back to plain text.
constexpr DWORD DOCUMENT_WAIT_MS = 10000;
constexpr DWORD FIRST_UTF8_BUILD_9X = 1998;  // below it: Windows 95, which lacks UTF-8

// True unless the system reports the 9x platform with a build below FIRST_UTF8_BUILD_9X; a failed
// version query counts as UTF-8. Example: a 9x build 1111 gives false, so build_html_document
// keeps the text ANSI.
bool utf8_mode() {
  OSVERSIONINFOA info;
  memset(&info, 0, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return true;
  return !(info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           LOWORD(info.dwBuildNumber) < FIRST_UTF8_BUILD_9X);
}

// Dispatches one window message, or blocks until one arrives or the time is up: the control
// builds its document from messages, so there is nothing to do in between.
void wait_for_window_message(DWORD timeout_ms) {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return;
  }
  // With no handles this returns as soon as any input is queued or the time is up, so
  // load_document re-checks the document after each message.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout_ms, QS_ALLINPUT);
}

// Waits in the message loop for the browser's document, then loads the stream into it.
bool load_document(IWebBrowser2* browser, IStream* stream) {
  // Tick differences are unsigned, so the elapsed time stays right across a wraparound of the
  // counter.
  DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  // A success that yields a null document counts as not ready, the same as a failure.
  while (FAILED(browser->get_Document(&document)) || document == nullptr) {
    document = nullptr;
    DWORD waited = GetTickCount() - start;
    // At 10000 ms or more the load gives up; otherwise the wait is capped at the rest, so after
    // 3000 ms at most 7000 remain.
    if (waited >= DOCUMENT_WAIT_MS) return false;
    wait_for_window_message(DOCUMENT_WAIT_MS - waited);
  }
  bool loaded = false;
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) &&
      persist != nullptr) {
    // InitNew empties the document before Load reads the stream; loaded is true only when both
    // succeed, and a missing IPersistStreamInit leaves it false.
    if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

void write_document(HtmlView& view) {
  // Navigates to about:blank so the browser makes a document, then hands that document the HTML
  // built from view.text through a memory stream.
  if (view.browser == nullptr) return;
  VARIANT empty;
  VariantInit(&empty);
  BSTR blank = SysAllocString(L"about:blank");
  view.browser->Navigate(blank, &empty, &empty, &empty, &empty);
  SysFreeString(blank);

  ByteBuffer document;
  build_html_document(view.text, utf8_mode(), document);
  // One extra zeroed byte follows the content; SetSize below trims the stream to the content
  // length, so the terminator is not loaded.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, document.length() + 1);
  if (block == nullptr) return;
  void* bytes = GlobalLock(block);
  if (bytes == nullptr) {
    GlobalFree(block);
    return;
  }
  memcpy(bytes, document.data(), document.length());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // With TRUE the stream owns the block and frees it on its last Release; only when creation fails
  // is the block freed here.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
    GlobalFree(block);
    return;
  }
  ULARGE_INTEGER size;
  size.QuadPart = document.length();
  stream->SetSize(size);
  // loaded is what show_text checks afterwards; every early return above leaves it false.
  view.loaded = load_document(view.browser, stream);
  stream->Release();
}

// Runs inside WM_CREATE of the host window. Any failure just returns with view.browser null, so
// show_text falls back; site and control are stored as soon as they exist so release_browser can
// free a half-built control.
void create_browser(HtmlView& view, HWND host_window) {
  int nt_major = os::windows_nt_major();
  if (nt_major >= 1 && nt_major <= 4) return;  // NT 4 and older have no usable control
  BrowserSite* site = BrowserSite::create(host_window);
  if (site == nullptr) return;
  view.site = site;
  // The site rectangle covers the host's whole client area; DoVerb and resize_browser use it.
  GetClientRect(host_window, &site->position);

  CLSID class_id;
  if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &class_id))) return;
  IUnknown* control = nullptr;
  // In-process only: a control in another process would not take this site's restrictions.
  if (FAILED(CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IUnknown, reinterpret_cast<void**>(&control))) ||
      control == nullptr)
    return;
  site->control = control;

  IOleObject* object = nullptr;
  if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) ||
      object == nullptr)
    return;
  // The client site is set before DoVerb activates the control in place inside host_window at
  // site->position.
  object->SetClientSite(static_cast<IOleClientSite*>(site));
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist))) &&
      persist != nullptr) {
    persist->InitNew();
    persist->Release();
  }
  const LONG verbs[] = {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE};
  for (LONG verb : verbs)
    object->DoVerb(verb, nullptr, static_cast<IOleClientSite*>(site), 0, host_window,
                   &site->position);
  object->Release();

  IWebBrowser2* browser = nullptr;
  if (FAILED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) ||
      browser == nullptr)
    return;
  view.browser = browser;
  // The document comes from the stream, so the browser is put offline before the first navigation.
  browser->put_Offline(VARIANT_TRUE);
  write_document(view);
}

// Runs from WM_DESTROY: drops the browser, closes the OLE object and detaches the site,
// deactivates it, then releases control and site; each pointer is nulled, so a second call does
// nothing.
void release_browser(HtmlView& view) {
  if (view.browser != nullptr) view.browser->Release();
  view.browser = nullptr;
  BrowserSite* site = view.site;
  if (site == nullptr) return;
  IUnknown* control = site->control;
  if (control != nullptr) {
    IOleObject* object = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object))) &&
        object != nullptr) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    IOleInPlaceObject* in_place = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place))) &&
        in_place != nullptr) {
      in_place->UIDeactivate();
      in_place->InPlaceDeactivate();
      in_place->Release();
    }
    control->Release();
    site->control = nullptr;
  }
  site->Release();
  view.site = nullptr;
}

// Follows WM_SIZE: the new client size becomes the site rectangle and the control's position and
// clip rectangle; before the control exists nothing changes.
void resize_browser(HtmlView& view, int width, int height) {
  BrowserSite* site = view.site;
  if (site == nullptr || site->control == nullptr) return;
  SetRect(&site->position, 0, 0, width, height);
  IOleInPlaceObject* in_place = nullptr;
  if (SUCCEEDED(site->control->QueryInterface(IID_IOleInPlaceObject,
                                              reinterpret_cast<void**>(&in_place))) &&
      in_place != nullptr) {
    in_place->SetObjectRects(&site->position, &site->position);
    in_place->Release();
  }
}

LRESULT CALLBACK host_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE carries the HtmlView passed to CreateWindowExA in show_text; storing it in
  // GWLP_USERDATA lets later messages find the view, while earlier ones find none.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_CREATE:
        view->host_window = window;
        // The whole load, including the wait for the document, happens inside WM_CREATE, so loaded
        // is final when CreateWindowExA returns.
        create_browser(*view, window);
        break;
      case WM_DESTROY:
        release_browser(*view);
        break;
      case WM_SIZE:
        resize_browser(*view, LOWORD(lparam), HIWORD(lparam));
        break;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Plain text is first turned into HTML, so both kinds reach the control through html_to_plain; the
// buffers live until SetWindowTextA has taken the text.
void show_plain_text(HWND control, const char* text) {
  ByteBuffer html, plain;
  const char* source = text;
  if (!looks_like_html(text)) {
    plain_to_html(text, html);
    source = buffer_text(html);
  }
  html_to_plain(source, plain);
  SetWindowTextA(control, buffer_text(plain));
}

}  // namespace

void show_text(HtmlView& view, HINSTANCE module, HWND control, const char* text) {
  if (!view.ole_initialised) {
    // Only a successful initialisation is balanced by release_html_view.
    view.ole_initialised = SUCCEEDED(OleInitialize(nullptr));
    init_common_controls();
  }
  // Only write_document sets it, so a missing or failed browser is seen below.
  view.loaded = false;
  view.module = module;
  // Read by write_document during CreateWindowExA and cleared at the end, so the view keeps no
  // text.
  view.text = text;
  ShowWindow(control, SW_HIDE);

  WNDCLASSA host_class;
  memset(&host_class, 0, sizeof(host_class));
  host_class.style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS;
  host_class.lpfnWndProc = host_window_proc;
  host_class.hInstance = module;
  host_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  host_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  host_class.lpszClassName = host_class_name;
  RegisterClassA(&host_class);  // a second registration fails harmlessly

  HWND parent = GetParent(control);
  RECT rect;
  GetWindowRect(control, &rect);
  // Maps the control's screen rectangle into the parent's client coordinates, where the child host
  // window goes.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  // An earlier host window is destroyed first, which releases its browser through WM_DESTROY.
  close_view_window(view);
  // One pixel in from each side of the control: a control 300 wide at left 10 gives a host 298
  // wide at left 11, with the same top and height.
  HWND host = CreateWindowExA(0, host_class_name, "", WS_CHILD, rect.left + 1, rect.top,
                              rect.right - rect.left - 2, rect.bottom - rect.top, parent, nullptr,
                              module, &view);
  if (host != nullptr) {
    view.host_window = host;
    ShowWindow(host, SW_SHOW);
    UpdateWindow(host);
  }
  // Covers both no host window and a browser that did not load: the host goes and the control
  // shows the text without markup.
  if (!view.loaded) {
    close_view_window(view);
    ShowWindow(control, SW_SHOW);
    show_plain_text(control, text);
  }
  view.text = nullptr;
}

void close_view_window(HtmlView& view) {
  if (view.host_window != nullptr) DestroyWindow(view.host_window);
  view.host_window = nullptr;
}

void release_html_view(HtmlView& view) {
  close_view_window(view);
  // Only a successful OleInitialize is balanced, and resetting the flag lets a later show_text
  // initialise again.
  if (view.ole_initialised) OleUninitialize();
  view.ole_initialised = false;
}
