// The choice of a filter per entry. Headers that name their layout (PE, WAV, BMP) are trusted;
// a PE image further into the start lets the x86 filter try every block; other data must show
// on a sample that differences along some channel count lower its entropy by at least a sixth,
// and that a fast LZ pass then packs it a tenth smaller.
#include "pack/filter_choice.h"

#include <vector>

#include "pack/audio_code.h"
#include "pack/byte_entropy.h"
#include "pack/data_kind.h"
#include "pack/delta_code.h"
#include "pack/image_code.h"
#include "pack/x86_code.h"

FilterPlan FilterChoice::choose(const uint8_t* head, size_t size, uint64_t entry_size) {
  FilterPlan plan;
  plan.end = entry_size;
  if (is_pe_image(head, size)) {
    plan.kind = FILTER_KIND_X86;
    return plan;
  }
  WavSamples wav;
  if (find_wav_samples(head, size, entry_size, wav)) {
    plan.kind = FILTER_KIND_AUDIO;
    plan.start = wav.start;
    plan.end = wav.end;
    plan.unit = 2 * wav.channels;
    plan.parameter = wav.channels;
    return plan;
  }
  BmpPixels bmp;
  if (find_bmp_pixels(head, size, entry_size, bmp)) {
    plan.start = bmp.start;
    plan.end = bmp.end;
    plan.unit = bmp.stride;
    plan.parameter = bmp.stride;
    // The prediction needs the same byte of the pixel above, a multiple of 3 bytes back; rows
    // with other padding are differenced column by column instead.
    plan.kind = bmp.stride % 3 == 0 ? FILTER_KIND_RGB : FILTER_KIND_DELTA;
    return plan;
  }
  plan = choose_table(head, size, entry_size);
  // Programs inside a bigger file (an archive, a payload): each block's own test decides.
  if (plan.kind == FILTER_KIND_NONE && holds_pe_image(head, size)) {
    plan.kind = FILTER_KIND_X86;
    plan.end = entry_size;
  }
  return plan;
}

FilterPlan FilterChoice::choose_table(const uint8_t* head, size_t size, uint64_t entry_size) {
  FilterPlan plan;
  if (size > FILTER_TRIAL_SAMPLE) size = FILTER_TRIAL_SAMPLE;
  // Too little to earn a record and a program; text is never a table of numbers.
  if (size < 4096 || looks_like_text(head, size)) return plan;
  const DeltaChoice best = best_delta_channels(head, static_cast<uint32_t>(size));
  if (best.bits * 6 > byte_entropy_bits(head, size) * 5) return plan;
  std::vector<uint8_t> packed(size);
  encode_delta_block(head, static_cast<uint32_t>(size), best.channels, packed.data());
  if (trial_size(packed.data(), size) * 10 > trial_size(head, size) * 9) return plan;
  plan.kind = FILTER_KIND_DELTA;
  plan.end = entry_size;
  plan.unit = best.channels;
  plan.parameter = best.channels;
  return plan;
}

size_t FilterChoice::trial_size(const uint8_t* data, size_t size) {
  if (trial_ == nullptr) trial_ = new LzEncoder(LZ_LEVEL_FASTEST);
  trial_->begin_entry(false);
  trial_->write(data, size);
  trial_->end_entry(false);
  const size_t packed = trial_->output_size();
  trial_->take_output();
  return packed;
}
