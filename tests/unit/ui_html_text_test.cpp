#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "fs/strings.h"
#include "ui/html_text.h"
#include "ui/string_table.h"

namespace {

const std::string style = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string head =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

std::string text_of(ByteBuffer& buffer) { return std::string(buffer_text(buffer), buffer.length()); }

std::string to_html(const char* text) {
  ByteBuffer out;
  plain_to_html(text, out);
  return text_of(out);
}

std::string to_plain(const char* text) {
  ByteBuffer out;
  html_to_plain(text, out);
  return text_of(out);
}

std::string document(const char* text, bool utf8_mode) {
  ByteBuffer out;
  build_html_document(text, utf8_mode, out);
  return text_of(out);
}

TEST(UiHtmlText, LooksLikeHtml) {
  struct Case {
    const char* text;
    bool html;
  } cases[] = {
      {"<b>bold</b>", true},
      {"</>", true},
      {"a </abcdefghijklmnopq> b", true},    // a 17-character name
      {"a </abcdefghijklmnopqr> b", false},  // 18 characters: too far
      {"<b>no closing tag", false},
      {"a </ b", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_html(c.text), c.html) << c.text;
}

TEST(UiHtmlText, PlainToHtml) {
  struct Case {
    const char* text;
    const char* body;
  } cases[] = {
      {"one\r\n\r\ntwo", "one<br>two"},              // a blank line: one line break
      {"one\r\n\r\n\r\ntwo", "one<br><br>two"},      // each further pair adds one
      {"one\r\ntwo", "one\r\ntwo"},                  // a single line end stays
      {"a  b", "a &nbsp;b"},                         // two spaces stay two
      {"a   b\r\n", "a &nbsp;&nbsp;b\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_html(c.text), style + c.body) << c.text;
}

TEST(UiHtmlText, HtmlToPlain) {
  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"<p>one</p><P>two</P>", "one\r\n\r\ntwo\r\n\r\n"},
      {"a<br>b<BR>c</b>", "a\r\nb\r\nc"},
      {"x &amp; y</b>", "x y"},                       // the entity is dropped
      {"fish &chips and more</b>", "fish &chips and more"},  // no ";" within reach
      {"a\r\nb</b>", "a b"},
      {"<style>p{color:red}</style>text</i>", "text"},
      {"plain\r\ntext  with AT&T;", "plain\r\ntext with AT&T;"},  // not HTML: line ends and "&" stay
      {"<b>unclosed", "unclosed"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_plain(c.text), c.plain) << c.text;
}

// The start dialog's default text as it reaches a plain edit control: one line per "<br>".
TEST(UiHtmlText, DefaultTextAsPlainLines) {
  std::string text;
  for (const StringTableEntry& entry : string_table)
    if (entry.number >= 150 && entry.number <= 155) text += std::string(" ") + entry.text;
  EXPECT_EQ(to_plain(text.c_str()),
            " Press Install button to start extraction.\r\n\r\n"
            " Use Browse button to select the destination folder from the folders tree. It can be"
            " also entered manually.\r\n\r\n"
            " If the destination folder does not exist, it will be created automatically before"
            " extraction.");
}

TEST(UiHtmlText, Documents) {
  struct Case {
    const char* text;
    bool utf8_mode;
    std::string expected;
  } cases[] = {
      // Plain text: wrapped, then converted as a whole, so the style comes first.
      {"one\r\n\r\ntwo", false, style + "<html>one<br>two</html>"},
      // An "<html>" of the text's own is not repeated.
      {"  <HTML><b>x</b></html>", false, "<html><b>x</b></html>"},
      {"<b>x</b>", true, "\xEF\xBB\xBF<html>" + head + "<b>x</b></html>"},
      // ANSI 0xE9 (e acute) becomes two UTF-8 bytes.
      {"caf\xE9  <i>x</i>", true, "\xEF\xBB\xBF<html>" + head + "caf\xC3\xA9  <i>x</i></html>"},
      {"a  b", true, "\xEF\xBB\xBF" + style + "<html>" + head + "a &nbsp;b</html>"},
  };
  for (const Case& c : cases) EXPECT_EQ(document(c.text, c.utf8_mode), c.expected) << c.text;
}

// The document's UTF-8 comes from UTF-16: every length of sequence, pairs joined, a lone
// surrogate replaced.
TEST(UiHtmlText, Utf8FromUtf16) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"A", "A"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    char out[16];
    size_t written = encode_utf8(c.wide.data(), c.wide.size(), out);
    EXPECT_EQ(std::string(out, written), c.utf8);
  }
}

}  // namespace
