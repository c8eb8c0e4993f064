// Which filter suits an entry, decided once from its first bytes: x86 code in PE images, the
// samples of 16-bit PCM WAV files, the pixels of 24-bit BMP files, and other binary data that
// behaves like interleaved channels (fixed-width tables) where a cheap estimate and a trial on a
// sample say the delta filter clearly pays.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/lz_encoder.h"

enum FilterKind { FILTER_KIND_NONE, FILTER_KIND_X86, FILTER_KIND_DELTA, FILTER_KIND_AUDIO, FILTER_KIND_RGB };

struct FilterPlan {
  FilterKind kind = FILTER_KIND_NONE;
  uint64_t start = 0;      // the entry's bytes the filter may cover: [start, end)
  uint64_t end = 0;
  uint32_t unit = 1;       // filtered blocks are whole multiples of it (records, frames, rows)
  uint32_t parameter = 0;  // delta and audio: channels; RGB: bytes per row
};

// Bytes of the entry's start that the choice looks at, and of them the sample for the trial.
constexpr size_t FILTER_CHOICE_HEAD = 0x38000;
constexpr size_t FILTER_TRIAL_SAMPLE = 0x10000;

class FilterChoice {
 public:
  FilterChoice() = default;
  ~FilterChoice() { delete trial_; }
  FilterChoice(const FilterChoice&) = delete;
  FilterChoice& operator=(const FilterChoice&) = delete;

  FilterPlan choose(const uint8_t* head, size_t size, uint64_t entry_size);

 private:
  FilterPlan choose_table(const uint8_t* head, size_t size, uint64_t entry_size);
  size_t trial_size(const uint8_t* data, size_t size);

  LzEncoder* trial_ = nullptr;  // made for the first table that gets as far as a trial
};
