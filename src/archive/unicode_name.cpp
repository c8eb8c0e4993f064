// decode_unicode_name. Every operation's operands are checked against count first: a name field
// cut inside an operation ends the name there instead of reading the bytes that follow it.
#include "archive/unicode_name.h"

void decode_unicode_name(const uint8_t* narrow, const uint8_t* encoded, size_t count, char16_t* out,
                         size_t capacity) {
  if (capacity == 0) return;
  // The high byte shared by the one-byte operations.
  unsigned high = count > 0 ? encoded[0] : 0;
  size_t i = 1;
  size_t j = 0;
  unsigned flags = 0;
  int flag_bits = 0;
  // Four operations per flag byte, two bits each.
  while (i < count && j < capacity) {
    if (flag_bits == 0) {
      flags = encoded[i++];
      flag_bits = 8;
    }
    unsigned op = flags >> 6;
    size_t operands = op == 2 ? 2 : 1;
    if (op == 3 && i < count && (encoded[i] & 0x80)) operands = 2;
    if (i >= count || count - i < operands) break;
    switch (op) {
      case 0:
        out[j++] = encoded[i++];
        break;
      case 1:
        out[j++] = static_cast<char16_t>(encoded[i++] + 256 * high);
        break;
      case 2:
        out[j++] = static_cast<char16_t>(encoded[i] + 256 * encoded[i + 1]);
        i += 2;
        break;
      default: {
        unsigned run = encoded[i++];
        if (run & 0x80) {
          unsigned correction = encoded[i++];
          for (unsigned k = (run & 0x7F) + 2; k > 0 && j < capacity; k--, j++) {
            out[j] = static_cast<char16_t>(((narrow[j] + correction) & 0xFF) + 256 * high);
          }
        } else {
          for (unsigned k = run + 2; k > 0 && j < capacity; k--, j++) out[j] = narrow[j];
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flag_bits -= 2;
  }
  // The terminator, within capacity.
  out[j < capacity ? j : capacity - 1] = 0;
}
