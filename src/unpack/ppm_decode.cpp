// PpmModel::decode_byte: choosing each interval by the range decoder's count. The encoder's
// mirror image, choosing by the known symbol, is src/pack/ppm_encoder.cpp.
#include "unpack/ppm_model.h"
#include "unpack/ppm_symbol_updates.h"

using ppm::BIN_SCALE;
using ppm::STATE_SIZE;

__attribute__((always_inline)) inline int PpmModel::decode_symbol(RangeDecoder& coder) {
  if (!valid_context(min_ctx_) || damaged_) return -1;
  Interval interval;
  if (num_stats(min_ctx_) != 1) {
    // The suffix is where an escape goes and where the update starts.
    __builtin_prefetch(at(suffix(min_ctx_)));
    if (!valid_stats(min_ctx_) || !decode_first(coder, interval)) return -1;
    coder.take(interval.low, interval.high);
  } else {
    uint16_t* cell = bin_slot();
    const uint32_t p = *cell;
    if (coder.below_shift(p)) {
      coder.take(0, p);
      binary_hit(cell, one_state(min_ctx_));
    } else {
      coder.take(p, BIN_SCALE);
      binary_miss(cell, one_state(min_ctx_));
    }
  }
  uint32_t steps = 0;
  while (found_ == 0) {
    coder.normalise();
    if (!step_to_suffix(steps) || !valid_stats(min_ctx_) || !decode_masked(coder, interval)) return -1;
    coder.take(interval.low, interval.high);
  }
  // Read before the update: a rescale or a restart moves the state.
  const int sym = static_cast<int>(symbol(found_));
  // The successor is the next context (or, raw, the text byte that extends one): its first
  // touch is the usual cache miss of a large model, so it is fetched while the update runs.
  __builtin_prefetch(at(successor(found_)));
  after_symbol();
  if (damaged_) return -1;
  coder.normalise();
  return sym;
}

// A run of one: the coding step is inlined in one place only.
int PpmModel::decode_byte(RangeDecoder& coder) {
  uint8_t byte;
  int ended;
  return decode_run(coder, &byte, 1, 256, ended) == 1 ? byte : ended;
}

uint32_t PpmModel::decode_run(RangeDecoder& coder, uint8_t* out, uint32_t limit, uint32_t stop, int& ended) {
  // The model's byte stores could alias the caller's coder; a local copy stays in registers.
  RangeDecoder local(coder);
  uint32_t n = 0;
  ended = 256;
  for (; n < limit; n++) {
    const int c = decode_symbol(local);
    if (c < 0 || static_cast<uint32_t>(c) == stop) {
      ended = c;
      break;
    }
    out[n] = static_cast<uint8_t>(c);
  }
  coder.copy_state(local);
  return n;
}

__attribute__((always_inline)) inline bool PpmModel::decode_first(RangeDecoder& coder, Interval& interval) {
  const uint32_t total = summ_freq(min_ctx_);
  if (!coder.scale(total)) return false;
  const uint32_t target = coder.target();
  const uint32_t step = coder.range;
  if (target >= total * step) return false;
  uint32_t s = stats(min_ctx_);
  uint32_t cum = freq(s);
  if (target < cum * step) {
    interval.low = 0;
    interval.high = cum;
    hit_first(s, total);
    return true;
  }
  // Only a damaged model gets here without the previous symbol's state.
  if (found_ == 0) return false;
  prev_success_ = 0;
  for (uint32_t i = num_stats(min_ctx_) - 1; i > 0; i--) {
    s += STATE_SIZE;
    cum += freq(s);
    if (cum * step > target) {
      interval.low = cum - freq(s);
      interval.high = cum;
      hit_other(s);
      return true;
    }
  }
  interval.low = cum;
  interval.high = total;
  escape_first();
  return true;
}

__attribute__((always_inline)) inline bool PpmModel::decode_masked(RangeDecoder& coder, Interval& interval) {
  const uint32_t ns = num_stats(min_ctx_);
  if (ns < num_masked_) return false;
  const uint32_t diff = ns - num_masked_;
  uint32_t escape;
  SeeContext* see = choose_see(diff, escape);
  const uint32_t first = stats(min_ctx_);
  const uint8_t* const states = at(first);
  const uint8_t* const end = states + STATE_SIZE * ns;
  // Two states a pass, in two sums: the root's 256 states make this the longest loop.
  const uint8_t* p = states;
  uint32_t sum = (ns & 1) != 0 ? p[1] & mask_[p[0]] : 0;
  uint32_t sum_odd = 0;
  for (p += STATE_SIZE * (ns & 1); p != end; p += 2 * STATE_SIZE) {
    sum += static_cast<uint32_t>(p[1]) & mask_[p[0]];
    sum_odd += static_cast<uint32_t>(p[STATE_SIZE + 1]) & mask_[p[STATE_SIZE]];
  }
  sum += sum_odd;
  const uint32_t total = escape + sum;
  if (!coder.scale(total)) return false;
  const uint32_t target = coder.target();
  const uint32_t step = coder.range;
  if (target >= total * step) return false;
  if (target < sum * step) {
    // A masked state adds nothing, so the first state to pass the count is an unmasked one.
    uint32_t cum = 0;
    for (p = states;; p += STATE_SIZE) {
      cum += p[1] & mask_[p[0]];
      if (cum * step > target) break;
    }
    interval.low = cum - p[1];
    interval.high = cum;
    see_update(see);
    hit_masked(first + static_cast<uint32_t>(p - states));
    return true;
  }
  interval.low = sum;
  interval.high = total;
  for (p = states; p != end; p += STATE_SIZE) mask_symbol(p[0]);
  see->summ = static_cast<uint16_t>(see->summ + total);
  num_masked_ = ns;
  return true;
}
