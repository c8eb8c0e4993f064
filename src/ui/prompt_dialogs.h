// The modal prompts: password, next volume, replace (with rename) and the license. The module's
// UserInterface forwards the engine's questions here; the start dialog runs the license dialog.
// All are owned by the start dialog (install_state.dialog) and answer to standard window
// messages, so a driver program can operate them.
#pragma once

#include <stdint.h>

class ScriptHost;

enum ReplaceResult {
  REPLACE_YES = 1,
  REPLACE_NO = 2,
  REPLACE_YES_ALL = 3,
  REPLACE_RENAME = 4,
  REPLACE_CANCEL = 5,
  REPLACE_NO_ALL = 6,
};

// kind is PASSWORD_FOR_FILE or PASSWORD_FOR_HEADERS. True when out (size bytes) holds a
// non-empty password; Cancel sets run_state to RUN_CANCELLED.
bool ask_password_dialog(int kind, const char* name, char* out, int size);
// path (1,024 bytes) holds the expected volume and receives the path to try. 1 OK, 0 Cancel.
int ask_next_volume_dialog(char* path);
// 'Y' replace, 'N' skip, 'R' path (1,024 bytes) holds a new name, 'C' cancel; 0 when the dialog
// cannot be shown.
char ask_replace_dialog(char* path, uint32_t size, uint32_t dos_time);
// Runs the script's license phase with host inside the license dialog. 1 accepted (also when
// there is no license), 0 declined.
int run_license_dialog(ScriptHost& host);
// The caption of the open license dialog; nothing when none is open.
void set_license_dialog_caption(const char* caption);
