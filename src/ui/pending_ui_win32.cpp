// Placeholders until the dialogs branch is merged.
#include "ui/dialog_layout.h"
#include "ui/html_view.h"
#include "ui/prompt_dialogs.h"
#include "ui/shell_services.h"

HtmlView text_view, license_view;
void restrict_library_search() {}
HMODULE load_system_library(const char* name) { return LoadLibraryA(name); }
// Loads both rich edit libraries and keeps no handle; free_ui_libraries releases nothing.
void load_ui_libraries() { LoadLibraryA("riched32.dll"); LoadLibraryA("riched20.dll"); }
void free_ui_libraries() {}
void set_control_enabled(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled); }
void enable_autocomplete(HWND) {}
bool browse_for_folder(HWND, const char*, char*) { return false; }
bool browse_for_file(HWND, const char*, char*, const char*) { return false; }
// Puts the text into the control unchanged, markup included, with no browser.
void show_text(HtmlView&, HINSTANCE, HWND control, const char* text) { SetWindowTextA(control, text); }
void close_view_window(HtmlView&) {}
void release_html_view(HtmlView&) {}
void dialog_common_hook(HWND, UINT, const char*) {}
// Never supplies a password: out is emptied and false returned.
bool ask_password_dialog(int, const char*, char* out, int) { out[0] = 0; return false; }
int ask_next_volume_dialog(char*) { return 0; }
char ask_replace_dialog(char*, uint32_t, uint32_t) { return 0; }
// Reports the license as accepted without a dialog or the script's license phase.
int run_license_dialog(ScriptHost&) { return 1; }
void set_license_dialog_caption(const char*) {}
