// Path: resolving the proposed destination and proposing it to the dialog.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "script/script_path.h"
#include "script/script_phases.h"
#include "support/recording_script_host.h"

namespace {

// Program Files may be null. The result is read back from an output buffer of NAME_SIZE bytes.
std::string resolve(const std::string& value, const char* program_files) {
  char out[NAME_SIZE];
  resolve_script_path(value.c_str(), program_files, out);
  return out;
}

// Relative values are joined below the Program Files folder with exactly one backslash between
// them. An empty value gives the folder with a trailing backslash, and a leading ".\" is removed
// while the value stays relative. Drive, rooted and UNC values pass unchanged, and a stray
// trailing quote is dropped.
TEST(ScriptPath, Resolution) {
  struct Case {
    const char* value;
    const char* program_files;
    const char* result;
  };
  const Case cases[] = {
      {"Games\\Chess", "C:\\Program Files", "C:\\Program Files\\Games\\Chess"},
      {"Games\\Chess", "C:\\PF\\", "C:\\PF\\Games\\Chess"},
      {"", "C:\\PF", "C:\\PF\\"},
      {"Games\\Chess", nullptr, "Games\\Chess"},  // the registry value could not be read
      {".\\Chess", "C:\\PF", "Chess"},
      {"D:\\Chess", "C:\\PF", "D:\\Chess"},
      {"\\Chess", "C:\\PF", "\\Chess"},
      {"\\\\server\\share", "C:\\PF", "\\\\server\\share"},
      {"D:\\My Games\"", "C:\\PF", "D:\\My Games"},
      {"My Games\"", "C:\\PF", "C:\\PF\\My Games"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(resolve(c.value, c.program_files), c.result);
  }
}

// room is the longest value that still fits. If NAME_SIZE is 1,024, then with this 17-character
// folder room is 1,024 - 2 - 17 = 1,005. One character more drops the value and leaves only the
// folder.
TEST(ScriptPath, ATooLongCombinationLeavesTheProgramFilesFolder) {
  const std::string folder = "C:\\Program Files\\";
  const size_t room = NAME_SIZE - 2 - folder.size();  // the total must stay under 1,023
  EXPECT_EQ(resolve(std::string(room, 'a'), "C:\\Program Files"), folder + std::string(room, 'a'));
  EXPECT_EQ(resolve(std::string(room + 1, 'a'), "C:\\Program Files"), folder);
}

// The quotes around the Path value are removed before the value is stored, proposed and listed as
// a choice.
TEST(ScriptPath, ProposesTheFolderWithoutQuotes) {
  RecordingScriptHost host;
  run_script_phase(host, "Path=\"D:\\My Games\"", PHASE_INIT);
  EXPECT_STREQ(install_state.script_path, "D:\\My Games");
  EXPECT_EQ(host.destinations, std::vector<std::string>{"D:\\My Games"});
  EXPECT_EQ(host.choices, std::vector<std::string>{"D:\\My Games"});
  EXPECT_TRUE(host.lookups.empty());  // only with SavePath
}

// The expectation is built from the machine's own Program Files folder, with a backslash added
// only when it lacks one. The lower-case "path" shows the name is matched without regard to case.
TEST(ScriptPath, GoesBelowProgramFilesAndExpandsTheEnvironment) {
  char program_files[NAME_SIZE];
  ASSERT_TRUE(os::program_files_folder(program_files, sizeof(program_files)));
  std::string expected = program_files;
  if (expected.back() != '\\') expected += '\\';
  os::set_environment_variable("ZUB_SCRIPT_GAME", "Chess");
  RecordingScriptHost host;
  run_script_phase(host, "path=Games\\%ZUB_SCRIPT_GAME%", PHASE_INIT);
  EXPECT_EQ(host.destinations, std::vector<std::string>{expected + "Games\\Chess"});
}

// install_state is shared global state, so dest_switch is cleared right after the first call and
// the later calls are judged on length alone. "D:\" plus NAME_SIZE - 3 characters is one too many,
// so the host is not called and script_path stays empty. With NAME_SIZE - 4 characters the path is
// NAME_SIZE - 1 long, the most the buffer holds.
TEST(ScriptPath, IgnoredWithADestinationSwitchOrWhenTooLong) {
  RecordingScriptHost host;
  strcpy(install_state.dest_switch, "E:\\Given");
  run_script_phase(host, "Path=D:\\Chess", PHASE_INIT);
  install_state.dest_switch[0] = 0;
  run_script_phase(host, ("Path=\"D:\\" + std::string(NAME_SIZE - 3, 'a')).c_str(), PHASE_INIT);
  EXPECT_EQ(host.call_count(), 0u);
  EXPECT_STREQ(install_state.script_path, "");
  // One character less is taken.
  run_script_phase(host, ("Path=\"D:\\" + std::string(NAME_SIZE - 4, 'a')).c_str(), PHASE_INIT);
  EXPECT_EQ(strlen(install_state.script_path), NAME_SIZE - 1u);
}

// With SavePath set, the script's D:\Games is used to look up the remembered E:\Games, which is
// proposed in its place. Both folders are offered as choices, the script's first, and script_path
// keeps the script's value.
TEST(ScriptPath, SavePathProposesTheRememberedFolderAndListsBoth) {
  RecordingScriptHost host;
  host.saved_destination = "E:\\Games";
  install_state.save_path = true;
  run_script_phase(host, "Path=D:\\Games", PHASE_INIT);
  EXPECT_EQ(host.lookups, std::vector<std::string>{"D:\\Games"});
  EXPECT_STREQ(install_state.script_path, "D:\\Games");
  EXPECT_EQ(host.destinations, std::vector<std::string>{"E:\\Games"});
  EXPECT_EQ(host.choices, (std::vector<std::string>{"D:\\Games", "E:\\Games"}));
}

}  // namespace
