// Which blocks suit a stretch of data. Text-like bytes (few control bytes) are tried both ways:
// samples of every segment go through a small LZ encoder and a small PPM model that each run
// on as one solid stream, so that both have the context the real coders would have, and PPM
// blocks are chosen where they pack the samples clearly smaller. Program code, tables of binary
// numbers and media stay in LZ blocks without a trial.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/lz_encoder.h"
#include "pack/ppm_block_encoder.h"

// Mostly printable bytes, line ends and tabs, with hardly any zeros or control bytes.
bool looks_like_text(const uint8_t* data, size_t size);

class BlockKindChooser {
 public:
  explicit BlockKindChooser(const PpmSettings& ppm) : ppm_(trial_settings(ppm)) {}

  // Whether PPM blocks pack this segment (up to a few hundred kilobytes) smaller. Its samples
  // join the trial streams.
  bool prefer_ppm(const uint8_t* segment, size_t size);

  uint64_t trials() const { return trials_; }
  // Forgets the data so far: a non-solid entry packs the same whatever was packed before it.
  void restart() {
    continues_ = false;
    after_other_ = false;
  }

 private:
  // The model of the real blocks, in no more memory than the samples can fill.
  static PpmSettings trial_settings(PpmSettings ppm) {
    if (ppm.memory_mb > 16) ppm.memory_mb = 16;
    return ppm;
  }

  // The samples are an eighth of each segment: a window an eighth of the real one reaches over
  // as many segments as the real coder's does.
  static constexpr uint32_t TRIAL_WINDOW = LZ_WINDOW_SIZE / 8;

  LzEncoder lz_{2, LzEncoder::REBASE_ABOVE, TRIAL_WINDOW};
  PpmBlockEncoder ppm_;
  uint64_t trials_ = 0;
  bool continues_ = false;    // the trial streams go on from the segments before
  bool after_other_ = false;  // the segment before was not text-like
};
