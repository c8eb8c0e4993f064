// Path: resolving the proposed destination against the Program Files folder.
#include "script/script_path.h"

#include <string.h>

#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"

void resolve_script_path(const char* value, const char* program_files, char* out) {
  // The ".\" prefix is dropped, so the rest stays relative to the current folder.
  if (value[0] == '.' && value[1] == '\\') {
    copy_cut(out, value + 2, NAME_SIZE);
  } else if (value[0] == '\\' || (value[0] != 0 && value[1] == ':') || program_files == nullptr) {
    copy_cut(out, value, NAME_SIZE);
  } else {
    copy_cut(out, program_files, NAME_SIZE);
    size_t length = strlen(out);
    // For example, "C:\Program Files" and "App" give "C:\Program Files\App".
    if (*last_char(out) != '\\' && length + 1 < NAME_SIZE) {
      out[length++] = '\\';
      out[length] = 0;
    }
    // A combination that is too long leaves the Program Files folder alone.
    if (length + strlen(value) < NAME_SIZE - 1) memcpy(out + length, value, strlen(value) + 1);
  }
  size_t length = strlen(out);
  // Only one trailing quote goes, matching the leading one apply_path_command skips.
  if (length > 0 && out[length - 1] == '"') out[length - 1] = 0;
}

void apply_path_command(ScriptHost& host, const char* value) {
  InstallState& state = install_state;
  if (state.dest_switch[0] != 0) return;
  if (value[0] == '"') value++;
  // A value that is too long is ignored, and the dialog keeps its destination.
  if (strlen(value) >= static_cast<size_t>(NAME_SIZE)) return;

  char program_files[NAME_SIZE];
  bool known = os::program_files_folder(program_files, sizeof(program_files));
  char folder[NAME_SIZE];
  resolve_script_path(value, known ? program_files : nullptr, folder);
  // script_path takes the proposal before the lookup may replace folder, so SavePath's value name
  // and the first list entry come from the script.
  copy_cut(state.script_path, folder, NAME_SIZE);
  if (state.save_path) host.lookup_saved_destination(folder);

  host.set_destination(folder);
  host.add_destination_choice(state.script_path);
  // A differing remembered folder adds a second entry; otherwise the list gets one.
  if (strcmp(folder, state.script_path) != 0) host.add_destination_choice(folder);
}
