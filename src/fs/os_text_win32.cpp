// The code-page part of os.h on Windows: the system's ANSI and OEM code pages. Every
// conversion into a narrow code page passes WC_NO_BEST_FIT_CHARS, so that a character the page
// lacks becomes "?" and never a look-alike such as "." or "\" (which could change the meaning
// of a path); OEM <-> ANSI goes through UTF-16 for the same reason (OemToCharBuff and
// CharToOemBuff would map best fit).
#include <windows.h>

#include "fs/os.h"

namespace os {
namespace {

UINT system_page(CodePage page) { return page == CP_OEM ? CP_OEMCP : CP_ACP; }

// WideCharToMultiByte without best-fit mappings. A few pages (UTF-8 as the ANSI page of a
// recent Windows) refuse the flag; they have no best-fit mappings to avoid.
int narrow_from_wide(UINT page, const WCHAR* src, int srclen, char* dst, int capacity) {
  int result = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, src, srclen, dst, capacity, nullptr,
                                   nullptr);
  if (result == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    result = WideCharToMultiByte(page, 0, src, srclen, dst, capacity, nullptr, nullptr);
  }
  return result;
}

// Start of the last whole character of src[0, n) in page, so that a pair is never cut.
uint32_t whole_characters(UINT page, const char* src, uint32_t n) {
  CPINFO info;
  if (!GetCPInfo(page, &info) || info.MaxCharSize < 2) return n;
  uint32_t i = 0;
  while (i < n) {
    uint32_t step = IsDBCSLeadByteEx(page, static_cast<BYTE>(src[i])) ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  return i == 0 ? n : i;
}

// Converts n bytes from one code page to the other through UTF-16, in chunks. Each chunk
// writes exactly as many bytes as it read (cut, or padded with zeros, in the rare case that
// the two pages give different lengths), so that src and dst may be the same buffer.
void convert_bytes(UINT from, UINT to, const char* src, char* dst, uint32_t n) {
  constexpr uint32_t kChunk = 512;
  WCHAR wide[kChunk];
  char narrow[kChunk * 2];
  while (n > 0) {
    uint32_t count = whole_characters(from, src, n < kChunk ? n : kChunk);
    int units = MultiByteToWideChar(from, 0, src, static_cast<int>(count), wide, kChunk);
    int bytes = units > 0 ? narrow_from_wide(to, wide, units, narrow, sizeof narrow) : 0;
    for (uint32_t i = 0; i < count; i++) {
      dst[i] = i < static_cast<uint32_t>(bytes) ? narrow[i] : 0;
    }
    src += count;
    dst += count;
    n -= count;
  }
}

}  // namespace

int ansi_max_char_size() {
  CPINFO info;
  if (!GetCPInfo(CP_ACP, &info)) return 1;
  return static_cast<int>(info.MaxCharSize);
}

bool is_ansi_lead_byte(uint8_t byte) { return IsDBCSLeadByte(byte) != FALSE; }

int multibyte_to_wide(CodePage page, const char* src, int srclen, char16_t* dst, int capacity) {
  return MultiByteToWideChar(system_page(page), 0, src, srclen, reinterpret_cast<WCHAR*>(dst),
                             capacity);
}

int wide_to_multibyte(CodePage page, const char16_t* src, int srclen, char* dst, int capacity) {
  return narrow_from_wide(system_page(page), reinterpret_cast<const WCHAR*>(src), srclen, dst,
                          capacity);
}

void oem_to_ansi_bytes(const char* src, char* dst, uint32_t n) {
  convert_bytes(CP_OEMCP, CP_ACP, src, dst, n);
}

void ansi_to_oem_bytes(const char* src, char* dst, uint32_t n) {
  convert_bytes(CP_ACP, CP_OEMCP, src, dst, n);
}

uint8_t upper_ansi_char(uint8_t c) {
  return static_cast<uint8_t>(
      reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(c)))));
}

int compare_ansi_nocase(const char* a, int alen, const char* b, int blen) {
  int result =
      CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, alen, b, blen);
  if (result == CSTR_EQUAL) return 0;
  return result == CSTR_GREATER_THAN ? 1 : -1;  // failure counts as "not equal"
}

int format_v(char* buffer, const char* format, va_list args) {
  return wvsprintfA(buffer, format, args);
}

}  // namespace os
