// Which blocks suit a file: a quick look at its start tells text-like data from program code,
// media and other binary data, and a trial of both kinds of blocks on that start says whether
// PPM blocks pack it clearly smaller than LZ blocks (numbers and tables often do not).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/lz_encoder.h"
#include "pack/ppm_block_encoder.h"

// Bytes of a file's start that the look and the trial take.
constexpr size_t DATA_KIND_SAMPLE = 1u << 18;

// Mostly printable bytes, line ends and tabs, with hardly any zeros or control bytes.
bool looks_like_text(const uint8_t* data, size_t size);

class BlockKindTrial {
 public:
  explicit BlockKindTrial(const PpmSettings& ppm) : ppm_(trial_settings(ppm)) {}

  // Text whose sample packs at least a tenth smaller in PPM blocks than in LZ blocks of a
  // middle level (the final LZ level packs a little smaller still).
  bool prefer_ppm(const uint8_t* sample, size_t size);

 private:
  // The model of the real blocks, in no more memory than a sample can fill.
  static PpmSettings trial_settings(PpmSettings ppm) {
    if (ppm.memory_mb > 16) ppm.memory_mb = 16;
    return ppm;
  }

  LzEncoder lz_{3};
  PpmBlockEncoder ppm_;
};
