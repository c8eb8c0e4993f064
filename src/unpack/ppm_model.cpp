// PpmModel: model start and restart, and the updates after each coded symbol that touch the
// model's structure (new symbols in the contexts that escaped, successor contexts, rescaling).
// Encoder and decoder both run these; every arithmetic width here is part of the format.
#include "unpack/ppm_model.h"

#include "unpack/ppm_symbol_updates.h"
#include "unpack/ppm_tables.h"

using ppm::UNIT_SIZE;

using ppm::BIN_SCALE;
using ppm::MAX_FREQ;
using ppm::PERIOD_BITS;
using ppm::STATE_SIZE;

void PpmModel::start(uint32_t heap_size, int order) {
  allocator.start(heap_size);
  max_order_ = order;
  see_dummy_ = SeeContext{0, PERIOD_BITS, 0};
  init_esc_ = 0;
  num_masked_ = 0;
  hi_bits_flag_ = 0;
  damaged_ = false;
  restart_model();
}

void PpmModel::free_heap() {
  allocator.free_heap();
  min_ctx_ = max_ctx_ = found_ = 0;
}

void PpmModel::restart_model() {
  unmask_all();
  allocator.init();
  init_rl_ = -(max_order_ < 12 ? max_order_ : 12) - 1;
  const uint32_t root = allocator.alloc_context();
  min_ctx_ = max_ctx_ = root;
  set_suffix(root, 0);
  order_fall_ = max_order_;
  set_num_stats(root, 256);
  set_summ_freq(root, 257);
  const uint32_t states = allocator.alloc_units(256 / 2);
  set_stats(root, states);
  found_ = states;
  for (uint32_t s = 0; s < 256; s++) set_state(states + STATE_SIZE * s, s, 1, 0);
  run_length_ = init_rl_;
  prev_success_ = 0;
  for (uint32_t row = 0; row < 128; row++) {
    for (uint32_t k = 0; k < 8; k++) {
      const uint16_t p = static_cast<uint16_t>(BIN_SCALE - ppm::INIT_BIN_ESC[k] / (row + 2));
      for (uint32_t m = 0; m < 64; m += 8) bin_prob_[row][k + m] = p;
    }
  }
  for (uint32_t row = 0; row < 25; row++) {
    for (uint32_t col = 0; col < 16; col++) see_[row][col] = SeeContext{static_cast<uint16_t>((5 * row + 10) << 3), 3, 4};
  }
  restart_count++;
}

void PpmModel::update_model() {
  const uint32_t fs_symbol = symbol(found_);
  const uint32_t fs_freq = freq(found_);
  uint32_t fs_succ = successor(found_);

  // (a) The symbol gains in the suffix of the context that coded it. Where it sits there is
  // where the successor contexts are built from (the first step of create_successors).
  const uint32_t up = suffix(min_ctx_);
  uint32_t in_suffix = 0;
  if (fs_freq < MAX_FREQ / 4 && up != 0) {
    if (!valid_context(up)) goto restart;
    if (num_stats(up) != 1) {
      uint32_t p = find_state(up, fs_symbol);
      if (p == 0) goto restart;
      if (p != stats(up) && freq(p) >= freq(p - STATE_SIZE)) {
        swap_states(p, p - STATE_SIZE);
        p -= STATE_SIZE;
      }
      in_suffix = p;
      if (freq(p) < MAX_FREQ - 9) {
        set_freq(p, freq(p) + 2);
        set_summ_freq(up, summ_freq(up) + 2);
      }
    } else {
      const uint32_t p = one_state(up);
      if (freq(p) < 32) set_freq(p, freq(p) + 1);
    }
  }

  {
    // (b) At the maximum order only the successor becomes a real context.
    if (order_fall_ == 0) {
      const uint32_t next = create_successors(true, in_suffix);
      if (next == 0) goto restart;
      set_successor(found_, next);
      min_ctx_ = max_ctx_ = next;
      return;
    }

    // (c) The symbol joins the text; new states point just past it.
    allocator.heap[allocator.text++] = static_cast<uint8_t>(fs_symbol);
    uint32_t new_succ = allocator.text;
    if (allocator.text >= allocator.units_start) goto restart;

    // (d) The context that follows.
    if (fs_succ != 0) {
      if (fs_succ <= allocator.text) {
        fs_succ = create_successors(false, in_suffix);
        if (fs_succ == 0) goto restart;
      } else if (!valid_context(fs_succ)) {
        goto restart;
      }
      if (--order_fall_ == 0) {
        new_succ = fs_succ;
        if (max_ctx_ != min_ctx_) allocator.text--;
      }
    } else {
      set_successor(found_, new_succ);
      fs_succ = min_ctx_;
    }

    // (e) Every context that escaped learns the symbol, with a frequency inherited from the
    // context that coded it.
    const uint32_t ns = num_stats(min_ctx_);
    const uint32_t s0 = summ_freq(min_ctx_) - ns - (fs_freq - 1);
    uint32_t steps = 0;
    for (uint32_t c = max_ctx_; c != min_ctx_; c = suffix(c)) {
      if (!valid_context(c) || ++steps > MAX_ORDER) goto restart;
      const uint32_t n1 = num_stats(c);
      if (n1 != 1) {
        // A context that escaped lacks the symbol, so it has room for it.
        if (n1 == 0 || n1 >= 256 || !valid_stats(c)) goto restart;
        if ((n1 & 1) == 0) {
          const uint32_t grown = allocator.expand_units(stats(c), n1 >> 1);
          if (grown == 0) goto restart;
          set_stats(c, grown);
        }
        set_summ_freq(c, summ_freq(c) + (2 * n1 < ns) + 2 * ((4 * n1 <= ns) & (summ_freq(c) <= 8 * n1)));
      } else {
        const uint32_t array = allocator.alloc_units(1);
        if (array == 0) goto restart;
        memcpy(at(array), at(one_state(c)), STATE_SIZE);
        set_stats(c, array);
        const uint32_t f = freq(array);
        set_freq(array, f < MAX_FREQ / 4 - 1 ? 2 * f : MAX_FREQ - 4);
        set_summ_freq(c, freq(array) + init_esc_ + (ns > 3));
      }
      uint32_t cf = 2 * fs_freq * (summ_freq(c) + 6);
      const uint32_t sf = s0 + summ_freq(c);
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        set_summ_freq(c, summ_freq(c) + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        set_summ_freq(c, summ_freq(c) + cf);
      }
      set_state(stats(c) + STATE_SIZE * n1, fs_symbol, cf, new_succ);
      set_num_stats(c, n1 + 1);
    }
    min_ctx_ = max_ctx_ = fs_succ;
    return;
  }

restart:
  restart_model();
}

uint32_t PpmModel::create_successors(bool skip, uint32_t in_suffix) {
  uint32_t c = min_ctx_;
  const uint32_t up = successor(found_);
  const uint32_t fs_symbol = symbol(found_);
  uint32_t chain[MAX_ORDER];
  uint32_t count = 0;
  if (!skip) chain[count++] = found_;
  while (suffix(c) != 0) {
    c = suffix(c);
    if (!valid_context(c)) return 0;
    // The walk's next context is on its way while this one is searched.
    __builtin_prefetch(at(suffix(c)));
    uint32_t s;
    if (num_stats(c) == 1) {
      s = one_state(c);
    } else if (in_suffix != 0) {
      s = in_suffix;
      in_suffix = 0;
    } else {
      s = find_state(c, fs_symbol);
    }
    if (s == 0) return 0;
    if (successor(s) != up) {
      c = successor(s);
      break;
    }
    if (count == MAX_ORDER) return 0;
    chain[count++] = s;
  }
  if (count == 0) return c;
  // The context where the walk stopped is extended: it must be a real one, and the text byte
  // the raw successor points at must lie in the text.
  if (!valid_context(c) || up == 0 || up >= allocator.text + 1) return 0;

  const uint32_t new_symbol = allocator.heap[up];
  const uint32_t new_succ = up + 1;
  uint32_t new_freq;
  if (num_stats(c) != 1) {
    const uint32_t s = find_state(c, new_symbol);
    if (s == 0) return 0;
    const uint32_t cf = freq(s) - 1;
    const uint32_t s0 = summ_freq(c) - num_stats(c) - cf;
    if (2 * cf <= s0) {
      new_freq = 1 + (5 * cf > s0);
    } else {
      new_freq = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
    }
  } else {
    new_freq = freq(one_state(c));
  }
  while (count > 0) {
    const uint32_t context = allocator.alloc_context();
    if (context == 0) return 0;
    set_num_stats(context, 1);
    set_state(one_state(context), new_symbol, new_freq, new_succ);
    set_suffix(context, c);
    set_successor(chain[--count], context);
    c = context;
  }
  return c;
}

void PpmModel::rescale() {
  const uint32_t c = min_ctx_;
  if (!valid_stats(c)) {
    damaged_ = true;
    return;
  }
  const uint32_t a = stats(c);
  const uint32_t n_old = num_stats(c);
  if (found_ < a || found_ >= a + STATE_SIZE * n_old || (found_ - a) % STATE_SIZE != 0) {
    damaged_ = true;
    return;
  }
  // The coded symbol to the front, the others keeping their order.
  uint8_t t[STATE_SIZE];
  memcpy(t, at(found_), STATE_SIZE);
  memmove(at(a) + STATE_SIZE, at(a), found_ - a);
  memcpy(at(a), t, STATE_SIZE);

  set_freq(a, freq(a) + 4);
  set_summ_freq(c, summ_freq(c) + 4);
  int32_t esc = static_cast<int32_t>(summ_freq(c)) - static_cast<int32_t>(freq(a));
  const uint32_t adder = order_fall_ != 0;
  set_freq(a, (freq(a) + adder) >> 1);
  uint32_t total = freq(a);
  for (uint32_t i = 1; i < n_old; i++) {
    const uint32_t s = a + STATE_SIZE * i;
    esc -= static_cast<int32_t>(freq(s));
    set_freq(s, (freq(s) + adder) >> 1);
    total += freq(s);
    if (freq(s) > freq(s - STATE_SIZE)) {
      memcpy(t, at(s), STATE_SIZE);
      uint32_t j = s;
      do {
        memcpy(at(j), at(j - STATE_SIZE), STATE_SIZE);
        j -= STATE_SIZE;
      } while (j != a && t[1] > freq(j - STATE_SIZE));
      memcpy(at(j), t, STATE_SIZE);
    }
  }

  if (freq(a + STATE_SIZE * (n_old - 1)) == 0) {
    uint32_t zeros = 0;
    while (freq(a + STATE_SIZE * (n_old - 1 - zeros)) == 0) zeros++;
    esc += static_cast<int32_t>(zeros);
    set_num_stats(c, n_old - zeros);
    if (n_old - zeros == 1) {
      memcpy(t, at(a), STATE_SIZE);
      do {
        t[1] = static_cast<uint8_t>(t[1] - (t[1] >> 1));
        esc >>= 1;
      } while (esc > 1);
      allocator.free_units(a, (n_old + 1) >> 1);
      memcpy(at(one_state(c)), t, STATE_SIZE);
      found_ = one_state(c);
      return;
    }
  }
  esc -= esc >> 1;
  set_summ_freq(c, total + static_cast<uint32_t>(esc));
  const uint32_t n_new = num_stats(c);
  if (((n_old + 1) >> 1) != ((n_new + 1) >> 1)) set_stats(c, allocator.shrink_units(a, (n_old + 1) >> 1, (n_new + 1) >> 1));
  found_ = stats(c);
}
