// Operations by name on a scratch folder: listings, look-ups, folders, attributes, times,
// deletion and full paths. The same source runs on the POSIX emulation and under Wine.
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/time_record.h"
#include "fs/directories.h"
#include "fs/disk_file.h"
#include "fs/os.h"
#include "fs/times.h"
#include "support/scratch_folder.h"

namespace {

// Copies each char into one char16_t, so the wide text matches the narrow one only for ASCII
// input, which is all the scratch paths here use.
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Adds two helpers to the scratch-folder fixture. The tests build full paths with name() and with
// the backslash separator the code under test splits on.
class FsDirectories : public ScratchFolder {
 protected:
  // Every entry a finder gives for mask, with the scratch folder taken off the front.
  std::vector<std::string> list(const std::string& mask, std::vector<FindEntry>* entries = nullptr) {
    // Steps one finder until next() returns false. Each entry is kept for callers that want the
    // details beyond the name.
    FileFinder finder;
    finder.set_path(name(mask).c_str());
    std::vector<std::string> names;
    FindEntry entry;
    while (finder.next(entry)) {
      // Entry names come back as full paths; cutting name("") and the one separator after it turns
      // the scratch folder's "...\a.txt" into "a.txt".
      names.push_back(std::string(entry.name).substr(name("").size() + 1));
      if (entries) entries->push_back(entry);
    }
    // A listing that ends normally must leave error clear, so an empty or missing folder counts as
    // no matches rather than as a failure.
    EXPECT_FALSE(entry.error) << mask;
    EXPECT_FALSE(finder.next(entry)) << "a finished listing stays finished";
    EXPECT_FALSE(entry.error);
    // Sorted so that the expected vectors do not depend on the order the platform returns entries
    // in.
    std::sort(names.begin(), names.end());
    return names;
  }

  void make_folder(const std::string& relative) {
    // create_directories with an error_code does not throw, and a folder that already exists is
    // not a failure; a real failure shows up later in the listing checks.
    std::error_code ignored;
    std::filesystem::create_directories(native(relative), ignored);
  }
};

TEST_F(FsDirectories, ListingSkipsDotsAndMatchesTheMask) {
  make_file("a.txt", "12345");
  make_file("b.dat", "");
  make_folder("sub");

  std::vector<FindEntry> entries;
  EXPECT_EQ(list("*", &entries), (std::vector<std::string>{"a.txt", "b.dat", "sub"}));
  for (const FindEntry& e : entries) {
    std::string leaf = std::string(e.name).substr(name("").size() + 1);
    SCOPED_TRACE(leaf);
    // name_wide is filled only when the narrow name cannot hold the real one; an empty first
    // element marks "no wide form".
    EXPECT_EQ(e.name_wide[0], 0) << "plain ASCII names have no wide form";
    EXPECT_EQ(e.is_dir, leaf == "sub");
    EXPECT_EQ((e.attributes & os::ATTR_DIRECTORY) != 0, leaf == "sub");
    if (leaf == "a.txt") {
      EXPECT_EQ(e.size, 5u);
    }
  }
  EXPECT_EQ(list("*.txt"), (std::vector<std::string>{"a.txt"}));
  // "*.*" also matches "sub", which has no dot at all, so the matching follows DOS rules rather
  // than a literal dot.
  EXPECT_EQ(list("*.*"), (std::vector<std::string>{"a.txt", "b.dat", "sub"}));
  EXPECT_EQ(list("?.DAT"), (std::vector<std::string>{"b.dat"})) << "masks ignore case";
  // A mask inside a subfolder is written with a backslash, the only separator the finder path
  // uses.
  EXPECT_EQ(list("sub\\*"), (std::vector<std::string>{})) << "an empty folder lists nothing";
}

TEST_F(FsDirectories, MissingFolderEndsTheListingWithoutError) {
  EXPECT_EQ(list("missing\\*"), (std::vector<std::string>{}));
  FindEntry entry;
  // Preset to true so the check below proves that find_one clears the flag when the folder is
  // missing, instead of leaving it as it was.
  entry.error = true;
  EXPECT_FALSE(find_one(name("missing\\x").c_str(), nullptr, entry));
  EXPECT_FALSE(entry.error);
  // A finder that was never given a path must report nothing and must not fail.
  FileFinder unset;
  EXPECT_FALSE(unset.next(entry));
}

TEST_F(FsDirectories, FinderRestartsWithANewPath) {
  make_file("one.txt", "");
  make_file("two.dat", "");
  FileFinder finder;
  FindEntry entry;
  finder.set_path(name("*.txt").c_str());
  ASSERT_TRUE(finder.next(entry));
  EXPECT_EQ(std::string(entry.name), name("one.txt"));
  // Calling set_path again drops the unfinished "*.txt" search and starts over, so the next result
  // comes from the new mask.
  finder.set_path(name("*.dat").c_str());
  ASSERT_TRUE(finder.next(entry));
  EXPECT_EQ(std::string(entry.name), name("two.dat"));
  EXPECT_FALSE(finder.next(entry));
}

TEST_F(FsDirectories, EntryCarriesTheTimesOfTheFile) {
  make_file("t.txt", "x");
  TimeRecord modified = time_record(2005, 6, 7, 8, 9, 10, 1234500);
  TimeRecord accessed = time_record(2006, 1, 2, 3, 4, 5, 600);
  // The creation time is passed as null, so only the modified and accessed times are set.
  ASSERT_TRUE(set_times_by_name(name("t.txt").c_str(), nullptr, &modified, nullptr, &accessed));

  FindEntry entry;
  ASSERT_TRUE(find_one(name("t.txt").c_str(), nullptr, entry));
  EXPECT_TRUE(time_equal(entry.mtime, modified));
  EXPECT_TRUE(time_equal(entry.atime, accessed));
  EXPECT_EQ(entry.mtime_dos, time_to_dos(modified));
  EXPECT_EQ(entry.file_mtime, time_to_filetime(modified));
  EXPECT_EQ(entry.mtime.weekday, 2);   // a Tuesday
  // January to May of 2005 hold 151 days, and 151 + 7 = 158 counted from one; the expected 157
  // shows that yearday counts from zero.
  EXPECT_EQ(entry.mtime.yearday, 157);
}

TEST_F(FsDirectories, WideNamesAreKeptOnlyWhenNeeded) {
  std::u16string wide_name = widen(name("")) + u"\\\u4E2D\u6587.txt";
  {
    // The file is created through the wide call because its CJK name has no narrow spelling.
    os::FileHandle f = os::create_file_wide(wide_name.c_str(), os::ACCESS_WRITE, 0,
                                            os::DISPOSITION_CREATE_ALWAYS, 0);
    ASSERT_NE(f, os::INVALID_FILE);
    os::close_file(f);
  }
  make_file("plain.txt", "");

  std::vector<FindEntry> entries;
  EXPECT_EQ(list("*", &entries), (std::vector<std::string>{"??.txt", "plain.txt"}));
  for (const FindEntry& e : entries) {
    if (std::string(e.name) == name("plain.txt")) {
      EXPECT_EQ(e.name_wide[0], 0);
    } else {
      EXPECT_EQ(std::u16string(e.name_wide), wide_name);
    }
  }

  // A wide search path finds the file by its wide name; find_one does the same.
  FileFinder finder;
  std::u16string wide_mask = widen(name("")) + u"\\\u4E2D*";
  // The narrow mask "?*" would also match plain.txt. The single result shows that the wide mask
  // decides the search when both are given.
  finder.set_path(name("?*").c_str(), wide_mask.c_str());
  FindEntry entry;
  ASSERT_TRUE(finder.next(entry));
  EXPECT_EQ(std::u16string(entry.name_wide), wide_name);
  EXPECT_FALSE(finder.next(entry));
  // An empty narrow name makes find_one use only the wide name.
  ASSERT_TRUE(find_one("", wide_name.c_str(), entry));
  EXPECT_EQ(std::u16string(entry.name_wide), wide_name);
}

TEST_F(FsDirectories, FindOneRefusesWildcards) {
  make_file("a1.txt", "abc");
  FindEntry entry;
  // Masks are refused rather than matched, even though a1.txt fits both of them, and the refusal
  // does not set error.
  EXPECT_FALSE(find_one(name("a?.txt").c_str(), nullptr, entry));
  EXPECT_FALSE(find_one(name("a*").c_str(), nullptr, entry));
  EXPECT_FALSE(entry.error);
  ASSERT_TRUE(find_one(name("a1.txt").c_str(), nullptr, entry));
  EXPECT_EQ(std::string(entry.name), name("a1.txt"));
  EXPECT_EQ(entry.size, 3u);
  EXPECT_FALSE(entry.is_dir);
}

TEST_F(FsDirectories, MakeDirectoryTellsAMissingParentFromOtherFailures) {
  // Return codes: 0 when made, 1 when the name already exists (as a folder or as a file), 2 when
  // the parent folder is missing.
  EXPECT_EQ(make_directory(name("d").c_str(), nullptr, 0), 0);
  EXPECT_TRUE(exists("d"));
  EXPECT_EQ(make_directory(name("d").c_str(), nullptr, 0), 1) << "it exists";
  EXPECT_EQ(make_directory(name("no\\d").c_str(), nullptr, 0), 2);
  make_file("file", "");
  EXPECT_EQ(make_directory(name("file").c_str(), nullptr, 0), 1);

  std::u16string wide = widen(name("")) + u"\\\u00E9t\u00E9";
  // The wide-only form works for make_directory too; get_attributes on the same wide name then
  // confirms that a folder was made.
  EXPECT_EQ(make_directory("", wide.c_str(), 0), 0);
  EXPECT_TRUE(attributes_are_dir(get_attributes("", wide.c_str())));
}

TEST_F(FsDirectories, CreatePathMakesEveryFolderFromTheTop) {
  // The cases below use relative paths but are checked under native(""), so they rely on here
  // making the scratch folder current.
  CurrentFolder here(native(""));
  struct Case {
    const char* path;
    bool names_file;
    bool result;
    std::vector<std::string> folders;  // must exist afterwards
    std::vector<std::string> absent;
  };
  // Rows run in order and share the folder. Row four repeats row one's path, so it finds the
  // folder already there. The result is true only when no folder on the path existed before, which
  // is why row five is false although it made d. With names_file, the last part is a file name and
  // is not made. A slash is not split, and no "s" appears.
  const Case cases[] = {
      {"a\\b\\c", false, true, {"a", "a\\b", "a\\b\\c"}, {}},
      {"x\\y\\file.txt", true, true, {"x", "x\\y"}, {"x\\y\\file.txt"}},
      {"p\\q\\", false, true, {"p", "p\\q"}, {}},
      {"a\\b\\c", false, false, {"a\\b\\c"}, {}},        // exists: false
      {"a\\b\\d", false, false, {"a\\b\\d"}, {}},        // made, but a and a\b existed
      {"s/t", false, false, {}, {"s"}},                 // only "\" splits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(create_path(c.path, nullptr, c.names_file), c.result);
    for (const std::string& f : c.folders) EXPECT_TRUE(std::filesystem::is_directory(native(f))) << f;
    for (const std::string& f : c.absent) EXPECT_FALSE(exists(f)) << f;
  }

  // Narrow "?\?" with a wide path: the wide one is used and split at its backslash into two nested
  // CJK folders.
  EXPECT_TRUE(create_path("?\\?", u"\u4E2D\\\u6587", false));
  std::error_code ignored;
  EXPECT_TRUE(std::filesystem::is_directory(native("") / std::filesystem::path(u"\u4E2D") / std::filesystem::path(u"\u6587"), ignored));
}

TEST_F(FsDirectories, AttributesByName) {
  make_file("f.txt", "");
  make_folder("d");
  std::string file = name("f.txt");
  uint32_t attributes = get_attributes(file.c_str(), nullptr);
  EXPECT_NE(attributes, os::INVALID_ATTRIBUTES);
  EXPECT_EQ(attributes & (os::ATTR_DIRECTORY | os::ATTR_READONLY), 0u);
  EXPECT_FALSE(attributes_are_dir(attributes));
  EXPECT_TRUE(attributes_are_dir(get_attributes(name("d").c_str(), nullptr)));
  // The invalid marker must not read as a folder; callers pass the result of get_attributes
  // straight in without checking it first.
  EXPECT_FALSE(attributes_are_dir(os::INVALID_ATTRIBUTES));

  ASSERT_TRUE(set_attributes_by_name(file.c_str(), nullptr, os::ATTR_READONLY));
  EXPECT_NE(get_attributes(file.c_str(), nullptr) & os::ATTR_READONLY, 0u);
  std::u16string wide = widen(file);
  // The attribute is set through the narrow name and read back through the wide one, so both forms
  // reach the same file.
  EXPECT_NE(get_attributes("", wide.c_str()) & os::ATTR_READONLY, 0u);
  ASSERT_TRUE(clear_attributes("", wide.c_str()));
  EXPECT_EQ(get_attributes(file.c_str(), nullptr) & os::ATTR_READONLY, 0u);

  EXPECT_TRUE(file_exists(file.c_str(), nullptr));
  EXPECT_FALSE(file_exists(name("nothing").c_str(), nullptr));
  EXPECT_EQ(get_attributes(name("nothing").c_str(), nullptr), os::INVALID_ATTRIBUTES);
  EXPECT_FALSE(set_attributes_by_name(name("nothing").c_str(), nullptr, 0));

#ifndef _WIN32
  // On POSIX, a leading dot in a name is reported as the hidden attribute; f.txt, read earlier,
  // must not carry it.
  make_file(".hidden", "");
  EXPECT_NE(get_attributes(name(".hidden").c_str(), nullptr) & os::ATTR_HIDDEN, 0u);
  EXPECT_EQ(attributes & os::ATTR_HIDDEN, 0u);
#endif
}

TEST_F(FsDirectories, SetTimesByNameOnAReadOnlyFileKeepsItReadOnly) {
  make_file("ro.txt", "x");
  std::string file = name("ro.txt");
  ASSERT_TRUE(set_attributes_by_name(file.c_str(), nullptr, os::ATTR_READONLY));

  TimeRecord modified = time_record(2003, 4, 5, 6, 7, 8, 9);
  TimeRecord accessed = time_record(2004, 5, 6, 7, 8, 9);
  // Setting times on a read-only file succeeds, and the read-only bit must still be there
  // afterwards.
  EXPECT_TRUE(set_times_by_name(file.c_str(), nullptr, &modified, nullptr, &accessed));
  EXPECT_NE(get_attributes(file.c_str(), nullptr) & os::ATTR_READONLY, 0u);
  FindEntry entry;
  ASSERT_TRUE(find_one(file.c_str(), nullptr, entry));
  EXPECT_TRUE(time_equal(entry.mtime, modified));
  EXPECT_TRUE(time_equal(entry.atime, accessed));

  // A time that cannot be converted is left as it was; the others are still set.
  TimeRecord overflowing = time_record(2011, 1, 1, 1, 1, 1, 10000000);
  // A zeroed record counts as "not set" and leaves the creation time alone, like a null pointer.
  TimeRecord not_set = {};
  TimeRecord accessed_again = time_record(2012, 2, 2, 2, 2, 2);
  EXPECT_TRUE(set_times_by_name(file.c_str(), nullptr, &overflowing, &not_set, &accessed_again));
  ASSERT_TRUE(find_one(file.c_str(), nullptr, entry));
  // The modified time is still the earlier value because the overflowing record was skipped, while
  // the accessed time did change.
  EXPECT_TRUE(time_equal(entry.mtime, modified));
  EXPECT_TRUE(time_equal(entry.atime, accessed_again));
  clear_attributes(file.c_str(), nullptr);

  make_folder("d");
  // Folders accept new times through the same call.
  EXPECT_TRUE(set_times_by_name(name("d").c_str(), nullptr, &modified, nullptr, nullptr));
  ASSERT_TRUE(find_one(name("d").c_str(), nullptr, entry));
  EXPECT_TRUE(time_equal(entry.mtime, modified));

  // A missing name returns false instead of creating anything.
  EXPECT_FALSE(set_times_by_name(name("missing").c_str(), nullptr, &modified, nullptr, nullptr));
}

#ifdef _WIN32
// Windows refuses the open while another handle denies write sharing; the read-only bit that
// was cleared for the attempt must come back.
TEST_F(FsDirectories, SetTimesByNameThatCannotOpenRestoresReadOnly) {
  std::string file = name("busy.txt");
  DiskFile holder;
  // holder keeps its handle open for the whole attempt below, so the open inside set_times_by_name
  // fails.
  ASSERT_TRUE(holder.create(file.c_str()));
  ASSERT_TRUE(set_attributes_by_name(file.c_str(), nullptr, os::ATTR_READONLY));
  TimeRecord modified = time_record(2003, 4, 5, 6, 7, 8);
  EXPECT_FALSE(set_times_by_name(file.c_str(), nullptr, &modified, nullptr, nullptr));
  EXPECT_NE(get_attributes(file.c_str(), nullptr) & os::ATTR_READONLY, 0u);
  holder.close();
  clear_attributes(file.c_str(), nullptr);
}
#endif

TEST_F(FsDirectories, DeleteFile) {
  make_file("f", "");
  make_file("ro", "");
  make_folder("d");
  EXPECT_TRUE(delete_file(name("f").c_str(), nullptr));
  EXPECT_FALSE(exists("f"));
  EXPECT_FALSE(delete_file(name("f").c_str(), nullptr));
  // Folders are refused and left in place.
  EXPECT_FALSE(delete_file(name("d").c_str(), nullptr)) << "folders are not files";
  EXPECT_TRUE(exists("d"));

  ASSERT_TRUE(set_attributes_by_name(name("ro").c_str(), nullptr, os::ATTR_READONLY));
  // The read-only bit blocks deletion. Once it is cleared, the wide form of the name deletes the
  // file.
  EXPECT_FALSE(delete_file(name("ro").c_str(), nullptr)) << "read-only files stay";
  EXPECT_TRUE(exists("ro"));
  clear_attributes(name("ro").c_str(), nullptr);
  std::u16string wide = widen(name("ro"));
  EXPECT_TRUE(delete_file("", wide.c_str()));
  EXPECT_FALSE(exists("ro"));
}

TEST_F(FsDirectories, FullPathResolvesDotsAgainstTheCurrentFolder) {
  CurrentFolder here(native(""));
  char base[NAME_SIZE];
  // "." resolves to the current folder, which is the scratch folder while here lives.
  full_path(".", base);
  std::string here_path = base;
#ifdef _WIN32
  EXPECT_EQ(here_path.substr(1, 2), ":\\");
#else
  // Outside Windows the full path still starts with a backslash, because paths keep the backslash
  // form on every platform.
  EXPECT_EQ(here_path[0], '\\');
#endif
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"x", here_path + "\\x"},
      {"a\\..\\b\\.\\c", here_path + "\\b\\c"},
      {"d\\", here_path + "\\d\\"},
  };
  for (const Case& c : cases) {
    char out[NAME_SIZE];
    full_path(c.name, out);
    EXPECT_EQ(std::string(out), c.expected) << c.name;
  }
  char in_place[NAME_SIZE] = "y";
  // The same buffer may be both input and output.
  full_path(in_place, in_place);
  EXPECT_EQ(std::string(in_place), here_path + "\\y");
  char absolute[NAME_SIZE];
  // An already absolute name comes back unchanged.
  full_path(name("q").c_str(), absolute);
  EXPECT_EQ(std::string(absolute), name("q"));
}

TEST(FsDirectoriesDisplay, DisplayNameConvertsFromOem) {
  const char* shown = display_name("caf\x82.txt");
  // The byte 0x82 must come back as 0xE9, and the ASCII parts are unchanged.
  EXPECT_STREQ(shown, "caf\xE9.txt");
  // The returned pointer refers to one shared buffer, so the earlier result now reads as the later
  // call's text.
  display_name("other");
  EXPECT_STREQ(shown, "other") << "one buffer, overwritten by the next call";
}

}  // namespace
