// create_output with the replace question answered by a script, with and without a file
// object, and the short-name clash check. Names are relative to the scratch folder, which is
// the current folder.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "extract/output_file.h"
#include "fs/directories.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/os.h"
#include "fs/strings.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"

namespace {

using Answers = std::vector<RecordingUi::ReplaceAnswer>;

// Each test gets a new fixture, so the RecordingUi, the output_name buffer and the skipped flag
// start fresh; ui supplies the scripted replace answers and records the questions asked.
class ExtractOutputFile : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // The CurrentFolder is made after ScratchFolder::SetUp has made the folder, and TearDown
    // destroys it before ScratchFolder::TearDown, in the reverse order.
    current_ = std::make_unique<CurrentFolder>(native(""));
  }
  void TearDown() override {
    current_.reset();
    ScratchFolder::TearDown();
  }

  // create_output on target with the given answers; a created file receives "new".
  bool create(const std::string& target, const Answers& answers, bool with_file = true) {
    ui.replace_answers = answers;
    // copy_cut fits target into the NAME_SIZE buffer that create_output receives as the output
    // name.
    copy_cut(output_name, target.c_str(), NAME_SIZE);
    char16_t wide[NAME_SIZE] = {};
    DiskFile file;
    // The wide name is passed empty, and the two numbers are fixed at 0 and 3 for every test.
    // Passing nullptr instead of the file object is the case in which a "yes" only deletes the old
    // file.
    bool result = create_output(with_file ? &file : nullptr, output_name, wide, 0, 3, &skipped);
    // Only a created output with a file object gets "new", so after a "no" the old file keeps
    // "old".
    if (result && with_file) {
      file.write("new", 3);
      EXPECT_TRUE(file.close());
    }
    return result;
  }

  RecordingUi ui;
  char output_name[NAME_SIZE] = {};
  bool skipped = false;

 private:
  std::unique_ptr<CurrentFolder> current_;
};

TEST_F(ExtractOutputFile, NewPathIsCreatedWithItsFoldersWithoutAQuestion) {
  EXPECT_TRUE(create("dir\\sub\\a.txt", {}));
  EXPECT_FALSE(skipped);
  EXPECT_EQ(contents("dir\\sub\\a.txt"), "new");
  EXPECT_TRUE(ui.replace_questions.empty());
}

TEST_F(ExtractOutputFile, ReplaceQuestionAnswers) {
  struct Case {
    const char* label;
    Answers answers;
    bool result, skipped;
    std::vector<std::string> asked;
    const char* new_file;  // where "new" went, or null
    const char* old_contents;  // dir\a.txt afterwards
  };
  // Every case starts from dir\a.txt holding "old" and dir\taken.txt holding "taken". "rename
  // elsewhere" shows that a name with a folder in it is not put under dir. In "rename onto a taken
  // name" the question comes again for dir\taken.txt and the 'N' then skips. With three '?'
  // answers the same question is asked three times, then the file is skipped.
  const Case cases[] = {
      {"yes", {{'Y', ""}}, true, false, {"dir\\a.txt"}, "dir\\a.txt", "new"},
      {"no", {{'N', ""}}, false, true, {"dir\\a.txt"}, nullptr, "old"},
      {"rename in place", {{'R', "b.txt"}}, true, false, {"dir\\a.txt"}, "dir\\b.txt", "old"},
      {"rename elsewhere", {{'R', "other\\b.txt"}}, true, false, {"dir\\a.txt"}, "other\\b.txt", "old"},
      {"rename onto a taken name", {{'R', "taken.txt"}, {'N', ""}}, false, true,
       {"dir\\a.txt", "dir\\taken.txt"}, nullptr, "old"},
      {"no answer at all", {{'?', ""}, {'?', ""}, {'?', ""}}, false, true,
       {"dir\\a.txt", "dir\\a.txt", "dir\\a.txt"}, nullptr, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The folders are rebuilt for each case because earlier cases leave b.txt, other\b.txt or a
    // replaced a.txt behind.
    std::filesystem::remove_all(native("dir"));
    std::filesystem::remove_all(native("other"));
    std::filesystem::create_directories(native("dir"));
    make_file("dir\\a.txt", "old");
    make_file("dir\\taken.txt", "taken");
    // The ui keeps questions across calls, so they are cleared for each case to compare only this
    // case's questions.
    ui.replace_questions.clear();
    EXPECT_EQ(create("dir\\a.txt", c.answers), c.result);
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(ui.replace_questions, c.asked);
    if (c.new_file) {
      EXPECT_EQ(contents(c.new_file), "new");
    }
    EXPECT_EQ(contents("dir\\a.txt"), c.old_contents);
    EXPECT_EQ(contents("dir\\taken.txt"), "taken");
  }
}

TEST_F(ExtractOutputFile, ReadOnlyFileIsReplacedOnYes) {
  make_file("ro.txt", "old");
  // The file is marked read-only to show that a 'Y' still replaces it.
  ASSERT_TRUE(set_attributes_by_name(name("ro.txt").c_str(), nullptr, os::ATTR_READONLY));
  EXPECT_TRUE(create("ro.txt", {{'Y', ""}}));
  EXPECT_EQ(contents("ro.txt"), "new");
}

TEST_F(ExtractOutputFile, WithoutFileObjectYesDeletesAndNoKeeps) {
  make_file("f", "old");
  EXPECT_FALSE(create("f", {{'N', ""}}, false));
  EXPECT_TRUE(skipped);
  EXPECT_EQ(contents("f"), "old");

  // The same file after the "no": this time 'Y' returns true and the file is gone, since there is
  // no file object to create.
  EXPECT_TRUE(create("f", {{'Y', ""}}, false));
  EXPECT_FALSE(skipped);
  EXPECT_FALSE(exists("f"));
}

using ExtractOutputFileDeathTest = ExtractOutputFile;

TEST_F(ExtractOutputFileDeathTest, CancelEndsTheProgramWithUserBreak) {
  make_file("c.txt", "old");
  // The block runs in a child process. The reset_errors there makes the exit code come from the
  // cancel alone, and the contents check in the parent shows that the cancel left the old file in
  // place.
  EXPECT_EXIT(
      {
        reset_errors();
        create("c.txt", {{'C', ""}});
      },
      testing::ExitedWithCode(EXIT_USER_BREAK), "");
  EXPECT_EQ(contents("c.txt"), "old");
}

// Only a file whose long name differs from its short name, asked for by that short name,
// is renamed out of the way and back.
TEST_F(ExtractOutputFile, ShortNameClash) {
  make_file("plain.txt", "plain");
  make_file("a long file name.text", "long");
  // A missing file, a file whose names agree and a long name asked for by its long name all give
  // false.
  EXPECT_FALSE(resolve_short_name_clash("missing.txt", nullptr));
  EXPECT_FALSE(resolve_short_name_clash("plain.txt", nullptr));
  EXPECT_FALSE(resolve_short_name_clash("a long file name.text", nullptr));

  FindEntry found;
  ASSERT_TRUE(find_one("a long file name.text", nullptr, found));
#ifdef _WIN32
  // Windows keeps 8.3 names (Wine makes them up); other systems have none, so no clash.
  ASSERT_NE(found.short_name[0], 0);
  EXPECT_TRUE(resolve_short_name_clash(found.short_name, nullptr));
#else
  EXPECT_EQ(found.short_name[0], 0);
#endif
  // Both files still hold their data under their own names after the rename out of the way and
  // back.
  EXPECT_EQ(contents("a long file name.text"), "long");
  EXPECT_EQ(contents("plain.txt"), "plain");
  EXPECT_FALSE(exists("rtmp0"));
}

}  // namespace
