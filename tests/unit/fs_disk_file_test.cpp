// DiskFile on a scratch folder: reading and writing, seeks, times, the open-files table and
// what a fatal stop leaves behind. Death tests observe fatal_exit, which ends the process.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include "fs/directories.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/times.h"
#include "fs/user_interface.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "support/time_record.h"

namespace {

// Answers the Retry/Cancel question: Retry `retries` times, then Cancel. Each question is also
// printed, so that a death test can count them in the child's output.
class RetryUi final : public UserInterface {
 public:
  // Registers itself as the process-wide interface and removes the registration when destroyed, so
  // an instance must outlive every call that may ask a question.
  explicit RetryUi(int retries) : retries_(retries) { set_user_interface(this); }
  ~RetryUi() { set_user_interface(nullptr); }

  void append_log_line(const char*, bool) override {}
  void set_progress(int) override {}
  void pump_one_message() override {}
  void pump_messages() override {}
  void wait_after_fatal_error() override {}
  // With retries_ = 1, the first question gives asked = 1 ≤ 1 and so Retry; the second gives 2 and
  // so Cancel. before_answer runs before the answer, so a test can clear the cause of the failure
  // before the retry.
  bool ask_retry(const char*, const char*) override {
    asked++;
    fprintf(stderr, "retry question %d\n", asked);
    fflush(stderr);
    if (before_answer) before_answer();
    return asked <= retries_;
  }
  // Declines any password request and leaves the output empty.
  bool ask_password(int, const char*, char* out, int) override {
    out[0] = 0;
    return false;
  }
  int ask_next_volume(char*) override { return 0; }
  char ask_replace(char*, uint32_t, uint32_t) override { return 'N'; }

  int asked = 0;
  std::function<void()> before_answer;

 private:
  int retries_;
};

// Only Windows itself keeps a creation time; POSIX file systems and Wine derive it.
bool creation_time_is_kept() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // ntdll exports wine_get_version only under Wine, so its presence means the creation time is
  // derived rather than kept.
  return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
#else
  return false;
#endif
}

using FsDiskFile = ScratchFolder;
using FsDiskFileDeathTest = ScratchFolder;

TEST_F(FsDiskFile, ReadWriteSeekAndTell) {
  DiskFile f;
  ASSERT_TRUE(f.create(name("io").c_str()));
  EXPECT_TRUE(f.created);
  EXPECT_EQ(std::string(f.name), name("io"));
  EXPECT_EQ(f.name_wide[0], 0);
  f.write("hello world", 11);
  // A zero-length write with a null buffer does nothing and does not fail.
  f.write(nullptr, 0);
  EXPECT_EQ(f.tell(), 11);
  EXPECT_EQ(f.size(), 11);
  EXPECT_EQ(f.tell(), 11) << "size keeps the position";

  struct Case {
    int origin;
    int64_t offset;
    int64_t position;
  };
  // Origins 0, 1 and 2 are start, current and end. Traced from 0: end − 7 = 4; 4 − 3 = 1; 1 + 5 =
  // 6; end + 0 = 11; then 20 from the start, which is past the end of the file and still allowed.
  const Case seeks[] = {{0, 0, 0}, {2, -7, 4}, {1, -3, 1}, {1, 5, 6}, {2, 0, 11}, {0, 20, 20}};
  for (const Case& c : seeks) {
    EXPECT_TRUE(f.seek(c.origin, c.offset)) << c.origin << " " << c.offset;
    EXPECT_EQ(f.tell(), c.position) << c.origin << " " << c.offset;
  }
  // Each of these would land before byte 0 (−1, 20 − 100, 11 − 12), so it is refused.
  EXPECT_FALSE(f.seek(0, -1));
  EXPECT_FALSE(f.seek(1, -100));
  EXPECT_FALSE(f.seek(2, -12));
  EXPECT_EQ(f.tell(), 20) << "a failed seek does not move";

  char buffer[32] = {};
  ASSERT_TRUE(f.seek(0, 0));
  EXPECT_EQ(f.read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(f.read_byte(), ' ');
  EXPECT_EQ(f.read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(f.read(buffer, sizeof buffer), 0);
  // read_byte returns 0 at the end of the file.
  EXPECT_EQ(f.read_byte(), 0);
  EXPECT_FALSE(f.is_device());

  EXPECT_TRUE(f.close());
  // close_count counts every call, including the repeated close that has nothing left to do.
  EXPECT_EQ(f.close_count, 1u);
  EXPECT_TRUE(f.close()) << "closing a closed file succeeds";
  EXPECT_EQ(f.close_count, 2u);
  // A file that is not open accepts any seek, even one that would be refused on an open handle.
  EXPECT_TRUE(f.seek(2, -7)) << "a file that is not open accepts any seek";
  EXPECT_EQ(contents("io"), "hello world");
}

TEST_F(FsDiskFile, OpenStoresNamesAndSharesOnRequest) {
  make_file("in", "abc");
  std::string narrow = name("in");
  std::u16string wide(narrow.begin(), narrow.end());
  DiskFile f;
  // Opening by wide name alone; the narrow name is derived from it.
  ASSERT_TRUE(f.open(wide.c_str(), nullptr));
  EXPECT_FALSE(f.created);
  EXPECT_EQ(std::string(f.name), name("in")) << "derived from the wide name";
  EXPECT_EQ(std::u16string(f.name_wide), wide);
  EXPECT_EQ(f.read_byte(), 'a');
  f.close();

  // A writer that lets others write too, and a second writer beside it.
  ASSERT_TRUE(f.open(nullptr, name("in").c_str(), true, true));
  EXPECT_EQ(f.name_wide[0], 0);
  DiskFile other;
  ASSERT_TRUE(other.open(nullptr, name("in").c_str(), true, true));
  f.write("X", 1);
  // The other handle, still at byte 0, sees the byte written through f.
  EXPECT_EQ(other.read_byte(), 'X');
  other.close();
  f.close();

  // A failed open leaves the object closed.
  EXPECT_FALSE(f.open(nullptr, name("missing").c_str()));
  EXPECT_FALSE(f.is_open());
}

TEST_F(FsDiskFile, DestroyingAnOpenCreatedFileRemovesIt) {
  int base = open_file_count();
  {
    DiskFile f;
    ASSERT_TRUE(f.create(name("gone").c_str()));
    f.write("abc", 3);
    // Each open file takes a slot in the open-files table, and destruction frees that slot.
    EXPECT_EQ(open_file_count(), base + 1);
  }
  // A created file that is still open when it is destroyed counts as unfinished output and is
  // deleted. Closing it first keeps it.
  EXPECT_FALSE(exists("gone"));
  EXPECT_EQ(open_file_count(), base);
  {
    DiskFile f;
    ASSERT_TRUE(f.create(name("kept").c_str()));
    f.write("abc", 3);
    EXPECT_TRUE(f.close());
  }
  EXPECT_EQ(contents("kept"), "abc");
  {
    DiskFile f;
    ASSERT_TRUE(f.open(nullptr, name("kept").c_str()));
  }
  EXPECT_EQ(contents("kept"), "abc") << "a file only opened is never removed";
}

TEST_F(FsDiskFile, TruncateAndReserve) {
  DiskFile f;
  ASSERT_TRUE(f.create(name("t").c_str()));
  f.write("0123456789", 10);
  ASSERT_TRUE(f.seek(0, 4));
  // Cuts the file at the current position, 4.
  EXPECT_TRUE(f.truncate_here());
  EXPECT_EQ(f.size(), 4);
  // Grows the file to 1000 bytes and moves back to 0. The first four bytes survive the change.
  f.set_length_and_rewind(1000);
  EXPECT_EQ(f.size(), 1000);
  EXPECT_EQ(f.tell(), 0);
  f.close();
  EXPECT_EQ(contents("t").substr(0, 4), "0123");
  EXPECT_EQ(contents("t").size(), 1000u);
}

TEST_F(FsDiskFile, SavedPositionComesBackUnlessTheFileWasReopened) {
  make_file("s", "0123456789");
  DiskFile f;
  ASSERT_TRUE(f.open(nullptr, name("s").c_str()));
  ASSERT_TRUE(f.seek(0, 5));
  {
    SavedPosition saved(f);
    ASSERT_TRUE(f.seek(0, 9));
  }
  // Leaving the scope restores the saved position of 5.
  EXPECT_EQ(f.tell(), 5);

  SavedPosition saved(f);
  f.close();
  ASSERT_TRUE(f.open(nullptr, name("s").c_str()));
  ASSERT_TRUE(f.seek(0, 2));
  // The file was closed and reopened after the position was saved, so release leaves the current
  // position 2 alone. A second release does nothing.
  saved.release();
  EXPECT_EQ(f.tell(), 2);
  ASSERT_TRUE(f.seek(0, 7));
  saved.release();
  EXPECT_EQ(f.tell(), 7) << "released once only";
}

TEST_F(FsDiskFile, SetTimesLeavesTheTimesNotGiven) {
  DiskFile f;
  ASSERT_TRUE(f.create(name("t").c_str()));
  f.write("x", 1);
  TimeRecord modified = time_record(2001, 2, 3, 4, 5, 6, 7);
  TimeRecord created = time_record(2000, 1, 2, 3, 4, 5);
  TimeRecord accessed = time_record(2002, 3, 4, 5, 6, 7, 8);
  ASSERT_TRUE(f.set_times(&modified, &created, &accessed));
  FindEntry first;
  ASSERT_TRUE(find_one(name("t").c_str(), nullptr, first));

  TimeRecord modified_again = time_record(2009, 10, 11, 12, 13, 14, 15);
  // Null pointers leave the creation and access times as they were.
  ASSERT_TRUE(f.set_times(&modified_again, nullptr, nullptr));
  // Records that are not set or cannot be converted change nothing.
  TimeRecord not_set = {};
  TimeRecord overflowing = time_record(2010, 1, 1, 1, 1, 1, 10000000);
  ASSERT_TRUE(f.set_times(&overflowing, &not_set, nullptr));
  f.close();

  FindEntry entry;
  ASSERT_TRUE(find_one(name("t").c_str(), nullptr, entry));
  EXPECT_TRUE(time_equal(entry.mtime, modified_again));
  EXPECT_TRUE(time_equal(entry.atime, accessed));
  // The creation time is compared only where the platform keeps the value that was set.
  if (creation_time_is_kept()) {
    EXPECT_EQ(entry.file_ctime, first.file_ctime);
  }
}

TEST_F(FsDiskFile, OpenFilesTableHoldsAtMost256) {
  make_file("a", "x");
  int base = open_file_count();
  std::vector<std::unique_ptr<DiskFile>> files;
  // Opens 300 − base more files, far beyond the table's capacity. The count stops at 256 and the
  // extra files still read normally.
  for (int i = base; i < 300; i++) {
    files.emplace_back(new DiskFile);
    ASSERT_TRUE(files.back()->open(nullptr, name("a").c_str())) << i;
  }
  EXPECT_EQ(open_file_count(), 256);
  EXPECT_EQ(files.back()->read_byte(), 'x') << "files beyond the table still work";
  // Destroying every object frees every slot it held, which brings the count back to base.
  files.clear();
  EXPECT_EQ(open_file_count(), base);
}

TEST_F(FsDiskFile, CloseAllClosesAndRemovesWhatWasBeingCreated) {
  make_file("in", "x");
  DiskFile in, out, stuck;
  ASSERT_TRUE(in.open(nullptr, name("in").c_str()));
  ASSERT_TRUE(out.create(name("out").c_str()));
  // Closes every file in the table and removes those that were being created. Files that were only
  // opened stay and lose report_errors.
  EXPECT_TRUE(close_all_open_files());
  EXPECT_FALSE(in.is_open());
  EXPECT_FALSE(out.is_open());
  EXPECT_FALSE(in.report_errors);
  EXPECT_TRUE(exists("in"));
  EXPECT_FALSE(exists("out"));
  EXPECT_EQ(open_file_count(), 0);

  // A file that cannot be removed makes the clean-up fail.
  ASSERT_TRUE(stuck.create(name("stuck").c_str()));
  // A read-only file cannot be removed, so the clean-up returns false and the file remains.
  ASSERT_TRUE(stuck.set_attributes(os::ATTR_READONLY));
  EXPECT_FALSE(close_all_open_files());
  EXPECT_TRUE(exists("stuck"));
  clear_attributes(name("stuck").c_str(), nullptr);
}

TEST_F(FsDiskFile, OpenAndCreateFailuresAreReported) {
  RecordingUi ui;
  install_state.run_state = RUN_ACTIVE;
  reset_errors();
  int base = open_file_count();
  DiskFile f;
  // A failed open is logged with its name but leaves the exit code at 0. A failed create is logged
  // as an error and sets EXIT_CREATE.
  EXPECT_FALSE(f.open_or_report(name("missing").c_str()));
  EXPECT_EQ(error_reporter.exit_code, 0);
  EXPECT_FALSE(f.create_or_report(name("no\\such\\file").c_str()));
  EXPECT_EQ(error_reporter.exit_code, EXIT_CREATE);
  // created is set even though the create failed, and no table slot stays taken.
  EXPECT_TRUE(f.created);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(open_file_count(), base);
  ASSERT_EQ(ui.lines.size(), 2u);
  EXPECT_NE(ui.lines[0].text.find(name("missing")), std::string::npos);
  EXPECT_NE(ui.lines[1].text.find(name("no\\such\\file")), std::string::npos);
  EXPECT_TRUE(ui.lines[1].error);
  // Clears the recorded errors so later tests start from exit code 0.
  reset_errors();
}

TEST_F(FsDiskFile, FailuresPassQuietlyWithoutReporting) {
  make_file("in", "abc");
  DiskFile f;
  f.report_errors = false;
  char buffer[4];
  // With report_errors off, failures return −1 instead of stopping the process; compare the fatal
  // stops in the last test.
  EXPECT_EQ(f.read(buffer, 1), -1) << "not open";
  EXPECT_EQ(f.tell(), -1);
  ASSERT_TRUE(f.open(nullptr, name("in").c_str()));
  // A seek to before byte 0 is dropped silently and the position stays at 0.
  f.seek_or_stop(0, -1);
  f.write("x", 1);  // read-only handle: the failure is dropped
  EXPECT_EQ(f.tell(), 0);
  EXPECT_EQ(contents("in"), "abc");
}

#ifndef _WIN32
// A write that stops part way (here at the file size limit) is retried whole from where it began.
TEST_F(FsDiskFile, RetryAfterAPartialWriteRewindsByThePartWritten) {
  DiskFile f;
  ASSERT_TRUE(f.create(name("out").c_str()));
  f.write("0123456789", 10);

  std::string data;
  for (int i = 0; i < 100; i++) data += static_cast<char>('A' + i % 26);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // With 10 bytes already written and the limit at 64, the 100-byte write stops after 54 bytes.
  small.rlim_cur = 64;
  // Ignoring SIGXFSZ makes the write past the limit fail with an error instead of killing the
  // process.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    RetryUi ui(1);
    // Lifts the limit before the answer, so the single Retry can succeed.
    ui.before_answer = [&] { setrlimit(RLIMIT_FSIZE, &saved); };
    f.write(data.data(), static_cast<uint32_t>(data.size()));
    // Also lifts it here in case the question was never asked.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(ui.asked, 1);
  }
  signal(SIGXFSZ, old_handler);
  // A position of 110 and the exact contents show that the retry rewound the 54 bytes and wrote
  // all 100 again, not just the rest.
  EXPECT_EQ(f.tell(), 110);
  f.close();
  EXPECT_EQ(contents("out"), "0123456789" + data);
}
#endif

TEST_F(FsDiskFileDeathTest, FatalStopClosesAllAndRemovesUnfinishedOutput) {
  make_file("archive", "data");
  // fatal_exit closes the table's files: archive is left untouched, finished was already closed
  // and stays, and out, created but never closed, is removed.
  EXPECT_EXIT(
      {
        DiskFile archive;
        DiskFile out;
        DiskFile finished;
        archive.open(nullptr, name("archive").c_str());
        finished.create(name("finished").c_str());
        finished.write("done", 4);
        finished.close();
        out.create(name("out").c_str());
        out.write("part", 4);
        fatal_exit(EXIT_FATAL);
      },
      testing::ExitedWithCode(EXIT_FATAL), "");
  EXPECT_EQ(contents("archive"), "data");
  EXPECT_EQ(contents("finished"), "done");
  EXPECT_FALSE(exists("out"));
}

TEST_F(FsDiskFileDeathTest, The257thFileIsBeyondTheReachOfAFatalStop) {
  make_file("archive", "data");
  // Readers fill all 256 slots, and the loop stops early if an open fails. out then has no slot,
  // so the fatal stop cannot see it and "part" remains on disk.
  EXPECT_EXIT(
      {
        std::vector<std::unique_ptr<DiskFile>> readers;
        while (open_file_count() < 256) {
          readers.emplace_back(new DiskFile);
          if (!readers.back()->open(nullptr, name("archive").c_str())) break;
        }
        DiskFile out;
        out.create(name("out").c_str());
        out.write("part", 4);
        fatal_exit(EXIT_FATAL);
      },
      testing::ExitedWithCode(EXIT_FATAL), "");
  EXPECT_EQ(contents("out"), "part");
}

TEST_F(FsDiskFileDeathTest, CancelledWriteStopsWithWriteErrorAndRemovesTheOutput) {
  make_file("in", "abc");
  // The first failed write on the read-only handle is retried and the second is cancelled. The
  // child's output must show the second question, the exit code is EXIT_WRITE, and the created
  // output is removed.
  EXPECT_EXIT(
      {
        RetryUi ui(1);
        DiskFile out;
        DiskFile in;
        out.create(name("out").c_str());
        out.write("part", 4);
        in.open(nullptr, name("in").c_str());
        in.write("x", 1);  // read-only handle
      },
      testing::ExitedWithCode(EXIT_WRITE), "retry question 2");
  EXPECT_FALSE(exists("out"));
  EXPECT_EQ(contents("in"), "abc");
}

TEST_F(FsDiskFileDeathTest, ReadAndSeekFailuresStopWithFatal) {
  make_file("in", "abc");
  // With reporting on by default, a read on an unopened file and a seek to before byte 0 both stop
  // the process with EXIT_FATAL.
  EXPECT_EXIT(
      {
        DiskFile never_opened;
        char buffer[1];
        never_opened.read(buffer, 1);
      },
      testing::ExitedWithCode(EXIT_FATAL), "");
  EXPECT_EXIT(
      {
        DiskFile f;
        f.open(nullptr, name("in").c_str());
        f.seek_or_stop(0, -1);
      },
      testing::ExitedWithCode(EXIT_FATAL), "");
}

}  // namespace
