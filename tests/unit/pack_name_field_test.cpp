// Entry names as the writer stores them: the compact Unicode form decoded back with the
// engine's decoder, its size for the constructs it should use, and the choice between the OEM,
// UTF-8 and compact forms of a name field.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/unicode_name.h"
#include "fs/strings.h"
#include "pack/name_field.h"
#include "pack/unicode_name_encoder.h"

namespace {

std::string bytes_of(const ByteBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.length());
}

std::string compact(const std::u16string& wide, const std::string& narrow) {
  ByteBuffer out;
  encode_unicode_name(wide.data(), wide.size(), reinterpret_cast<const uint8_t*>(narrow.data()),
                      narrow.size(), out);
  return bytes_of(out);
}

// As a reader decodes it: the narrow name in a buffer of the output's capacity.
std::u16string decode(const std::string& narrow, const std::string& encoded) {
  std::vector<uint8_t> narrow_buffer(NAME_SIZE, 0);
  memcpy(narrow_buffer.data(), narrow.data(), narrow.size());
  std::vector<char16_t> out(NAME_SIZE);
  decode_unicode_name(narrow_buffer.data(), reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(),
                      out.data(), NAME_SIZE);
  return std::u16string(out.data());
}

std::u16string repeat(const std::u16string& piece, size_t times) {
  std::u16string result;
  for (size_t i = 0; i < times; i++) result += piece;
  return result;
}

TEST(PackUnicodeName, ChoosesTheShortestOperations) {
  const std::string cyrillic_866 = "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9";  // а..й in OEM 866
  struct Case {
    const char* what;
    std::u16string wide;
    std::string narrow;
    std::string expected;  // exact bytes, or empty to check the size only
    size_t expected_size;
  };
  const Case cases[] = {
      {"a run of the narrow name", u"abc", "abc", std::string("\x00\xC0\x01", 3), 3},
      {"a unit under the high byte", u"\u0416", "?", "\x04\x40\x16", 3},
      {"a corrected run", u"\u0451\u0452", "AB", "\x04\xC0\x80\x10", 4},
      {"a unit under another high byte", u"\u4E2D\u6587", "??", "\x4E\x60\x2D\x87\x65", 5},
      {"runs of 129 units at most", std::u16string(300, u'x'), std::string(300, 'x'),
       std::string("\x00\xFC\x7F\x7F\x28", 5), 5},
      {"one corrected run over a whole word", u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439",
       cyrillic_866, "\x04\xC0\x88\x90", 4},
      {"a word the narrow name lost", u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439",
       "??????????", "", 1 + 3 + 10},
      {"low bytes without a high byte", u"\u00E9\u00E8", "??", std::string("\x00\x00\xE9\xE8", 4), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string encoded = compact(c.wide, c.narrow);
    if (!c.expected.empty()) {
      EXPECT_EQ(encoded, c.expected);
    }
    EXPECT_EQ(encoded.size(), c.expected_size);
    EXPECT_EQ(decode(c.narrow, encoded), c.wide);
  }
}

TEST(PackUnicodeName, DecodesBackForMixedNames) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  };
  std::vector<Case> cases = {
      {u"", ""},
      {u"x", ""},  // no narrow name to copy from
      {u"readme \u20AC.txt", "readme ?.txt"},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442 \u4E16\u754C \u3072\u3089\u304C\u306A.doc", "?????? ?? ????.doc"},
      {u"\U0001F600 smile", "? smile"},            // a surrogate pair against one narrow byte
      {u"caf\u00E9 na\u00EFve", "caf\x82 na\x8Bve"},  // OEM 437 letters, corrected without high byte
      {repeat(u"ab\u0416", 200), std::string(600, 'a')},
      {repeat(u"\u0101\u0202\u0303\u0404", 60), std::string(240, '?')},  // four high bytes
      {std::u16string(130, u'y') + u"\u00FF" + std::u16string(131, u'z'), std::string(130, 'y') + "?" + std::string(131, 'z')},
      {u"short narrow name", "short"},
  };
  // Names from a small generator: every unit class, narrow bytes equal, lost or shifted.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char16_t pool[] = {u'a', u'Z', u'.', u'\\', 0xE9, 0xFF, 0x416, 0x430, 0x4FF, 0x3042, 0x4E2D, 0xD83D, 0xDE00, 0x100};
  for (int n = 0; n < 200; n++) {
    Case c;
    size_t length = 1 + next(40);
    for (size_t i = 0; i < length; i++) {
      char16_t unit = pool[next(sizeof pool / sizeof pool[0])];
      c.wide += unit;
      uint32_t how = next(3);
      if (how == 0 && unit < 0x100) {
        c.narrow += static_cast<char>(unit);
      } else if (how == 1) {
        c.narrow += static_cast<char>((unit & 0xFF) - 0x30);
      } else {
        c.narrow += '?';
      }
    }
    // Zero bytes cannot stand in a narrow name.
    for (char& b : c.narrow) {
      if (b == 0) b = '?';
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    std::string encoded = compact(c.wide, c.narrow);
    EXPECT_EQ(decode(c.narrow, encoded), c.wide) << "narrow " << c.narrow;
    // Never worse than a whole unit each.
    EXPECT_LE(encoded.size(), 1 + 2 * c.wide.size() + (c.wide.size() + 3) / 4);
  }
}

size_t utf8_size(const std::u16string& wide) {
  size_t size = 0;
  for (size_t i = 0; i < wide.size(); i++) {
    char16_t u = wide[i];
    if (u < 0x80) {
      size += 1;
    } else if (u < 0x800) {
      size += 2;
    } else if (u >= 0xD800 && u < 0xDC00 && i + 1 < wide.size()) {
      size += 4;
      i++;
    } else {
      size += 3;
    }
  }
  return size;
}

// What a reader rebuilds from a name field with FILE_UNICODE.
std::u16string decode_field(const std::string& field) {
  size_t zero = field.find('\0');
  if (zero == std::string::npos) {
    std::vector<char16_t> wide(NAME_SIZE - 1);
    decode_utf8(field.c_str(), wide.data(), NAME_SIZE - 1);
    return std::u16string(wide.data());
  }
  return decode(field.substr(0, zero), field.substr(zero + 1));
}

TEST(PackNameField, StoresOemWhenTheNameSurvivesAndUnicodeOtherwise) {
  enum Form { OEM, UTF8, COMPACT, REFUSED };
  struct Case {
    std::u16string name;
    Form form;
    std::string oem;  // the field for OEM, the narrow name before the zero for COMPACT
  };
  const std::u16string kana = u"\u3072\u3089\u304C\u306A\u30AB\u30BF\u30AB\u30CA.txt";
  const Case cases[] = {
      {u"dir/sub/a.txt", OEM, "dir\\sub\\a.txt"},
      {u"caf\u00E9\\\u00C4rger \u00DF.txt", OEM, "caf\x82\\\x8Erger \xE1.txt"},
      {u"\u20AC.txt", UTF8, ""},  // in the ANSI page, not in the OEM one
      {u"\u0160koda", UTF8, ""},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442.txt", UTF8, ""},
      {kana, COMPACT, "????????.txt"},  // 27 bytes against 28 in UTF-8
      {repeat(u"\u0436\u0437", 511), UTF8, ""},
      {repeat(u"\u0436\u0437", 511) + u"\u0436", COMPACT, std::string(1023, '?')},  // too long for UTF-8
      {std::u16string(1024, u'a'), REFUSED, ""},
      {u"", REFUSED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.name.size() << " form " << c.form);
    ByteBuffer out;
    bool unicode = true;
    bool stored = encode_entry_name(c.name.c_str(), out, &unicode);
    EXPECT_EQ(stored, c.form != REFUSED);
    if (!stored) continue;
    std::string field = bytes_of(out);
    EXPECT_EQ(unicode, c.form != OEM);
    if (c.form == OEM) {
      EXPECT_EQ(field, c.oem);
      continue;
    }
    EXPECT_EQ(field.find('\0') == std::string::npos, c.form == UTF8);
    if (c.form == COMPACT) {
      EXPECT_EQ(field.substr(0, field.find('\0')), c.oem);
    }
    EXPECT_EQ(decode_field(field), c.name);
    // The form chosen is the shorter one.
    if (c.form == UTF8) {
      EXPECT_EQ(field.size(), utf8_size(c.name));
    } else if (c.name.size() <= NAME_SIZE - 2) {
      EXPECT_LT(field.size(), utf8_size(c.name));
    }
  }
}

}  // namespace
