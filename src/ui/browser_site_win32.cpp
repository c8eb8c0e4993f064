/*
 * Hosts a browser control inside one window as a single object that answers as client site,
 * in-place site, in-place frame and dispatch, with one reference count behind all four. It reports
 * the host window and its whole client rectangle as the control's place, and answers most other
 * requests with S_OK or E_NOTIMPL. Invoke supplies only the download-control ambient property.
 * create allocates with malloc and placement new, and Release undoes both when the count reaches
 * zero.
 */
#include "ui/browser_site_win32.h"

#include <stdlib.h>

#include <new>

BrowserSite* BrowserSite::create(HWND host_window) {
  // Paired with the explicit destructor call and free in Release, so the object must go through
  // Release and never through delete.
  void* memory = malloc(sizeof(BrowserSite));
  return memory != nullptr ? new (memory) BrowserSite(host_window) : nullptr;
}

// Starts with one reference, owned by the caller of create.
BrowserSite::BrowserSite(HWND host) : host_window(host), control(nullptr), ref_count(1) {
  position.left = position.top = position.right = position.bottom = 0;
}

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // IUnknown is answered through the IOleClientSite base, so every query for it returns the same
  // pointer, as COM identity requires.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
    *out = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(iid, IID_IOleInPlaceSite))
    *out = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(iid, IID_IOleInPlaceFrame))
    *out = static_cast<IOleInPlaceFrame*>(this);
  else if (IsEqualIID(iid, IID_IDispatch))
    *out = static_cast<IDispatch*>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Every pointer handed out carries its own reference for the caller to release.
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() { return static_cast<ULONG>(++ref_count); }

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  // The count is copied first because after the object frees itself the member no longer exists.
  LONG count = --ref_count;
  if (count == 0) {
    this->~BrowserSite();
    free(this);
  }
  return static_cast<ULONG>(count);
}

STDMETHODIMP BrowserSite::SaveObject() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetContainer(IOleContainer** container) {
  // The out pointer is cleared, and E_NOINTERFACE tells the control there is no container.
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}
STDMETHODIMP BrowserSite::ShowObject() { return S_OK; }
STDMETHODIMP BrowserSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = host_window;
  // The handle is written even when the window is gone; S_FALSE then signals that it is not valid.
  return IsWindow(host_window) ? S_OK : S_FALSE;
}
STDMETHODIMP BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnUIActivate() { return S_OK; }

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position_rect, LPRECT clip_rect,
                                           LPOLEINPLACEFRAMEINFO frame_info) {
  // The frame is this object again, so it gets its own reference for the control to release.
  if (frame != nullptr) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
  }
  // Null means there is no separate document window and the frame fills that role.
  if (document != nullptr) *document = nullptr;
  // The control covers the host's whole client area, so the position and clip rectangles are the
  // same.
  RECT client = {0, 0, 0, 0};
  GetClientRect(host_window, &client);
  if (position_rect != nullptr) *position_rect = client;
  if (clip_rect != nullptr) *clip_rect = client;
  if (frame_info != nullptr) {
    frame_info->cb = sizeof(OLEINPLACEFRAMEINFO);
    frame_info->fMDIApp = FALSE;
    frame_info->hwndFrame = host_window;
    // No accelerator table is offered to the control.
    frame_info->haccel = nullptr;
    frame_info->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

STDMETHODIMP BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  // Every name is marked unknown, as a failed lookup requires, since the site exposes no named
  // members.
  for (UINT i = 0; ids != nullptr && i < count; i++) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}
// The control asks its site for the download-control ambient property before it loads a
// document: the text comes from the archive, so it gets no scripts, no Java, no ActiveX
// controls, no frames or behaviours fetched from elsewhere, and no pages that reload themselves.
STDMETHODIMP BrowserSite::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                 EXCEPINFO*, UINT*) {
  // Every other ambient property is reported missing, so the control uses its own default for it.
  if (member != DISPID_AMBIENT_DLCONTROL || result == nullptr) return DISP_E_MEMBERNOTFOUND;
  // Clears the result before the VT_I4 value is written into it.
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = BROWSER_DOWNLOAD_CONTROL;
  return S_OK;
}
