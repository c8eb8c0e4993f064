// Masks (wildcard_match, match_name) and TextList.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/masks.h"
#include "fs/strings.h"
#include "fs/text_list.h"

namespace {

// Each row gives a mask, a name, the case flag and the expected result. The loop below checks
// wildcard_match against every row and prints the row when it fails. The rows show that "?" needs
// exactly one character, since "a?c" fails on "ac". They show that a mask ending in "." matches a
// name with no extension or an empty one, but "*." fails on "a.b". And they show that "*.*" and
// "abc.*" also match a name that has no dot at all.
TEST(FsMasks, WildcardMatchTable) {
  struct Case {
    const char* mask;
    const char* name;
    bool case_sensitive;
    bool match;
  };
  // "*" matches the empty name while "?" does not, so a star may stand for zero characters; the
  // empty mask matches only the empty name.
  const Case cases[] = {
      // The documented examples.
      {"*.txt", "readme.txt", false, true},
      {"*.txt", "readme.txt.bak", false, false},
      {"*.", "readme", false, true},
      {"a?c", "ac", false, false},
      {"*", "anything.at.all", false, true},
      {"*.*", "noext", false, true},
      {"abc.", "abc", false, true},
      {"abc.*", "abc", false, true},
      // More.
      {"a?c", "abc", false, true},
      {"a?c", "abcd", false, false},
      {"*.", "a.", false, true},
      {"*.", "a.b", false, false},
      {"*.TXT", "Readme.txt", false, true},
      {"*.TXT", "Readme.txt", true, false},
      {"README.TXT", "readme.txt", false, true},
      {"README.TXT", "readme.txt", true, false},
      {"r*e.t?t", "readme.txt", false, true},
      {"*a", "bcd", false, false},
      {"*a", "bca", false, true},
      {"*.t*", "x.txt", false, true},
      {"*.txt", "a.b.txt", false, true},
      {"*.txt", "txt", false, false},
      {"*", "", false, true},
      {"?", "", false, false},
      {"", "", false, true},
      {"", "a", false, false},
      {"a", "", false, false},
      {"*b*", "abc", false, true},
      {"*b*", "ac", false, false},
      {"a*b*c", "aXbYc", false, true},
      {"a*b*c", "aXbY", false, false},
      {"\xE9*", "\xC9t\xE9", false, true},  // upper-cased by the system: é and É
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.mask, c.name, c.case_sensitive), c.match)
        << c.mask << " " << c.name << " " << c.case_sensitive;
  }
}

// In mode 4, names that begin with "__zub_" in any case are refused even by "*", at the top level
// or under a folder, while "__zub" without the underscore passes. A mask with wildcards matches in
// its folder and in every subfolder below it, while a mask without wildcards matches only in the
// same folder. A bare folder mask matches entries under that folder, but not under a folder whose
// name merely begins with it.
TEST(FsMasks, MatchNameModeFour) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*", "f.txt", true},
      {"*", "dir\\sub\\f.txt", true},
      {"*", "dir\\__ZUB_x", false},
      {"*", "__zub_", false},
      {"*", "__Zub_setup.exe", false},
      {"*", "__zub", true},
      {"dir\\*.txt", "dir\\a.txt", true},
      {"dir\\*.txt", "dir\\sub\\a.txt", true},   // with wildcards: also in subfolders
      {"dir\\*.txt", "other\\a.txt", false},
      {"dir\\a.txt", "dir\\a.txt", true},
      {"dir\\a.txt", "dir\\sub\\a.txt", false},  // without: the same folder only
      {"dir", "dir\\sub\\a.txt", true},          // a folder above the entry
      {"dir", "dirx\\a.txt", false},
      {"dir\\", "dir\\a.txt", true},
      {"d*\\*.txt", "dir\\a.txt", true},         // wildcards in the folder: whole paths
      {"d*\\*.txt", "x\\a.txt", false},
      {"other\\*", "dir\\a", false},
      {"DIR\\A.TXT", "dir\\a.txt", true},
      {"dir/a.txt", "dir/a.txt", true},
  };
  // The case flag is false in every row, so "DIR\\A.TXT" still matches "dir\\a.txt", and forward
  // slashes in both mask and name match as well.
  for (const Case& c : cases) {
    EXPECT_EQ(match_name(c.mask, c.name, 4, false), c.match) << c.mask << " " << c.name;
  }
}

// Mode 0 compares only the name part, so the folders of the entry are ignored. Mode 1 keeps the
// same-folder rule for wildcard masks and the folder-above rule. Mode 3 lets a mask without
// wildcards match in subfolders, but still not in another folder. The last two checks pass true as
// the case flag, so an upper-case folder in the mask no longer matches a lower-case one.
TEST(FsMasks, MatchNameOtherModes) {
  EXPECT_TRUE(match_name("*.txt", "x\\y\\a.txt", 0, false));  // name parts only
  EXPECT_FALSE(match_name("*.txt", "x\\y\\a.doc", 0, false));
  EXPECT_TRUE(match_name("dir\\*.txt", "dir\\a.txt", 1, false));
  EXPECT_FALSE(match_name("dir\\*.txt", "dir\\sub\\a.txt", 1, false));
  EXPECT_TRUE(match_name("dir", "dir\\a", 1, false));
  EXPECT_FALSE(match_name("dir", "dir\\a", 2, false));  // mode 2 skips the folder-above rule
  EXPECT_TRUE(match_name("dir\\a.txt", "dir\\sub\\a.txt", 3, false));
  EXPECT_FALSE(match_name("dir\\a.txt", "other\\a.txt", 3, false));
  EXPECT_FALSE(match_name("DIR\\*.txt", "dir\\a.txt", 4, true));
  EXPECT_TRUE(match_name("dir\\*.txt", "dir\\a.txt", 4, true));
}

// --- TextList -------------------------------------------------------------------------------

TEST(FsTextList, AddAndWalk) {
  // A new list holds nothing, and next reports false at once, even before any rewind.
  TextList list;
  EXPECT_EQ(list.count(), 0);
  const char* narrow = nullptr;
  const char16_t* wide = nullptr;
  EXPECT_FALSE(list.next(&narrow, &wide));

  list.add("first", nullptr);
  list.add("second", u"zweite");
  list.add("third", u"");  // an empty wide form is no wide form
  // An empty narrow form is still kept as an entry and keeps its wide form, as the walk below
  // shows.
  list.add("", u"vierte");
  EXPECT_EQ(list.count(), 4);

  // rewind puts the walk back at the first entry, and entries come back in the order they were
  // added.
  list.rewind();
  ASSERT_TRUE(list.next(&narrow, &wide));
  EXPECT_STREQ(narrow, "first");
  EXPECT_EQ(wide, nullptr);
  ASSERT_TRUE(list.next(&narrow, &wide));
  EXPECT_STREQ(narrow, "second");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"zweite");
  ASSERT_TRUE(list.next(&narrow, &wide));
  EXPECT_STREQ(narrow, "third");
  EXPECT_EQ(wide, nullptr);
  ASSERT_TRUE(list.next(&narrow, &wide));
  EXPECT_STREQ(narrow, "");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"vierte");
  EXPECT_FALSE(list.next(&narrow, &wide));

  // A second rewind restarts the walk after it has run past the last entry.
  list.rewind();
  ASSERT_TRUE(list.next(&narrow, &wide));
  EXPECT_STREQ(narrow, "first");
}

// next_copy copies into buffers of the caller whose size counts the terminator, so a size of 4
// keeps "abc" of "abcdef" and "uvw" of "uvwxyz".
TEST(FsTextList, NextCopyCutsAndGivesEmptyWide) {
  TextList list;
  list.add("abcdef", u"uvwxyz");
  list.add("gh", nullptr);
  char narrow[4];
  char16_t wide[4];
  list.rewind();
  ASSERT_TRUE(list.next_copy(narrow, wide, 4));
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(std::u16string(wide), u"uvw");
  // The first wide unit is set beforehand so the next check proves that an entry without a wide
  // form writes an empty wide string.
  wide[0] = u'x';
  ASSERT_TRUE(list.next_copy(narrow, wide, 4));
  EXPECT_STREQ(narrow, "gh");
  EXPECT_EQ(wide[0], 0);
  EXPECT_FALSE(list.next_copy(narrow, wide, 4));
}

// A thousand entries, every third with a wide form, check that count and the walk keep each narrow
// form paired with its own wide form or with null.
TEST(FsTextList, ManyTextsAndClear) {
  TextList list;
  for (int i = 0; i < 1000; i++) {
    std::string text = "mask" + std::to_string(i);
    std::u16string wide(text.begin(), text.end());
    list.add(text.c_str(), i % 3 == 0 ? wide.c_str() : nullptr);
  }
  EXPECT_EQ(list.count(), 1000);
  list.rewind();
  for (int i = 0; i < 1000; i++) {
    const char* narrow;
    const char16_t* wide;
    ASSERT_TRUE(list.next(&narrow, &wide));
    std::string text = "mask" + std::to_string(i);
    EXPECT_EQ(narrow, text);
    if (i % 3 == 0) {
      ASSERT_NE(wide, nullptr);
      EXPECT_EQ(std::u16string(wide), std::u16string(text.begin(), text.end()));
    } else {
      EXPECT_EQ(wide, nullptr);
    }
  }
  // next accepts null output pointers, and after the last entry it reports false.
  EXPECT_FALSE(list.next(nullptr, nullptr));

  // After clear and rewind the walk on the empty list ends at once, yet an entry added afterwards
  // is still returned by the next call to next.
  list.clear();
  EXPECT_EQ(list.count(), 0);
  list.rewind();
  EXPECT_FALSE(list.next(nullptr, nullptr));
  list.add("again", u"wieder");
  const char* narrow;
  const char16_t* wide;
  ASSERT_TRUE(list.next(&narrow, &wide));
  EXPECT_STREQ(narrow, "again");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"wieder");
}

}  // namespace
