// What `zub a` gathers from its arguments, on a scratch folder: archive names by path mode,
// order (sorted, a folder after its contents), wildcards, and the metadata of each item.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/directories.h"
#include "fs/disk_file.h"
#include "pack/file_collector.h"
#include "support/scratch_folder.h"
#include "support/time_record.h"

namespace {

// Turns a zero-terminated UTF-16 name into a byte string for messages and comparisons, writing '#'
// for each code unit at or above 0x80.
std::string narrow(const char16_t* wide) {
  std::string s;
  for (; *wide; wide++) s += *wide < 0x80 ? static_cast<char>(*wide) : '#';
  return s;
}

class PackFileCollector : public ScratchFolder {
 protected:
  // Builds the tree the tests list: top.txt, and dir holding a.txt, "a b.txt", b.txt, an empty
  // folder, and sub with c.txt. File contents set the sizes, so c.txt is 3 bytes.
  void SetUp() override {
    ScratchFolder::SetUp();
    make_file("top.txt", "top");
    std::filesystem::create_directories(native("dir\\sub"));
    std::filesystem::create_directories(native("dir\\empty"));
    make_file("dir\\b.txt", "bb");
    make_file("dir\\a.txt", "a");
    make_file("dir\\a b.txt", "ab");
    make_file("dir\\sub\\c.txt", "ccc");
  }

  // "name" for files, "name\" for folders, in collector order.
  static std::vector<std::string> listed(const FileCollector& collector) {
    std::vector<std::string> names;
    for (size_t i = 0; i < collector.count(); i++) {
      CollectedItem item;
      collector.item(i, item);
      names.push_back(narrow(item.name) + (item.is_dir ? "\\" : ""));
    }
    return names;
  }
};

TEST_F(PackFileCollector, ArchiveNamesByArgumentAndMode) {
  CurrentFolder here(native(""));
  using Names = std::vector<std::string>;
  const Names whole_dir = {"dir\\a b.txt", "dir\\a.txt", "dir\\b.txt", "dir\\empty\\", "dir\\sub\\c.txt",
                           "dir\\sub\\", "dir\\"};
  struct Case {
    std::vector<std::string> arguments;
    PathMode mode;
    Names expected;
  };
  // PATHS_FROM_PARENT keeps the argument's last component and what lies below it. PATHS_NONE lists
  // files by bare name with no folders. A trailing .. yields dir's contents without the dir prefix
  // and without dir itself. Several arguments keep their given order.
  const Case cases[] = {
      {{"dir"}, PATHS_AS_GIVEN, whole_dir},
      {{"./dir/"}, PATHS_AS_GIVEN, whole_dir},
      {{name("dir")}, PATHS_AS_GIVEN, whole_dir},  // absolute: from its parent
      {{"dir\\sub\\c.txt"}, PATHS_AS_GIVEN, {"dir\\sub\\c.txt"}},
      {{"dir\\sub\\c.txt"}, PATHS_FROM_PARENT, {"c.txt"}},
      {{"dir\\sub"}, PATHS_FROM_PARENT, {"sub\\c.txt", "sub\\"}},
      {{"dir\\sub\\..\\b.txt"}, PATHS_AS_GIVEN, {"b.txt"}},
      {{"dir\\*.txt"}, PATHS_AS_GIVEN, {"dir\\a b.txt", "dir\\a.txt", "dir\\b.txt"}},
      {{"dir\\s*"}, PATHS_AS_GIVEN, {"dir\\sub\\c.txt", "dir\\sub\\"}},
      {{"dir"}, PATHS_NONE, {"a b.txt", "a.txt", "b.txt", "c.txt"}},
      {{"top.txt", "dir\\sub"}, PATHS_AS_GIVEN, {"top.txt", "dir\\sub\\c.txt", "dir\\sub\\"}},
      {{"."}, PATHS_AS_GIVEN,
       {"dir\\a b.txt", "dir\\a.txt", "dir\\b.txt", "dir\\empty\\", "dir\\sub\\c.txt", "dir\\sub\\", "dir\\",
        "top.txt"}},
      {{"dir\\sub\\.."}, PATHS_AS_GIVEN,
       {"a b.txt", "a.txt", "b.txt", "empty\\", "sub\\c.txt", "sub\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arguments[0] << " mode " << c.mode);
    FileCollector collector(c.mode);
    for (const std::string& argument : c.arguments) EXPECT_TRUE(collector.add(argument.c_str()));
    EXPECT_EQ(listed(collector), c.expected);
    EXPECT_EQ(collector.error_count(), 0);
  }
}

// Adding a missing file, a wildcard that matches nothing, or an empty argument returns false and
// leaves the list as it was.
TEST_F(PackFileCollector, MissingArgumentsAddNothing) {
  CurrentFolder here(native(""));
  FileCollector collector;
  EXPECT_TRUE(collector.add("top.txt"));
  EXPECT_FALSE(collector.add("missing.txt"));
  EXPECT_FALSE(collector.add("dir\\*.none"));
  EXPECT_FALSE(collector.add(""));
  EXPECT_EQ(listed(collector), std::vector<std::string>{"top.txt"});
}

TEST_F(PackFileCollector, ItemsCarryPathSizeAttributesAndFullTimes) {
  TimeRecord modified = time_record(2019, 8, 7, 6, 5, 43, 2109876);
  TimeRecord accessed = time_record(2020, 1, 2, 3, 4, 5, 600);
  // Both times are set with a sub-second part and the attribute bits are set to 0x21, so the
  // collected item must carry these values through.
  ASSERT_TRUE(set_times_by_name(name("dir\\sub\\c.txt").c_str(), nullptr, &modified, nullptr, &accessed));
  ASSERT_TRUE(set_attributes_by_name(name("dir\\sub\\c.txt").c_str(), nullptr, 0x21));
  // A name outside ASCII checks that wide paths are both collected and opened.
  const std::u16string wide_file = u"\u041F\u0440\u0438\u0432\u0435\u0442.txt";
  {
    const std::string folder = name("dir");
    std::u16string path = std::u16string(folder.begin(), folder.end()) + u"\\" + wide_file;
    DiskFile f;
    ASSERT_TRUE(f.create(nullptr, path.c_str()));
    f.write("wide", 4);
    f.close();
  }

  FileCollector collector;
  ASSERT_TRUE(collector.add(name("dir").c_str()));
  bool seen_c = false, seen_wide = false, seen_dir = false;
  for (size_t i = 0; i < collector.count(); i++) {
    CollectedItem item;
    collector.item(i, item);
    std::u16string item_name = item.name;
    // The name is the tail of the path on disk, which opens.
    EXPECT_EQ(std::u16string(item.path).substr(item.name_start), item_name);
    if (!item.is_dir) {
      DiskFile f;
      EXPECT_TRUE(f.open(item.path, nullptr)) << narrow(item.name);
    }
    if (item_name == u"dir\\sub\\c.txt") {
      seen_c = true;
      EXPECT_EQ(item.size, 3u);
      EXPECT_FALSE(item.is_dir);
      // The mask 0x11 requires bit 0x01 from the 0x21 set above and requires bit 0x10 to be clear;
      // the folder check below requires that same bit to be set.
      EXPECT_EQ(item.attributes & 0x11, 0x01u);
      EXPECT_TRUE(time_equal(item.mtime, modified));
      EXPECT_TRUE(time_equal(item.atime, accessed));
      clear_attributes(name("dir\\sub\\c.txt").c_str(), nullptr);
    } else if (item_name == u"dir\\" + wide_file) {
      seen_wide = true;
      EXPECT_EQ(item.size, 4u);
    } else if (item_name == u"dir") {
      seen_dir = true;
      EXPECT_TRUE(item.is_dir);
      EXPECT_NE(item.attributes & 0x10, 0u);
      EXPECT_EQ(item.size, 0u);
      // A nonzero year shows that times are filled for folders as well as files.
      EXPECT_NE(item.mtime.year, 0);
    }
  }
  // The loop checks only the items it meets, so these flags fail the test if any of the three was
  // never listed.
  EXPECT_TRUE(seen_c);
  EXPECT_TRUE(seen_wide);
  EXPECT_TRUE(seen_dir);
}

}  // namespace
