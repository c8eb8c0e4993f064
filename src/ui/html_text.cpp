/*
 * Converts the installer's text between plain text and HTML for the text view. build_html_document
 * wraps the text in <html>, adds a UTF-8 head in utf8_mode, and passes the result through
 * plain_to_html when looks_like_html finds no closing tag. In utf8_mode it then re-encodes the
 * page from the ANSI code page to UTF-8 behind a byte order mark. html_to_plain goes the other
 * way, dropping tags and entities. buffer_text lets these C-string helpers read a ByteBuffer.
 */
#include "ui/html_text.h"

#include <string.h>

#include "fs/os.h"
#include "fs/strings.h"  // encode_utf8

namespace {

const char default_style[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
// The head element in two pieces; the second begins with the character set's name, so that
// its first letter can be disabled.
const char head_before_charset[] =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
const char head_from_charset[] = "utf-8\"></head>";
const char html_open[] = "<html>";

// How many bytes after "</" a '>' may appear for the text to count as HTML.
constexpr int CLOSING_TAG_REACH = 18;
// How many bytes after '&' a ';' is looked for before the '&' is kept as text.
constexpr int ENTITY_REACH = 19;

void append(ByteBuffer& out, const char* text, size_t length) {
  out.append(reinterpret_cast<const uint8_t*>(text), length);
}
void append(ByteBuffer& out, const char* text) { append(out, text, strlen(text)); }

// Tag names are ASCII; the text may be any length, so only the prefix's bytes are read.
bool starts_nocase(const char* text, const char* prefix) {
  // A zero byte in text never equals a prefix letter, so the comparison stops at the text's end.
  for (; *prefix != 0; text++, prefix++) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

bool ends_with_space(const ByteBuffer& out) {
  return out.length() > 0 && out.data()[out.length() - 1] == ' ';
}

// Position after the first occurrence of what (lowercase) in text, or the end of the text.
const char* skip_past(const char* text, const char* what) {
  for (const char* p = text; *p != 0; p++)
    if (starts_nocase(p, what)) return p + strlen(what);
  return text + strlen(text);
}

bool is_crlf(const char* p) { return p[0] == '\r' && p[1] == '\n'; }

}  // namespace

// Writes a zero after the contents and then drops it from the length, so the data reads as a C
// string while length() stays the same.
const char* buffer_text(ByteBuffer& buffer) {
  size_t length = buffer.length();
  buffer.push_back(0);
  buffer.resize(length);
  return reinterpret_cast<const char*>(buffer.data());
}

bool looks_like_html(const char* text) {
  // For "a</b>c", the '>' sits 3 bytes from the '<', so the text is HTML; a "</" with no '>' in
  // the next 18 bytes does not count.
  for (const char* p = strstr(text, "</"); p != nullptr; p = strstr(p + 1, "</")) {
    for (int i = 2; i < 2 + CLOSING_TAG_REACH && p[i] != 0; i++)
      if (p[i] == '>') return true;
  }
  return false;
}

void plain_to_html(const char* text, ByteBuffer& out) {
  out.clear();
  append(out, default_style);
  for (const char* p = text; *p != 0;) {
    // Two CRLFs in a row become one <br>, and each further CRLF adds another, so "\r\n\r\n\r\n"
    // gives <br><br>. A single CRLF is copied as it is.
    if (is_crlf(p) && is_crlf(p + 2)) {
      p += 4;
      append(out, "<br>");
      for (; is_crlf(p); p += 2) append(out, "<br>");
      continue;
    }
    // Only the second and later spaces of a run become &nbsp;, so "a   b" gives "a &nbsp;&nbsp;b".
    if (*p == ' ' && p > text && p[-1] == ' ') append(out, "&nbsp;");
    else out.push_back(static_cast<uint8_t>(*p));
    p++;
  }
}

void html_to_plain(const char* text, ByteBuffer& out) {
  out.clear();
  bool html = looks_like_html(text);
  for (const char* p = text; *p != 0;) {
    char c = *p;
    if (c == '<') {
      // </p> becomes a blank line and <br> a line break. Every tag is then skipped up to its '>',
      // and a <style> element is skipped to the end of its closing tag.
      if (starts_nocase(p, "</p>")) append(out, "\r\n\r\n");
      else if (starts_nocase(p, "<br>")) append(out, "\r\n");
      if (starts_nocase(p, "<style>")) {
        p = skip_past(p, "</style>");
      } else {
        const char* close = strchr(p, '>');
        p = close != nullptr ? close + 1 : p + strlen(p);
      }
      continue;
    }
    p++;
    // In HTML, line ends are whitespace; each becomes one space unless the output already ends in
    // one.
    if (html && (c == '\r' || c == '\n')) {
      if (!ends_with_space(out)) out.push_back(' ');
      continue;
    }
    if (html && c == '&') {
      // An entity such as &amp; is dropped whole; an '&' with no ';' in the next 19 bytes stays as
      // text.
      const char* end = nullptr;
      for (int i = 0; i < ENTITY_REACH && p[i] != 0 && end == nullptr; i++)
        if (p[i] == ';') end = p + i;
      if (end != nullptr) {
        p = end + 1;
        continue;
      }
    }
    // Runs of spaces collapse to one, in plain text as well.
    if (c == ' ' && ends_with_space(out)) continue;
    out.push_back(static_cast<uint8_t>(c));
  }
}

void build_html_document(const char* text, bool utf8_mode, ByteBuffer& out) {
  bool is_html = looks_like_html(text);
  ByteBuffer document;
  append(document, html_open);
  if (utf8_mode) {
    append(document, head_before_charset);
    append(document, head_from_charset);
  }
  // Leading spaces are skipped only to test for an existing <html> tag; when one is found, the
  // text after it is used, so the tag is not repeated.
  const char* body = text;
  while (*body == ' ') body++;
  if (starts_nocase(body, html_open)) {
    append(document, body + strlen(html_open));
  } else {
    append(document, text);
    append(document, "</html>");
  }
  // Offset of the character set's name within document, after "<html>" and the head's first piece,
  // and further shifted by the default style when the text came from plain.
  size_t charset_at = strlen(html_open) + strlen(head_before_charset);
  if (!is_html) {
    // The head is wrapped before the conversion and so passes through plain_to_html too; it holds
    // no double spaces or CRLF pairs, so it comes through unchanged.
    plain_to_html(buffer_text(document), out);
    document.clear();
    document.append(out.data(), out.length());
    charset_at += strlen(default_style);
  }
  out.clear();
  if (!utf8_mode) {
    out.append(document.data(), document.length());
    return;
  }

  int length = static_cast<int>(document.length());
  WideBuffer wide;
  wide.resize(document.length() + 1);
  // The ANSI text is widened and then written as UTF-8 after the byte order mark; out is sized at
  // three bytes per UTF-16 unit and trimmed to what encode_utf8 wrote.
  int units = length == 0 ? 0
                          : os::multibyte_to_wide(os::CP_ANSI, buffer_text(document), length,
                                                  wide.data(), length + 1);
  if (units > 0 || length == 0) {
    static const uint8_t byte_order_mark[3] = {0xEF, 0xBB, 0xBF};
    out.append(byte_order_mark, 3);
    out.resize(3 + static_cast<size_t>(units) * 3);
    size_t written = encode_utf8(wide.data(), static_cast<size_t>(units),
                                 reinterpret_cast<char*>(out.data()) + 3);
    out.resize(3 + written);
    return;
  }
  // No known character set: the browser takes the page as it is.
  document.data()[charset_at] = '_';
  out.append(document.data(), document.length());
}
