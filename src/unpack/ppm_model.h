// PpmModel: the context model of PPM blocks (order-n prediction by partial matching with
// information inheritance, one-symbol-context probabilities and secondary escape estimation),
// with its memory in a PpmAllocator. The decoder takes one byte at a time with decode_byte; the
// encoder (src/pack/ppm_encoder.h) runs the same model through the same update routines and
// differs only in how each interval is chosen.
//
// Records live in the heap at 32-bit offsets. A context is one unit: symbol count (16 bits),
// frequency sum (16 bits), state array (32 bits), suffix (32 bits); a context with one symbol
// keeps its state in place of the sum and the array. A state is 6 bytes: symbol, frequency,
// successor (32 bits). A successor at or below the text position is a "raw" one: a place in the
// text whose byte says what follows, turned into a real context when it is first needed.
//
// The model never trusts a reference it follows: one outside the heap ends decoding of the
// entry (decode_byte returns -1) or, inside an update, restarts the model.
#pragma once

#include <stdint.h>

#include "unpack/ppm_allocator.h"
#include "unpack/range_decoder.h"

class PpmEncoder;

class PpmModel {
 public:
  static constexpr int MAX_ORDER = 64;

  PpmModel() = default;
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // A fresh model of the given order (2..64) in a heap of heap_size bytes.
  void start(uint32_t heap_size, int order);
  void free_heap();
  int order() const { return max_order_; }
  // A model has been started and not freed since.
  bool has_context() const { return min_ctx_ != 0 && allocator.heap != nullptr; }
  // 0..255, or -1 for damaged data.
  int decode_byte(RangeDecoder& coder);
  // Decodes bytes into out until limit are stored or one equal to stop is decoded (not
  // stored). Returns the count stored; ended gets the stop byte, -1 for damaged data, or 256
  // when the limit ended the run.
  uint32_t decode_run(RangeDecoder& coder, uint8_t* out, uint32_t limit, uint32_t stop, int& ended);

  PpmAllocator allocator;
  uint32_t restart_count = 0;  // for tests: starts and restarts since construction

 private:
  friend class PpmEncoder;

  struct SeeContext {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };
  struct Interval {
    uint32_t low;
    uint32_t high;
    uint32_t total;
  };

  // Field access by offset.
  uint8_t* at(uint32_t ref) const { return allocator.heap + ref; }
  uint32_t num_stats(uint32_t c) const { return ppm::load16(at(c)); }
  void set_num_stats(uint32_t c, uint32_t v) { ppm::store16(at(c), v); }
  uint32_t summ_freq(uint32_t c) const { return ppm::load16(at(c) + 2); }
  void set_summ_freq(uint32_t c, uint32_t v) { ppm::store16(at(c) + 2, v); }
  uint32_t stats(uint32_t c) const { return ppm::load32(at(c) + 4); }
  void set_stats(uint32_t c, uint32_t v) { ppm::store32(at(c) + 4, v); }
  uint32_t suffix(uint32_t c) const { return ppm::load32(at(c) + 8); }
  void set_suffix(uint32_t c, uint32_t v) { ppm::store32(at(c) + 8, v); }
  static uint32_t one_state(uint32_t c) { return c + 2; }
  uint32_t symbol(uint32_t s) const { return at(s)[0]; }
  uint32_t freq(uint32_t s) const { return at(s)[1]; }
  void set_freq(uint32_t s, uint32_t v) { at(s)[1] = static_cast<uint8_t>(v); }
  uint32_t successor(uint32_t s) const { return ppm::load32(at(s) + 2); }
  void set_successor(uint32_t s, uint32_t v) { ppm::store32(at(s) + 2, v); }
  void set_state(uint32_t s, uint32_t sym, uint32_t f, uint32_t succ) {
    at(s)[0] = static_cast<uint8_t>(sym);
    at(s)[1] = static_cast<uint8_t>(f);
    set_successor(s, succ);
  }
  void swap_states(uint32_t a, uint32_t b);

  // A context record lies wholly in the units area above the text.
  bool valid_context(uint32_t c) const { return above_text(c); }
  // The state array of context c lies wholly in the heap above the text, with room for one
  // state more: a context that escaped gets the new symbol in the spare half unit of an
  // odd-sized array.
  bool valid_stats(uint32_t c) const { return above_text(stats(c)) && num_stats(c) <= 256; }
  // text < ref <= heap_end, in one comparison; the heap's tail room holds what starts there.
  bool above_text(uint32_t ref) const { return ref - allocator.text - 1 < allocator.heap_end - allocator.text; }
  // The state of sym in context c (which has it), or 0 when the array is out of bounds.
  uint32_t find_state(uint32_t c, uint32_t sym) const;

  void restart_model();
  // The symbols of the contexts that escaped are masked out of the ones after them: mask_ is
  // 0 for a masked symbol and 0xFF for any other, so a frequency ANDed with it counts only
  // when unmasked. Set afresh when a symbol's first context escapes.
  void unmask_all() { memset(mask_, 0xFF, sizeof mask_); }
  bool masked(uint32_t sym) const { return mask_[sym] == 0; }
  void mask_symbol(uint32_t sym) { mask_[sym] = 0; }
  uint16_t* bin_slot();
  SeeContext* choose_see(uint32_t diff, uint32_t& escape);
  static uint32_t see_mean(SeeContext* see);
  static void see_update(SeeContext* see);

  // The updates that follow a coded symbol, shared by both directions.
  void hit_first(uint32_t s, uint32_t total);
  void hit_other(uint32_t s);
  void escape_first();
  void binary_hit(uint16_t* cell, uint32_t s);
  void binary_miss(uint16_t* cell, uint32_t s);
  void hit_masked(uint32_t s);
  // The next context to try after an escape; false for a broken suffix chain. steps counts
  // the contexts passed for this symbol: no chain is longer than the maximum order.
  bool step_to_suffix(uint32_t& steps);
  // A symbol coded at the maximum order whose successor is a real context goes straight on
  // there; any other runs the full update.
  void after_symbol() {
    const uint32_t next = successor(found_);
    if (order_fall_ == 0 && next > allocator.text) {
      min_ctx_ = max_ctx_ = next;
      return;
    }
    update_model();
  }
  void update_model();
  // in_suffix: the state of the symbol in the suffix of min_ctx when known, else 0.
  uint32_t create_successors(bool skip, uint32_t in_suffix);
  void rescale();

  // All three inline into the run loop, where the coder's state stays in registers.
  inline int decode_symbol(RangeDecoder& coder);
  inline bool decode_first(RangeDecoder& coder, Interval& interval);
  inline bool decode_masked(RangeDecoder& coder, Interval& interval);

  uint32_t min_ctx_ = 0;
  uint32_t max_ctx_ = 0;
  uint32_t found_ = 0;
  uint32_t num_masked_ = 0;
  uint32_t init_esc_ = 0;
  int32_t order_fall_ = 0;
  int32_t max_order_ = 0;
  int32_t run_length_ = 0;
  int32_t init_rl_ = 0;
  uint32_t prev_success_ = 0;
  uint32_t hi_bits_flag_ = 0;
  bool damaged_ = false;  // a reference outside the heap was met while updating
  uint8_t mask_[256] = {};
  uint16_t bin_prob_[128][64] = {};
  SeeContext see_[25][16] = {};
  SeeContext see_dummy_ = {};
};
