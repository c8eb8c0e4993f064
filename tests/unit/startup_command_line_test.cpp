/*
 * Command lines go through parse_command_line into an InstallState, and the tests read back the
 * switch fields it stores. The format_relaunch_parameters test checks the other direction: a line
 * it builds for an elevated copy must parse back to the values it was given. The parse helper
 * resets one static state before each call, so no switch carries over from an earlier case. Tests
 * that need fields outside Switches, such as password_pipe, keep their own static state and reset
 * it the same way.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "startup/command_line.h"
#include "startup/relaunch_parameters.h"

namespace {

// These are the InstallState switch fields the table compares. silent_switch records that a valid
// -s form was seen, separate from the mode it set.
struct Switches {
  std::string dest, password, setup_params;
  bool elevated;
  int silent_mode;
  bool silent_switch;
};

Switches parse(const std::string& command_line) {
  static InstallState state;  // large: keep it off the stack
  // Assigning a default-built InstallState clears every field, so a value stored by the previous
  // call cannot show up in this one.
  state = InstallState();
  parse_command_line(command_line.c_str(), state);
  return {state.dest_switch, state.password_switch, state.setup_params_switch,
          state.elevated, state.silent_mode, state.silent_switch};
}

struct Case {
  const char* command_line;
  Switches expected;
};

// -k names the pipe an elevated copy reads its password from; nothing but such a pipe is taken.
TEST(StartupCommandLine, PasswordPipeSwitch) {
  static InstallState state;
  const std::string pipe = std::string(PASSWORD_PIPE_PREFIX) + "12-00ff";
  // Each token follows "-el -s2", as in an elevated relaunch. The switch letter may be either case
  // and the token may be quoted, but a file path or a pipe without PASSWORD_PIPE_PREFIX leaves
  // password_pipe empty.
  for (const auto& [token, expected] : std::initializer_list<std::pair<std::string, std::string>>{
           {"-k" + pipe, pipe},
           {"\"-K" + pipe + "\"", pipe},
           {"-kC:\\secret.txt", ""},
           {"-k\\\\.\\pipe\\other", ""},
       }) {
    state = InstallState();
    parse_command_line(("app.exe -el -s2 " + token).c_str(), state);
    EXPECT_EQ(std::string(state.password_pipe), expected) << token;
    EXPECT_STREQ(state.password_switch, "") << token;
  }
}

// The cases show these rules: -s alone or -s1 gives mode 1, and anything after the digit is
// ignored. -sx sets nothing, and -sp takes the rest of the token. -el must stand alone, switches
// accept "-" or "/" in either case, and tabs separate tokens like spaces.
TEST(StartupCommandLine, SwitchTable) {
  const Case cases[] = {
      {"app.exe", {"", "", "", false, 0, false}},
      {"app.exe -s", {"", "", "", false, 1, true}},
      {"app.exe -S1", {"", "", "", false, 1, true}},
      {"app.exe /s1anything", {"", "", "", false, 1, true}},
      {"app.exe -s2", {"", "", "", false, 2, true}},
      {"app.exe -s2x", {"", "", "", false, 2, true}},
      {"app.exe -sx", {"", "", "", false, 0, false}},
      {"app.exe -Sp/quiet", {"", "", "/quiet", false, 0, false}},
      {"app.exe -SP/a", {"", "", "/a", false, 0, false}},
      {"app.exe -el", {"", "", "", true, 0, false}},
      {"app.exe /EL", {"", "", "", true, 0, false}},
      {"app.exe -elx", {"", "", "", false, 0, false}},
      {"app.exe -e", {"", "", "", false, 0, false}},
      {"app.exe -psecret", {"", "secret", "", false, 0, false}},
      {"app.exe -dC:\\dest", {"C:\\dest", "", "", false, 0, false}},
      {"app.exe -x -q -", {"", "", "", false, 0, false}},
      {"-s.exe", {"", "", "", false, 0, false}},  // the first token is never a switch
      {"\"-s.exe\" -d1 -d2", {"2", "", "", false, 0, false}},  // the later switch wins
      {"app.exe\t-s2 \t -dX", {"X", "", "", false, 2, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    // Each field is compared on its own, so a failure names the field, and SCOPED_TRACE names the
    // command line.
    Switches got = parse(c.command_line);
    EXPECT_EQ(got.dest, c.expected.dest);
    EXPECT_EQ(got.password, c.expected.password);
    EXPECT_EQ(got.setup_params, c.expected.setup_params);
    EXPECT_EQ(got.elevated, c.expected.elevated);
    EXPECT_EQ(got.silent_mode, c.expected.silent_mode);
    EXPECT_EQ(got.silent_switch, c.expected.silent_switch);
  }
}

TEST(StartupCommandLine, QuotesAreRemovedWhereverTheyStand) {
  const char* forms[] = {
      "app.exe \"-dD:\\Program Files\\App\"",
      "app.exe -d\"D:\\Program Files\\App\"",
      "app.exe -d\"D:\\Program \"Files\\App",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    EXPECT_EQ(parse(form).dest, "D:\\Program Files\\App");
  }
}

TEST(StartupCommandLine, ElevatedRelaunchWithEmptyValues) {
  // The quoted empty "-p" and "-sp" tokens parse as empty values, and the quoted destination keeps
  // its space.
  Switches got = parse("\"C:\\dl\\setup.exe\" -el -s2 \"-dC:\\Program Files\\App\" \"-p\" \"-sp\"");
  EXPECT_TRUE(got.elevated);
  EXPECT_EQ(got.silent_mode, 2);
  EXPECT_EQ(got.dest, "C:\\Program Files\\App");
  EXPECT_EQ(got.password, "");
  EXPECT_EQ(got.setup_params, "");
}

TEST(StartupCommandLine, OverlongValuesAreCut) {
  std::string long_path(3000, 'a');
  Switches got = parse("app.exe -d" + long_path + " -p" + long_path + " -sp" + long_path + " -s");
  // The 3002-character -d token is cut to 1023 characters, which leaves 1021 once the two switch
  // characters are removed.
  EXPECT_EQ(got.dest, std::string(1021, 'a'));          // token cut at 1023, minus "-d"
  EXPECT_EQ(got.password, std::string(127, 'a'));
  EXPECT_EQ(got.setup_params, std::string(1020, 'a'));  // minus "-sp"
  EXPECT_EQ(got.silent_mode, 1);                        // the rest of a long token is dropped
}

TEST(StartupCommandLine, UnclosedQuoteRunsToTheEnd) {
  // With no closing quote, the space and the following "-s" become part of the destination, so
  // silent mode stays 0.
  Switches got = parse("app.exe \"-dC:\\a b -s");
  EXPECT_EQ(got.dest, "C:\\a b -s");
  EXPECT_EQ(got.silent_mode, 0);
}

// The elevated copy's line reads back as the values it was made from; a value that would break
// out of its quotes, or a line too long for the buffer, gives no line at all.
TEST(StartupCommandLine, RelaunchParameters) {
  const std::string pipe = std::string(PASSWORD_PIPE_PREFIX) + "12-00ff";
  char line[3 * 1024 + 160];
  ASSERT_TRUE(format_relaunch_parameters(line, sizeof(line), "C:\\Program Files\\My App", "/S /v", pipe.c_str()));
  static InstallState state;
  state = InstallState();
  // A program name goes in front because the first token is never read as a switch.
  parse_command_line((std::string("setup.exe ") + line).c_str(), state);
  EXPECT_TRUE(state.elevated);
  EXPECT_EQ(state.silent_mode, 2);
  EXPECT_EQ(std::string(state.dest_switch), "C:\\Program Files\\My App");
  EXPECT_EQ(std::string(state.setup_params_switch), "/S /v");
  EXPECT_EQ(std::string(state.password_pipe), pipe);

  struct Refused {
    const char* destination;
    const char* setup_params;
    size_t size;
  } refused[] = {
      {"C:\\a\" -s -spevil.exe \"", "", sizeof(line)},  // a quote in the destination
      {"C:\\App", "/S\" -dC:\\Windows", sizeof(line)},    // a quote in the Setup parameters
      {"C:\\App", "/S", 20},                               // does not fit
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.destination);
    // The buffer is filled with "stale" first, so the check below shows that a refused call
    // empties it.
    strcpy(line, "stale");
    EXPECT_FALSE(format_relaunch_parameters(line, r.size, r.destination, r.setup_params, nullptr));
    EXPECT_STREQ(line, "");
  }
  // With a null pipe no -k token is written, but an empty setup parameter value still produces a
  // quoted "-sp".
  EXPECT_TRUE(format_relaunch_parameters(line, sizeof(line), "C:\\App", "", nullptr));
  EXPECT_STREQ(line, "-el -s2 \"-dC:\\App\" \"-p\" \"-sp\"");
}

}  // namespace
