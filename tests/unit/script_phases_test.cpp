// The interpreter: which command acts in which phase, names compared without regard to case,
// Text, Title, Silent, Overwrite, License, and the commands handed to the installation actions.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/install_state.h"
#include "script/script_phases.h"
#include "support/recording_script_host.h"

namespace {

// The Silent and Overwrite cases below list their phases as 0 to 7, so these constants are
// expected to hold exactly those numbers.
const int ALL_PHASES[] = {PHASE_LOAD, PHASE_INIT, PHASE_LICENSE, PHASE_READY,
                          PHASE_PRE_EXTRACT, PHASE_CLEAN, PHASE_POST_EXTRACT, PHASE_EXIT};

// An empty phase list means the script must have no effect in any phase.
struct CommandCase {
  const char* script;
  std::vector<int> phases;  // the phases in which it has an effect
};

// Whether a run left any trace in the host or in install_state.
bool had_effect(const RecordingScriptHost& host) {
  // A fresh InstallState is taken to have null texts, silent mode 0, false flags and an empty
  // script_path, so a change to any of them counts as an effect.
  const InstallState& s = install_state;
  return host.call_count() > 0 || s.html_text != nullptr || s.license_text != nullptr || s.silent_mode != 0 ||
         s.overwrite_all || s.skip_all || s.temp_mode || s.save_path || s.script_path[0] != 0;
}

// Each script runs alone in each of the eight phases, from a fresh host and state. Texts left by
// the previous run are released before install_state is replaced, so nothing carries over. The
// last case lists lines that do nothing: an unknown name, an empty line, a line starting with ';',
// a name with a leading or trailing space, and a longer name.
TEST(ScriptPhases, EachCommandActsInItsPhasesOnly) {
  const CommandCase cases[] = {
      {"Delete=*.tmp", {PHASE_CLEAN}},
      {"Text=hello", {PHASE_INIT}},
      {"Text\n{\nhello\n}", {PHASE_INIT}},
      {"Title=Setup", {PHASE_INIT}},
      {"Path=D:\\Games", {PHASE_INIT}},
      {"Silent=3", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"Overwrite=2", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"Setup=setup.exe /S", {PHASE_EXIT}},
      {"TempMode", {PHASE_LOAD, PHASE_READY}},
      {"License=Terms\n{\nagree\n}", {PHASE_LICENSE}},
      {"Presetup=check.exe", {PHASE_PRE_EXTRACT}},
      {"Shortcut=D,app.exe,,My App,,", {PHASE_POST_EXTRACT}},
      {"SavePath", {PHASE_LOAD}},
      {"Comment=1\n\n;Title=x\n Title=x\nTitle =x\nTitles=x", {}},
  };
  for (const CommandCase& c : cases) {
    for (int phase : ALL_PHASES) {
      SCOPED_TRACE(testing::Message() << c.script << " in phase " << phase);
      release_script_texts();
      install_state = InstallState();
      RecordingScriptHost host;
      run_script_phase(host, c.script, phase);
      bool expected = std::find(c.phases.begin(), c.phases.end(), phase) != c.phases.end();
      EXPECT_EQ(had_effect(host), expected);
    }
  }
}

// Three Title lines in mixed case each reach the host, in order. A Title without "=" gives an
// empty title.
TEST(ScriptPhases, NamesIgnoreCaseAndActInTurn) {
  RecordingScriptHost host;
  run_script_phase(host, "tItLe=A\r\nTITLE=B\r\ntitle\r\n", PHASE_INIT);
  EXPECT_EQ(host.titles, (std::vector<std::string>{"A", "B", ""}));
}

// A null or empty script, and phase numbers outside the known ones such as 8 and -1, must leave no
// trace.
TEST(ScriptPhases, NothingHappensWithoutAScriptOrWithAnUnknownPhase) {
  RecordingScriptHost host;
  run_script_phase(host, nullptr, PHASE_INIT);
  run_script_phase(host, "", PHASE_INIT);
  run_script_phase(host, "Silent=5\nTitle=x", 8);
  run_script_phase(host, "Silent=5\nTitle=x", -1);
  EXPECT_FALSE(had_effect(host));
}

// Text values are joined with "<br>". A braced block after a bare Text is kept line by line with
// CRLF endings and trailing spaces removed. Its lines are also run as commands, which is how
// Title=X inside the block sets the title.
TEST(ScriptPhases, TextsAreJoinedAndBlocksAreAlsoReadAsCommands) {
  RecordingScriptHost host;
  run_script_phase(host,
                   "Text=first\n"
                   "Text\n"
                   "{\n"
                   "Title=X\n"
                   "<b>bold</b>   \n"
                   "}\n"
                   "Text=<i>last</i>\n",
                   PHASE_INIT);
  ASSERT_NE(install_state.html_text, nullptr);
  EXPECT_STREQ(install_state.html_text, "first<br>Title=X\r\n<b>bold</b>\r\n<br><i>last</i>");
  EXPECT_EQ(host.titles, std::vector<std::string>{"X"});
}

// A bare Silent, an empty value and a non-number all give mode 2, and a number is taken as given.
// Silent=0 clears mode 2 but not mode 1, and once a line sets 1, later lines cannot change it.
TEST(ScriptPhases, SilentModes) {
  struct Case {
    int before;
    const char* script;
    int after;
  };
  const Case cases[] = {
      {0, "Silent", 2},   {0, "Silent=", 2},  {0, "Silent=1", 1}, {0, "Silent=7", 7},
      {0, "Silent=x", 2}, {2, "Silent=0", 0}, {1, "Silent=0", 1},  // mode 1 cannot be undone
      {0, "Silent=1\nSilent=2", 1}, {0, "Silent=2\nSilent=0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    install_state.silent_mode = c.before;
    RecordingScriptHost host;
    run_script_phase(host, c.script, PHASE_INIT);
    EXPECT_EQ(install_state.silent_mode, c.after);
  }
}

// Both flags are set before each run. A bare Overwrite or 1 sets overwrite_all and clears
// skip_all, 2 does the reverse, and 0 clears both. Other values such as x or 3 leave both flags as
// they were.
TEST(ScriptPhases, OverwriteModes) {
  struct Case {
    bool overwrite_before, skip_before;
    const char* script;
    bool overwrite_after, skip_after;
  };
  const Case cases[] = {
      {false, false, "Overwrite", true, false},  {false, true, "Overwrite=1", true, false},
      {true, false, "Overwrite=2", false, true}, {true, false, "Overwrite=0", false, false},
      {false, true, "Overwrite=0", false, false}, {true, false, "Overwrite=x", true, false},
      {false, true, "Overwrite=3", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    install_state.overwrite_all = c.overwrite_before;
    install_state.skip_all = c.skip_before;
    RecordingScriptHost host;
    run_script_phase(host, c.script, PHASE_EXIT);
    EXPECT_EQ(install_state.overwrite_all, c.overwrite_after);
    EXPECT_EQ(install_state.skip_all, c.skip_after);
  }
}

TEST(ScriptPhases, LicenseCaptionAndText) {
  RecordingScriptHost host;
  run_script_phase(host, "License=Terms\n{\nYou agree.\n}\nLicense\n{\nReally.\n}\n", PHASE_LICENSE);
  EXPECT_EQ(host.license_captions, std::vector<std::string>{"Terms"});  // an empty one is not set
  ASSERT_NE(install_state.license_text, nullptr);
  EXPECT_STREQ(install_state.license_text, "Really.\r\n");  // the later License replaces the text
}

// All phases run on one host in the order of ALL_PHASES, so the recorded order shows which phase
// acted. Setup gets its value whole, quotes included. Shortcut gets six parameters with quotes
// removed and the comma inside them kept.
TEST(ScriptPhases, ActionsReceiveTheWholeValueOrTheParameters) {
  const char* script =
      "Setup=setup.exe /S\n"
      "Setup=\"D:\\My App\\setup.exe\" /S\n"
      "Presetup=check\n"
      "Delete=*.tmp\n"
      "Shortcut=P,\"D:\\a,b\\x.exe\" -x,Games,,Chess,\n";
  RecordingScriptHost host;
  for (int phase : ALL_PHASES) run_script_phase(host, script, phase);
  ASSERT_EQ(host.programs.size(), 3u);
  EXPECT_EQ(host.programs[0].command, "check");  // phase 5 runs before phase 4
  EXPECT_TRUE(host.programs[0].presetup);
  EXPECT_EQ(host.programs[1].command, "setup.exe /S");
  EXPECT_FALSE(host.programs[1].presetup);
  EXPECT_EQ(host.programs[2].command, "\"D:\\My App\\setup.exe\" /S");
  EXPECT_EQ(host.deleted, std::vector<std::string>{"*.tmp"});
  ASSERT_EQ(host.shortcuts.size(), 1u);
  EXPECT_EQ(host.shortcuts[0], (std::vector<std::string>{"P", "D:\\a,b\\x.exe -x", "Games", "", "Chess", ""}));
}

}  // namespace
