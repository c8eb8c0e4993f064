// LzDecoder: the LZ symbol loop. Symbols are decoded through packed table entries (lz_tables.h):
// one lookup gives what a code stands for, how many bits it takes with its extra bits, and how
// many of those are extra bits, so a literal is a lookup, a shift and a store, and a match
// length or distance takes its extra bits in the same step as its code.
#include <string.h>

#include <type_traits>

#include "unpack/lz_decoder.h"
#include "unpack/lz_match_copy.h"

namespace {

using namespace lz;

// A 64-bit word holds a whole match after one refill up to its low-distance code (a main code
// with 5 length bits, then a distance code with 14 extra bits); a 32-bit word, only one field
// at a time, and is refilled before each.
constexpr bool WIDE_WORD = BitBuffer::MIN_BITS >= 2 * HuffmanCode::MAX_LENGTH + 5 + 14;

// A fast step decodes up to three literals and then one other symbol: at most 263 bytes of
// output, and 15 * 3 + (15 + 5) + (15 + 14) + 15 = 109 bits, less than 14 bytes, of input.
constexpr uint32_t FAST_STEP_INPUT = 14;
static_assert(3 + 260 <= LzDecoder::MAX_PASS_OUTPUT, "a fast step fits the room a pass is given");

// Where the next byte of the window goes: a pointer in the 32-bit build, one register where a
// position beside the window's base takes two of its seven; a position in the 64-bit build,
// which runs faster on it. A plain scalar either way, so that it stays in a register.
typedef std::conditional_t<(sizeof(void*) < 8), uint8_t*, uint32_t> WriteCursor;

// One of each pair serves a build.
[[maybe_unused]] inline uint8_t* cursor_at(uint8_t*, uint8_t* cursor) { return cursor; }
[[maybe_unused]] inline uint8_t* cursor_at(uint8_t* window, uint32_t cursor) { return window + cursor; }
[[maybe_unused]] inline uint32_t cursor_pos(const uint8_t* window, const uint8_t* cursor) {
  return static_cast<uint32_t>(cursor - window);
}
[[maybe_unused]] inline uint32_t cursor_pos(const uint8_t*, uint32_t cursor) { return cursor; }
[[maybe_unused]] inline void place_cursor(uint8_t*& cursor, uint8_t* window, uint32_t pos) { cursor = window + pos; }
[[maybe_unused]] inline void place_cursor(uint32_t& cursor, uint8_t*, uint32_t pos) { cursor = pos; }

// The state of the loop in locals, held in registers: the window's byte stores could alias
// the decoder's fields, which would then be reloaded after each of them.
class SymbolLoop {
 public:
  explicit SymbolLoop(LzDecoder& decoder)
      : bits(decoder.input),
        d(decoder),
        out(decoder.window),
        cursor(),
        last_dist(decoder.repeat_dist),
        last_length(decoder.repeat_length),
        low_repeat(decoder.low_bits_repeat),
        low_bits(decoder.last_low_bits) {
    memcpy(recent, decoder.recent_dists, sizeof recent);
    place_cursor(cursor, out, decoder.window_pos);
  }

  void end() {
    bits.end(d.input);
    d.window_pos = out_pos();
    memcpy(d.recent_dists, recent, sizeof recent);
    d.repeat_dist = last_dist;
    d.repeat_length = last_length;
    d.low_bits_repeat = low_repeat;
    d.last_low_bits = low_bits;
  }

  // One pass of the decoding loop as the caller has checked it: one symbol, whatever it may
  // read or write. Near the end of damaged input this is what decides how far decoding goes:
  // a symbol is decoded when it starts no later than the end of the data. 256 or 257 when one
  // of those ends the run, else 0.
  __attribute__((always_inline)) uint32_t careful_step() {
    bits.refill();
    const uint32_t entry = resolved_main_entry();
    if (is_literal(entry)) {
      put_literal(entry);
      return 0;
    }
    return other_symbol<false>(entry);
  }

  // Refills the word and looks up the main entry of the next fast step. A step does this before
  // its match copy: the loads of the next lookup are then under way while the copy runs, and
  // are not thrown away when a branch of the copy was mispredicted.
  void preload() {
    bits.refill();
    pending = main_entry();
  }

  // Up to three literals and one other symbol, starting from the preloaded entry; pos is below
  // WINDOW_SIZE - MAX_PASS_OUTPUT and the input holds the step's bytes.
  // A literal from the main lookup takes at most MAIN_LOOKUP_BITS, so one refill serves the
  // lookups of two literals in a 32-bit word and of three in a 64-bit one. Before any other
  // symbol the word is refilled: the entry was looked up with bits to spare, and the refill
  // keeps the word's top bits.
  __attribute__((always_inline)) uint32_t fast_step() {
    constexpr bool TWO_PER_REFILL = BitBuffer::MIN_BITS >= 2 * MAIN_LOOKUP_BITS;
    constexpr bool THREE_PER_REFILL = BitBuffer::MIN_BITS >= 3 * MAIN_LOOKUP_BITS;
    uint32_t entry = pending;
    if (is_literal(entry)) {
      put_literal(entry);
      if (!TWO_PER_REFILL) bits.refill();
      entry = main_entry();
      bool refilled = false;
      if (is_literal(entry)) {
        put_literal(entry);
        if (!THREE_PER_REFILL) {
          bits.refill();
          refilled = true;
        }
        entry = main_entry();
        if (is_literal(entry)) {
          put_literal(entry);
          preload();
          return 0;
        }
      }
      if (!refilled) bits.refill();
    }
    return other_symbol<true>(entry);
  }

  BitBuffer bits;
  LzDecoder& d;
  uint8_t* const out;
  WriteCursor cursor;

  uint8_t* next_out() const { return cursor_at(out, cursor); }
  uint32_t out_pos() const { return cursor_pos(out, cursor); }
  void advance(uint32_t n) { cursor += n; }
  void move_to(uint32_t pos) { place_cursor(cursor, out, pos); }

 private:
  static bool is_literal(uint32_t entry) { return static_cast<int32_t>(entry) < 0; }

  uint32_t main_entry() const { return d.main_table.entries[bits.peek_top(MAIN_LOOKUP_BITS)]; }
  // The entry of the next code, a long one included.
  uint32_t resolved_main_entry() const {
    const uint32_t entry = main_entry();
    return entry == 0 ? d.main_table.long_entry(bits.peek_bits(), SYMBOL_ENTRIES.main) : entry;
  }

  void put_literal(uint32_t entry) {
    *next_out() = static_cast<uint8_t>(entry >> ENTRY_VALUE_SHIFT);
    advance(1);
    bits.consume(entry);
  }

  // The value of an entry plus the extra bits taken with its code; both are consumed.
  uint32_t take_value(uint32_t entry) {
    const uint32_t n = entry & ENTRY_CONSUMED_MASK;
    const uint32_t value = (entry >> ENTRY_VALUE_SHIFT) + bits.peek_tail(n, (entry >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK);
    bits.consume(entry);
    return value;
  }

  void push_recent(uint32_t distance) {
    recent[3] = recent[2];
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = distance;
  }

  // Recent distance k moves to the front (written out: as a loop it becomes a call of memmove).
  uint32_t take_recent(uint32_t k) {
    const uint32_t distance = recent[k];
    if (k >= 3) recent[3] = recent[2];
    if (k >= 2) recent[2] = recent[1];
    if (k >= 1) recent[1] = recent[0];
    recent[0] = distance;
    return distance;
  }

  // A distance code with its extra bits and low-distance code. A 64-bit word holds at least 36
  // bits here, enough for code and extra bits; a refilled 32-bit word holds 24, enough for a
  // code from the lookup (10 bits and at most 14 extra ones) but not always for a longer one.
  __attribute__((always_inline)) uint32_t read_distance() {
    if (!WIDE_WORD) bits.refill();
    uint32_t entry = d.dist_table.entries[bits.peek_top(DIST_LOOKUP_BITS)];
    if (entry == 0) entry = d.dist_table.long_entry(bits.peek_bits(), SYMBOL_ENTRIES.dist);
    const uint32_t n = entry & ENTRY_CONSUMED_MASK;
    const uint32_t extra_bits = (entry >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK;
    uint32_t extra;
    if (WIDE_WORD || n <= BitBuffer::MIN_BITS) {
      extra = bits.peek_tail(n, extra_bits);
      bits.consume(entry);
    } else {
      bits.skip_bits(n - extra_bits);
      bits.refill();
      extra = bits.read_bits(extra_bits);
    }
    const uint32_t base = entry >> DIST_BASE_SHIFT;
    if ((entry & DIST_LOW_CODED) == 0) return base + extra;
    if (low_repeat > 0) {
      low_repeat--;
    } else {
      bits.refill();
      uint32_t low = d.low_dist_table.entries[bits.peek_top(LOW_DIST_LOOKUP_BITS)];
      if (low == 0) low = d.low_dist_table.long_entry(bits.peek_bits(), SYMBOL_ENTRIES.low_dist);
      bits.consume(low);
      low >>= ENTRY_VALUE_SHIFT;
      if (low == LOW_DIST_REPEAT) {
        low_repeat = LOW_DIST_REPEAT_COUNT;
      } else {
        low_bits = low;
      }
    }
    return ((base + extra) << 4) + low_bits + 1;
  }

  // Any symbol but a literal from the main lookup (a literal with a long code included), with
  // at least 24 bits held.
  template <bool FAST>
  __attribute__((always_inline)) uint32_t other_symbol(uint32_t entry) {
    uint32_t kind = entry & KIND_MASK;
    if (entry == 0) {
      entry = d.main_table.long_entry(bits.peek_bits(), SYMBOL_ENTRIES.main);
      kind = entry & KIND_MASK;
      if (kind == KIND_LITERAL) {
        put_literal(entry);
        if (FAST) preload();
        return 0;
      }
    }
    uint32_t length;
    uint32_t distance;
    if (kind == KIND_MATCH) {
      length = take_value(entry);
      distance = read_distance();
      length += (distance >= LONG_DISTANCE_1) + (distance >= LONG_DISTANCE_2);
      push_recent(distance);
    } else if (kind == KIND_RECENT) {
      bits.consume(entry);
      distance = take_recent(entry >> ENTRY_VALUE_SHIFT);
      if (!WIDE_WORD) bits.refill();
      uint32_t rep = d.rep_length_table.entries[bits.peek_top(REP_LENGTH_LOOKUP_BITS)];
      if (rep == 0) rep = d.rep_length_table.long_entry(bits.peek_bits(), SYMBOL_ENTRIES.rep_length);
      length = take_value(rep);
    } else if (kind == KIND_REPEAT) {
      bits.consume(entry);
      if (last_length == 0) {
        if (FAST) preload();
        return 0;
      }
      length = last_length;
      distance = last_dist;
    } else if (kind == KIND_SHORT) {
      distance = take_value(entry);
      length = 2;
      push_recent(distance);
    } else {
      // End of block or a filter record: the caller reads on from the BitReader.
      bits.consume(entry);
      return entry >> ENTRY_VALUE_SHIFT;
    }
    last_dist = distance;
    last_length = length;
    if (FAST) preload();
    const uint32_t pos = out_pos();
    if (FAST && distance <= pos) {
      copy_forward(next_out(), length, distance);
      advance(length);
    } else {
      move_to(copy_in_window(out, pos, length, distance));
    }
    return 0;
  }

  uint32_t pending = 0;  // the main entry a fast step starts from
  uint32_t last_dist;
  uint32_t last_length;
  uint32_t low_repeat;
  uint32_t low_bits;
  uint32_t recent[4];
};

// Every pass of the loop in decode_blocks decodes one symbol after its checks. This runs the
// first such pass, and then fast steps for as long as the checks would let them through
// without doing anything: each step starts more than MAX_PASS_OUTPUT bytes short of unflushed
// data and of the window's end, and with the bytes it may consume below refill_mark, so that
// its symbols have the whole input they need ahead of them and its matches never wrap their
// destination.
__attribute__((always_inline)) inline uint32_t run_symbols(LzDecoder& d) {
  constexpr uint32_t WINDOW_SIZE = LzDecoder::WINDOW_SIZE;
  constexpr uint32_t MAX_PASS_OUTPUT = LzDecoder::MAX_PASS_OUTPUT;
  const uint32_t room = d.flushed_pos == d.window_pos ? WINDOW_SIZE : (d.flushed_pos - d.window_pos) & WINDOW_MASK;
  const uint32_t span = room > MAX_PASS_OUTPUT ? room - MAX_PASS_OUTPUT : 0;
  const uint32_t fast_end =
      d.window_pos + span < WINDOW_SIZE - MAX_PASS_OUTPUT ? d.window_pos + span : WINDOW_SIZE - MAX_PASS_OUTPUT;
  const int32_t input_room = d.input.refill_mark - static_cast<int32_t>(FAST_STEP_INPUT);
  const uint8_t* const input_limit = d.input.buffer + (input_room > 0 ? input_room : 0);

  SymbolLoop loop(d);
  uint32_t stop_symbol = loop.careful_step();
  // The end as a cursor: a pointer compare in the 32-bit build, without the window's base.
  WriteCursor fast_limit;
  place_cursor(fast_limit, loop.out, fast_end);
  if (stop_symbol == 0 && loop.cursor < fast_limit && loop.bits.next <= input_limit) {
    // Each fast step preloads the next one's entry, which the checks see refilled already.
    loop.preload();
    do {
      stop_symbol = loop.fast_step();
    } while (stop_symbol == 0 && loop.cursor < fast_limit && loop.bits.next <= input_limit);
  }
  loop.end();
  return stop_symbol;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__BMI2__)
#define ZUB_BMI2_VARIANT 1
// The same loop with shifts and masks that take their count from any register (shlx, shrx,
// bzhi): without them every variable shift needs the count in cl. It also takes SSE2, which
// every processor with BMI2 has and the 32-bit build does not assume elsewhere.
__attribute__((target("bmi2,sse2"))) uint32_t run_symbols_bmi2(LzDecoder& d) { return run_symbols(d); }
#endif

#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2__)
#define ZUB_SSE2_VARIANT 1
// For 32-bit processors with SSE2 but not BMI2: match copies move 16 bytes in one load and
// one store instead of four of each.
__attribute__((target("sse2"))) uint32_t run_symbols_sse2(LzDecoder& d) { return run_symbols(d); }
#endif

}  // namespace

uint32_t LzDecoder::decode_lz_symbols() {
  // Loads of what the runtime found at start-up.
#ifdef ZUB_BMI2_VARIANT
  if (__builtin_cpu_supports("bmi2") && __builtin_cpu_supports("sse2")) return run_symbols_bmi2(*this);
#endif
#ifdef ZUB_SSE2_VARIANT
  if (__builtin_cpu_supports("sse2")) return run_symbols_sse2(*this);
#endif
  return run_symbols(*this);
}
