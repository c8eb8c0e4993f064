// The start dialog "STARTDLG": from its first display to the end of the installation.
#include "startup/start_dialog.h"

#include <windows.h>
#include <richedit.h>
#include <string.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "resources/resource_ids.h"
#include "script/install_actions.h"
#include "script/script_phases.h"
#include "startup/destination_access.h"
#include "startup/run_extraction.h"
#include "startup/script_source.h"
#include "ui/dialog_layout.h"
#include "ui/html_view.h"
#include "ui/prompt_dialogs.h"
#include "ui/shell_services.h"

namespace {

// Resource name of the dialog template, and also the context under which dialog_common_hook
// translates the dialog.
constexpr const char* DIALOG_NAME = "STARTDLG";
// Limit set on the RichEdit log with EM_EXLIMITTEXT, 4 MiB of text.
constexpr WPARAM LOG_TEXT_LIMIT = 4194304;
// Capacity of the buffer that joins the default messages; append_cut cuts the text at this size.
constexpr int DEFAULT_TEXT_SIZE = 2048;

InstallState& state = install_state;
// Set once the dialog has been ended and reset on each WM_INITDIALOG; WM_WINDOWPOSCHANGING reads
// it to keep an ended dialog hidden.
bool dialog_ended;

HINSTANCE instance() { return static_cast<HINSTANCE>(state.instance); }

}  // namespace

// The flag is set before EndDialog, so a show request that follows the end is already suppressed.
void end_start_dialog(HWND dialog, int result) {
  dialog_ended = true;
  EndDialog(dialog, result);
}

namespace {

// Each phase goes through the module's script host with the text that read_script stored in state.
void run_phase(int phase) { run_script_phase(module_script_host(), state.script_text, phase); }

// Puts a RichEdit control in place of the plain text area, so that the log can show error lines
// in bold red. Without the control the plain one stays.
void replace_text_area(HWND dialog) {
  HWND old_area = GetDlgItem(dialog, IDC_TEXT);
  RECT area;
  GetWindowRect(old_area, &area);
  // Converts the old area's screen rectangle to dialog client coordinates, treating its two
  // corners as two points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  // The new control takes the same id, IDC_TEXT, so every later GetDlgItem finds it instead of the
  // old one.
  HWND rich = CreateWindowExA(0, "RichEdit", "",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP |
                                  ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL,
                              area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1,
                              dialog, reinterpret_cast<HMENU>(IDC_TEXT), instance(), nullptr);
  if (rich == nullptr) return;
  // Placed right after the old control in the z-order, which keeps its tab position, before the
  // old control is destroyed.
  SetWindowPos(rich, old_area, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(old_area);
  // Takes the dialog's font, since a control made with CreateWindowEx starts with the system font.
  SendMessageA(rich, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, LOG_TEXT_LIMIT);
}

void show_in_text_view(HWND dialog, const char* text) {
  show_text(text_view, instance(), GetDlgItem(dialog, IDC_TEXT), text);
}

// Joins the default messages from MSG_DEFAULT_TEXT_FIRST to MSG_DEFAULT_TEXT_LAST, each preceded
// by a space, and shows them only when silent_mode is 0.
void show_default_text(HWND dialog) {
  char text[DEFAULT_TEXT_SIZE];
  text[0] = 0;
  for (int number = MSG_DEFAULT_TEXT_FIRST; number <= MSG_DEFAULT_TEXT_LAST; number++) {
    append_cut(text, " ", sizeof(text));
    append_cut(text, get_message_text(number), sizeof(text));
  }
  if (state.silent_mode == 0) show_in_text_view(dialog, text);
}

// A sent click is handled before this returns, inside WM_INITDIALOG; a posted one waits until the
// dialog's message loop runs. initialise sends it for silent_mode 1 and posts it otherwise.
void press_install(HWND dialog, bool now) {
  if (now)
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  else
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Runs the script's first phases in a fixed order: PHASE_LOAD before the default text, so a script
// that starts the log replaces that text, then PHASE_INIT, the licence dialog and PHASE_READY. In
// a silent mode it ends by pressing install.
void initialise(HWND dialog) {
  dialog_ended = false;
  // start_dialog_window reads state.dialog.
  state.dialog = dialog;
  state.message_parent = dialog;
  if (state.icon != nullptr) SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.icon));
  if (state.bitmap != nullptr)
    SendDlgItemMessageA(dialog, IDC_BITMAP, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(state.bitmap));
  // Done before anything is logged, so log lines go to the RichEdit control whenever it could be
  // made.
  replace_text_area(dialog);

  char destination[NAME_SIZE];
  // A destination switch wins, otherwise the current folder is used; a current folder too long for
  // the buffer leaves the field empty.
  if (state.dest_switch[0] != 0)
    copy_cut(destination, state.dest_switch, sizeof(destination));
  else if (GetCurrentDirectoryA(sizeof(destination), destination) >= sizeof(destination))
    destination[0] = 0;
  SetDlgItemTextA(dialog, IDC_DESTINATION, destination);
  enable_autocomplete(GetDlgItem(dialog, IDC_DESTINATION));

  // Reset here so the code below can tell whether read_script or PHASE_LOAD started the log.
  state.log_started = false;
  read_script(state);
  const bool has_script = state.script_length > 0;
  if (has_script) run_phase(PHASE_LOAD);
  if (!state.log_started) show_default_text(dialog);
  if (has_script) {
    run_phase(PHASE_INIT);
    // The script's HTML text is shown only when not silent, but it is freed and cleared in every
    // case.
    if (state.html_text != nullptr && state.silent_mode == 0) show_in_text_view(dialog, state.html_text);
    free(state.html_text);
    state.html_text = nullptr;
    // When run_license_dialog returns 0, the run is cancelled and the dialog ends with 1 before
    // PHASE_READY; silent_mode 1 skips the licence dialog.
    if (state.silent_mode != 1 && run_license_dialog(module_script_host()) == 0) {
      state.run_state = RUN_CANCELLED;
      end_start_dialog(dialog, 1);
      return;
    }
    run_phase(PHASE_READY);
  }
  if (state.silent_mode == 2) set_control_enabled(dialog, IDC_DESTINATION, false);
  if (state.temp_mode) {
    set_control_enabled(dialog, IDC_BROWSE, false);
    set_control_enabled(dialog, IDC_DESTINATION, false);
  }
  // A script phase may already have changed run_state, and then nothing is pressed.
  if (state.silent_mode != 0 && state.run_state == RUN_ACTIVE) press_install(dialog, state.silent_mode == 1);
}

void show_error_box(HWND dialog, const char* text) {
  MessageBoxA(dialog, text, get_message_text(MSG_ERROR_CAPTION), MB_OK | MB_ICONWARNING);
}

// Shows the folder in quotes on a line above the message, then counts the failure as a warning.
void report_inaccessible(HWND dialog, const char* destination) {
  char text[NAME_SIZE + 300];
  copy_cut(text, "\"", sizeof(text));
  append_cut(text, destination, sizeof(text));
  append_cut(text, "\"\n", sizeof(text));
  append_cut(text, get_message_text(MSG_FOLDER_NOT_ACCESSIBLE), sizeof(text));
  show_error_box(dialog, text);
  set_exit_code(EXIT_WARNING);
  state.error_count++;
}

void set_install_controls_enabled(HWND dialog, bool enabled) {
  set_control_enabled(dialog, IDC_BROWSE, enabled);
  set_control_enabled(dialog, IDC_DESTINATION, enabled);
  set_control_enabled(dialog, IDOK, enabled);
}

// Runs the extraction between the pre-extraction and post-extraction phases with the controls
// locked. When errors occur while the run is still active, the dialog stays open with OK
// relabelled Close and shows one box chosen by the recorded exit code. Otherwise the dialog ends
// with 1.
void extract(HWND dialog) {
  state.extracting = true;
  set_install_controls_enabled(dialog, false);
  run_phase(PHASE_PRE_EXTRACT);
  run_phase(PHASE_CLEAN);
  run_extraction(state);
  // The counters stop short of the archive's end block, so the bar would stay at 99.
  if (state.run_state == RUN_ACTIVE) module_user_interface().set_progress(100);
  run_phase(PHASE_POST_EXTRACT);
  // Only OK is enabled again; Browse and the destination field stay locked.
  set_control_enabled(dialog, IDOK, true);
  state.extracting = false;
  if (state.error_count > 0 && state.run_state == RUN_ACTIVE) {
    // Makes the next OK end the dialog instead of installing again.
    state.close_pending = true;
    SetDlgItemTextA(dialog, IDOK, get_message_text(MSG_CLOSE));
    int message = MSG_ERRORS_ENCOUNTERED;
    if (error_reporter.exit_code == EXIT_CREATE) message = MSG_FILES_NOT_CREATED;
    if (error_reporter.exit_code == EXIT_CRC) message = MSG_FILES_CORRUPT;
    show_error_box(dialog, get_message_text(message));
    return;
  }
  end_start_dialog(dialog, 1);
}

// Handles OK. After a failed run it acts as Close; otherwise it checks the chosen folder and then
// extracts into it, hands it to an elevated copy, or reports it and ends with 0.
void install(HWND dialog) {
  // A command that arrives while the extraction pumps messages must not start a second one.
  if (state.extracting) return;
  char destination[NAME_SIZE];
  GetDlgItemTextA(dialog, IDC_DESTINATION, destination, sizeof(destination));
  if (state.close_pending) {
    if (state.in_fatal_wait) state.run_state = RUN_CLOSING;
    end_start_dialog(dialog, 1);
    return;
  }
  // In TempMode the installation goes into the folder made for it, and nowhere else.
  if (state.temp_mode) copy_cut(destination, state.temp_folder, sizeof(destination));
  HWND text_area = GetDlgItem(dialog, IDC_TEXT);
  // The log is cleared only when no errors were logged earlier, so earlier error lines stay
  // visible.
  if (state.error_count == 0) SetWindowTextA(text_area, "");
  SetFocus(text_area);

  // An empty destination skips the check and counts as not writable.
  DestinationAccess access = {false, false};
  if (destination[0] != 0) access = check_destination(destination);
  if (!access.writable) {
    // Only a denied access in a copy that is not yet elevated tries relaunch_elevated. When that
    // returns false, or in any other case, the folder is reported, and either way this dialog ends
    // with 0.
    if (!(access.access_denied && !state.elevated && relaunch_elevated(dialog, destination)))
      report_inaccessible(dialog, destination);
    end_start_dialog(dialog, 0);
    return;
  }
  // Runs only for a writable folder, before any file is extracted.
  save_destination(destination);
  extract(dialog);
}

// Outside an extraction, or during one with no errors yet, Cancel sets RUN_CLOSING and ends the
// dialog with 0. During an extraction that has logged errors, it only sets RUN_CANCELLED.
void cancel(HWND dialog) {
  if (state.extracting) {
    state.run_state = RUN_CANCELLED;
    if (state.error_count != 0) return;  // the extraction stops at its next check
  }
  state.run_state = RUN_CLOSING;
  end_start_dialog(dialog, 0);
}

void browse(HWND dialog) {
  char folder[NAME_SIZE];
  if (browse_for_folder(dialog, get_message_text(MSG_SELECT_DESTINATION), folder))
    SetDlgItemTextA(dialog, IDC_DESTINATION, folder);
}

// dialog_common_hook sees every message first, so the dialog is mirrored on WM_SETFONT and
// translated on WM_INITDIALOG before initialise runs.
INT_PTR CALLBACK start_dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_common_hook(dialog, message, DIALOG_NAME);
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog);
      // TRUE lets the dialog manager set the default focus.
      return TRUE;
    case WM_WINDOWPOSCHANGING:
      // The dialog manager shows a visible dialog after its initialisation even when the
      // initialisation has ended it (a silent installation runs in there): it stays hidden.
      if (dialog_ended) reinterpret_cast<WINDOWPOS*>(lparam)->flags &= ~SWP_SHOWWINDOW;
      break;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDOK:
          install(dialog);
          return TRUE;
        case IDCANCEL:
          cancel(dialog);
          return TRUE;
        case IDC_BROWSE:
          browse(dialog);
          return TRUE;
      }
      break;
  }
  // FALSE leaves everything else, including WM_WINDOWPOSCHANGING, to the default dialog handling.
  return FALSE;
}

}  // namespace

HWND start_dialog_window() { return static_cast<HWND>(install_state.dialog); }

void run_start_dialog() {
  // Has no owner and passes parameter 0; it blocks in the dialog's own message loop until
  // end_start_dialog is called.
  DialogBoxParamA(instance(), DIALOG_NAME, nullptr, start_dialog_procedure, 0);
}
