// The text test: control bytes (other than tab, line feed, carriage return, form feed and
// escape) and zeros are rare in text of any language and common in everything else.
#include "pack/data_kind.h"

bool looks_like_text(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  size_t controls = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) controls++;
  }
  // At most one in a hundred.
  return controls * 100 <= size;
}
