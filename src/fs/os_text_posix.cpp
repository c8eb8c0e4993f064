// The code-page part of os.h on POSIX: a Western Windows emulated with tables. ANSI is
// Windows-1252, OEM is code page 437; a character a page lacks becomes "?" (never a best-fit
// look-alike). For tests the ANSI page can be switched to a double-byte page whose pairs map to
// UTF-16 units of their own, so that the double-byte walks can be exercised on the host.
#include <stdio.h>
#include <string.h>

#include "fs/os.h"

namespace os {
namespace {

// Bytes 0x80-0xFF as UTF-16, printed by scripts/gen_code_page_tables.py.
constexpr char16_t kWindows1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The order CompareStringA(NORM_IGNORECASE | SORT_STRINGSORT) gives the ASCII characters on a
// Western Windows (measured under Wine): controls, then apostrophe and hyphen, blanks,
// punctuation, the symbols + < = >, digits, letters. Lower-case letters share the rank of
// their capitals.
constexpr char kAsciiSortOrder[] =
    "\x01\x02\x03\x04\x05\x06\x07\x08\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B"
    "\x1C\x1D\x1E\x1F\x7F'- \t\n\v\f\r!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>0123456789"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct AsciiRanks {
  uint8_t rank[128];
  constexpr AsciiRanks() : rank() {
    for (int i = 0; kAsciiSortOrder[i] != 0; i++)
      rank[static_cast<uint8_t>(kAsciiSortOrder[i])] = i + 1;
    for (int c = 'a'; c <= 'z'; c++) rank[c] = rank[c - 'a' + 'A'];
  }
};
constexpr AsciiRanks kAsciiRanks;

constexpr uint8_t kSoftHyphen = 0xAD;  // ignored by the comparison, as on Windows

// Pairs of the test double-byte page become the units 0x4E00 + (lead - 0x80) * 256 + trail,
// far from every unit of the single-byte tables.
constexpr char16_t kPairBase = 0x4E00;

bool test_double_byte_page = false;  // zero-initialised: no static constructor

bool is_test_lead_byte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

char16_t decode_single(CodePage page, uint8_t byte) {
  if (byte < 0x80) return byte;
  return page == CP_OEM ? kCodePage437High[byte - 0x80] : kWindows1252High[byte - 0x80];
}

// The single byte for unit in the page, or 0 when the page lacks it.
uint8_t encode_single(CodePage page, char16_t unit) {
  if (unit < 0x80) return static_cast<uint8_t>(unit);
  const char16_t* table = page == CP_OEM ? kCodePage437High : kWindows1252High;
  for (int i = 0; i < 128; i++) {
    if (table[i] == unit) return static_cast<uint8_t>(0x80 + i);
  }
  return 0;
}

// Encodes one unit into out (room for 2); the number of bytes.
int encode_unit(CodePage page, char16_t unit, uint8_t* out) {
  if (page == CP_ANSI && test_double_byte_page) {
    unsigned offset = static_cast<unsigned>(unit) - kPairBase;
    if (unit >= kPairBase && offset <= 0x7CFF) {
      uint8_t lead = static_cast<uint8_t>(0x80 + (offset >> 8));
      uint8_t trail = static_cast<uint8_t>(offset & 0xFF);
      if (is_test_lead_byte(lead) && trail != 0) {
        out[0] = lead;
        out[1] = trail;
        return 2;
      }
    }
  }
  if (unit == 0) {
    out[0] = 0;
    return 1;
  }
  uint8_t byte = encode_single(page, unit);
  // A lone lead byte would start a pair it does not belong to.
  if (byte == 0 || (page == CP_ANSI && test_double_byte_page && is_test_lead_byte(byte)))
    byte = '?';
  out[0] = byte;
  return 1;
}

uint8_t upper_western(uint8_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (test_double_byte_page) return c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

// Primary weight of a byte for the case-insensitive comparison; ASCII as Windows orders it,
// the other bytes after every ASCII character (their exact order is not Windows').
unsigned sort_weight(uint8_t c) {
  if (c < 0x80) return kAsciiRanks.rank[c];
  return 0x100 + upper_western(c);
}

}  // namespace

int ansi_max_char_size() { return test_double_byte_page ? 2 : 1; }

bool is_ansi_lead_byte(uint8_t byte) { return test_double_byte_page && is_test_lead_byte(byte); }

int multibyte_to_wide(CodePage page, const char* src, int srclen, char16_t* dst, int capacity) {
  if (src == nullptr || srclen == 0 || srclen < -1 || capacity < 0 ||
      (capacity > 0 && dst == nullptr)) {
    set_last_error(ERR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = srclen < 0 ? strlen(src) + 1 : static_cast<size_t>(srclen);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
  int written = 0;
  for (size_t i = 0; i < length;) {
    char16_t unit;
    if (page == CP_ANSI && test_double_byte_page && is_test_lead_byte(bytes[i])) {
      if (i + 1 < length && bytes[i + 1] != 0) {
        unit = static_cast<char16_t>(kPairBase + ((bytes[i] - 0x80) << 8 | bytes[i + 1]));
        i += 2;
      } else {
        unit = '?';  // a lead byte without its trail byte
        i += 1;
      }
    } else {
      unit = decode_single(page, bytes[i]);
      i += 1;
    }
    if (capacity != 0) {
      if (written == capacity) {
        set_last_error(ERR_INSUFFICIENT_BUFFER);
        return 0;
      }
      dst[written] = unit;
    }
    written++;
  }
  return written;
}

int wide_to_multibyte(CodePage page, const char16_t* src, int srclen, char* dst, int capacity) {
  if (src == nullptr || srclen == 0 || srclen < -1 || capacity < 0 ||
      (capacity > 0 && dst == nullptr)) {
    set_last_error(ERR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = static_cast<size_t>(srclen);
  if (srclen < 0) {
    length = 0;
    while (src[length] != 0) length++;
    length++;
  }
  int written = 0;
  for (size_t i = 0; i < length; i++) {
    uint8_t encoded[2];
    int count = encode_unit(page, src[i], encoded);
    if (capacity != 0) {
      if (capacity - written < count) {
        set_last_error(ERR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(dst + written, encoded, count);
    }
    written += count;
  }
  return written;
}

void oem_to_ansi_bytes(const char* src, char* dst, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint8_t encoded[2];
    encode_unit(CP_ANSI, decode_single(CP_OEM, static_cast<uint8_t>(src[i])), encoded);
    dst[i] = static_cast<char>(encoded[0]);  // an OEM character never becomes a pair
  }
}

void ansi_to_oem_bytes(const char* src, char* dst, uint32_t n) {
  for (uint32_t i = 0; i < n;) {
    uint8_t byte = static_cast<uint8_t>(src[i]);
    uint8_t encoded[2];
    if (test_double_byte_page && is_test_lead_byte(byte) && i + 1 < n) {
      // A pair has no OEM form; both its bytes become "?", keeping the length.
      dst[i] = dst[i + 1] = '?';
      i += 2;
      continue;
    }
    encode_unit(CP_OEM, decode_single(CP_ANSI, byte), encoded);
    dst[i] = static_cast<char>(encoded[0]);
    i += 1;
  }
}

uint8_t upper_ansi_char(uint8_t c) { return upper_western(c); }

int compare_ansi_nocase(const char* a, int alen, const char* b, int blen) {
  size_t a_length = alen < 0 ? strlen(a) : static_cast<size_t>(alen);
  size_t b_length = blen < 0 ? strlen(b) : static_cast<size_t>(blen);
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a_length && x[i] == kSoftHyphen) i++;
    while (j < b_length && y[j] == kSoftHyphen) j++;
    if (i == a_length || j == b_length) break;
    unsigned wa = sort_weight(x[i++]), wb = sort_weight(y[j++]);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (i == a_length && j == b_length) return 0;
  return i == a_length ? -1 : 1;
}

int format_v(char* buffer, const char* format, va_list args) {
  int length = vsnprintf(buffer, 1024, format, args);
  if (length < 0) {
    buffer[0] = 0;
    return 0;
  }
  return length < 1024 ? length : 1023;
}

void use_test_double_byte_code_page(bool on) { test_double_byte_page = on; }

}  // namespace os
