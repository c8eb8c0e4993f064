// PpmModel: the estimators and the updates that follow each coded symbol, inline in the
// decoder's and the encoder's coding step. Every arithmetic width here is part of the format.
#pragma once

#include "unpack/ppm_model.h"
#include "unpack/ppm_tables.h"

namespace ppm {

constexpr uint32_t STATE_SIZE = 6;
constexpr uint32_t MAX_FREQ = 124;
constexpr uint32_t BIN_SCALE = 1u << 14;
constexpr uint32_t INTERVAL = 128;
constexpr uint32_t PERIOD_BITS = 7;

// The adaptation step of a one-symbol-context probability.
inline uint32_t bin_mean(uint32_t p) { return (p + (1u << (PERIOD_BITS - 2))) >> PERIOD_BITS; }

}  // namespace ppm

// Copies through a temporary because the two states may share no alignment and each holds a 32-bit
// successor at byte 2.
inline void PpmModel::swap_states(uint32_t a, uint32_t b) {
  uint8_t t[ppm::STATE_SIZE];
  memcpy(t, at(a), ppm::STATE_SIZE);
  memcpy(at(a), at(b), ppm::STATE_SIZE);
  memcpy(at(b), t, ppm::STATE_SIZE);
}

// A linear scan that returns the offset of the first state holding sym; it also returns 0 when no
// state in the array holds it.
inline uint32_t PpmModel::find_state(uint32_t c, uint32_t sym) const {
  if (!valid_stats(c)) return 0;
  const uint32_t first = stats(c);
  const uint8_t* const start = at(first);
  const uint8_t* const end = start + ppm::STATE_SIZE * num_stats(c);
  for (const uint8_t* p = start; p != end; p += ppm::STATE_SIZE) {
    if (*p == sym) return first + static_cast<uint32_t>(p - start);
  }
  return 0;
}

// Column bits: prev_success_ adds 1, BIN_COL adds 0/2/4/6, hi_bits_flag_ adds 8, HIGH_FLAG of this
// symbol adds 16, and a negative run_length_ shifted right by 26 leaves bit 5, adding 32, so the
// column peaks at 63. A suffix outside the heap marks the model damaged and counts as one symbol.
inline uint16_t* PpmModel::bin_slot() {
  const uint8_t* const st = at(one_state(min_ctx_));
  hi_bits_flag_ = ppm::HIGH_FLAG[symbol(found_)];
  const uint32_t up = suffix(min_ctx_);
  uint32_t suffix_stats = 1;
  if (valid_context(up)) {
    suffix_stats = num_stats(up);
  } else {
    damaged_ = true;
  }
  // The frequency 1 maps to row 0 and 128 to row 127; the mask keeps any byte inside the 128 rows.
  const uint32_t row = (st[1] - 1u) & 127;
  const uint32_t col = prev_success_ + ppm::BIN_COL[(suffix_stats - 1) & 255] + hi_bits_flag_ +
                       2 * ppm::HIGH_FLAG[st[0]] + ((static_cast<uint32_t>(run_length_ >> 26)) & 0x20);
  return &bin_prob_[row][col];
}

// The root with all 256 symbols has nothing to mask into, so it gets the dummy with escape 1.
// Columns use bits 1, 2, 4 and the 8 of hi_bits_flag_, at most 15; ESC_ROW tops out at 24, inside
// the 25 rows.
inline PpmModel::SeeContext* PpmModel::choose_see(uint32_t diff, uint32_t& escape) {
  const uint32_t ns = num_stats(min_ctx_);
  const uint32_t up = suffix(min_ctx_);
  if (ns == 256 || !valid_context(up)) {
    if (ns != 256) damaged_ = true;
    escape = 1;
    return &see_dummy_;
  }
  const uint32_t col = (static_cast<int32_t>(diff) < static_cast<int32_t>(num_stats(up)) - static_cast<int32_t>(ns)) +
                       2 * (summ_freq(min_ctx_) < 11 * ns) + 4 * (num_masked_ > diff) + hi_bits_flag_;
  SeeContext* see = &see_[ppm::ESC_ROW[(diff - 1) & 255]][col];
  escape = see_mean(see);
  return see;
}

// With summ 80 and shift 3 this returns 10 and leaves 70; a zero result becomes 1, so an escape
// count is never zero.
inline uint32_t PpmModel::see_mean(SeeContext* see) {
  const uint32_t r = see->summ >> see->shift;
  see->summ = static_cast<uint16_t>(see->summ - r);
  return r + (r == 0);
}

// Doubling summ as shift grows keeps summ >> shift the same mean; from shift 3 the next period
// counts 24 updates.
inline void PpmModel::see_update(SeeContext* see) {
  if (see->shift < ppm::PERIOD_BITS && --see->count == 0) {
    see->summ = static_cast<uint16_t>(see->summ * 2);
    see->count = static_cast<uint8_t>(3 << see->shift++);
  }
}

inline void PpmModel::hit_first(uint32_t s, uint32_t total) {
  // The test uses the frequency before its +4.
  prev_success_ = 2 * freq(s) > total;
  run_length_ += static_cast<int32_t>(prev_success_);
  found_ = s;
  set_freq(s, freq(s) + 4);
  set_summ_freq(min_ctx_, summ_freq(min_ctx_) + 4);
  if (freq(s) > ppm::MAX_FREQ) rescale();
}

inline void PpmModel::hit_other(uint32_t s) {
  found_ = s;
  set_freq(s, freq(s) + 4);
  set_summ_freq(min_ctx_, summ_freq(min_ctx_) + 4);
  // One swap moves the symbol a single place toward the front, keeping the array roughly in
  // descending frequency.
  if (freq(s) > freq(s - ppm::STATE_SIZE)) {
    swap_states(s, s - ppm::STATE_SIZE);
    found_ = s - ppm::STATE_SIZE;
    if (freq(found_) > ppm::MAX_FREQ) rescale();
  }
}

inline void PpmModel::escape_first() {
  hi_bits_flag_ = ppm::HIGH_FLAG[symbol(found_)];
  const uint32_t n = num_stats(min_ctx_);
  uint32_t s = stats(min_ctx_);
  unmask_all();
  // Every symbol of the escaped context is masked for the suffixes that follow; found_ 0 then
  // means no symbol yet.
  for (uint32_t i = 0; i < n; i++, s += ppm::STATE_SIZE) mask_symbol(symbol(s));
  num_masked_ = n;
  found_ = 0;
}

inline void PpmModel::binary_hit(uint16_t* cell, uint32_t s) {
  found_ = s;
  if (freq(s) < 128) set_freq(s, freq(s) + 1);
  *cell = static_cast<uint16_t>(*cell + ppm::INTERVAL - ppm::bin_mean(*cell));
  prev_success_ = 1;
  run_length_++;
}

inline void PpmModel::binary_miss(uint16_t* cell, uint32_t s) {
  *cell = static_cast<uint16_t>(*cell - ppm::bin_mean(*cell));
  init_esc_ = ppm::EXP_ESCAPE[*cell >> 10];
  num_masked_ = 1;
  unmask_all();
  mask_symbol(symbol(s));
  prev_success_ = 0;
  found_ = 0;
}

inline void PpmModel::hit_masked(uint32_t s) {
  found_ = s;
  set_freq(s, freq(s) + 4);
  set_summ_freq(min_ctx_, summ_freq(min_ctx_) + 4);
  if (freq(s) > ppm::MAX_FREQ) rescale();
  // init_rl_ is negative, so the run counts up again from below zero.
  run_length_ = init_rl_;
}

inline bool PpmModel::step_to_suffix(uint32_t& steps) {
  do {
    if (++steps > MAX_ORDER) return false;
    order_fall_++;
    min_ctx_ = suffix(min_ctx_);
    if (!valid_context(min_ctx_)) return false;
  } while (num_stats(min_ctx_) == num_masked_);
  return true;
}
