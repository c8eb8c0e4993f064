// GETPASSWORD1 and the rules around it: a password from the command line or one typed earlier is
// used without asking; an accepted password is kept for the rest of the run.
#include <windows.h>

#include "fs/install_state.h"
#include "fs/strings.h"
#include "fs/user_interface.h"
#include "resources/resource_ids.h"
#include "ui/dialog_layout.h"
#include "ui/prompt_dialogs.h"

namespace {

INT_PTR CALLBACK password_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_common_hook(dialog, message, "GETPASSWORD1");
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, IDC_PASSWORD_NAME, reinterpret_cast<const char*>(lparam));
      SendDlgItemMessageA(dialog, IDC_PASSWORD_FIELD, EM_LIMITTEXT, PASSWORD_SIZE - 1, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        GetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, install_state.typed_password, PASSWORD_SIZE);
        SetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, "");
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        SetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, "");
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool ask_password_dialog(int kind, const char* name, char* out, int size) {
  if (size <= 0) return false;
  if (install_state.password_switch[0] != 0) {
    copy_cut(out, install_state.password_switch, static_cast<size_t>(size));
    return out[0] != 0;
  }
  HWND owner = static_cast<HWND>(install_state.dialog);
  // Encrypted headers are read while the start dialog initialises, before it is visible.
  if (kind == PASSWORD_FOR_HEADERS && owner != nullptr && !IsWindowVisible(owner)) owner = nullptr;

  bool have_password = install_state.typed_password[0] != 0;
  if (!have_password) {
    INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(install_state.instance), "GETPASSWORD1",
                                     owner, password_dialog_proc, reinterpret_cast<LPARAM>(name));
    have_password = result == 1;
    if (result == 0) install_state.run_state = RUN_CANCELLED;
  }
  if (have_password) copy_cut(out, install_state.typed_password, static_cast<size_t>(size));
  else out[0] = 0;
  if (out[0] != 0) copy_cut(install_state.password_switch, out, PASSWORD_SIZE);
  return out[0] != 0;
}
