// LICENSEDLG: runs the script's license phase and shows the license; without a license text it
// ends at once as accepted.
#include <windows.h>

#include <stdlib.h>

#include "fs/install_state.h"
#include "resources/resource_ids.h"
#include "script/script_phases.h"
#include "ui/dialog_layout.h"
#include "ui/html_view.h"
#include "ui/prompt_dialogs.h"

namespace {

// The open license dialog, for set_license_dialog_caption; null whenever none is open.
HWND license_dialog;

// The host window is closed before EndDialog, and the handle cleared so no caption reaches a
// closing dialog.
void end_license_dialog(HWND dialog, int result) {
  close_view_window(license_view);
  license_dialog = nullptr;
  EndDialog(dialog, result);
}

INT_PTR CALLBACK license_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_common_hook(dialog, message, "LICENSEDLG");
  switch (message) {
    case WM_INITDIALOG: {
      license_dialog = dialog;
      if (install_state.bitmap != nullptr)
        SendDlgItemMessageA(dialog, IDC_LICENSE_BITMAP, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(install_state.bitmap));
      if (install_state.icon != nullptr)
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(install_state.icon));
      // lparam is the ScriptHost from run_license_dialog; the check below sees whatever license
      // text the phase left.
      run_script_phase(*reinterpret_cast<ScriptHost*>(lparam), install_state.script_text,
                       PHASE_LICENSE);
      if (install_state.license_text == nullptr) {
        // No license text: the dialog ends at once with 1, the accepted result.
        end_license_dialog(dialog, 1);
        return TRUE;
      }
      show_text(license_view, static_cast<HINSTANCE>(install_state.instance),
                GetDlgItem(dialog, IDC_LICENSE_TEXT), install_state.license_text);
      // show_text keeps no copy, so the text is freed at once.
      free(install_state.license_text);
      install_state.license_text = nullptr;
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        end_license_dialog(dialog, LOWORD(wparam) == IDOK ? 1 : 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

int run_license_dialog(ScriptHost& host) {
  INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(install_state.instance), "LICENSEDLG",
                                   nullptr, license_dialog_proc, reinterpret_cast<LPARAM>(&host));
  license_dialog = nullptr;
  // Only 1 is acceptance; a failed DialogBoxParamA (-1) counts as declined.
  return result == 1 ? 1 : 0;
}

void set_license_dialog_caption(const char* caption) {
  if (license_dialog != nullptr) SetWindowTextA(license_dialog, caption);
}
