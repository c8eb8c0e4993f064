// Text in the ANSI, OEM and UTF-16 forms: the lead-byte table and the double-byte
// walk, conversions through the OS back end, comparisons, the UTF-8 decoder, small helpers.
#include "fs/strings.h"

#include <stdarg.h>
#include <string.h>

#include "fs/os.h"

LeadByteTable ansi_lead_bytes;  // zero-filled until build_lead_byte_table runs

void build_lead_byte_table(LeadByteTable& table) {
  table.multi_byte = os::ansi_max_char_size() > 1;
  for (int c = 0; c < 256; c++) table.lead[c] = os::is_ansi_lead_byte(static_cast<uint8_t>(c));
}

const char* next_char(const LeadByteTable& table, const char* p) {
  if (table.multi_byte && table.lead[static_cast<uint8_t>(*p)] && p[1] != 0) return p + 2;
  return p + 1;
}

const char* find_char(const LeadByteTable& table, const char* text, char c) {
  for (const char* p = text;; p = next_char(table, p)) {
    if (*p == c) return p;
    if (*p == 0) return nullptr;
  }
}

const char* find_last_char(const LeadByteTable& table, const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text;; p = next_char(table, p)) {
    if (*p == c) found = p;
    if (*p == 0) return found;
  }
}

void oem_to_ansi(const char* src, char* dst) {
  os::oem_to_ansi_bytes(src, dst, static_cast<uint32_t>(strlen(src) + 1));
}

void ansi_to_oem(const char* src, char* dst) {
  os::ansi_to_oem_bytes(src, dst, static_cast<uint32_t>(strlen(src) + 1));
}

void oem_to_ansi_buffer(char* buffer, size_t n) {
  os::oem_to_ansi_bytes(buffer, buffer, static_cast<uint32_t>(n));
}

// On failure out is left empty rather than holding whatever part the system wrote.
bool wide_to_ansi(const char16_t* wide, char* out, int capacity) {
  if (os::wide_to_multibyte(os::CP_ANSI, wide, -1, out, capacity) != 0) return true;
  if (capacity > 0) out[0] = 0;
  return false;
}

bool ansi_to_wide(const char* narrow, char16_t* out, int capacity) {
  if (os::multibyte_to_wide(os::CP_ANSI, narrow, -1, out, capacity) != 0) return true;
  if (capacity > 0) out[0] = 0;
  return false;
}

void bytes_to_wide(const uint8_t* bytes, char16_t* out, size_t n) {
  for (size_t i = 0; i < n; i++) {
    out[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (out[i] == 0) break;
  }
}

void wide_to_bytes(const char16_t* wide, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; i++) {
    out[2 * i] = static_cast<uint8_t>(wide[i]);
    out[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
    if (wide[i] == 0) break;
  }
}

namespace {

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

size_t encode_utf8(const char16_t* wide, size_t units, char* out) {
  size_t written = 0;
  for (size_t i = 0; i < units; i++) {
    uint32_t code = wide[i];
    if (code >= 0xD800 && code < 0xE000) {
      bool paired = code < 0xDC00 && i + 1 < units && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000;
      code = paired ? 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00) : 0xFFFD;
    }
    // Lead byte marks and the count of continuation bytes by range.
    int continuation = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const uint8_t lead_mark[4] = {0x00, 0xC0, 0xE0, 0xF0};
    out[written++] = static_cast<char>(lead_mark[continuation] | code >> (6 * continuation));
    for (int k = continuation - 1; k >= 0; k--)
      out[written++] = static_cast<char>(0x80 | (code >> (6 * k) & 0x3F));
  }
  return written;
}

void decode_utf8(const char* text, char16_t* out, size_t capacity) {
  if (capacity == 0) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  // room := capacity - 1 (the terminator's unit is kept aside).
  long long room = static_cast<long long>(capacity) - 1;
  char16_t* stored = out;
  // One character per turn; every "stop" keeps what was stored before.
  while (*p != 0) {
    uint32_t b = *p++;
    uint32_t code;
    if (b < 0x80) {
      code = b;
    } else if ((b & 0xE0) == 0xC0) {
      if (!is_continuation(p[0])) break;
      code = (b & 0x1F) << 6 | (p[0] & 0x3F);
      p += 1;
    } else if ((b & 0xF0) == 0xE0) {
      if (!is_continuation(p[0]) || !is_continuation(p[1])) break;
      code = (b & 0x0F) << 12 | (p[0] & 0x3F) << 6 | (p[1] & 0x3F);
      p += 2;
    } else if ((b & 0xF8) == 0xF0) {
      if (!is_continuation(p[0]) || !is_continuation(p[1]) || !is_continuation(p[2])) break;
      code = (b & 0x07) << 18 | (p[0] & 0x3F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
      p += 3;
    } else {
      break;  // a continuation byte or 11111xxx cannot start a character
    }
    // A continuation test stops at the terminator (0 is not 10xxxxxx), so p never passes it.
    if (--room < 0) break;
    if (code <= 0xFFFF) {
      *stored++ = static_cast<char16_t>(code);
    } else {
      if (--room < 0 || code > 0x10FFFF) break;
      *stored++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      *stored++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
  }
  // The terminator after the last unit stored.
  *stored = 0;
}

int compare_nocase(const char* a, const char* b) { return os::compare_ansi_nocase(a, -1, b, -1); }

int compare_nocase_n(const char* a, const char* b, size_t n) {
  // Only the bytes before a terminator take part, as with the standard "n" comparisons.
  size_t a_length = strnlen(a, n), b_length = strnlen(b, n);
  return os::compare_ansi_nocase(a, static_cast<int>(a_length), b, static_cast<int>(b_length));
}

int equal(const char* a, const char* b) { return strcmp(a, b) == 0 ? 0 : -1; }

int equal_n(const char* a, const char* b, size_t n) { return strncmp(a, b, n) == 0 ? 0 : -1; }

int equal_bytes(const void* a, const void* b, size_t n) { return memcmp(a, b, n) == 0 ? 0 : -1; }

size_t wide_length(const char16_t* s) {
  size_t length = 0;
  while (s[length] != 0) length++;
  return length;
}

void copy_wide_n(char16_t* dst, const char16_t* src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
}

void copy_cut(char* dst, const char* src, size_t size) {
  if (size == 0) return;
  size_t length = strnlen(src, size - 1);
  memmove(dst, src, length);
  dst[length] = 0;
}

void append_cut(char* dst, const char* src, size_t size) {
  size_t used = strnlen(dst, size);
  if (used < size) copy_cut(dst + used, src, size - used);
}

int format(char* buffer, const char* format_text, ...) {
  va_list args;
  va_start(args, format_text);
  int length = os::format_v(buffer, format_text, args);
  va_end(args);
  return length;
}

unsigned parse_decimal(const char* text) {
  unsigned value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; p++) value = value * 10 + (*p - '0');
  return value;
}

unsigned char upper_char(unsigned char c) {
  if (c == 'i') return 'I';
  char byte = static_cast<char>(c);
  os::oem_to_ansi_bytes(&byte, &byte, 1);
  // A character missing from one of the pages would come back as "?": it stays as it is.
  if (byte == '?' && c != '?') return c;
  byte = static_cast<char>(os::upper_ansi_char(static_cast<uint8_t>(byte)));
  os::ansi_to_oem_bytes(&byte, &byte, 1);
  if (byte == '?' && c != '?') return c;
  return static_cast<unsigned char>(byte);
}
