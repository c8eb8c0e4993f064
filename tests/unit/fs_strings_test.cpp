// Strings, code pages and the code-page half of os.h. Runs on the host against the emulated Western
// Windows and under Wine against the real API (ANSI 1252, OEM 437 there too); tests of the
// emulated double-byte page are host-only.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/os.h"
#include "fs/strings.h"
#include "support/test_lead_bytes.h"

namespace {

std::u16string decode(const std::string& bytes, size_t capacity = NAME_SIZE) {
  // The vector is prefilled with 0x7777, so units that decode_utf8 did not write are not zero.
  // Capacity counts the terminator.
  std::vector<char16_t> out(capacity + 1, 0x7777);
  decode_utf8(bytes.c_str(), out.data(), capacity);
  return std::u16string(out.data());
}

std::string to_ansi(const std::u16string& wide) {
  char out[NAME_SIZE];
  // The helpers fail the test when a conversion reports failure, but still return whatever the
  // buffer holds.
  EXPECT_TRUE(wide_to_ansi(wide.c_str(), out, sizeof out));
  return out;
}

std::u16string to_wide(const std::string& narrow) {
  char16_t out[NAME_SIZE];
  EXPECT_TRUE(ansi_to_wide(narrow.c_str(), out, NAME_SIZE));
  return out;
}

// --- decode_utf8 ------------------------------------------------------------------------------

TEST(FsStrings, DecodeUtf8Table) {
  struct Case {
    const char* bytes;
    size_t capacity;
    std::u16string expected;
  };
  // Decoding stops at the first byte that cannot start or finish a character and keeps what came
  // before. Capacity counts the terminator, so "ABC" with 3 gives "AB". A four-byte character
  // needs two units plus the terminator, so "A" followed by one needs a capacity of 4.
  const Case cases[] = {
      {"A\xC3\xA9", NAME_SIZE, u"A\u00E9"},
      {"\xF0\x9F\x98\x80", NAME_SIZE, u"\xD83D\xDE00"},
      {"A\x80" "B", NAME_SIZE, u"A"},            // a continuation byte cannot start a character
      {"\xE2\x82", NAME_SIZE, u""},              // cut short
      {"ABC", 3, u"AB"},                         // capacity counts the terminator
      {"", NAME_SIZE, u""},
      {"x\xC3", NAME_SIZE, u"x"},                // lead byte before the end
      {"x\xC3" "A", NAME_SIZE, u"x"},            // lead byte without continuation
      {"x\xF8\x80\x80\x80\x80", NAME_SIZE, u"x"},  // 11111xxx
      {"\xE2\x82\xAC", NAME_SIZE, u"\u20AC"},
      {"\xC1\x81", NAME_SIZE, u"A"},             // overlong forms are accepted as decoded
      {"\xED\xA0\x80", NAME_SIZE, u"\xD800"},    // so are encoded surrogates
      {"\xF4\x8F\xBF\xBF", NAME_SIZE, u"\xDBFF\xDFFF"},  // U+10FFFF
      {"a\xF4\x90\x80\x80" "b", NAME_SIZE, u"a"},        // above U+10FFFF: stop
      {"A\xF0\x9F\x98\x80", 3, u"A"},            // a pair needs two units of room
      {"A\xF0\x9F\x98\x80", 4, u"A\xD83D\xDE00"},
      {"AB", 1, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, c.capacity), c.expected)
        << "bytes " << c.bytes << " capacity " << c.capacity;
  }
}

// With 2000 input bytes, a capacity of 1023 gives 1022 units plus the terminator.
TEST(FsStrings, DecodeUtf8CapacityOf1023StoresAt1022Units) {
  std::string text(2000, 'a');
  std::u16string result = decode(text, 1023);
  EXPECT_EQ(result.size(), 1022u);
}

// --- Lead bytes and the double-byte walk ------------------------------------------------------

TEST(FsStrings, LeadByteTableOfTheWesternPage) {
  LeadByteTable table;
  // The table is filled with 0xFF first, so each field is proven to be written. On the Western
  // page no byte leads and the page is not multi-byte.
  memset(&table, 0xFF, sizeof table);
  build_lead_byte_table(table);
  EXPECT_FALSE(table.multi_byte);
  for (int c = 0; c < 256; c++) EXPECT_FALSE(table.lead[c]) << c;
  EXPECT_EQ(os::ansi_max_char_size(), 1);
}

// next_char steps two bytes only when the table is multi-byte and the byte is marked as a lead
// byte.
TEST(FsStrings, NextCharSingleByteTableStepsOneByte) {
  LeadByteTable table = {};
  const char text[] = "\x95\x5C" "a";
  EXPECT_EQ(next_char(table, text), text + 1);
  table.lead[0x95] = true;  // a lead byte counts only when the page is multi-byte
  EXPECT_EQ(next_char(table, text), text + 1);
  table.multi_byte = true;
  EXPECT_EQ(next_char(table, text), text + 2);
}

// A lead byte right before the terminator steps one byte, so the walk never passes the end of the
// string.
TEST(FsStrings, NextCharLeadByteBeforeTerminatorIsOneByte) {
  TestLeadBytes lead_bytes;
  const char text[] = "a\x95";
  EXPECT_EQ(next_char(ansi_lead_bytes, text), text + 1);
  EXPECT_EQ(next_char(ansi_lead_bytes, text + 1), text + 2);
}

// With the double-byte walk, the only real "\\" is at offset 5, and a lone pair holds none. A
// single-byte table instead stops on the trail bytes at offsets 1 and 7.
TEST(FsStrings, FindCharNeverStopsOnATrailByte) {
  TestLeadBytes lead_bytes;
  // 0x95 0x5C is one character whose trail byte has the value of "\".
  const char text[] = "\x95\x5C" "dir\\\x95\x5C" "f";
  EXPECT_EQ(find_char(ansi_lead_bytes, text, '\\'), text + 5);
  EXPECT_EQ(find_last_char(ansi_lead_bytes, text, '\\'), text + 5);
  EXPECT_EQ(find_char(ansi_lead_bytes, "\x95\x5C", '\\'), nullptr);
  EXPECT_EQ(find_last_char(ansi_lead_bytes, "\x95\x5C", '\\'), nullptr);
  LeadByteTable single = {};
  EXPECT_EQ(find_char(single, text, '\\'), text + 1);
  EXPECT_EQ(find_last_char(single, text, '\\'), text + 7);
}

TEST(FsStrings, FindCharFirstAndLast) {
  LeadByteTable single = {};
  const char text[] = "a.b.c";
  EXPECT_EQ(find_char(single, text, '.'), text + 1);
  EXPECT_EQ(find_last_char(single, text, '.'), text + 3);
  EXPECT_EQ(find_char(single, text, 'x'), nullptr);
  EXPECT_EQ(find_last_char(single, "", '.'), nullptr);
}

// --- Conversions ----------------------------------------------------------------------------

TEST(FsStrings, AnsiIsWindows1252) {
  // Byte 0x81, which has no character in 1252, maps to U+0081 and back, as 0x80 and 0x9F map to
  // their 1252 characters and back.
  EXPECT_EQ(to_wide("a\xE9\x80\x9F\x81"), u"a\u00E9\u20AC\u0178\u0081");
  EXPECT_EQ(to_ansi(u"a\u00E9\u20AC\u0178\u0081"), "a\xE9\x80\x9F\x81");
}

TEST(FsStrings, EveryAnsiByteRoundTrips) {
  // Each non-zero byte must become exactly one unit and convert back to the same byte. Zero is
  // left out because it is the terminator.
  for (int c = 1; c < 256; c++) {
    char narrow[2] = {static_cast<char>(c), 0};
    char16_t wide[4] = {};
    ASSERT_TRUE(ansi_to_wide(narrow, wide, 4)) << c;
    EXPECT_EQ(wide[1], 0) << c;
    char back[4] = {};
    ASSERT_TRUE(wide_to_ansi(wide, back, 4)) << c;
    EXPECT_EQ(static_cast<uint8_t>(back[0]), c);
    EXPECT_EQ(back[1], 0);
  }
}

TEST(FsStrings, WideToAnsiUsesNoBestFitMappings) {
  // Look-alikes of ".", "\" and "/" must not become path characters (a best-fit conversion
  // would turn U+FF0E into "." and U+2216 into "\").
  const char16_t look_alikes[] = {0xFF0E, 0x2216, 0xFF3C, 0x2215, 0xFF0F, 0x2024, 0xFE52,
                                  0xFF1A, 0x2236, 0x0100, 0x0080};
  // Each look-alike alone must become "?". So must U+0100 and U+0080, which have no byte in 1252.
  for (char16_t unit : look_alikes) {
    const char16_t wide[] = {unit, 0};
    EXPECT_EQ(to_ansi(wide), "?") << std::hex << unit;
  }
  EXPECT_EQ(to_ansi(u"..\uFF3C..\uFF3Cx"), "..?..?x");
  EXPECT_EQ(to_ansi(u"\uFF0E\uFF0E\u2216evil"), "???evil");
}

TEST(FsStrings, WideToAnsiFailsWhenTooSmall) {
  // On failure the output is emptied: its first byte or unit is set to zero.
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(wide_to_ansi(u"abcdef", out, 4));
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(wide_to_ansi(u"abc", out, 4));
  EXPECT_STREQ(out, "abc");
  char16_t wide[3];
  EXPECT_FALSE(ansi_to_wide("abcdef", wide, 3));
  EXPECT_EQ(wide[0], 0);
}

TEST(FsStrings, OemIsCodePage437) {
  char ansi[16];
  oem_to_ansi("\x82t\x8A\xE1", ansi);  // é t è ß
  EXPECT_STREQ(ansi, "\xE9t\xE8\xDF");
  char oem[16];
  ansi_to_oem("\xE9t\xE8\xDF\xC9", oem);
  EXPECT_STREQ(oem, "\x82t\x8A\xE1\x90");
  // In place.
  char text[] = "\x81" "ber";
  oem_to_ansi(text, text);
  EXPECT_STREQ(text, "\xFC" "ber");
}

// oem_to_ansi_buffer converts the given number of bytes instead of stopping at the first zero
// byte, and ASCII bytes stay unchanged.
TEST(FsStrings, OemToAnsiBufferConvertsZeroBytesToo) {
  char buffer[] = {'\x82', 0, '\x8A', 'x'};
  oem_to_ansi_buffer(buffer, sizeof buffer);
  EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 0xE9);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(static_cast<uint8_t>(buffer[2]), 0xE8);
  EXPECT_EQ(buffer[3], 'x');
}

// OEM <-> ANSI is the conversion through UTF-16 without best fit: a character the other page
// lacks becomes "?", and no character ever becomes a path character such as "." or "\".
TEST(FsStrings, OemAnsiConversionsGoThroughUnicodeWithoutBestFit) {
  // For each high byte, the expected result is built by converting through UTF-16 with the os
  // calls, and the byte converter must agree with it. The converted byte must also never be ".",
  // "\\", "/" or ":". The "converted != 0" part is needed because strchr finds a zero byte as the
  // terminator of ".\\/:".
  for (int c = 0x80; c < 0x100; c++) {
    char byte = static_cast<char>(c);
    char16_t unit[2] = {};
    ASSERT_EQ(os::multibyte_to_wide(os::CP_OEM, &byte, 1, unit, 2), 1);
    char expected[4] = {};
    ASSERT_EQ(os::wide_to_multibyte(os::CP_ANSI, unit, 1, expected, 4), 1);
    char converted = byte;
    os::oem_to_ansi_bytes(&converted, &converted, 1);
    EXPECT_EQ(converted, expected[0]) << "OEM " << c;
    EXPECT_EQ(strchr(".\\/:", converted) != nullptr && converted != 0, false) << "OEM " << c;

    ASSERT_EQ(os::multibyte_to_wide(os::CP_ANSI, &byte, 1, unit, 2), 1);
    ASSERT_EQ(os::wide_to_multibyte(os::CP_OEM, unit, 1, expected, 4), 1);
    converted = byte;
    os::ansi_to_oem_bytes(&converted, &converted, 1);
    EXPECT_EQ(converted, expected[0]) << "ANSI " << c;
    EXPECT_EQ(strchr(".\\/:", converted) != nullptr && converted != 0, false) << "ANSI " << c;
  }
  char box[] = "\xB0\xC4";  // OEM shade and box line: not in 1252
  oem_to_ansi(box, box);
  EXPECT_STREQ(box, "??");
  char ellipsis[] = "\x85";  // ANSI "..." as one character: not in 437, and never "."
  ansi_to_oem(ellipsis, ellipsis);
  EXPECT_STREQ(ellipsis, "?");
}

TEST(FsStrings, BytesAndWideStopAfterTheTerminator) {
  // bytes_to_wide reads little-endian pairs, so 0xAC 0x20 gives U+20AC, and it stops after the
  // first zero pair, leaving later units untouched. wide_to_bytes writes pairs up to and including
  // the terminator pair, and leaves the bytes after it at 0x55.
  const uint8_t bytes[] = {'a', 0, 0xAC, 0x20, 0, 0, 'z', 0};
  char16_t wide[4] = {0x1111, 0x1111, 0x1111, 0x1111};
  bytes_to_wide(bytes, wide, 4);
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], 0x20AC);
  EXPECT_EQ(wide[2], 0);
  EXPECT_EQ(wide[3], 0x1111);

  uint8_t out[8];
  memset(out, 0x55, sizeof out);
  wide_to_bytes(u"\u20ACb", out, 4);
  const uint8_t expected[] = {0xAC, 0x20, 'b', 0, 0, 0, 0x55, 0x55};
  EXPECT_EQ(memcmp(out, expected, sizeof out), 0);
}

// --- Upper case and comparison --------------------------------------------------------------

TEST(FsStrings, UpperAnsiCharIsWindows1252) {
  // The expected table follows 1252. It covers a to z, 0xE0 to 0xFE except 0xF7, the three letters
  // 0x9A, 0x9C and 0x9E, which move down by 0x10, and 0xFF, which maps to 0x9F. Every other byte
  // stays as it is.
  for (int c = 0; c < 256; c++) {
    int expected = c;
    if (c >= 'a' && c <= 'z') expected = c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) expected = c - 0x20;
    if (c == 0x9A || c == 0x9C || c == 0x9E) expected = c - 0x10;
    if (c == 0xFF) expected = 0x9F;
    EXPECT_EQ(os::upper_ansi_char(static_cast<uint8_t>(c)), expected) << c;
  }
}

// The rows show that a 437 byte whose character has no upper case in 1252, or whose upper case 437
// lacks, comes back unchanged.
TEST(FsStrings, UpperCharWorksInTheOemPage) {
  EXPECT_EQ(upper_char('i'), 'I');
  EXPECT_EQ(upper_char('a'), 'A');
  EXPECT_EQ(upper_char('z'), 'Z');
  EXPECT_EQ(upper_char('Q'), 'Q');
  EXPECT_EQ(upper_char('1'), '1');
  EXPECT_EQ(upper_char(':'), ':');
  EXPECT_EQ(upper_char('?'), '?');
  EXPECT_EQ(upper_char(0x82), 0x90);  // é -> É
  EXPECT_EQ(upper_char(0x81), 0x9A);  // ü -> Ü
  EXPECT_EQ(upper_char(0xE0), 0xE0);  // alpha is not in 1252: unchanged
  EXPECT_EQ(upper_char(0x98), 0x98);  // ÿ -> Ÿ, which 437 lacks: unchanged
}

// compare_nocase gives -1, 0 or 1. A string that is a prefix of the other sorts first. An accented
// letter equals its own upper case but not the unaccented letter.
TEST(FsStrings, CompareNocase) {
  EXPECT_EQ(compare_nocase("readme.TXT", "README.txt"), 0);
  EXPECT_EQ(compare_nocase("", ""), 0);
  EXPECT_EQ(compare_nocase("a", "b"), -1);
  EXPECT_EQ(compare_nocase("B", "a"), 1);
  EXPECT_EQ(compare_nocase("ab", "abc"), -1);
  EXPECT_EQ(compare_nocase("abc", "AB"), 1);
  EXPECT_EQ(compare_nocase("\xC9t\xE9", "\xE9T\xC9"), 0);  // ÉtÉ, étÉ
  EXPECT_NE(compare_nocase("e", "\xE9"), 0);
  EXPECT_NE(compare_nocase("a.txt", "a_txt"), 0);
}

// String sort order of the ASCII characters on a Western Windows: apostrophe and hyphen, blanks,
// punctuation, + < = >, digits, letters.
TEST(FsStrings, CompareNocaseAsciiOrder) {
  // Every pair is compared both ways, so the whole order of these strings and its reverse are
  // checked. Since "_" sorts before the digits, "file_1" comes before "file1". Digits compare as
  // characters, not as numbers, so "FILE10" comes before "file9".
  const char* ordered[] = {"'", "-", " ", "!", "#", "(", ".", "/", ":", "@", "[", "\\",
                           "_", "{", "~", "+", "<", "=", ">", "0", "5", "9", "a", "B", "z"};
  const size_t count = sizeof ordered / sizeof ordered[0];
  for (size_t i = 0; i < count; i++) {
    for (size_t j = 0; j < count; j++) {
      int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(compare_nocase(ordered[i], ordered[j]), expected)
          << ordered[i] << " " << ordered[j];
    }
  }
  EXPECT_EQ(compare_nocase("file_1", "file1"), -1);
  EXPECT_EQ(compare_nocase("FILE10", "file9"), -1);
}

// At most n characters are compared, and an n of 0 gives equality. A string that ends before n
// stops the comparison there, so "ab" and "AB" with 10 are equal.
TEST(FsStrings, CompareNocaseN) {
  EXPECT_EQ(compare_nocase_n("abcX", "ABCy", 3), 0);
  EXPECT_EQ(compare_nocase_n("abcX", "ABCy", 4), -1);
  EXPECT_EQ(compare_nocase_n("abcZ", "ABCy", 4), 1);
  EXPECT_EQ(compare_nocase_n("ab", "abc", 3), -1);
  EXPECT_EQ(compare_nocase_n("ab", "AB", 10), 0);
  EXPECT_EQ(compare_nocase_n("x", "y", 0), 0);
}

// equal and equal_n are case-sensitive and give -1 for any difference, in either order.
// equal_bytes compares the given count even past zero bytes.
TEST(FsStrings, EqualFunctionsGiveZeroOrMinusOne) {
  EXPECT_EQ(equal("abc", "abc"), 0);
  EXPECT_EQ(equal("abc", "abd"), -1);
  EXPECT_EQ(equal("abd", "abc"), -1);
  EXPECT_EQ(equal("abc", "ABC"), -1);
  EXPECT_EQ(equal_n("abcX", "abcY", 3), 0);
  EXPECT_EQ(equal_n("abcX", "abcY", 4), -1);
  EXPECT_EQ(equal_n("ab", "ab", 10), 0);
  EXPECT_EQ(equal_bytes("a\0b", "a\0b", 3), 0);
  EXPECT_EQ(equal_bytes("a\0b", "a\0c", 3), -1);
  EXPECT_EQ(equal_bytes("a\0c", "a\0b", 3), -1);
}

// --- Copies, format, numbers ------------------------------------------------------------------

TEST(FsStrings, CopyWideNAddsNoTerminatorWhenFull) {
  // copy_wide_n copies at most n units and adds a terminator only when the source ends within n.
  // So with "abc" and 3 the fourth unit keeps its 1.
  char16_t out[6] = {1, 1, 1, 1, 1, 1};
  copy_wide_n(out, u"abc", 3);
  EXPECT_EQ(std::u16string(out, 4), std::u16string(u"abc\x0001"));
  copy_wide_n(out, u"xy", 5);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 1);  // nothing after the terminator
  EXPECT_EQ(wide_length(u"xyz"), 3u);
  EXPECT_EQ(wide_length(u""), 0u);
}

// The size counts the terminator, so a size of 4 keeps three characters and a size of 1 gives the
// empty string.
TEST(FsStrings, CopyCutAlwaysTerminates) {
  char out[4];
  copy_cut(out, "abcdef", sizeof out);
  EXPECT_STREQ(out, "abc");
  copy_cut(out, "ab", sizeof out);
  EXPECT_STREQ(out, "ab");
  copy_cut(out, "zz", 1);
  EXPECT_STREQ(out, "");
}

TEST(FsStrings, Format) {
  char buffer[1100];
  // format returns the number of characters written, 23 here, not counting the terminator.
  EXPECT_EQ(format(buffer, "%d|%s|%u|%x|%c|%5d|%-3s|", -5, "ab", 7u, 255u, 'z', 42, "q"), 23);
  EXPECT_STREQ(buffer, "-5|ab|7|ff|z|   42|q  |");
  std::string long_text(1500, 'x');
  memset(buffer, 0x55, sizeof buffer);
  format(buffer, "%s", long_text.c_str());
  size_t length = strnlen(buffer, sizeof buffer);
  EXPECT_LE(length, 1023u);  // at most 1024 bytes written, terminator included
  EXPECT_GE(length, 1000u);
  // The byte at index 1024 must keep its 0x55 fill, proving that the cut output wrote nothing
  // there.
  EXPECT_EQ(static_cast<uint8_t>(buffer[1024]), 0x55);
}

// parse_decimal reads leading digits and stops at the first other character. No digits, including
// a leading "-", give 0, and the largest 32-bit unsigned value is read exactly.
TEST(FsStrings, ParseDecimal) {
  EXPECT_EQ(parse_decimal("123abc"), 123u);
  EXPECT_EQ(parse_decimal("0042"), 42u);
  EXPECT_EQ(parse_decimal("abc"), 0u);
  EXPECT_EQ(parse_decimal(""), 0u);
  EXPECT_EQ(parse_decimal("-5"), 0u);
  EXPECT_EQ(parse_decimal("4294967295"), 4294967295u);
}

#ifndef _WIN32
// --- The emulated double-byte page (host only) ------------------------------------------------

class FsStringsDoubleByte : public ::testing::Test {
 protected:
  // SetUp switches the emulated ANSI page to double-byte and TearDown switches it back, so the
  // other tests keep the Western page.
  void SetUp() override { os::use_test_double_byte_code_page(true); }
  void TearDown() override { os::use_test_double_byte_code_page(false); }
};

// On the emulated page, bytes 0x81 to 0x9F and 0xE0 to 0xFC lead a pair, and a character takes at
// most two bytes.
TEST_F(FsStringsDoubleByte, LeadByteTable) {
  LeadByteTable table = {};
  build_lead_byte_table(table);
  EXPECT_TRUE(table.multi_byte);
  EXPECT_EQ(os::ansi_max_char_size(), 2);
  for (int c = 0; c < 256; c++) {
    bool expected = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    EXPECT_EQ(table.lead[c], expected) << c;
  }
}

TEST_F(FsStringsDoubleByte, PairsRoundTrip) {
  // The string mixes single bytes, a pair whose trail byte has the value of "\\", a pair whose
  // trail byte is itself in the lead range, and the single byte 0xA5. Converting back must give
  // the exact bytes again.
  const std::string narrow = "a\x95\x5C" "b\xE0\x40\xFC\xFC" "c\xA5";
  std::u16string wide = to_wide(narrow);
  ASSERT_EQ(wide.size(), 7u);  // a, pair, b, pair, pair, c, yen
  EXPECT_EQ(wide[0], u'a');
  EXPECT_NE(wide[1], u'\\');
  EXPECT_EQ(wide[2], u'b');
  EXPECT_NE(wide[3], wide[4]);
  EXPECT_EQ(wide[5], u'c');
  EXPECT_EQ(wide[6], 0x00A5);
  EXPECT_EQ(to_ansi(wide), narrow);
}

TEST_F(FsStringsDoubleByte, LoneLeadByteAndMissingCharacters) {
  // A lead byte with nothing after it becomes "?".
  EXPECT_EQ(to_wide("a\x95"), u"a?");
  // U+00E9 is the single byte 0xE9 in 1252, but that byte leads a pair here.
  EXPECT_EQ(to_ansi(u"\u00E9\u00A5\uFF0E"), "?\xA5?");
}

TEST_F(FsStringsDoubleByte, SizeQueryAndSmallBuffers) {
  // With a null buffer and size 0 the call returns the units needed including the terminator, here
  // 3. A buffer that is too small returns 0 and sets ERR_INSUFFICIENT_BUFFER. One pair likewise
  // needs two bytes plus the terminator.
  EXPECT_EQ(os::multibyte_to_wide(os::CP_ANSI, "\x95\x5C" "a", -1, nullptr, 0), 3);
  char16_t wide[2];
  EXPECT_EQ(os::multibyte_to_wide(os::CP_ANSI, "\x95\x5C" "a", -1, wide, 2), 0);
  EXPECT_EQ(os::last_error(), os::ERR_INSUFFICIENT_BUFFER);
  const char16_t pair[] = {to_wide("\x95\x5C")[0], 0};
  EXPECT_EQ(os::wide_to_multibyte(os::CP_ANSI, pair, -1, nullptr, 0), 3);
  char narrow[2];
  EXPECT_EQ(os::wide_to_multibyte(os::CP_ANSI, pair, -1, narrow, 2), 0);
}

// On the double-byte page only ASCII letters are upper-cased, so 0xE9 stays as it is.
TEST_F(FsStringsDoubleByte, UpperCaseOnlyForAscii) {
  EXPECT_EQ(os::upper_ansi_char('a'), 'A');
  EXPECT_EQ(os::upper_ansi_char(0xE9), 0xE9);
}
#endif

}  // namespace
