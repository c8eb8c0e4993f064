// TempMode: a new folder below the temporary folder, and the Yes/No question of the script.
#include "script/temp_mode.h"

#include <string.h>

#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/paths.h"
#include "fs/strings.h"

namespace {

// Holds 2,048 characters plus the terminating zero.
constexpr int QUESTION_SIZE = 2049;  // the question is cut to 2,048 characters
// Candidates ZubSFX0 to ZubSFX9999 are tried before giving up.
constexpr int TEMP_FOLDER_TRIES = 10000;

}  // namespace

bool create_temp_folder() {
  char* out = install_state.temp_folder;
  out[0] = 0;
  char folder[NAME_SIZE];
  // When the system gives no temporary folder, folder stays empty and the candidates become bare
  // names such as ZubSFX0.
  if (os::temp_folder(folder, sizeof(folder)) == 0) folder[0] = 0;
  size_t length = strlen(folder);
  if (length > 0 && *last_char(folder) != '\\' && length + 1 < sizeof(folder)) {
    folder[length++] = '\\';
    folder[length] = 0;
  }
  char candidate[NAME_SIZE];
  for (int number = 0; number < TEMP_FOLDER_TRIES; number++) {
    format(candidate, "%s%s%d", folder, "ZubSFX", number);
    if (os::create_private_directory(candidate)) {
      copy_cut(out, candidate, NAME_SIZE);
      return true;
    }
    // A name already in use moves on to the next number; any other failure ends the search at
    // once.
    if (os::last_error() != os::ERR_ALREADY_EXISTS) return false;
  }
  return false;
}

void apply_temp_mode_ready(ScriptHost& host, const char* value, const char* question_parameter,
                           const char* caption_parameter) {
  InstallState& state = install_state;
  // The folder is made once per run; later calls reuse the recorded one.
  if (state.temp_folder[0] == 0) create_temp_folder();
  host.set_destination(state.temp_folder);
  // The folder is proposed even when no question is asked.
  if (value[0] == 0 || state.silent_switch) return;

  char text[SCRIPT_LINE_SIZE];
  const char* caption = caption_parameter;
  // Character-wise: "@" can be the trail byte of a double-byte character.
  const char* at = find_char(ansi_lead_bytes, value, '@');
  // With no comma and an "@", the value holds both parts: "Install?@Setup" asks "Install?" under
  // the caption "Setup". Otherwise the question parameter is asked under the caption parameter.
  if (find_char(ansi_lead_bytes, value, ',') == nullptr && at != nullptr) {
    copy_cut(text, value, static_cast<size_t>(at - value) + 1);
    caption = at + 1;
  } else {
    copy_cut(text, question_parameter, sizeof(text));
  }
  unescape_question(text);
  char question[QUESTION_SIZE];
  copy_cut(question, text, sizeof(question));

  if (!host.ask_temp_mode_question(question, caption)) {
    state.temp_declined = true;
    state.run_state = RUN_CANCELLED;
    host.end_dialog(1);
  }
}
