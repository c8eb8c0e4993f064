// LzDecoder: entry start, the decoding loop (one symbol per pass), matches and the output of the
// window. Table headers and the end of a block are in lz_block_header.cpp.
#include "unpack/lz_decoder.h"

#include <stdlib.h>
#include <string.h>

#include "fs/error_reporter.h"

namespace {

constexpr uint32_t UNPACK_VERSION_29 = 29;
constexpr uint32_t UNPACK_VERSION_36 = 36;

// The most one pass of the loop can add to the window: a PPM match of 255 + 32 bytes (LZ
// matches reach 258 + 2). Flushing while the room before unflushed data is no larger than that
// keeps every pass short of flushed_pos, so window_pos == flushed_pos always means that nothing
// is waiting. (With a room of only 260, a 260-byte match could land exactly on flushed_pos and a
// whole window of output would then be taken for flushed and overwritten.)
constexpr uint32_t MAX_PASS_OUTPUT = 287;

inline void copy4(uint8_t* to, const uint8_t* from) {
  uint32_t v;
  memcpy(&v, from, sizeof v);
  memcpy(to, &v, sizeof v);
}

inline void copy8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  memcpy(&v, from, sizeof v);
  memcpy(to, &v, sizeof v);
}

inline void copy16(uint8_t* to, const uint8_t* from) {
  uint8_t v[16];
  memcpy(v, from, sizeof v);
  memcpy(to, v, sizeof v);
}

// Chunks of STEP (8 or 16) bytes from the start, then one more ending at the last byte, which
// may cover bytes the chunk before it wrote: it writes them again with the same values. No byte
// past the end is touched (the window there holds the oldest bytes, which later matches may
// still read). length >= STEP. When the source overlaps the destination, it must start at least
// STEP bytes before it: every load then reads bytes that earlier chunks have already written as
// the byte-by-byte copy would have.
template <uint32_t STEP>
inline void copy_chunks(uint8_t* out, const uint8_t* in, uint32_t length) {
  uint32_t i = 0;
  do {
    if (STEP == 16) {
      copy16(out + i, in + i);
    } else {
      copy8(out + i, in + i);
    }
    i += STEP;
  } while (i + STEP <= length);
  if (i < length) {
    if (STEP == 16) {
      copy16(out + length - STEP, in + length - STEP);
    } else {
      copy8(out + length - STEP, in + length - STEP);
    }
  }
}

// Source and destination do not overlap: every byte read is an old one, however the copies
// are cut (the two 4-byte copies of 4..7 bytes write the middle twice, alike).
inline void copy_disjoint(uint8_t* out, const uint8_t* in, uint32_t length) {
  if (length >= 16) {
    copy_chunks<16>(out, in, length);
  } else if (length >= 8) {
    copy_chunks<8>(out, in, length);
  } else if (length >= 4) {
    copy4(out, in);
    copy4(out + length - 4, in + length - 4);
  } else {
    for (uint32_t i = 0; i < length; i++) out[i] = in[i];
  }
}

// For a distance d of 2..7, the smallest multiple of d that is at least 8.
constexpr uint8_t PATTERN_PERIOD[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// The source starts distance = out - in bytes before the destination, within the length: the
// match repeats its last distance bytes. A short distance d is widened: once the first 8 bytes
// are written byte by byte, out[j] = out[j - d] = out[j - 2d] = ..., so the rest can be copied
// in chunks from the multiple of d that is at least 8 bytes back (for j >= 8 the steps back to
// it never reach before the destination's start).
inline void copy_overlapping(uint8_t* out, const uint8_t* in, uint32_t length) {
  const size_t distance = static_cast<size_t>(out - in);
  if (distance >= 16) {
    copy_chunks<16>(out, in, length);
  } else if (distance >= 8) {
    copy_chunks<8>(out, in, length);
  } else if (distance == 1) {
    memset(out, *in, length);
  } else {
    const uint32_t head = length < 8 ? length : 8;
    for (uint32_t i = 0; i < head; i++) out[i] = in[i];
    if (length >= 16) copy_chunks<8>(out + 8, out + 8 - PATTERN_PERIOD[distance], length - 8);
    else for (uint32_t i = 8; i < length; i++) out[i] = out[i - distance];
  }
}

// Byte by byte in increasing order, so that a distance below the length repeats the last
// distance bytes; the ranges wrap around the window's end.
void copy_wrapping(uint8_t* window, uint32_t to, uint32_t from, uint32_t length) {
  constexpr uint32_t WINDOW_MASK = LzDecoder::WINDOW_MASK;
  for (; length > 0; length--) {
    window[to] = window[from];
    to = (to + 1) & WINDOW_MASK;
    from = (from + 1) & WINDOW_MASK;
  }
}

// A new distance goes to the front of the recent ones; the oldest falls out.
inline void push_recent(uint32_t* recent, uint32_t distance) {
  recent[3] = recent[2];
  recent[2] = recent[1];
  recent[1] = recent[0];
  recent[0] = distance;
}

// Copies a match to window position to (below WINDOW_SIZE); returns to + length, not wrapped.
// Inlined into the decoding loop even where the compiler would rather call it (32-bit builds).
__attribute__((always_inline)) inline uint32_t copy_in_window(uint8_t* window, uint32_t to, uint32_t length, uint32_t distance) {
  constexpr uint32_t WINDOW_SIZE = LzDecoder::WINDOW_SIZE;
  const uint32_t from = (to - distance) & LzDecoder::WINDOW_MASK;
  if (to + length <= WINDOW_SIZE && from + length <= WINDOW_SIZE) {
    // Neither range wraps: whole-word copies where they give what the byte-by-byte copy gives.
    uint8_t* out = window + to;
    const uint8_t* in = window + from;
    if (in + length <= out || in >= out + length) {
      copy_disjoint(out, in, length);
    } else if (in < out) {
      copy_overlapping(out, in, length);
    } else {
      // The source runs ahead of the destination into it (a distance within a match length of
      // the window size): every byte read is still the old one, as forward copying reads it.
      for (uint32_t i = 0; i < length; i++) out[i] = in[i];
    }
  } else {
    copy_wrapping(window, to, from, length);
  }
  return to + length;
}

}  // namespace

LzDecoder::LzDecoder(DecoderChannel& data_channel) : input(&data_channel), channel(data_channel) {
  // Zeroed once: a damaged first entry that copies from where nothing was written yet copies
  // zeros, never earlier contents of the heap.
  window = static_cast<uint8_t*>(calloc(WINDOW_SIZE, 1));
  if (window == nullptr) report_memory_error();
}

LzDecoder::~LzDecoder() { free(window); }

void LzDecoder::unpack(uint32_t version, bool solid) {
  if (version != UNPACK_VERSION_29 && version != UNPACK_VERSION_36) return;
  reset_state(solid);
  if (!input.refill_input()) return;
  if ((!solid || !have_tables) && !read_block_header()) return;
  decode_blocks();
}

void LzDecoder::reset_state(bool solid) {
  if (!solid) {
    have_tables = false;
    memset(recent_dists, 0, sizeof recent_dists);
    repeat_dist = 0;
    repeat_length = 0;
    memset(prev_lengths, 0, sizeof prev_lengths);
    window_pos = 0;
    flushed_pos = 0;
    ppm_escape = 2;
    clear_filters();
  }
  filters.begin_entry();
  input.byte_pos = 0;
  input.bit_pos = 0;
  produced_size = 0;
  input.data_end = 0;
  input.refill_mark = 0;
}

void LzDecoder::decode_blocks() {
  using namespace lz;
  for (;;) {
    window_pos &= WINDOW_MASK;
    // Up to refill_mark 30 bytes are left, and one symbol with its fields takes at most 8 (a
    // table header checks for itself): no bounds test is needed inside a pass.
    if (input.byte_pos > input.refill_mark && !input.refill_input()) break;
    if (flushed_pos != window_pos && ((flushed_pos - window_pos) & WINDOW_MASK) <= MAX_PASS_OUTPUT) {
      flush_window();
      if (produced_size > expected_size) return;
    }
    if (block_kind == PPM_BLOCK) {
      if (!decode_ppm_symbol()) break;
      continue;
    }
    const uint32_t symbol = decode_lz_symbols();
    if (symbol == SYMBOL_END_OF_BLOCK) {
      if (!finish_block()) break;
    } else if (symbol == SYMBOL_FILTER) {
      if (!read_filter_code()) break;
    }
  }
  flush_window();
}

// Every pass of the loop above decodes one symbol after its checks. This runs the first such
// pass, and the ones after it for as long as the checks would let them through without doing
// anything: window_pos stays below the window's end and more than MAX_PASS_OUTPUT bytes short
// of unflushed data, and the input (counted by the bytes loaded, which are never fewer than the
// bytes consumed) stays below refill_mark. Each symbol then has the whole 30 bytes of input
// ahead of it, and a match from there can neither wrap its destination nor reach flushed_pos.
uint32_t LzDecoder::decode_lz_symbols() {
  using namespace lz;
  const uint32_t room = flushed_pos == window_pos ? WINDOW_SIZE : (flushed_pos - window_pos) & WINDOW_MASK;
  const uint32_t to_end = WINDOW_SIZE - window_pos;
  const uint32_t span = room > MAX_PASS_OUTPUT ? room - MAX_PASS_OUTPUT : 0;
  const uint32_t fast_end = window_pos + (span < to_end ? span : to_end);
  const uint8_t* const input_limit = input.buffer + (input.refill_mark > 0 ? input.refill_mark : 0);
  // The bits of one match: a main symbol, 5 length bits, a distance slot and 14 more bits fit
  // in one refill of a 64-bit word; a 32-bit word is refilled before each part.
  constexpr bool WIDE_WORD = BitBuffer::MIN_BITS >= 2 * HuffmanTable::MAX_LENGTH + 5 + 14;

  BitBuffer bits(input);
  uint8_t* const out = window;
  uint32_t pos = window_pos;
  uint32_t stop_symbol = 0;
  // The match state in locals: the window's byte stores could alias the fields, which would
  // then be reloaded after each of them.
  uint32_t recent[4];
  memcpy(recent, recent_dists, sizeof recent);
  uint32_t last_dist = repeat_dist;
  uint32_t last_length = repeat_length;
  uint32_t low_repeat = low_bits_repeat;
  uint32_t low_bits = last_low_bits;
  do {
    bits.refill();
    uint32_t symbol = decode_symbol(main_table, bits);
    if (symbol < SYMBOL_END_OF_BLOCK) {
      out[pos++] = static_cast<uint8_t>(symbol);
      // A 64-bit word holds a second symbol, taken without the input test (the first one
      // used at most 2 of the bytes kept ahead); a match after it gets a refill of its own.
      if (!WIDE_WORD || pos >= fast_end) continue;
      symbol = decode_symbol(main_table, bits);
      if (symbol < SYMBOL_END_OF_BLOCK) {
        out[pos++] = static_cast<uint8_t>(symbol);
        continue;
      }
      bits.refill();
    }
    uint32_t length;
    uint32_t distance;
    if (symbol >= SYMBOL_NEW_MATCH) {
      const uint32_t slot = symbol - SYMBOL_NEW_MATCH;
      length = LENGTH_BASE[slot] + 3 + bits.read_bits(LENGTH_BITS[slot]);
      if (!WIDE_WORD) bits.refill();
      const uint32_t dist_slot = decode_symbol(dist_table, bits);
      const uint32_t extra = DISTANCE.bits[dist_slot];
      distance = DISTANCE.base[dist_slot] + 1;
      if (!WIDE_WORD) bits.refill();
      if (dist_slot <= LAST_PLAIN_DIST_SLOT) {
        distance += bits.read_bits(extra);
      } else {
        // Slots above the plain ones have at least 4 extra bits, the low 4 coded apart.
        distance += bits.read_bits(extra - 4) << 4;
        if (low_repeat > 0) {
          low_repeat--;
        } else {
          bits.refill();
          const uint32_t low = decode_symbol(low_dist_table, bits);
          if (low == LOW_DIST_REPEAT) {
            low_repeat = LOW_DIST_REPEAT_COUNT;
          } else {
            low_bits = low;
          }
        }
        distance += low_bits;
      }
      if (distance >= LONG_DISTANCE_1) {
        length++;
        if (distance >= LONG_DISTANCE_2) length++;
      }
      push_recent(recent, distance);
    } else if (symbol >= SYMBOL_SHORT_MATCH) {
      const uint32_t k = symbol - SYMBOL_SHORT_MATCH;
      distance = SHORT_BASE[k] + 1 + bits.read_bits(SHORT_BITS[k]);
      length = 2;
      push_recent(recent, distance);
    } else if (symbol >= SYMBOL_RECENT_DIST) {
      const uint32_t k = symbol - SYMBOL_RECENT_DIST;
      distance = recent[k];
      for (uint32_t i = k; i > 0; i--) recent[i] = recent[i - 1];
      recent[0] = distance;
      if (!WIDE_WORD) bits.refill();
      const uint32_t slot = decode_symbol(rep_length_table, bits);
      length = LENGTH_BASE[slot] + 2 + bits.read_bits(LENGTH_BITS[slot]);
    } else if (symbol == SYMBOL_REPEAT_MATCH) {
      if (last_length == 0) continue;
      length = last_length;
      distance = last_dist;
    } else {
      // End of block or a filter record: the caller reads on from the BitReader.
      stop_symbol = symbol;
      break;
    }
    last_dist = distance;
    last_length = length;
    pos = copy_in_window(out, pos, length, distance);
  } while (pos < fast_end && bits.next <= input_limit);
  bits.end(input);
  window_pos = pos;
  memcpy(recent_dists, recent, sizeof recent);
  repeat_dist = last_dist;
  repeat_length = last_length;
  low_bits_repeat = low_repeat;
  last_low_bits = low_bits;
  return stop_symbol;
}

void LzDecoder::copy_match(uint32_t length, uint32_t distance) {
  window_pos = copy_in_window(window, window_pos, length, distance) & WINDOW_MASK;
}

void LzDecoder::write_window_range(uint32_t start, uint32_t end) {
  if (end >= start) {
    emit_bytes(window + start, end - start);
  } else {
    emit_bytes(window + start, WINDOW_SIZE - start);
    emit_bytes(window, end);
  }
}

void LzDecoder::emit_bytes(const uint8_t* data, uint32_t size) {
  if (produced_size >= expected_size || size == 0) return;
  const int64_t room = expected_size - produced_size;
  channel.write_unpacked(data, room < size ? static_cast<uint32_t>(room) : size);
  produced_size += size;
}
