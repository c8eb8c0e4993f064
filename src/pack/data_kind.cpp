// The text test and the trials of both kinds of blocks.
#include "pack/data_kind.h"

namespace {

// Pieces of a segment that the trial codes, spread over it.
constexpr size_t SAMPLE_PIECES = 4;
constexpr size_t SAMPLE_PIECE = 16u << 10;

size_t control_bytes(const uint8_t* data, size_t size) {
  size_t controls = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t c = data[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) controls++;
  }
  return controls;
}

}  // namespace

bool looks_like_text(const uint8_t* data, size_t size) {
  // Control bytes (and zeros) are rare in text of any language and common in everything else:
  // at most one in a hundred.
  return size > 0 && control_bytes(data, size) * 100 <= size;
}

bool BlockKindChooser::prefer_ppm(const uint8_t* segment, size_t size) {
  // Text with the headers of an archive of small files around it has up to a fifth of control
  // bytes; program code has more.
  const bool after_other = after_other_;
  after_other_ = size == 0 || control_bytes(segment, size) * 5 > size;
  if (after_other_) return false;
  const bool solid = continues_;
  continues_ = true;
  trials_++;
  lz_.begin_entry(solid);
  ppm_.begin_entry(solid);
  const size_t piece = size / SAMPLE_PIECES < SAMPLE_PIECE ? size / SAMPLE_PIECES : SAMPLE_PIECE;
  for (size_t i = 0; i < SAMPLE_PIECES; i++) {
    const uint8_t* at = segment + (piece == 0 ? 0 : i * (size / SAMPLE_PIECES));
    const size_t n = piece == 0 ? size : piece;
    lz_.write(at, n);
    ppm_.write(at, n);
    if (piece == 0) break;
  }
  lz_.end_entry(true);
  ppm_.end_entry(true);
  const size_t lz_size = lz_.output_size();
  const size_t ppm_size = ppm_.output_size();
  lz_.take_output();
  ppm_.take_output();
  // The trial coders are both weaker than the real ones, by about as much. PPM blocks decode
  // several times slower, so they must win by a few percent. Right after other data the real
  // LZ coder has that data in its window, and the trial's does not: the names and strings in
  // the debug data of program files have their likes in the files before and pack smaller
  // in LZ blocks than the trial says (it found PPM 10-25 % smaller on such segments of the DLL
  // corpus, which LZ blocks then packed smaller), so only a clear win counts there.
  if (after_other) return ppm_size * 10 < lz_size * 7;
  return ppm_size * 100 < lz_size * 97;
}
