// REPLACEFILEDLG and RENAMEDLG: whether an existing file is replaced, skipped or written under
// another name. Yes to All and No to All stay in force for the rest of the run.
#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"
#include "resources/resource_ids.h"
#include "ui/dialog_layout.h"
#include "ui/prompt_dialogs.h"
#include "ui/shell_services.h"

namespace {

// The rename field's limit, terminator included.
constexpr int NEW_NAME_SIZE = 80;

struct ReplaceQuestion {
  const char* path;
  uint32_t size;
  uint32_t dos_time;
};

// The existing file's icon from SHGetFileInfoA, or null. It is shared between show_question, which
// sets it, and replace_dialog_proc, which destroys it when a button ends the dialog.
HICON existing_file_icon;

// "modified on <date> <time>" in the user's locale, without seconds.
void show_time(HWND dialog, int id, const SYSTEMTIME& time) {
  char date[128], clock[128], line[512];
  // If a format call fails, that part is left empty rather than shown as uninitialised bytes.
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof(date)) == 0) date[0] = 0;
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock)) == 0)
    clock[0] = 0;
  format(line, "%s %s %s", get_message_text(MSG_MODIFIED_ON), date, clock);
  SetDlgItemTextA(dialog, id, line);
}

void show_size(HWND dialog, int id, uint32_t size) {
  char number[20], line[64];
  format_unsigned(size, number);
  format(line, "%s %s", number, get_message_text(MSG_BYTES));
  SetDlgItemTextA(dialog, id, line);
}

void show_question(HWND dialog, const ReplaceQuestion& question) {
  char path[NAME_SIZE];
  // The path is cut to NAME_SIZE. Forward slashes become backslashes before it is shown and handed
  // to the shell.
  copy_cut(path, question.path, sizeof(path));
  slashes_to_backslashes(path, nullptr, sizeof(path));
  SetDlgItemTextA(dialog, IDC_REPLACE_PATH, path);

  SHFILEINFOA info;
  memset(&info, 0, sizeof(info));
  existing_file_icon = nullptr;
  // If the lookup fails, a null icon is set, which leaves the static control blank.
  if (SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON) != 0) existing_file_icon = info.hIcon;
  SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON,
                      reinterpret_cast<WPARAM>(existing_file_icon), 0);

  os::FindData found;
  os::FindHandle search = os::find_first(path, &found);
  // If the existing file cannot be found, the old date and size stay as the template has them. So
  // do the new icon, date and size, because this return comes before they are filled in.
  if (search == os::INVALID_FIND) return;
  os::find_close(search);
  bool is_folder = (found.attributes & os::ATTR_DIRECTORY) != 0;

  uint64_t local;
  os::SystemTime broken;
  // The existing file's time is converted from UTC to local time before being split into fields,
  // unlike the archived time below.
  if (os::file_time_to_local(found.modification_time, &local) &&
      os::file_time_to_system_time(local, &broken)) {
    SYSTEMTIME time = {broken.year, broken.month, broken.weekday, broken.day,
                       broken.hour, broken.minute, broken.second, broken.milliseconds};
    show_time(dialog, IDC_REPLACE_OLD_DATE, time);
  }
  if (!is_folder) show_size(dialog, IDC_REPLACE_OLD_SIZE, static_cast<uint32_t>(found.size));
  // The new entry is given the same icon as the existing file.
  SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON,
                      reinterpret_cast<WPARAM>(existing_file_icon), 0);

  // The archived time is local already: no time-zone conversion.
  FILETIME file_time;
  SYSTEMTIME new_time;
  if (DosDateTimeToFileTime(HIWORD(question.dos_time), LOWORD(question.dos_time), &file_time) &&
      FileTimeToSystemTime(&file_time, &new_time))
    show_time(dialog, IDC_REPLACE_NEW_DATE, new_time);
  // A folder shows a new size only when the archive gives a nonzero one; a file always shows it.
  if (!is_folder || question.size != 0) show_size(dialog, IDC_REPLACE_NEW_SIZE, question.size);
}

// Maps a button ID to its REPLACE_ code. Closing the window or pressing Escape (IDCANCEL) counts
// as Cancel. Any other command gives 0, which the dialog procedure leaves to default handling.
int replace_result(int id) {
  switch (id) {
    case IDC_REPLACE_YES: return REPLACE_YES;
    case IDC_REPLACE_NO: return REPLACE_NO;
    case IDC_REPLACE_RENAME: return REPLACE_RENAME;
    case IDC_REPLACE_YES_ALL: return REPLACE_YES_ALL;
    case IDC_REPLACE_NO_ALL: return REPLACE_NO_ALL;
    case IDC_REPLACE_CANCEL:
    case IDCANCEL: return REPLACE_CANCEL;
  }
  return 0;
}

INT_PTR CALLBACK replace_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_common_hook(dialog, message, "REPLACEFILEDLG");
  if (message == WM_INITDIALOG) {
    show_question(dialog, *reinterpret_cast<const ReplaceQuestion*>(lparam));
    return TRUE;
  }
  if (message == WM_COMMAND) {
    int result = replace_result(LOWORD(wparam));
    if (result == 0) return FALSE;
    // Every recognised button ends the dialog, so the icon is freed once per shown dialog. It is
    // reset to null so the next question does not destroy it again.
    if (existing_file_icon != nullptr) DestroyIcon(existing_file_icon);
    existing_file_icon = nullptr;
    EndDialog(dialog, result);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK rename_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  dialog_common_hook(dialog, message, "RENAMEDLG");
  // path is the caller's buffer. On OK it receives up to NAME_SIZE bytes of the new name.
  char* path = static_cast<char*>(dialog_parameter(dialog, message, lparam));
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, IDC_RENAME_OLD, path);
      SetDlgItemTextA(dialog, IDC_RENAME_NEW, path);
      SendDlgItemMessageA(dialog, IDC_RENAME_NEW, EM_LIMITTEXT, NEW_NAME_SIZE - 1, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        // A longer text (the old path shown unchanged) would be cut into another path: the
        // user has to shorten it first.
        if (GetWindowTextLengthA(GetDlgItem(dialog, IDC_RENAME_NEW)) >= NEW_NAME_SIZE) {
          MessageBeep(MB_ICONWARNING);
          return TRUE;
        }
        char new_name[NEW_NAME_SIZE];
        // At most 79 characters plus the terminator, matching the check above.
        GetDlgItemTextA(dialog, IDC_RENAME_NEW, new_name, sizeof(new_name));
        copy_cut(path, new_name, NAME_SIZE);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

// Returns 'Y', 'N', 'C', 'R', or 0 when a dialog could not be shown. After 'R', path holds the
// name the user typed. If Yes to All or No to All was chosen earlier, the answer is given without
// showing anything, and Yes to All wins if both are set.
char ask_replace_dialog(char* path, uint32_t size, uint32_t dos_time) {
  HINSTANCE module = static_cast<HINSTANCE>(install_state.instance);
  HWND owner = static_cast<HWND>(install_state.dialog);
  ReplaceQuestion question = {path, size, dos_time};
  // The loop repeats only when the rename prompt is cancelled (result 0), so the replace question
  // is asked again.
  for (;;) {
    INT_PTR result;
    if (install_state.overwrite_all) result = REPLACE_YES;
    else if (install_state.skip_all) result = REPLACE_NO;
    else result = DialogBoxParamA(module, "REPLACEFILEDLG", owner, replace_dialog_proc,
                                  reinterpret_cast<LPARAM>(&question));
    switch (result) {
      case REPLACE_YES_ALL:
        install_state.overwrite_all = true;
        [[fallthrough]];
      case REPLACE_YES:
        // Read-only, hidden or system would stop the file from being overwritten.
        os::set_attributes(path, os::ATTR_NORMAL);
        return 'Y';
      case REPLACE_NO_ALL:
        install_state.skip_all = true;
        return 'N';
      case REPLACE_NO:
        return 'N';
      case REPLACE_CANCEL:
        // Cancel is recorded for the whole run in install_state, besides being returned.
        install_state.run_state = RUN_CANCELLED;
        return 'C';
      case REPLACE_RENAME: {
        INT_PTR renamed = DialogBoxParamA(module, "RENAMEDLG", owner, rename_dialog_proc,
                                          reinterpret_cast<LPARAM>(path));
        if (renamed == 1) return 'R';
        // DialogBoxParamA reports failure with 0 or -1. For the rename prompt 0 already means
        // Cancel, so any other value is taken as failure.
        if (renamed != 0) return 0;  // the rename prompt cannot be shown: no endless loop
        break;
      }
      default:
        // Any result that is not a REPLACE_ code, such as a failed DialogBoxParamA, ends the
        // question.
        return 0;  // the dialog cannot be shown
    }
  }
}
