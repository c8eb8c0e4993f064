// ASKNEXTVOL: asks for the next volume of a multi-volume archive, with a file browser whose
// first filter shows only files of the expected name.
#include <windows.h>

#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/paths.h"
#include "fs/strings.h"
#include "resources/resource_ids.h"
#include "ui/dialog_layout.h"
#include "ui/prompt_dialogs.h"
#include "ui/shell_services.h"

namespace {

// path is the caller's NAME_SIZE buffer. Browsing and OK both write into it, so a browsed path
// stays there even if the dialog is then cancelled.
INT_PTR CALLBACK volume_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_common_hook(dialog, message, "ASKNEXTVOL");
  char* path = static_cast<char*>(dialog_parameter(dialog, message, lparam));
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, IDC_VOLUME_PATH, path);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_VOLUME_BROWSE: {
          char expected_name[NAME_SIZE];
          // The expected name is copied out first because browse_for_file overwrites path. It
          // becomes the first filter's label and pattern, so the browser lists only files with
          // that name.
          copy_cut(expected_name, name_part(path), sizeof(expected_name));
          if (browse_for_file(dialog, get_message_text(MSG_NEXT_VOLUME), path, expected_name))
            SetDlgItemTextA(dialog, IDC_VOLUME_PATH, path);
          return TRUE;
        }
        case IDOK:
          // Whatever the field holds is taken, edited or not, cut to NAME_SIZE - 1 characters.
          GetDlgItemTextA(dialog, IDC_VOLUME_PATH, path, NAME_SIZE);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

int ask_next_volume_dialog(char* path) {
  INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(install_state.instance), "ASKNEXTVOL",
                                   static_cast<HWND>(install_state.dialog), volume_dialog_proc,
                                   reinterpret_cast<LPARAM>(path));
  // Only OK gives 1. Cancel and a dialog that could not be shown (0 or -1) both give 0.
  return result == 1 ? 1 : 0;
}
