// Name fields: the code-page round trips that decide whether a name needs its Unicode form,
// and the choice between the UTF-8 and the compact form.
#include "pack/name_field.h"

#include <string.h>

#include "fs/strings.h"
#include "pack/unicode_name_encoder.h"

namespace {

// A reader decodes UTF-8 names into 1,023 units with the terminator, compact ones into 1,024,
// and keeps at most 4,095 bytes of the field.
constexpr size_t MAX_UTF8_UNITS = NAME_SIZE - 2;
// The byte limit applies to whichever form is chosen below; the exact OEM-only field is not held
// to it.
constexpr size_t MAX_FIELD_BYTES = 4095;

// Walks both strings together and stops at the first unequal unit. A zero reached with no
// difference so far ends both strings, so strings of unequal length compare false.
bool same_wide(const char16_t* a, const char16_t* b) {
  for (;; a++, b++) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

// Surrogate ranges with exclusive upper bounds: high units are D800 to DBFF, low units DC00 to
// DFFF.
bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

void append_utf8(const char16_t* wide, size_t units, ByteBuffer& out) {
  for (size_t i = 0; i < units; i++) {
    uint32_t code = wide[i];
    // A pair is joined only when its low half is still inside units. A high surrogate at the end,
    // or one followed by anything else, falls through and is written as three bytes. Example: D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i++ consumes the low half.
    if (is_high_surrogate(wide[i]) && i + 1 < units && is_low_surrogate(wide[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    }
    uint8_t bytes[4];
    size_t n;
    if (code < 0x80) {
      bytes[0] = static_cast<uint8_t>(code);
      n = 1;
    } else if (code < 0x800) {
      // Example: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      bytes[0] = static_cast<uint8_t>(0xC0 | code >> 6);
      bytes[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      n = 2;
    } else if (code < 0x10000) {
      bytes[0] = static_cast<uint8_t>(0xE0 | code >> 12);
      bytes[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      n = 3;
    } else {
      // A joined pair is at most 0x10FFFF, so this lead byte is at most 0xF4.
      bytes[0] = static_cast<uint8_t>(0xF0 | code >> 18);
      bytes[1] = static_cast<uint8_t>(0x80 | (code >> 12 & 0x3F));
      bytes[2] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
      bytes[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
      n = 4;
    }
    out.append(bytes, n);
  }
}

bool encode_entry_name(const char16_t* name, ByteBuffer& field, bool* unicode) {
  field.clear();
  *unicode = false;
  char16_t wide[NAME_SIZE];
  size_t units = 0;
  // Up to NAME_SIZE - 1 units are accepted, which leaves room for the terminator. The check runs
  // before the write, so wide never overflows.
  for (; name[units] != 0; units++) {
    if (units == NAME_SIZE - 1) return false;
    wide[units] = name[units] == '/' ? u'\\' : name[units];
  }
  wide[units] = 0;
  if (units == 0) return false;

  // The round trips: wide -> ANSI -> wide, and ANSI -> OEM -> ANSI.
  char ansi[NAME_SIZE], oem[NAME_SIZE], ansi_again[NAME_SIZE];
  char16_t wide_again[NAME_SIZE];
  bool exact = wide_to_ansi(wide, ansi, NAME_SIZE) && ansi_to_wide(ansi, wide_again, NAME_SIZE) &&
               same_wide(wide, wide_again);
  // OEM bytes are made even for a name that failed the first trip, because the compact form stores
  // them in front of its own data.
  ansi_to_oem(ansi, oem);
  if (exact) {
    oem_to_ansi(oem, ansi_again);
    exact = strcmp(ansi, ansi_again) == 0;
  }
  size_t oem_length = strlen(oem);
  if (exact) {
    field.append(reinterpret_cast<const uint8_t*>(oem), oem_length);
    return true;
  }

  *unicode = true;
  ByteBuffer utf8;
  append_utf8(wide, units, utf8);
  ByteBuffer compact;
  compact.append(reinterpret_cast<const uint8_t*>(oem), oem_length);
  compact.push_back(0);
  encode_unicode_name(wide, units, reinterpret_cast<const uint8_t*>(oem), oem_length, compact);
  // Ties go to UTF-8. Past MAX_UTF8_UNITS the compact form is taken however long it is, and the
  // field limit below may then refuse the name.
  bool use_utf8 = units <= MAX_UTF8_UNITS && utf8.length() <= compact.length();
  const ByteBuffer& chosen = use_utf8 ? utf8 : compact;
  if (chosen.length() > MAX_FIELD_BYTES) return false;
  field.append(chosen.data(), chosen.length());
  return true;
}
