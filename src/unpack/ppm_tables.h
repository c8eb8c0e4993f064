// Constant tables of the PPM model: escape-estimate rows by symbol count, one-symbol-context
// columns, the high-bits flag of a symbol, and the starting values of the estimators.
#pragma once

#include <stdint.h>

namespace ppm {

struct ByteTable {
  uint8_t v[256];
  constexpr uint8_t operator[](uint32_t i) const { return v[i]; }
};

// Row of the secondary-escape table for (unmasked symbols - 1): 0, 1, 2, then each row one
// value longer than the row before.
constexpr ByteTable make_esc_row() {
  ByteTable t{};
  uint32_t i = 0;
  for (; i < 3; i++) t.v[i] = static_cast<uint8_t>(i);
  uint32_t row = 3;
  uint32_t length = 1;
  while (i < 256) {
    for (uint32_t n = 0; n < length && i < 256; n++) t.v[i++] = static_cast<uint8_t>(row);
    row++;
    length++;
  }
  return t;
}

// Column bits of a one-symbol context from (symbols of its suffix - 1).
constexpr ByteTable make_bin_col() {
  ByteTable t{};
  for (uint32_t i = 0; i < 256; i++) t.v[i] = i == 0 ? 0 : i == 1 ? 2 : i <= 10 ? 4 : 6;
  return t;
}

constexpr ByteTable make_high_flag() {
  ByteTable t{};
  for (uint32_t i = 0; i < 256; i++) t.v[i] = i < 0x40 ? 0 : 8;
  return t;
}

constexpr ByteTable ESC_ROW = make_esc_row();
constexpr ByteTable BIN_COL = make_bin_col();
constexpr ByteTable HIGH_FLAG = make_high_flag();
constexpr uint8_t EXP_ESCAPE[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint16_t INIT_BIN_ESC[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace ppm
