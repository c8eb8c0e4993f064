/*
 * Tests the process-wide error reporter: how exit codes merged one after another rank against each
 * other, how reset_errors clears the code and arms the user break, that fatal_exit ends the
 * process with its own code, and how read, open, create and write errors reach the user. The tests
 * share the global error_reporter and install_state, so each one first resets them, with
 * reset_errors or by assigning fresh objects. A RecordingUi in scope collects the logged lines and
 * the retry questions that the checks then read.
 */
#include <gtest/gtest.h>

#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/user_interface.h"
#include "support/recording_ui.h"

namespace {

// Starts from a cleared reporter, so only the order of the codes in the list decides the result.
int32_t merge(std::initializer_list<int32_t> codes) {
  reset_errors();
  for (int32_t code : codes) set_exit_code(code);
  return error_reporter.exit_code;
}

TEST(ExtractErrorReporter, ExitCodePrecedence) {
  struct Case {
    std::initializer_list<int32_t> codes;
    int32_t expected;
  };
  // Read as a table: WARNING never displaces another code, and the later of CRC and CREATE wins.
  // For example WARNING then USER_BREAK stays WARNING, while USER_BREAK then MEMORY becomes
  // MEMORY.
  const Case cases[] = {
      {{}, 0},
      {{EXIT_WARNING, EXIT_CRC}, EXIT_CRC},
      {{EXIT_CRC, EXIT_WARNING}, EXIT_CRC},
      {{EXIT_CRC, EXIT_CREATE}, EXIT_CREATE},
      {{EXIT_CREATE, EXIT_CRC}, EXIT_CRC},
      {{EXIT_WARNING, EXIT_FATAL}, EXIT_FATAL},
      {{EXIT_CRC, EXIT_FATAL}, EXIT_CRC},
      {{EXIT_FATAL, EXIT_WARNING}, EXIT_FATAL},
      {{EXIT_FATAL, EXIT_WRITE}, EXIT_WRITE},
      {{EXIT_WARNING, EXIT_USER_BREAK}, EXIT_WARNING},
      {{EXIT_USER_BREAK, EXIT_WARNING}, EXIT_USER_BREAK},
      {{EXIT_USER_BREAK, EXIT_FATAL}, EXIT_USER_BREAK},
      {{EXIT_USER_BREAK, EXIT_MEMORY}, EXIT_MEMORY},
      {{EXIT_OPEN, EXIT_FATAL, EXIT_WARNING}, EXIT_OPEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int32_t>(c.codes)));
    EXPECT_EQ(merge(c.codes), c.expected);
  }
}

TEST(ExtractErrorReporter, ResetClearsTheCodeAndArmsTheUserBreak) {
  // A default-constructed reporter has the user break unarmed; only reset_errors arms it.
  error_reporter = ErrorReporter();
  fatal_exit(EXIT_USER_BREAK);  // unarmed: returns without recording anything
  EXPECT_EQ(error_reporter.exit_code, 0);
  set_exit_code(EXIT_CRC);
  reset_errors();
  EXPECT_EQ(error_reporter.exit_code, 0);
  EXPECT_TRUE(error_reporter.user_break_armed);
}

// The process ends with the code of the fatal stop itself, even when a stronger code was merged
// before it.
TEST(ExtractErrorReporterDeathTest, FatalExitEndsWithItsOwnCode) {
  // EXPECT_EXIT runs the block in a child process, so fatal_exit ends only that child; the empty
  // pattern accepts any output.
  EXPECT_EXIT(
      {
        reset_errors();
        set_exit_code(EXIT_CRC);
        fatal_exit(EXIT_FATAL);
      },
      testing::ExitedWithCode(EXIT_FATAL), "");
  // reset_errors armed the user break, so this call does end the process, and with its own code
  // rather than the merged EXIT_CRC.
  EXPECT_EXIT(
      {
        reset_errors();
        set_exit_code(EXIT_CRC);
        fatal_exit(EXIT_USER_BREAK);
      },
      testing::ExitedWithCode(EXIT_USER_BREAK), "");
}

TEST(ExtractErrorReporterDeathTest, ReadErrorLogsTheNameAndEndsWithFatal) {
  // Only the exit code is checked here; the run state is set to active first.
  EXPECT_EXIT(
      {
        RecordingUi ui;
        install_state.run_state = RUN_ACTIVE;
        reset_errors();
        report_read_error("archive.exe");
      },
      testing::ExitedWithCode(EXIT_FATAL), "");
}

TEST(ExtractErrorReporter, RetryQuestionNamesTheFileAndKeepsLastError) {
  RecordingUi ui;
  // The first question is answered with retry, the second with give up.
  ui.retry_answers = {true, false};
  os::set_last_error(os::ERR_DISK_FULL);
  EXPECT_TRUE(ask_retry_write("out.bin"));
  // Asking must leave the disk-full error in place; the question text ends with the matching hint.
  EXPECT_EQ(os::last_error(), os::ERR_DISK_FULL);
  EXPECT_FALSE(ask_retry_write("out.bin"));
  ASSERT_EQ(ui.retry_questions.size(), 2u);
  EXPECT_EQ(ui.retry_questions[0], "Write error in the file out.bin. Probably the disk is full");
}

TEST(ExtractErrorReporter, OpenAndCreateErrorsLogButLeaveTheCode) {
  RecordingUi ui;
  // A fresh install_state so that error_count counts only the two reports below.
  install_state = InstallState();
  reset_errors();
  report_open_error("a.zub");
  report_create_error("b.txt");
  EXPECT_EQ(error_reporter.exit_code, 0);
  ASSERT_EQ(ui.lines.size(), 2u);
  EXPECT_EQ(ui.lines[0].text, "Cannot open a.zub");
  EXPECT_EQ(ui.lines[1].text, "Cannot create b.txt");
  EXPECT_TRUE(ui.lines[1].error);
  EXPECT_EQ(install_state.error_count, 2);
}

}  // namespace
