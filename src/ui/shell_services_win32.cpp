#include "ui/shell_services.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string.h>

#include "fs/messages.h"
#include "fs/os.h"
#include "fs/strings.h"

namespace {

HMODULE riched32_library;
HMODULE riched20_library;
HMODULE common_controls_library;
IMalloc* shell_allocator;

using AutoCompleteFunction = HRESULT(WINAPI*)(HWND, DWORD);
AutoCompleteFunction auto_complete;
bool auto_complete_looked_up;

char thousands_separator[2];
bool separator_read;

constexpr DWORD SEARCH_SYSTEM32 = 0x00000800;       // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD ALL_COMMON_CONTROL_CLASSES = 0x7FF;  // the first eleven ICC_ groups
constexpr DWORD AUTOCOMPLETE_FILESYSTEM_ONLY = 0x10;
constexpr UINT FOLDERS_ONLY_NEW_STYLE = 0x41;        // BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE
constexpr DWORD OPEN_FILE_OPTIONS = 0x1080C;  // hide read-only, keep folder, path must exist, no test create
constexpr DWORD OLD_OPEN_FILE_SIZE = 76;      // the structure before Windows 2000's additions
constexpr DWORD INVALID_FILE_NAME_ERROR = 0x3002;

// Appends text and its terminator to a double-NUL list; false when it does not fit.
bool append_entry(char* list, size_t size, size_t* used, const char* text) {
  size_t length = strlen(text) + 1;
  if (*used + length + 1 > size) return false;
  memcpy(list + *used, text, length);
  *used += length;
  list[*used] = 0;
  return true;
}

}  // namespace

void restrict_library_search() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
  auto set_default = reinterpret_cast<SetDefaultDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set_default != nullptr && set_default(SEARCH_SYSTEM32)) return;
  // Older systems: at least take the current folder out of the search.
  using SetDirectory = BOOL(WINAPI*)(LPCSTR);
  auto set_directory = reinterpret_cast<SetDirectory>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (set_directory != nullptr) set_directory("");
}

HMODULE load_system_library(const char* name) {
  char path[MAX_PATH + 64];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  size_t name_length = strlen(name);
  if (length + 1 + name_length >= sizeof(path)) return nullptr;
  if (path[length - 1] != '\\') path[length++] = '\\';
  memcpy(path + length, name, name_length + 1);
  return LoadLibraryA(path);
}

// The common controls are not imported: the loader would bind them, and what they import,
// before the search is restricted. Loaded by name, they come through the manifest's activation
// context (version 6 from the side-by-side store), else from the system folder, the only place
// left to search; they stay loaded while the dialogs live.
void init_common_controls() {
  if (common_controls_library == nullptr) common_controls_library = LoadLibraryA("comctl32.dll");
  if (common_controls_library == nullptr) return;
  using InitControls = void(WINAPI*)();
  auto init = reinterpret_cast<InitControls>(
      reinterpret_cast<void*>(GetProcAddress(common_controls_library, "InitCommonControls")));
  if (init != nullptr) init();
  using InitControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init_ex = reinterpret_cast<InitControlsEx>(
      reinterpret_cast<void*>(GetProcAddress(common_controls_library, "InitCommonControlsEx")));
  if (init_ex != nullptr) {
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof(classes);
    classes.dwICC = ALL_COMMON_CONTROL_CLASSES;
    init_ex(&classes);
  }
}

void load_ui_libraries() {
  riched32_library = load_system_library("riched32.dll");
  riched20_library = load_system_library("riched20.dll");

  init_common_controls();

  if (FAILED(SHGetMalloc(&shell_allocator))) shell_allocator = nullptr;
}

void free_ui_libraries() {
  if (riched32_library != nullptr) FreeLibrary(riched32_library);
  if (riched20_library != nullptr) FreeLibrary(riched20_library);
  riched32_library = riched20_library = nullptr;
  if (common_controls_library != nullptr) FreeLibrary(common_controls_library);
  common_controls_library = nullptr;
  if (shell_allocator != nullptr) shell_allocator->Release();
  shell_allocator = nullptr;
}

void set_control_enabled(HWND dialog, int id, bool enabled) {
  EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

void enable_autocomplete(HWND window) {
  if (os::windows_nt_major() < 5) return;
  if (!auto_complete_looked_up) {
    auto_complete_looked_up = true;
    // Only when something else has loaded it: loading it by name here could pick up a planted copy.
    HMODULE shell_light = GetModuleHandleA("shlwapi.dll");
    if (shell_light != nullptr)
      auto_complete = reinterpret_cast<AutoCompleteFunction>(
          reinterpret_cast<void*>(GetProcAddress(shell_light, "SHAutoComplete")));
  }
  if (auto_complete == nullptr) return;
  char class_name[16];
  if (GetClassNameA(window, class_name, sizeof(class_name)) == 0 ||
      lstrcmpiA(class_name, "EDIT") != 0)
    window = FindWindowExA(window, nullptr, "EDIT", nullptr);
  if (window != nullptr) auto_complete(window, AUTOCOMPLETE_FILESYSTEM_ONLY);
}

bool browse_for_folder(HWND owner, const char* title, char* path) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
  char display_name[MAX_PATH];
  BROWSEINFOA info;
  memset(&info, 0, sizeof(info));
  info.hwndOwner = owner;
  info.pszDisplayName = display_name;
  info.lpszTitle = title;
  info.ulFlags = FOLDERS_ONLY_NEW_STYLE;
  bool chosen = false;
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  if (item != nullptr) {
    // The conversion writes at most MAX_PATH bytes, the least the caller provides.
    chosen = SHGetPathFromIDListA(item, path) != FALSE;
    allocator->Free(item);
  }
  allocator->Release();
  return chosen;
}

bool browse_for_file(HWND owner, const char* title, char* path, const char* file_name) {
  char filters[2 * NAME_SIZE + 300];
  size_t used = 0;
  filters[0] = filters[1] = 0;
  if (file_name != nullptr && file_name[0] != 0) {
    append_entry(filters, sizeof(filters), &used, file_name);
    append_entry(filters, sizeof(filters), &used, file_name);
  }
  append_entry(filters, sizeof(filters), &used, get_message_text(MSG_ALL_FILES));
  append_entry(filters, sizeof(filters), &used, "*");

  char current_folder[NAME_SIZE];
  OPENFILENAMEA dialog;
  memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OLD_OPEN_FILE_SIZE;
  dialog.hwndOwner = owner;
  dialog.hInstance = GetModuleHandleA(nullptr);
  dialog.lpstrFilter = filters;
  dialog.lpstrFile = path;
  dialog.nMaxFile = NAME_SIZE;
  dialog.lpstrTitle = title;
  if (name_part(path) == path) {
    DWORD length = GetCurrentDirectoryA(sizeof(current_folder), current_folder);
    if (length > 0 && length < sizeof(current_folder)) dialog.lpstrInitialDir = current_folder;
  }
  dialog.Flags = OPEN_FILE_OPTIONS;

  // The common dialogs are loaded for this one use, by full path: not imported, so that the
  // loader does not bind them and what they import before the search is restricted.
  HMODULE common_dialogs = load_system_library("comdlg32.dll");
  if (common_dialogs == nullptr) return false;
  using OpenFileFunction = BOOL(WINAPI*)(OPENFILENAMEA*);
  using ErrorFunction = DWORD(WINAPI*)();
  auto open_file = reinterpret_cast<OpenFileFunction>(
      reinterpret_cast<void*>(GetProcAddress(common_dialogs, "GetOpenFileNameA")));
  auto extended_error = reinterpret_cast<ErrorFunction>(
      reinterpret_cast<void*>(GetProcAddress(common_dialogs, "CommDlgExtendedError")));
  bool chosen = false;
  if (open_file != nullptr && extended_error != nullptr) {
    chosen = open_file(&dialog) != FALSE;
    if (!chosen && extended_error() == INVALID_FILE_NAME_ERROR) {
      path[0] = 0;
      chosen = open_file(&dialog) != FALSE;
    }
  }
  FreeLibrary(common_dialogs);
  return chosen;
}

namespace {

// Groups the decimal digits (with an optional "-") in the user's locale.
void group_digits(const char* digits, char out[20]) {
  if (!separator_read) {
    separator_read = true;
    char setting[8];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, setting, sizeof(setting)) > 0)
      thousands_separator[0] = setting[0];
  }
  NUMBERFMTA number_format;
  number_format.NumDigits = 0;
  number_format.LeadingZero = 0;
  number_format.Grouping = 3;
  number_format.lpDecimalSep = const_cast<char*>(".");
  number_format.lpThousandSep = thousands_separator;
  number_format.NegativeOrder = 1;
  // Some systems give an empty text for 0 (no leading zero): the digits are shown instead.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &number_format, out, 20) == 0 ||
      out[0] == 0)
    copy_cut(out, digits, 20);
}

}  // namespace

void format_number(int32_t number, char out[20]) {
  char digits[20];
  format(digits, "%d", number);
  group_digits(digits, out);
}

void format_unsigned(uint32_t number, char out[20]) {
  char digits[20];
  format(digits, "%u", number);
  group_digits(digits, out);
}
