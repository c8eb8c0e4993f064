// Path operations: splitting, roots, version suffixes, safe relative paths, valid names
// and device names. The double-byte cases fill the lead-byte table directly, so they run on
// every back end.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/paths.h"
#include "fs/strings.h"
#include "support/test_lead_bytes.h"

namespace {

// Copies each byte into one UTF-16 unit, which gives the UTF-16 form of ASCII text such as the
// paths used in these tests.
std::u16string widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Non-ASCII units become "#", so a result holding any non-ASCII unit can never equal one of the
// ASCII strings it is compared against.
std::string narrow_of(const std::u16string& wide) {
  std::string out;
  for (char16_t c : wide) out += c < 0x80 ? static_cast<char>(c) : '#';
  return out;
}

// --- Splitting ------------------------------------------------------------------------------

TEST(FsPaths, NamePart) {
  // The name part is what follows the last "\\", "/" or drive colon. So "dir\\" and "x:" give an
  // empty name, and a UNC path with only server and share gives the share. The loop checks each
  // path through both the narrow and the wide function.
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"D:file", "file"},        {"dir/sub\\file", "file"}, {"file", "file"},
      {"dir\\", ""},             {"", ""},                  {"C:\\x\\y.txt", "y.txt"},
      {"\\\\srv\\share", "share"}, {"x:", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(name_part(c.path), c.name) << c.path;
    std::u16string wide = widen(c.path);
    EXPECT_EQ(narrow_of(name_part_wide(wide.c_str())), c.name) << c.path;
  }
}

// While the TestLeadBytes object lives, 0x95 0x5C is one character, so the name starts right after
// "dir\\", at offset 4. Once the block ends, the trail byte counts as a separator and the name
// starts at offset 6. In the same way, a lead byte followed by ":" is no drive while the table is
// filled, but is read as one afterwards.
TEST(FsPaths, NamePartWalksDoubleByteCharacters) {
  const char path[] = "dir\\\x95\x5C" "name";  // 0x95 0x5C is one character
  {
    TestLeadBytes lead_bytes;
    EXPECT_EQ(name_part(path), path + 4);
    EXPECT_EQ(name_part("\x95:x"), std::string("\x95:x"));  // a lead byte is no drive letter
  }
  EXPECT_EQ(name_part(path), path + 6);
  EXPECT_STREQ(name_part("\x95:x"), "x");
}

// last_char returns the start of the last character, not the last byte. In "a\x95\x5C" with the
// lead bytes filled it points at offset 1, and on an empty string it returns the string itself.
TEST(FsPaths, LastChar) {
  const char text[] = "abc";
  EXPECT_EQ(last_char(text), text + 2);
  const char empty[] = "";
  EXPECT_EQ(last_char(empty), empty);
  TestLeadBytes lead_bytes;
  const char dbcs[] = "a\x95\x5C";
  EXPECT_EQ(last_char(dbcs), dbcs + 1);
}

// extension looks only at the name part, so a dot in a folder or a name after a drive gives null.
// It returns the last dot, so "a.tar.gz" gives ".gz" at offset 5. has_extension compares, without
// case, the whole text after that last dot with the given extension, which has no dot.
TEST(FsPaths, Extension) {
  EXPECT_EQ(extension("dir.old\\file"), nullptr);
  const char archive[] = "a.tar.gz";
  EXPECT_EQ(extension(archive), archive + 5);
  EXPECT_STREQ(extension("x."), ".");
  EXPECT_EQ(extension("D:file"), nullptr);
  EXPECT_TRUE(has_extension("setup.EXE", "exe"));
  EXPECT_TRUE(has_extension("dir.x\\a.Sfx", "SFX"));
  EXPECT_FALSE(has_extension("setup", "exe"));
  EXPECT_FALSE(has_extension("setup.exe.bak", "exe"));
  EXPECT_FALSE(has_extension("setup.exe", "ex"));
}

// dir_part copies everything up to and including the last separator or drive colon. Its size
// counts the terminator, so 4 bytes hold the three characters "D:\\", and a plain name gives the
// empty string.
TEST(FsPaths, DirPart) {
  char out[NAME_SIZE];
  dir_part("D:\\dir\\file", out, sizeof out);
  EXPECT_STREQ(out, "D:\\dir\\");
  dir_part("D:\\dir\\file", out, 4);
  EXPECT_STREQ(out, "D:\\");
  dir_part("file", out, sizeof out);
  EXPECT_STREQ(out, "");
  dir_part("D:file", out, sizeof out);
  EXPECT_STREQ(out, "D:");
}

// strip_name removes the name part and the separator before it, except where that separator is the
// root, as in "D:\\" and "\\". A UNC path keeps its server and share, and a trailing separator
// alone is removed.
TEST(FsPaths, StripName) {
  struct Case {
    const char* path;
    const char* stripped;
  };
  const Case cases[] = {
      {"D:\\dir\\file", "D:\\dir"}, {"D:\\file", "D:\\"},  {"\\file", "\\"},
      {"file", ""},                 {"D:file", "D:"},      {"a\\b", "a"},
      {"\\\\srv\\share\\f", "\\\\srv\\share"}, {"dir/sub/f", "dir/sub"}, {"dir\\", "dir"},
  };
  for (const Case& c : cases) {
    char path[NAME_SIZE];
    strcpy(path, c.path);
    strip_name(path);
    EXPECT_STREQ(path, c.stripped) << c.path;
  }
}

// Only a letter from A to Z in either case followed by ":" counts, so digits, two letters or an
// empty path fail.
TEST(FsPaths, IsDrivePath) {
  EXPECT_TRUE(is_drive_path("c:\\x"));
  EXPECT_TRUE(is_drive_path("C:"));
  EXPECT_TRUE(is_drive_path("i:"));
  EXPECT_FALSE(is_drive_path("1:"));
  EXPECT_FALSE(is_drive_path("ab"));
  EXPECT_FALSE(is_drive_path(""));
  EXPECT_FALSE(is_drive_path("\x82:"));  // OEM é upper-cases to É, not a letter A-Z
}

// A bare "D:" gets a backslash added to make its root. A UNC root needs both server and share, and
// it ends in a backslash only when the path goes on past the share. A relative path, or one
// starting with a single "\\", gives an empty root. Each buffer starts as "garbage" to prove that
// the empty result is really written.
TEST(FsPaths, RootOf) {
  struct Case {
    const char* path;
    const char* root;
  };
  const Case cases[] = {
      {"d:\\x\\y", "d:\\"},
      {"D:", "D:\\"},
      {"\\\\server\\share\\dir", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", ""},
      {"dir\\x", ""},
      {"\\x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[NAME_SIZE] = "garbage";
    root_of(c.path, out);
    EXPECT_STREQ(out, c.root) << c.path;
  }
}

// A given, non-empty wide form alone is searched. With a null or empty wide form the narrow form
// is searched, and two nulls give false.
TEST(FsPaths, HasWildcards) {
  EXPECT_TRUE(has_wildcards("a*", nullptr));
  EXPECT_TRUE(has_wildcards("a?", u""));
  EXPECT_TRUE(has_wildcards("a", u"b?"));
  EXPECT_FALSE(has_wildcards("a*", u"b"));  // a non-empty wide form decides
  EXPECT_FALSE(has_wildcards("abc", nullptr));
  EXPECT_FALSE(has_wildcards(nullptr, nullptr));
}

// With a null output the text is changed in place. With a buffer, its size counts the terminator:
// "x/y" fits in 8 bytes, but an 8-byte input needs 9 and leaves the output empty.
TEST(FsPaths, SlashesToBackslashes) {
  char text[] = "a/b\\c/";
  slashes_to_backslashes(text, nullptr, 0);
  EXPECT_STREQ(text, "a\\b\\c\\");
  char out[8] = "zzzzzzz";
  slashes_to_backslashes(const_cast<char*>("x/y"), out, sizeof out);
  EXPECT_STREQ(out, "x\\y");
  slashes_to_backslashes(const_cast<char*>("12345678"), out, sizeof out);  // size or more bytes
  EXPECT_STREQ(out, "");
}

// version_suffix reads the number after the last ";". With the last flag false the name is left
// unchanged, and with it true the ";" and what follows are stripped. A missing or non-numeric
// number gives 0, yet it is still stripped, as "a;x" becoming "a" shows. "a;1;2" gives 2 and keeps
// "a;1".
TEST(FsPaths, VersionSuffix) {
  struct Case {
    const char* name;
    unsigned version;
    const char* stripped;
  };
  const Case cases[] = {
      {"f.txt;12", 12, "f.txt"},
      {"f.txt", 0, "f.txt"},
      {"f.txt;", 0, "f.txt"},
      {"dir\\file.txt;3", 3, "dir\\file.txt"},
      {"a;1;2", 2, "a;1"},
      {"a;x", 0, "a"},
  };
  for (const Case& c : cases) {
    char name[NAME_SIZE];
    strcpy(name, c.name);
    EXPECT_EQ(version_suffix(name, nullptr, false), c.version) << c.name;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(version_suffix(name, nullptr, true), c.version) << c.name;
    EXPECT_STREQ(name, c.stripped);
  }
  // When the narrow form has no suffix, the number comes from the wide form, and both forms are
  // stripped either way.
  char narrow[] = "f";
  char16_t wide[] = u"f;7";
  EXPECT_EQ(version_suffix(narrow, wide, true), 7u);
  EXPECT_EQ(std::u16string(wide), u"f");
  char narrow2[] = "g;4";
  char16_t wide2[] = u"g;9";
  EXPECT_EQ(version_suffix(narrow2, wide2, true), 4u);  // the narrow number comes first
  EXPECT_STREQ(narrow2, "g");
  EXPECT_EQ(std::u16string(wide2), u"g");
}

// --- Safe relative paths --------------------------------------------------------------------

std::string safe(const std::string& name) {
  // With an output buffer, make_safe_path must return that buffer. With a null output it must
  // return text equal to the copied result, so both ways of calling are held to the same rule.
  char out[NAME_SIZE];
  const char* result = make_safe_path(name.c_str(), out);
  EXPECT_EQ(result, out);
  std::string tail = make_safe_path(name.c_str(), nullptr);
  EXPECT_EQ(tail, out) << name;
  return out;
}

std::string safe_wide(const std::string& name) {
  // Only the buffered wide call is checked. Its result is narrowed with "#" for non-ASCII units so
  // it can be compared with the same ASCII expectations.
  std::u16string wide = widen(name);
  char16_t out[NAME_SIZE];
  const char16_t* result = make_safe_path_wide(wide.c_str(), out);
  EXPECT_EQ(result, out);
  return narrow_of(out);
}

TEST(FsPaths, MakeSafePathTable) {
  struct Case {
    const char* name;
    const char* safe;
  };
  // Each row is checked narrow and wide. The rows cut off a leading root, a drive, a "\\\\?\\" or
  // "\\\\.\\" prefix, or a component made only of dots and spaces, even with a ":" suffix. Such a
  // part goes together with everything before it, so "a\\..\\b" gives "b" and is not resolved as a
  // path. Dots that belong to a longer name stay.
  const Case cases[] = {
      // The documented examples.
      {"..\\..\\dir\\a.txt", "dir\\a.txt"},
      {"D:\\Windows\\x.dll", "Windows\\x.dll"},
      {"\\\\server\\share\\f", "f"},
      {"a\\..\\b", "b"},
      {".\\f", "f"},
      {"..\\..\\Windows\\system32\\x.dll", "Windows\\system32\\x.dll"},
      {"d:\\autoexec.bat", "autoexec.bat"},
      {"..", ""},
      // Left alone.
      {"dir\\sub\\f.txt", "dir\\sub\\f.txt"},
      {"dir..\\f", "dir..\\f"},
      {"..dir\\f", "..dir\\f"},  // dots not followed by a separator stay
      {"a.b\\.c", "a.b\\.c"},
      {"f...", "f..."},
      {"a b\\c", "a b\\c"},
      {"x:\\y\\z", "y\\z"},
      // Every component of dots and spaces is cut off with what precedes it.
      {"dir\\.\\f", "f"},
      {"...\\f", "f"},
      {"...", ""},
      {".", ""},
      {". .", ""},
      {"   ", ""},
      {"dir\\..", ""},
      {"dir\\...", ""},
      {"dir\\.. \\x", "x"},
      {"dir\\..  ", ""},
      {"a\\.. .\\b", "b"},
      {"a\\ \\b", "b"},
      {"a/../b", "b"},
      {"a\\..:stream\\b", "b"},
      {"..:x", ""},
      {"C:..\\x", "x"},
      {"C:..", ""},
      {"\\\\?\\C:\\x", "x"},
      {"\\\\.\\C:\\..\\x", "x"},
      {"//server/share/f", "f"},
      {"/etc/passwd", "etc/passwd"},
      {"\\\\server", "server"},
      {"", ""},
      {"\\", ""},
      {"c:", ""},
      {"a\\b\\c\\..\\..\\..\\..\\x", "x"},
      {"a\\\\..\\b", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe(c.name), c.safe) << "narrow " << c.name;
    EXPECT_EQ(safe_wide(c.name), c.safe) << "wide " << c.name;
  }
}

TEST(FsPaths, MakeSafePathWideDotDotIsRefusedToo) {
  char16_t out[NAME_SIZE];
  EXPECT_EQ(std::u16string(make_safe_path_wide(u"..", out)), u"");
  EXPECT_EQ(std::u16string(make_safe_path_wide(u"..", nullptr)), u"");
  EXPECT_EQ(std::u16string(make_safe_path_wide(u"\uFF0E\uFF0E\\x", out)), u"\uFF0E\uFF0E\\x");
}

// The input and the output may be the same buffer. A 1500-character name is cut to 1023 characters
// in both the narrow and the wide form.
TEST(FsPaths, MakeSafePathInPlaceAndCut) {
  char16_t wide[NAME_SIZE] = u"..\\..\\stream";
  EXPECT_EQ(make_safe_path_wide(wide, wide), wide);
  EXPECT_EQ(std::u16string(wide), u"stream");
  char narrow[NAME_SIZE] = "c:\\a\\b";
  make_safe_path(narrow, narrow);
  EXPECT_STREQ(narrow, "a\\b");

  std::string long_name(1500, 'a');
  char out[NAME_SIZE];
  make_safe_path(long_name.c_str(), out);
  EXPECT_EQ(strlen(out), 1023u);
  std::u16string long_wide(1500, u'a');
  char16_t out_wide[NAME_SIZE];
  make_safe_path_wide(long_wide.c_str(), out_wide);
  EXPECT_EQ(wide_length(out_wide), 1023u);
}

// What the result may hold, whatever the name: no root, no drive, no component that Windows
// would take for the current or the parent folder.
void check_safe(const std::string& name, const std::string& result) {
  // The result is split at every "\\" or "/", and the part after the last separator counts too.
  // Any ":" suffix is dropped before testing whether a component is made only of dots and spaces.
  // Empty components pass.
  ASSERT_TRUE(result.empty() || (result[0] != '\\' && result[0] != '/'))
      << name << " -> " << result;
  ASSERT_TRUE(result.size() < 2 || result[1] != ':') << name << " -> " << result;
  size_t start = 0;
  for (size_t i = 0; i <= result.size(); i++) {
    if (i == result.size() || result[i] == '\\' || result[i] == '/') {
      std::string component = result.substr(start, i - start);
      std::string base = component.substr(0, component.find(':'));
      bool dot_like = !base.empty() && base.find_first_not_of(". ") == std::string::npos;
      ASSERT_FALSE(dot_like) << name << " -> " << result;
      start = i + 1;
    }
  }
}

// Every string of length 1 to 6 over the seven symbols is tried by reading n as a base-7 number,
// one symbol per digit, which is 7^6 = 117649 strings at the longest. Each narrow result must pass
// check_safe, and the wide result must equal the narrow one exactly.
TEST(FsPaths, MakeSafePathNeverEscapesExhaustive) {
  const char alphabet[] = {'.', ' ', '\\', '/', ':', 'a', 'C'};
  const int symbols = sizeof alphabet;
  std::string name;
  for (int length = 1; length <= 6; length++) {
    int total = 1;
    for (int i = 0; i < length; i++) total *= symbols;
    name.assign(length, ' ');
    for (int n = 0; n < total; n++) {
      int value = n;
      for (int i = 0; i < length; i++) {
        name[i] = alphabet[value % symbols];
        value /= symbols;
      }
      std::string narrow_result = make_safe_path(name.c_str(), nullptr);
      check_safe(name, narrow_result);
      std::u16string wide = widen(name);
      std::string wide_result = narrow_of(make_safe_path_wide(wide.c_str(), nullptr));
      ASSERT_EQ(wide_result, narrow_result) << name;
    }
  }
}

// --- Valid names and device names -----------------------------------------------------------

TEST(FsPaths, IsValidName) {
  // The rows allow ":" only as the drive colon at offset 1. They refuse the empty name, "?", "*",
  // "<", ">", "|", a double quote and control bytes below 0x20, and accept spaces and non-ASCII
  // bytes.
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"a:b", true},   {"ab:c", false},   {"", false},         {"a?b", false},
      {"a*", false},   {"a<b", false},    {"a>b", false},      {"a|b", false},
      {"a\"b", false}, {"a\x01", false},  {"a\x1F" "b", false}, {"dir\\file.txt", true},
      {"C:\\dir\\f", true}, {"C:\\x:y", false}, {"a b.c", true}, {"\xE9t\xE9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_name(c.name), c.valid) << c.name;
}

// Each device name is checked alone, as the last component of a path and as a folder. A name is a
// device whatever its case and despite an extension, trailing dots or spaces, or a ":" suffix. COM
// and LPT also take 0 and the non-ASCII bytes in the list. A device name always makes the path
// invalid.
TEST(FsPaths, DeviceNames) {
  const char* devices[] = {
      "CON", "con", "Con.txt", "PRN", "aux.h", "NUL", "nul. ", "NUL..", "COM1", "com9.log",
      "COM0", "LPT1", "lpt9", "LPT0.x", "COM\xB9", "lpt\xB2.txt", "COM\xB3", "CONIN$",
      "conout$.x", "con .txt", "AUX  ", "con:stream", "CON.tar.gz",
  };
  for (const char* name : devices) {
    EXPECT_TRUE(is_device_name(name)) << name;
    std::string in_folder = std::string("dir\\") + name;
    EXPECT_TRUE(path_has_device_name(in_folder.c_str())) << in_folder;
    EXPECT_FALSE(is_valid_name(in_folder.c_str())) << in_folder;
    std::string as_folder = std::string("C:\\dest\\") + name + "\\file";
    EXPECT_TRUE(path_has_device_name(as_folder.c_str())) << as_folder;
  }
  // Names that only begin or end like a device, longer numbers, a bare COM or LPT, a leading space
  // and the empty name are not devices. A device word used as an extension, as in "dir.con", does
  // not count either.
  const char* not_devices[] = {
      "CONSOLE", "COM10", "xCON", "con_", "aux_.h", "COMA", "COM", "LPT", "NULL",
      "CONIN", "CONOUT", "CON$", " CON", "_nul.txt", "", "COM\xB4",
  };
  for (const char* name : not_devices) {
    EXPECT_FALSE(is_device_name(name)) << name;
    std::string in_folder = std::string("dir\\") + name + "\\x";
    EXPECT_FALSE(path_has_device_name(in_folder.c_str())) << in_folder;
  }
  EXPECT_FALSE(path_has_device_name("dir.con\\f"));
  // A name after a drive colon counts as a component, and forward slashes separate components.
  EXPECT_TRUE(path_has_device_name("C:con"));
  EXPECT_TRUE(path_has_device_name("x/y/Prn"));
}

TEST(FsPaths, DeviceNamesWide) {
  EXPECT_TRUE(is_device_name_wide(u"con"));
  EXPECT_TRUE(is_device_name_wide(u"Nul.txt"));
  EXPECT_TRUE(is_device_name_wide(u"COM\u00B9"));
  EXPECT_TRUE(is_device_name_wide(u"lpt\u00B3.log"));
  EXPECT_FALSE(is_device_name_wide(u"COM\u2074"));
  EXPECT_FALSE(is_device_name_wide(u"CONSOLE"));
  // path_has_device_name_wide looks at every component, not only the last, so a device used as a
  // folder is found too.
  EXPECT_TRUE(path_has_device_name_wide(u"a\\b\\prn"));
  EXPECT_TRUE(path_has_device_name_wide(u"a\\prn\\b"));
  EXPECT_TRUE(path_has_device_name_wide(u"C:\\x\\con:stream"));
  EXPECT_TRUE(path_has_device_name_wide(u"a/AUX .txt"));
  EXPECT_FALSE(path_has_device_name_wide(u"a\\b\\prn1"));
  EXPECT_FALSE(path_has_device_name_wide(u""));
}

// While lead bytes are filled, the byte with the value of "\\" is a trail byte, so the path is one
// valid component that is no device. Without the table it splits, and "CON" becomes a component of
// its own.
TEST(FsPaths, DeviceNameAfterATrailByteIsNoComponent) {
  const char path[] = "\x95\x5C" "CON";  // one double-byte character, then CON: one component
  {
    TestLeadBytes lead_bytes;
    EXPECT_FALSE(path_has_device_name(path));
    EXPECT_TRUE(is_valid_name(path));
  }
  EXPECT_TRUE(path_has_device_name(path));
}

TEST(FsPaths, MakeValidName) {
  struct Case {
    const char* name;
    bool strict;
    const char* valid;
  };
  // make_valid_name changes the name in place, and every strict result is checked with
  // is_valid_name. Both modes replace ":" past the drive, "?" and "*" with "_". Strict mode also
  // replaces "<", ">", "|", the double quote and control bytes. It also puts "_" after the device
  // word of each device component, before any extension or trailing dots and spaces. Without
  // strict mode "<" and device names stay.
  const Case cases[] = {
      {"ab:c?", true, "ab_c_"},
      {"ab:c?", false, "ab_c_"},
      {"a<b?*", false, "a<b__"},
      {"a<b>|\"\x01" "c", true, "a_b____c"},
      {"C:\\x:y", false, "C:\\x_y"},
      {"a:b", true, "a:b"},
      {"dir\\aux.h", true, "dir\\aux_.h"},
      {"CON", true, "CON_"},
      {"CON", false, "CON"},
      {"nul. ", true, "nul_. "},
      {"com1 .txt", true, "com1_ .txt"},
      {"CON\\AUX", true, "CON_\\AUX_"},
      {"C:\\dest\\LPT1.log", true, "C:\\dest\\LPT1_.log"},
      {"con:x", true, "con_x"},  // the colon goes first, and "con_x" is no device
      {"a\\CONSOLE", true, "a\\CONSOLE"},
  };
  for (const Case& c : cases) {
    char name[NAME_SIZE];
    strcpy(name, c.name);
    make_valid_name(name, c.strict);
    EXPECT_STREQ(name, c.valid) << c.name;
    if (c.strict) {
      EXPECT_TRUE(is_valid_name(name)) << c.name;
    }
  }
}

// A name already NAME_SIZE - 1 long has no room for the extra "_". So the last character of the
// device word is replaced instead, and the length stays the same.
TEST(FsPaths, MakeValidNameWithoutRoomReplacesTheLastCharacterOfTheDevice) {
  char name[NAME_SIZE];
  std::string text = std::string(NAME_SIZE - 5, 'a') + "\\CON";
  ASSERT_EQ(text.size(), static_cast<size_t>(NAME_SIZE - 1));
  strcpy(name, text.c_str());
  make_valid_name(name, true);
  EXPECT_EQ(strlen(name), static_cast<size_t>(NAME_SIZE - 1));
  EXPECT_STREQ(name + NAME_SIZE - 5, "\\CO_");
  EXPECT_TRUE(is_valid_name(name));
}

TEST(FsPaths, MakeValidNameWalksDoubleByteCharacters) {
  TestLeadBytes lead_bytes;
  // The trail byte 0x7C has the value of "|" but belongs to the character 0x95 0x7C.
  char name[] = "\x95\x7C" "a|";
  // Only the real "|" at the end is replaced, because the walk steps over the whole character 0x95
  // 0x7C.
  make_valid_name(name, true);
  EXPECT_STREQ(name, "\x95\x7C" "a_");
  EXPECT_TRUE(is_valid_name("\x95\x7C" "a"));
}

}  // namespace
