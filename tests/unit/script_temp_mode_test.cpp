// TempMode: its settings when the script is loaded, the temporary folder it proposes, and the
// forms of its question.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/install_state.h"
#include "fs/os.h"
#include "script/script_phases.h"
#include "script/temp_mode.h"
#include "support/recording_script_host.h"
#include "support/scratch_folder.h"
#include "support/test_lead_bytes.h"

namespace {

// Mode 0 is raised to 2, while modes 1 and 3 stay as they were.
TEST(ScriptTempMode, LoadingSetsTempModeAndStartsByItself) {
  const std::pair<int, int> silent_before_after[] = {{0, 2}, {1, 1}, {3, 3}};
  for (const auto& mode : silent_before_after) {
    install_state = InstallState();
    install_state.silent_mode = mode.first;
    RecordingScriptHost host;
    run_script_phase(host, "TempMode=Go?", PHASE_LOAD);
    EXPECT_TRUE(install_state.temp_mode);
    EXPECT_EQ(install_state.silent_mode, mode.second);
    EXPECT_EQ(host.call_count(), 0u);  // nothing is asked before the ready phase
  }
}

struct QuestionCase {
  const char* script;
  const char* question;
  const char* caption;
};

// The question and caption are split at the first '@', unless the value holds a comma; then the
// first two parameters are taken. Only the question has its escapes undone. Each run in the ready
// phase also proposes one destination and shows no dialog.
TEST(ScriptTempMode, QuestionForms) {
  const QuestionCase cases[] = {
      {"TempMode=Install now?@My setup", "Install now?", "My setup"},
      {"TempMode=Line one\\nLine two,Caption", "Line one\nLine two", "Caption"},
      {"TempMode=Just asking", "Just asking", ""},
      {"TempMode=q@x@y", "q", "x@y"},
      {"TempMode=a@b,c", "a@b", "c"},  // with a comma the parameters count
      {"TempMode=\"Sure, now?\",Title", "Sure, now?", "Title"},
      {"TempMode=C:\\\\temp\\n@Cap", "C:\\temp\n", "Cap"},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.script);
    RecordingScriptHost host;
    run_script_phase(host, c.script, PHASE_READY);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].question, c.question);
    EXPECT_EQ(host.questions[0].caption, c.caption);
    EXPECT_EQ(host.destinations.size(), 1u);
    EXPECT_TRUE(host.dialog_results.empty());
    EXPECT_FALSE(install_state.temp_declined);
    EXPECT_EQ(install_state.run_state, RUN_ACTIVE);
  }
}

// With TestLeadBytes in force, 0x81 is a lead byte, so the '@' after it is its trail byte. The
// split happens at the next '@'.
TEST(ScriptTempMode, AnAtSignInsideADoubleByteCharacterSplitsNothing) {
  TestLeadBytes lead_bytes;
  RecordingScriptHost host;
  run_script_phase(host, "TempMode=Go\x81@?@Setup", PHASE_READY);  // 0x81 0x40 is one character
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].question, "Go\x81@?");
  EXPECT_EQ(host.questions[0].caption, "Setup");
}

// An empty TempMode asks nothing, and neither does any TempMode after a silent switch. Still, each
// of the three lines proposes the folder.
TEST(ScriptTempMode, NoQuestionWithoutTextOrAfterASilentSwitch) {
  RecordingScriptHost host;
  run_script_phase(host, "TempMode\nTempMode=", PHASE_READY);
  install_state.silent_switch = true;
  run_script_phase(host, "TempMode=Install now?", PHASE_READY);
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(host.destinations.size(), 3u);  // the folder is proposed each time
}

// The cut is made on the unescaped text. 1,500 newlines plus 548 q's make 2,048 characters, which
// is where the question ends. The escaped form, 3,000 characters long, would have reached that
// limit before any q.
TEST(ScriptTempMode, TheQuestionIsCutAfterItsEscapes) {
  RecordingScriptHost host;
  std::string escaped;
  for (int i = 0; i < 1500; i++) escaped += "\\n";  // 3,000 characters, 1,500 once unescaped
  run_script_phase(host, ("TempMode=" + escaped + std::string(1000, 'q')).c_str(), PHASE_READY);
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].question, std::string(1500, '\n') + std::string(548, 'q'));
}

// The first answer is no, so temp_declined is set, run_state becomes cancelled and the host
// records one dialog result of 1. Yet Silent=5 and the second question, later in the same phase,
// still run.
TEST(ScriptTempMode, NoCancelsTheRunButTheRestOfThePhaseRuns) {
  RecordingScriptHost host;
  host.answers = {false, true};
  run_script_phase(host, "TempMode=First?\nSilent=5\nTempMode=Second?", PHASE_READY);
  EXPECT_TRUE(install_state.temp_declined);
  EXPECT_EQ(install_state.run_state, RUN_CANCELLED);
  EXPECT_EQ(host.dialog_results, std::vector<int>{1});
  EXPECT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(install_state.silent_mode, 5);
}

// Points the system's temporary folder at a scratch folder for the life of the object.
class TemporaryFolderOverride {
 public:
  // Saves each variable's current value, or an empty string when it is unset or does not fit in
  // 1,024 bytes, then points it at the given folder.
  explicit TemporaryFolderOverride(const std::string& native) {
    for (const char* name : NAMES) {
      char old[1024];
      uint32_t length = os::get_environment_variable(name, old, sizeof(old));
      saved_.push_back(length > 0 && length < sizeof(old) ? old : "");
      os::set_environment_variable(name, native.c_str());
    }
  }
  // Restores the saved values in the order of NAMES. A value saved as empty is removed rather than
  // set.
  ~TemporaryFolderOverride() {
    for (size_t i = 0; i < saved_.size(); i++)
      os::set_environment_variable(NAMES[i], saved_[i].empty() ? nullptr : saved_[i].c_str());
  }

 private:
#ifdef _WIN32
  // Windows reads both TMP and TEMP, so both are pointed at the folder.
  static constexpr const char* NAMES[] = {"TMP", "TEMP"};
#else
  static constexpr const char* NAMES[] = {"TMPDIR"};
#endif
  std::vector<std::string> saved_;
};

class ScriptTempFolder : public ScratchFolder {};

// ZubSFX0 exists as a folder and ZubSFX1 as a file, so both numbers are taken and ZubSFX2 is made
// and proposed. A second run keeps ZubSFX2 and makes no ZubSFX3.
TEST_F(ScriptTempFolder, TheFirstFreeNumberIsCreatedAndProposed) {
  std::filesystem::create_directories(native("ZubSFX0"));
  make_file("ZubSFX0/mine.txt", "an existing folder is not taken over");
  make_file("ZubSFX1", "a file counts too");
  // native("") is the scratch folder itself, which stands as the system's temporary folder while
  // this object lives.
  TemporaryFolderOverride temporary(native("").string());
  RecordingScriptHost host;
  run_script_phase(host, "TempMode", PHASE_READY);
  EXPECT_EQ(host.destinations, std::vector<std::string>{name("ZubSFX2")});
  EXPECT_EQ(std::string(install_state.temp_folder), name("ZubSFX2"));
  EXPECT_TRUE(std::filesystem::is_directory(native("ZubSFX2")));
#ifndef _WIN32
  // Only the owner may read, write and enter the new folder.
  EXPECT_EQ(std::filesystem::status(native("ZubSFX2")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
#endif
  // A second run of the phase keeps the folder made for this process.
  run_script_phase(host, "TempMode", PHASE_READY);
  EXPECT_EQ(host.destinations.back(), name("ZubSFX2"));
  EXPECT_FALSE(std::filesystem::exists(native("ZubSFX3")));
}

// With the temporary folder pointing at a path that does not exist, create_temp_folder fails and
// temp_folder stays empty.
TEST_F(ScriptTempFolder, NoFolderWhenTheTemporaryFolderCannotTakeOne) {
  TemporaryFolderOverride temporary(native("missing").string());
  EXPECT_FALSE(create_temp_folder());
  EXPECT_STREQ(install_state.temp_folder, "");
}

}  // namespace
