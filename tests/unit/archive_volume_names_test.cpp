// Volume names in both schemes, and names that would outgrow their buffer.
#include <string>

#include <gtest/gtest.h>

#include "archive/volume_names.h"
#include "fs/strings.h"

namespace {

std::string next(const std::string& name, bool old_scheme) {
  char buffer[NAME_SIZE];
  copy_cut(buffer, name.c_str(), sizeof(buffer));
  if (!next_volume_name(buffer, old_scheme)) return "<none>";
  return buffer;
}

TEST(ArchiveVolumeNames, Examples) {
  struct Case {
    const char* name;
    bool old_scheme;
    const char* next;
  } cases[] = {
      {"setup.part1.exe", false, "setup.part2.zub"},
      {"a.part09.zub", false, "a.part10.zub"},
      {"a.part9.zub", false, "a.part10.zub"},
      {"setup.part99.zub", false, "setup.part100.zub"},
      {"backup.part1of3.zub", false, "backup.part2of3.zub"},
      {"disk2.zub", false, "disk3.zub"},
      {"D:\\set2\\setup.zub", false, "D:\\set3\\setup.zub"},
      {"9.zub", false, "10.zub"},
      {"setup.SFX", false, "<none>"},  // no digit anywhere: no numbered part
      {"setup.exe", true, "setup.z00"},
      {"setup.z00", true, "setup.z01"},
      {"a.zub", true, "a.z00"},
      {"a.z00", true, "a.z01"},
      {"a.z09", true, "a.z10"},
      {"a.z99", true, "a.{00"},
      {"a.999", true, "a.A00"},
      {"setup", true, "setup.z00"},
      {"a.z", true, "a.z00"},
      {"a.", true, "a.z00"},
      {"D:\\v1.2\\data.rev", true, "D:\\v1.2\\data.r00"},
  };
  // Streaming the name and scheme flag on failure shows which row broke.
  for (const Case& c : cases) EXPECT_EQ(next(c.name, c.old_scheme), c.next) << c.name << " " << c.old_scheme;
}

TEST(ArchiveVolumeNames, NumberEnd) {
  struct Case {
    const char* name;
    size_t at;
  } cases[] = {
      {"setup.part1.zub", 10}, {"backup.part1of3.zub", 11}, {"disk2.zub", 4}, {"setup.zub", 0},
      {"v2\\a.part3.zub", 9},
  };
  // volume_number_end returns a pointer into the name, and the offset is checked. "disk2.zub"
  // gives 4, the '2'. "backup.part1of3.zub" gives 11, the '1' of the part number and not the '3'.
  // "setup.zub", with no digit, gives 0.
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<size_t>(volume_number_end(c.name) - c.name), c.at) << c.name;
}

TEST(ArchiveVolumeNames, ANameThatWouldNotFitIsLeftAlone) {
  // Adding ".part9.zub" (10 characters) gives NAME_SIZE - 1 characters, leaving room only for the
  // terminator. Turning 9 into 10 needs one more character than that.
  std::string long_name(NAME_SIZE - 1 - 10, 'x');
  // A carry that needs one more character in a full buffer.
  std::string full = long_name + ".part9.zub";
  ASSERT_EQ(full.size(), NAME_SIZE - 1u);
  EXPECT_EQ(next(full, false), "<none>");
  // Dropping one 'x' frees exactly one character, so the carry fits. The expected value removes
  // the last 5 characters, "9.zub", and appends "10.zub".
  std::string room = full.substr(1);
  EXPECT_EQ(next(room, false), room.substr(0, room.size() - 5) + "10.zub");
  // No extension and no room for ".zub".
  EXPECT_EQ(next(std::string(NAME_SIZE - 2, 'y'), true), "<none>");
}

}  // namespace
