/*
 * Checks the logging, progress and message-text helpers against a RecordingUi that keeps each
 * shown line with its error flag and counts pumps. The tests cover error counting, which lines are
 * dropped, cancellation, the length cap on a line, report_file's lines, percent_of's arithmetic
 * and the rotating buffers behind get_message_text.
 */
#include <string>

#include <gtest/gtest.h>

#include "fs/install_state.h"
#include "fs/messages.h"
#include "fs/os.h"
#include "fs/user_interface.h"
#include "support/recording_ui.h"

namespace {

class UiLog : public testing::Test {
 protected:
  // error_count and run_state live in the shared install_state, and some tests set RUN_CANCELLED,
  // so each test starts from a fresh one.
  void SetUp() override { install_state = InstallState(); }
  RecordingUi ui;
};

TEST_F(UiLog, ErrorLinesAreCountedAndDroppedWhenEmpty) {
  log_message("Extracting %s", "a.txt");
  log_error("Cannot create %s", "b.txt");
  log_error("");       // empty text: nothing
  log_error(nullptr);  // only counted
  log_error(get_message_text(516));  // a number the table lacks gives no line
  ASSERT_EQ(ui.lines.size(), 2u);
  EXPECT_FALSE(ui.lines[0].error);
  EXPECT_EQ(ui.lines[1].text, "Cannot create b.txt");
  EXPECT_TRUE(ui.lines[1].error);
  // Two errors are counted: the "Cannot create" line and the null call. The empty text and the
  // empty text of the missing number add neither a line nor a count.
  EXPECT_EQ(install_state.error_count, 2);
}

TEST_F(UiLog, NothingIsLoggedAfterCancelAndLastErrorSurvives) {
  os::set_last_error(os::ERR_ACCESS_DENIED);
  log_error_unless_cancelled("CRC failed in %s", "x");
  // Logging must not disturb the OS last-error value that callers may still read.
  EXPECT_EQ(os::last_error(), os::ERR_ACCESS_DENIED);
  install_state.run_state = RUN_CANCELLED;
  log_error_unless_cancelled("CRC failed in %s", "y");
  ASSERT_EQ(ui.lines.size(), 1u);
  EXPECT_EQ(ui.lines[0].text, "CRC failed in x");
}

TEST_F(UiLog, LinesAreCutAt1023Characters) {
  std::string name(3000, 'n');
  log_message("%s", name.c_str());
  ASSERT_EQ(ui.lines.size(), 1u);
  EXPECT_EQ(ui.lines[0].text.size(), 1023u);
}

TEST_F(UiLog, ReportFileStopsOnceCancelled) {
  EXPECT_TRUE(report_file("a.txt", false));
  EXPECT_TRUE(report_file("b.txt", true));
  install_state.run_state = RUN_CANCELLED;
  EXPECT_FALSE(report_file("c.txt", false));
  ASSERT_EQ(ui.lines.size(), 3u);
  EXPECT_EQ(ui.lines[0].text, "Extracting a.txt");
  EXPECT_EQ(ui.lines[1].text, "Skipping b.txt");
  // The cancelled call still logs its line and pumps once, so there are three of each, but it
  // returns false.
  EXPECT_EQ(ui.pumped_one, 3);
}

TEST(UiProgress, PercentOf) {
  struct Case {
    uint32_t done, total;
    int expected;
  };
  // With large values both numbers are shifted right by 8 first. For example, 3000000 and 4000000
  // become 11718 and 15625, and 11718 * 100 / 15625 = 74.99 truncates to 74, not 75.
  const Case cases[] = {
      {0, 0, 0},          {5, 0, 0},         {50, 200, 25},          {300, 200, 100},
      {199, 200, 99},     {3000000, 4000000, 74},  // shifted: 11718 / 15625
      {4000000, 3000000, 100},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 100},  // no overflow in done * 100
      {1000001, 1000001, 100},
      {1000001, 255, 0},  // both are shifted first: the total becomes 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
    EXPECT_EQ(percent_of(c.done, c.total), c.expected);
  }
}

// Each call fills the next of eight buffers in turn, so a returned pointer holds its text through
// seven more calls and the ninth call overwrites it.
TEST(UiMessages, EightRotatingBuffers) {
  const char* first = get_message_text(MSG_CLOSE);
  EXPECT_STREQ(first, "Close");
  for (int i = 0; i < 7; i++) EXPECT_STRNE(get_message_text(MSG_ERROR_CAPTION), nullptr);
  EXPECT_STREQ(first, "Close");  // still held after eight calls
  get_message_text(MSG_BYTES);   // the ninth takes the first buffer again
  EXPECT_STREQ(first, "bytes");
  EXPECT_STREQ(get_message_text(122), "");
  EXPECT_STREQ(get_message_text(MSG_FILE_HEADER_CORRUPT), "The file \"%s\" header is corrupt");
}

}  // namespace
