/*
 * Tests the shell helpers: appending a trailing backslash in place within a NAME_SIZE buffer,
 * including a double-byte lead byte and a buffer with no room left. On Windows it also tests
 * grouping numbers with the user's locale thousands separator, and loading libraries. The library
 * test copies a system library under new names into the scratch folder and makes that folder
 * current, so that a bare name would find the copy.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/paths.h"
#include "fs/strings.h"
#include "support/scratch_folder.h"
#include "support/test_lead_bytes.h"

#ifdef _WIN32
#include "ui/shell_services.h"
#endif

namespace {

TEST(UiShellServices, EnsureTrailingBackslash) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"", "\\"},
      {"C:\\Program Files", "C:\\Program Files\\"},
      {"C:\\", "C:\\"},
  };
  for (const Case& c : cases) {
    // Each case gets its own writable buffer, because the function changes the path in place.
    char path[NAME_SIZE];
    copy_cut(path, c.path, sizeof(path));
    ensure_trailing_backslash(path);
    EXPECT_STREQ(path, c.expected) << c.path;
  }
  // In a double-byte page "\x83\\" is one character: the path does not end in a separator.
  {
    TestLeadBytes double_byte;
    char path[NAME_SIZE] = "D:\\\x83\\";
    ensure_trailing_backslash(path);
    EXPECT_STREQ(path, "D:\\\x83\\\\");
  }
  // A full buffer is left alone rather than overrun.
  char full[NAME_SIZE];
  // NAME_SIZE - 1 letters plus the terminator fill the buffer exactly, leaving no byte for a
  // backslash.
  memset(full, 'a', NAME_SIZE - 1);
  full[NAME_SIZE - 1] = 0;
  ensure_trailing_backslash(full);
  EXPECT_EQ(strlen(full), static_cast<size_t>(NAME_SIZE - 1));
}

#ifdef _WIN32

TEST(UiShellServices, FormatNumberGroupsWithTheLocaleSeparator) {
  char setting[8] = "";
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, setting, sizeof(setting));
  // Only the first byte of the setting is used; an empty setting makes the expected texts plain
  // digits.
  std::string separator = setting[0] != 0 ? std::string(1, setting[0]) : std::string();
  // The lowest int32_t is written as -2147483647 - 1, because 2147483648 does not fit in an int
  // literal.
  struct Case {
    int32_t number;
    std::string expected;
  } cases[] = {
      {1234567, "1" + separator + "234" + separator + "567"},
      {999, "999"},
      {0, "0"},
      {-2147483647 - 1, "-2" + separator + "147" + separator + "483" + separator + "648"},
  };
  for (const Case& c : cases) {
    char out[20];
    format_number(c.number, out);
    EXPECT_EQ(std::string(out), c.expected) << c.number;
  }
  char out[20];
  // Checks a value above the int32_t range, which only the unsigned form can show.
  format_unsigned(4000000000u, out);
  EXPECT_EQ(std::string(out), "4" + separator + "000" + separator + "000" + separator + "000");
}

std::string system_folder() {
  char folder[MAX_PATH];
  UINT length = GetSystemDirectoryA(folder, sizeof(folder));
  return std::string(folder, length);
}

using UiLibrarySearch = ScratchFolder;

// A library of a system name planted in the current folder is never what gets loaded.
TEST_F(UiLibrarySearch, LoadsFromTheSystemFolderOnly) {
  HMODULE library = load_system_library("riched20.dll");
  ASSERT_NE(library, nullptr);
  char path[MAX_PATH];
  GetModuleFileNameA(library, path, sizeof(path));
  // The trailing backslash stops a sibling folder whose name merely starts with the system
  // folder's name from matching.
  std::string folder = system_folder() + "\\";
  EXPECT_EQ(compare_nocase_n(path, folder.c_str(), folder.size()), 0) << path;
  FreeLibrary(library);

  std::string real = system_folder() + "\\riched32.dll";
  ASSERT_TRUE(CopyFileA(real.c_str(), name("zubplant1.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(real.c_str(), name("zubplant2.dll").c_str(), FALSE));
  // The scratch folder stays current while here lives, so bare names resolve there in the default
  // search.
  CurrentFolder here(native(""));
  EXPECT_EQ(load_system_library("zubplant1.dll"), nullptr);
  // ERROR_MOD_NOT_FOUND shows the search ran and missed the planted copy.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // The planted copy is found by a bare name until the search is restricted.
  HMODULE planted = LoadLibraryA("zubplant1.dll");
  EXPECT_NE(planted, nullptr);
  if (planted != nullptr) FreeLibrary(planted);
  // From here on, the second copy must not be found in the current folder.
  restrict_library_search();
  EXPECT_EQ(LoadLibraryA("zubplant2.dll"), nullptr);
}

#endif  // _WIN32

}  // namespace
