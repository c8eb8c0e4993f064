// The text test and the trial of both kinds of blocks.
#include "pack/data_kind.h"

bool looks_like_text(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  size_t controls = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) controls++;
  }
  // Control bytes (and zeros) are rare in text of any language and common in everything else:
  // at most one in a hundred.
  return controls * 100 <= size;
}

bool BlockKindTrial::prefer_ppm(const uint8_t* sample, size_t size) {
  if (!looks_like_text(sample, size)) return false;
  lz_.begin_entry(false);
  lz_.write(sample, size);
  lz_.end_entry(false);
  const size_t lz_size = lz_.output_size();
  lz_.take_output();
  ppm_.begin_entry(false);
  ppm_.write(sample, size);
  ppm_.end_entry(false);
  const size_t ppm_size = ppm_.output_size();
  ppm_.take_output();
  return ppm_size * 10 < lz_size * 9;
}
