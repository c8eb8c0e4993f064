// How the engine reaches the start dialog: the log, the progress bar, message pumping, the wait
// after a fatal error and the prompts.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/user_interface.h"
#include "resources/resource_ids.h"
#include "script/install_actions.h"
#include "startup/start_dialog.h"
#include "ui/html_view.h"
#include "ui/prompt_dialogs.h"

namespace {

// The dark red in which error lines are written.
constexpr COLORREF ERROR_COLOUR = RGB(160, 0, 0);
// A character position beyond any log length, so selecting it puts the caret at the end of the
// text.
constexpr LPARAM END_OF_TEXT = 100000000;

// Starts from the control's default format and sets bold plus the error colour for an error; for
// other lines only bold is cleared, and the colour is left as it is.
void set_insertion_format(HWND log, bool error) {
  CHARFORMATA format;
  ZeroMemory(&format, sizeof(format));
  format.cbSize = sizeof(format);
  SendMessageA(log, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD | (error ? CFM_COLOR : 0);
  if (error) {
    format.dwEffects = CFE_BOLD;
    format.crTextColor = ERROR_COLOUR;
  } else {
    format.dwEffects = 0;
  }
  SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

// Turns bold off and the automatic colour on for the line break after an error, so the text
// inserted next does not take the error's red bold.
void restore_automatic_format(HWND log) {
  CHARFORMATA format;
  ZeroMemory(&format, sizeof(format));
  format.cbSize = sizeof(format);
  format.dwMask = CFM_BOLD | CFM_COLOR;
  format.dwEffects = CFE_AUTOCOLOR;
  SendMessageA(log, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void dispatch(MSG& message) {
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

class ModuleUserInterface final : public UserInterface {
 public:
  void append_log_line(const char* text, bool error) override { ::append_log_line(text, error); }

  // Moves the progress bar to percent; ignored while no start dialog exists.
  void set_progress(int percent) override {
    HWND dialog = start_dialog_window();
    if (dialog != nullptr) SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, percent, 0);
  }

  // Handles at most one waiting message and returns at once, while pump_messages empties the whole
  // queue.
  void pump_one_message() override {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) dispatch(message);
  }

  void pump_messages() override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) dispatch(message);
  }

  // Relabels OK as Close and keeps the dialog open until other code sets run_state to RUN_CLOSING;
  // with no script and no log yet, it clicks OK itself. Without a dialog it goes straight to
  // removing the temporary folder.
  void wait_after_fatal_error() override {
    InstallState& state = install_state;
    HWND dialog = start_dialog_window();
    state.close_pending = true;
    if (dialog != nullptr) SetDlgItemTextA(dialog, IDOK, get_message_text(MSG_CLOSE));
    state.extracting = false;
    state.in_fatal_wait = true;
    if (dialog != nullptr) {
      ShowWindow(dialog, SW_SHOWNORMAL);
      if (state.script_length == 0 && !state.log_started)
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      // Sleeps between messages instead of polling: the wait may last as long as the user reads.
      while (state.run_state != RUN_CLOSING) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
          dispatch(message);
        else
          WaitMessage();
      }
    }
    if (state.temp_mode) delete_temp_folder();
  }

  bool ask_retry(const char* text, const char* caption) override {
    return MessageBoxA(start_dialog_window(), text, caption, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
  }

  bool ask_password(int kind, const char* name, char* out, int size) override {
    bool given = ask_password_dialog(kind, name, out, size);
    // A cancelled prompt ends the run as a user break, whatever the extraction records later.
    if (!given && install_state.run_state == RUN_CANCELLED) set_exit_code(EXIT_USER_BREAK);
    return given;
  }

  int ask_next_volume(char* path) override { return ask_next_volume_dialog(path); }

  char ask_replace(char* path, uint32_t size, uint32_t dos_time) override {
    return ask_replace_dialog(path, size, dos_time);
  }
};

// The single instance returned by module_user_interface.
ModuleUserInterface module_ui;

}  // namespace

UserInterface& module_user_interface() { return module_ui; }

void append_log_line(const char* text, bool error) {
  InstallState& state = install_state;
  HWND dialog = start_dialog_window();
  if (dialog == nullptr) return;
  HWND log = GetDlgItem(dialog, IDC_TEXT);
  // The first line hides the text view, shows the log control and empties it; later lines only
  // append.
  if (!state.log_started) {
    close_view_window(text_view);
    ShowWindow(log, SW_SHOW);
    SetWindowTextA(log, "");
    state.log_started = true;
  }
  // The caret goes to the end before each insertion so that text is always appended, and again
  // afterwards so the line break follows the text just inserted.
  SendMessageA(log, EM_SETSEL, END_OF_TEXT, END_OF_TEXT);
  set_insertion_format(log, error);
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  SendMessageA(log, EM_SETSEL, END_OF_TEXT, END_OF_TEXT);
  if (error) restore_automatic_format(log);
  SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}
