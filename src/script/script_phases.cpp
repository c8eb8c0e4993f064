// The command table and what each command does in the phases that concern it.
#include "script/script_phases.h"

#include <stdlib.h>
#include <string.h>

#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/strings.h"
#include "script/script_path.h"
#include "script/temp_mode.h"
#include "script/text_block.h"

namespace {

enum ScriptCommand {
  COMMAND_DELETE,
  COMMAND_TEXT,
  COMMAND_TITLE,
  COMMAND_PATH,
  COMMAND_SILENT,
  COMMAND_OVERWRITE,
  COMMAND_SETUP,
  COMMAND_TEMP_MODE,
  COMMAND_LICENSE,
  COMMAND_PRESETUP,
  COMMAND_SHORTCUT,
  COMMAND_SAVE_PATH,
  COMMAND_COUNT,
};

constexpr unsigned phase_bit(int phase) { return 1u << phase; }
constexpr unsigned EVERY_PHASE = 0xFF;

struct CommandEntry {
  const char* name;
  unsigned phases;  // phase_bit of each phase the command acts in
};

const CommandEntry COMMANDS[COMMAND_COUNT] = {
    {"Delete", phase_bit(PHASE_CLEAN)},
    {"Text", phase_bit(PHASE_INIT)},
    {"Title", phase_bit(PHASE_INIT)},
    {"Path", phase_bit(PHASE_INIT)},
    {"Silent", EVERY_PHASE},
    {"Overwrite", EVERY_PHASE},
    {"Setup", phase_bit(PHASE_EXIT)},
    {"TempMode", phase_bit(PHASE_LOAD) | phase_bit(PHASE_READY)},
    {"License", phase_bit(PHASE_LICENSE)},
    {"Presetup", phase_bit(PHASE_PRE_EXTRACT)},
    {"Shortcut", phase_bit(PHASE_POST_EXTRACT)},
    {"SavePath", phase_bit(PHASE_LOAD)},
};

// The command the whole name stands for, without regard to case; -1 for none.
int find_command(const char* name) {
  for (int i = 0; i < COMMAND_COUNT; i++) {
    if (compare_nocase(name, COMMANDS[i].name) == 0) return i;
  }
  return -1;
}

// Appends text to html_text, "<br>" between texts. The buffer keeps 5 bytes beyond the two texts:
// room for the next "<br>" or the terminator.
void append_html_text(const char* text) {
  char*& html = install_state.html_text;
  size_t old_length = html != nullptr ? strlen(html) : 0;
  size_t added = strlen(text);
  char* grown = static_cast<char*>(realloc(html, old_length + added + 5));
  if (grown == nullptr) report_memory_error();
  html = grown;
  if (old_length > 0) {
    memcpy(html + old_length, "<br>", 4);
    old_length += 4;
  }
  memcpy(html + old_length, text, added + 1);
}

void apply_silent(const char* value) {
  int& mode = install_state.silent_mode;
  if (mode == 1) return;  // hidden from the command line or an earlier line stays hidden
  mode = value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : 2;
}

void apply_overwrite(const char* value) {
  InstallState& state = install_state;
  switch (value[0]) {
    case '0':
      state.overwrite_all = false;
      state.skip_all = false;
      break;
    case '1':
    case 0:
      state.overwrite_all = true;
      state.skip_all = false;
      break;
    case '2':
      state.overwrite_all = false;
      state.skip_all = true;
      break;
    default:
      break;
  }
}

// next is the position after the command's line, where a text block starts.
void apply_command(ScriptHost& host, int command, int phase, const ScriptLine& line,
                   char parameters[SCRIPT_PARAMETER_COUNT][SCRIPT_LINE_SIZE], const char* next) {
  InstallState& state = install_state;
  switch (command) {
    case COMMAND_DELETE:
      host.delete_matching(line.value);
      break;
    case COMMAND_TEXT:
      if (line.has_value) {
        append_html_text(line.value);
      } else {
        char* block = read_text_block(next);
        append_html_text(block);
        free(block);
      }
      break;
    case COMMAND_TITLE:
      host.set_dialog_title(line.value);
      break;
    case COMMAND_PATH:
      apply_path_command(host, line.value);
      break;
    case COMMAND_SILENT:
      apply_silent(line.value);
      break;
    case COMMAND_OVERWRITE:
      apply_overwrite(line.value);
      break;
    case COMMAND_SETUP:
      host.run_program(line.value, false);
      break;
    case COMMAND_TEMP_MODE:
      if (phase == PHASE_LOAD) {
        if (state.silent_mode == 0) state.silent_mode = 2;
        state.temp_mode = true;
      } else {
        apply_temp_mode_ready(host, line.value, parameters[0], parameters[1]);
      }
      break;
    case COMMAND_LICENSE:
      if (line.value[0] != 0) host.set_license_caption(line.value);
      free(state.license_text);  // a later License replaces the text
      state.license_text = read_text_block(next);
      break;
    case COMMAND_PRESETUP:
      host.run_program(line.value, true);
      break;
    case COMMAND_SHORTCUT: {
      const char* const shortcut[SCRIPT_PARAMETER_COUNT] = {parameters[0], parameters[1], parameters[2],
                                                            parameters[3], parameters[4], parameters[5]};
      host.create_shortcut(shortcut);
      break;
    }
    case COMMAND_SAVE_PATH:
      state.save_path = true;
      break;
    default:
      break;
  }
}

}  // namespace

void run_script_phase(ScriptHost& host, const char* script, int phase) {
  if (script == nullptr || script[0] == 0 || phase < PHASE_INIT || phase > PHASE_LOAD) return;
  ScriptLine line;
  char parameters[SCRIPT_PARAMETER_COUNT][SCRIPT_LINE_SIZE];
  const char* position = script;
  // Lines of a text block are read as commands too: the block is not skipped.
  while ((position = read_script_line(position, line)) != nullptr) {
    int command = find_command(line.name);
    if (command < 0 || (COMMANDS[command].phases & phase_bit(phase)) == 0) continue;
    const char* rest = line.value;
    for (int i = 0; i < SCRIPT_PARAMETER_COUNT; i++) rest = split_parameter(rest, parameters[i], SCRIPT_LINE_SIZE);
    apply_command(host, command, phase, line, parameters, position);
  }
}

void release_script_texts() {
  free(install_state.html_text);
  install_state.html_text = nullptr;
  free(install_state.license_text);
  install_state.license_text = nullptr;
}
