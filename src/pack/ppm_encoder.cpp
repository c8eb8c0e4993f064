// PpmEncoder: the encoder's side of each coding step, mirroring PpmModel::decode_byte. The
// interval is taken before the model changes, as the decoder takes it.
#include "pack/ppm_encoder.h"

#include "unpack/ppm_symbol_updates.h"

using ppm::BIN_SCALE;
using ppm::STATE_SIZE;

// Codes one byte: first in the current context (the binary estimator when it holds one symbol, the
// frequency list otherwise), then, while the byte is still not found, in each shorter suffix
// context with the symbols already tried masked out, and last updates the model after the symbol.
void PpmEncoder::encode_byte(uint32_t byte) {
  PpmModel& m = model_;
  if (m.num_stats(m.min_ctx_) != 1) {
    encode_first(byte);
  } else {
    encode_binary(byte);
  }
  uint32_t steps = 0;
  while (m.found_ == 0) {
    // Each masked step divides the range again, so the range is widened first, as the decoder
    // widens it between the same steps.
    coder_.normalise();
    // The root holds every byte value, so the walk down the suffixes always ends in a context
    // with the byte unmasked.
    m.step_to_suffix(steps);
    encode_masked(byte);
  }
  m.after_symbol();
  coder_.normalise();
}

// The byte gets the slice of cumulative frequencies in front of it; an escape gets what is left
// after every symbol. With frequencies 5 and 3 and total 10, the second symbol is put(5, 8, 10)
// and an absent byte put(8, 10, 10).
void PpmEncoder::encode_first(uint32_t byte) {
  PpmModel& m = model_;
  const uint32_t total = m.summ_freq(m.min_ctx_);
  uint32_t s = m.stats(m.min_ctx_);
  if (m.symbol(s) == byte) {
    coder_.put(0, m.freq(s), total);
    m.hit_first(s, total);
    return;
  }
  m.prev_success_ = 0;
  uint32_t cum = m.freq(s);
  for (uint32_t i = m.num_stats(m.min_ctx_) - 1; i > 0; i--) {
    s += STATE_SIZE;
    if (m.symbol(s) == byte) {
      coder_.put(cum, cum + m.freq(s), total);
      m.hit_other(s);
      return;
    }
    cum += m.freq(s);
  }
  coder_.put(cum, total, total);
  m.escape_first();
}

void PpmEncoder::encode_binary(uint32_t byte) {
  PpmModel& m = model_;
  // The single symbol owns [0, p) of BIN_SCALE and a miss owns the rest.
  uint16_t* cell = m.bin_slot();
  const uint32_t p = *cell;
  const uint32_t s = PpmModel::one_state(m.min_ctx_);
  if (m.symbol(s) == byte) {
    coder_.put_shift(0, p);
    m.binary_hit(cell, s);
  } else {
    coder_.put_shift(p, BIN_SCALE);
    m.binary_miss(cell, s);
  }
}

void PpmEncoder::encode_masked(uint32_t byte) {
  PpmModel& m = model_;
  const uint32_t ns = m.num_stats(m.min_ctx_);
  // The SEE estimator and its escape count are chosen from the number of symbols still unmasked.
  const uint32_t diff = ns - m.num_masked_;
  uint32_t escape;
  PpmModel::SeeContext* see = m.choose_see(diff, escape);
  uint32_t sum = 0;
  uint32_t low = 0;
  uint32_t hit = 0;
  uint32_t s = m.stats(m.min_ctx_);
  // hit stays 0 when the byte is not among the unmasked symbols.
  for (uint32_t i = 0; i < ns; i++, s += STATE_SIZE) {
    if (m.masked(m.symbol(s))) continue;
    if (m.symbol(s) == byte) {
      low = sum;
      hit = s;
    }
    sum += m.freq(s);
  }
  const uint32_t total = escape + sum;
  if (hit != 0) {
    coder_.put(low, low + m.freq(hit), total);
    PpmModel::see_update(see);
    m.hit_masked(hit);
    return;
  }
  // Escape: every symbol here is masked, so the suffix context codes only the others, and
  // num_masked_ counts them all.
  coder_.put(sum, total, total);
  s = m.stats(m.min_ctx_);
  for (uint32_t i = 0; i < ns; i++, s += STATE_SIZE) m.mask_symbol(m.symbol(s));
  see->summ = static_cast<uint16_t>(see->summ + total);
  m.num_masked_ = ns;
}
