// Fuzz target for the script interpreter: any bytes as an installation script, run through every
// phase in the order an installation runs them, with a recording host. The command-line state
// varies with the input's length so that both sides of the -d and silent-switch checks are
// reached; two environment variables feed the expansion, the long one overflowing a script
// line when referenced twice.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fs/install_state.h"
#include "fs/strings.h"
#include "script/script_lines.h"
#include "script/script_phases.h"
#include "script/text_block.h"
#include "support/recording_script_host.h"

namespace {

const int PHASE_ORDER[] = {PHASE_LOAD, PHASE_INIT, PHASE_LICENSE, PHASE_READY,
                           PHASE_PRE_EXTRACT, PHASE_CLEAN, PHASE_POST_EXTRACT, PHASE_EXIT};

void check(bool condition) {
  if (!condition) abort();
}

void check_lengths(const std::vector<std::string>& texts, size_t limit) {
  for (const std::string& text : texts) check(text.size() < limit);
}

void set_up_environment() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("ZUB_FUZZ_WORD", "word", 1);
  setenv("ZUB_FUZZ_LONG", std::string(2100, 'L').c_str(), 1);
}

void run_phases(const char* script, size_t size) {
  release_script_texts();
  install_state = InstallState();
  install_state.silent_switch = (size & 1) != 0;
  if ((size & 2) != 0) strcpy(install_state.dest_switch, "D:\\given");
  RecordingScriptHost host;
  if ((size & 4) != 0) host.answers = {false};
  if ((size & 8) != 0) host.saved_destination = "E:\\saved";

  for (int phase : PHASE_ORDER) run_script_phase(host, script, phase);

  check(install_state.silent_mode >= 0 && install_state.silent_mode <= 9);
  check(!(install_state.overwrite_all && install_state.skip_all));
  check(strlen(install_state.script_path) < NAME_SIZE);
  if (install_state.license_text != nullptr) check(strlen(install_state.license_text) < TEXT_BLOCK_SIZE);
  check_lengths(host.titles, SCRIPT_LINE_SIZE);
  check_lengths(host.destinations, NAME_SIZE);
  check_lengths(host.choices, NAME_SIZE);
  check_lengths(host.license_captions, SCRIPT_LINE_SIZE);
  check_lengths(host.deleted, SCRIPT_LINE_SIZE);
  for (const auto& question : host.questions) check(question.question.size() <= 2048);
  for (const auto& program : host.programs) check(program.command.size() < SCRIPT_LINE_SIZE);
  for (const auto& shortcut : host.shortcuts) check_lengths(shortcut, SCRIPT_LINE_SIZE);
  check(host.dialog_results.size() <= host.questions.size());
  release_script_texts();
}

// The pieces on their own: the whole input as one value to split, as a block, and unescaped.
void run_pieces(const char* text) {
  static char parameter[SCRIPT_LINE_SIZE];
  const char* rest = text;
  for (int i = 0; i < 64 && rest != nullptr; i++) {
    const char* next = split_parameter(rest, parameter, sizeof(parameter));
    check(strlen(parameter) < sizeof(parameter));
    check(next == nullptr || (next > rest && next <= text + strlen(text)));
    rest = next;
  }
  char* block = read_text_block(text);
  check(strlen(block) <= TEXT_BLOCK_LIMIT + 2);
  free(block);
  std::string copy = text;
  size_t before = copy.size();
  unescape_question(&copy[0]);
  check(strlen(copy.c_str()) <= before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_up_environment();
  std::string script(reinterpret_cast<const char*>(data), size);  // a NUL ends the script early
  run_phases(script.c_str(), size);
  run_pieces(script.c_str());
  return 0;
}
