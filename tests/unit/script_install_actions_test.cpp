// The parts of the installation actions that decide what runs and where links go: splitting
// Setup commands and Shortcut targets, link names and folders, the registry value name.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "script/install_actions.h"
#include "script/program_command.h"
#include "script/shortcut_target.h"
#include "support/scratch_folder.h"

namespace {

TEST(ScriptProgramCommand, NameAndParameters) {
  struct Case {
    const char* text;
    const char* name;
    const char* parameters;
  } cases[] = {
      {"setup.exe /S", "setup.exe", "/S"},
      {"\"D:\\My App\\setup.exe\" /S", "D:\\My App\\setup.exe", " /S"},
      {"setup.exe/S", "setup.exe", "/S"},
      {"setup.exe", "setup.exe", ""},
      {"\"D:\\My App\\setup.exe", "D:\\My App\\setup.exe", ""},  // no closing quote
      {"/S", "/S", ""},                                          // "/" first is part of the name
      {"a /b/c", "a", "/b/c"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char name[1024];
    const char* parameters = nullptr;
    ASSERT_TRUE(split_program_command(c.text, name, sizeof(name), &parameters)) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_STREQ(parameters, c.parameters) << c.text;
  }
  // 1,014 characters are refused and 1,013 accepted with the same 1,024-byte buffer, so the test
  // fixes the limit exactly between those two lengths.
  std::string too_long(1014, 'a');
  char name[1024];
  const char* parameters;
  EXPECT_FALSE(split_program_command(too_long.c_str(), name, sizeof(name), &parameters));
  EXPECT_TRUE(split_program_command(too_long.substr(1).c_str(), name, sizeof(name), &parameters));
}

// stays_below is expected to accept relative names that never climb, even one with ".." inside a
// part. It is expected to reject empty text, any ".." part that climbs above the start, a drive
// letter with or without a backslash, rooted and UNC paths, and a forward-slash root.
TEST(ScriptProgramCommand, ValuesThatStayBelowTheirFolder) {
  for (const char* inside : {"*.tmp", "sub\\*.tmp", "Games", "Games\\Chess", "a..b"})
    EXPECT_TRUE(stays_below(inside)) << inside;
  for (const char* outside : {"", "..\\*.tmp", "sub\\..\\..\\x", "C:\\Windows\\*", "\\*", "/etc", "C:x",
                              "\\\\server\\share\\x", ".."})
    EXPECT_FALSE(stays_below(outside)) << outside;
}

TEST(ScriptShortcut, LocationsAndLinkNames) {
  // Each letter or word code maps to a fixed number. An empty code gives the same 16 as "D".
  EXPECT_EQ(shortcut_special_folder("P"), 2);
  EXPECT_EQ(shortcut_special_folder("start"), 11);
  EXPECT_EQ(shortcut_special_folder("t"), 7);
  EXPECT_EQ(shortcut_special_folder("D"), 16);
  EXPECT_EQ(shortcut_special_folder(""), 16);
  // With no name the link is the program's file name plus ".lnk". In "tool.exe /q" the slash
  // counts as a separator, so only "q" remains. A name already ending in .LNK, in any case, keeps
  // that ending.
  struct Case {
    const char* text;
    const char* name;
    const char* link;
  } cases[] = {
      {"app.exe", "", "app.exe.lnk"},
      {"app.exe -x", "Chess", "Chess.lnk"},
      {"tool.exe /q", "", "q.lnk"},
      {"app.exe", "My.LNK", "My.LNK"},
      {"app.exe", "sub\\..\\..\\evil", "evil.lnk"},  // only the name part counts
  };
  for (const Case& c : cases) {
    char link[1024];
    shortcut_link_name(c.text, c.name, link, sizeof(link));
    EXPECT_STREQ(link, c.link) << c.text;
  }
}

// A fixture of its own only to get a scratch folder in which files can be made and named.
class ScriptShortcutTarget : public ScratchFolder {};

// Unquoted text is split where an existing file ends, so a name holding a space is still found
// whole. When no prefix names a file, the whole text is the target and the arguments are empty.
TEST_F(ScriptShortcutTarget, SplitWhereAnExistingFileEnds) {
  make_file("app.exe", "x");
  make_file("my tool.exe", "x");
  const std::string app = name("app.exe"), tool = name("my tool.exe");
  struct Case {
    std::string text, target, arguments;
  } cases[] = {
      {app, app, ""},
      {app + " -x", app, "-x"},
#ifndef _WIN32
      // (Windows finds "app.exe  " too: there the last split falls after the spaces.)
      {app + "   -x -y", app, "-x -y"},
#endif
      {app + "/q", app, "/q"},
      {tool + " -v", tool, "-v"},                    // the last split that names a file wins
      {"\"" + tool + "\" -v", tool, " -v"},          // quoted: the rest as it stands
      {"\"" + tool, tool, ""},                       // no closing quote
      {name("missing.exe") + " -x", name("missing.exe") + " -x", ""},
  };
  for (const Case& c : cases) {
    char target[1024], arguments[1024];
    // One size bound serves both buffers, so target and arguments must have the same length.
    split_shortcut_target(c.text.c_str(), target, arguments, sizeof(target));
    EXPECT_EQ(target, c.target) << c.text;
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

// Backslashes, forward slashes and the drive colon all become '%'. So "D:\Games\Chess" gives
// "D%%Games%Chess", the colon and the backslash after it making the "%%".
TEST(ScriptSavedDestination, ValueName) {
  char value[1024];
  saved_path_value_name("D:\\Games\\Chess", value, sizeof(value));
  EXPECT_STREQ(value, "D%%Games%Chess");
  saved_path_value_name("C:/a/b", value, sizeof(value));
  EXPECT_STREQ(value, "C%%a%b");
}

}  // namespace
