// LzDecoder: entry start, the decoding loop (one symbol per pass), matches and the output of the
// window. Table headers and the end of a block are in lz_block_header.cpp.
#include "unpack/lz_decoder.h"

#include <stdlib.h>
#include <string.h>

#include "extract/data_channel.h"
#include "extract/error_reporter.h"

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

// 8-byte chunks from the start, then one more ending at the last byte, which may cover bytes
// the chunk before it wrote: it writes them again with the same values. No byte past the end is
// touched (the window there holds the oldest bytes, which later matches may still read).
inline void copy_chunks(uint8_t* out, const uint8_t* in, uint32_t length) {
  uint32_t i = 0;
  do {
    copy8(out + i, in + i);
    i += 8;
  } while (i + 8 <= length);
  if (i < length) copy8(out + length - 8, in + length - 8);
}

// Source and destination do not overlap: every byte read is an old one, however the copies
// are cut (the two 4-byte copies of 4..7 bytes write the middle twice, alike).
inline void copy_disjoint(uint8_t* out, const uint8_t* in, uint32_t length) {
  if (length >= 8) {
    copy_chunks(out, in, length);
  } else if (length >= 4) {
    copy4(out, in);
    copy4(out + length - 4, in + length - 4);
  } else {
    for (uint32_t i = 0; i < length; i++) out[i] = in[i];
  }
}

// The source starts distance = out - in bytes before the destination, within the length: the
// match repeats its last distance bytes. From a distance of 8 on, every 8-byte load reads only
// bytes at least 8 places behind the ones it writes, bytes that earlier chunks have already
// written as the byte-by-byte copy would have.
inline void copy_overlapping(uint8_t* out, const uint8_t* in, uint32_t length) {
  const size_t distance = static_cast<size_t>(out - in);
  if (distance >= 8) {
    copy_chunks(out, in, length);
  } else if (distance == 1) {
    memset(out, *in, length);
  } else {
    for (uint32_t i = 0; i < length; i++) out[i] = in[i];
  }
}

}  // namespace

LzDecoder::LzDecoder(DataChannel& data_channel) : input(&data_channel), channel(data_channel) {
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

    // Runs of literals skip the checks above: up to fast_end neither the window's unflushed
    // data nor its end is near (a pass after the run still has MAX_PASS_OUTPUT bytes of room),
    // and a literal takes at most two of the bytes kept ahead of refill_mark.
    uint32_t symbol = decode_symbol(main_table, input);
    if (symbol < SYMBOL_END_OF_BLOCK) {
      const uint32_t room = flushed_pos == window_pos ? WINDOW_SIZE : (flushed_pos - window_pos) & WINDOW_MASK;
      const uint32_t to_end = WINDOW_SIZE - window_pos;
      const uint32_t fast_end =
          window_pos + (room - MAX_PASS_OUTPUT - 1 < to_end ? room - MAX_PASS_OUTPUT - 1 : to_end);
      uint32_t pos = window_pos;
      uint8_t* const out = window;
      do {
        out[pos++] = static_cast<uint8_t>(symbol);
        if (pos >= fast_end || input.byte_pos > input.refill_mark) break;
        symbol = decode_symbol(main_table, input);
      } while (symbol < SYMBOL_END_OF_BLOCK);
      window_pos = pos;
      if (symbol < SYMBOL_END_OF_BLOCK) continue;
    }
    if (symbol >= SYMBOL_NEW_MATCH) {
      const uint32_t slot = symbol - SYMBOL_NEW_MATCH;
      uint32_t length = LENGTH_BASE[slot] + 3;
      if (LENGTH_BITS[slot] != 0) length += input.read_bits(LENGTH_BITS[slot]);
      const uint32_t distance = read_distance();
      if (distance >= LONG_DISTANCE_1) {
        length++;
        if (distance >= LONG_DISTANCE_2) length++;
      }
      recent_dists[3] = recent_dists[2];
      recent_dists[2] = recent_dists[1];
      recent_dists[1] = recent_dists[0];
      recent_dists[0] = distance;
      repeat_dist = distance;
      repeat_length = length;
      copy_match(length, distance);
      continue;
    }
    if (symbol == SYMBOL_END_OF_BLOCK) {
      if (!finish_block()) break;
      continue;
    }
    if (symbol == SYMBOL_FILTER) {
      if (!read_filter_code()) break;
      continue;
    }
    if (symbol == SYMBOL_REPEAT_MATCH) {
      if (repeat_length != 0) copy_match(repeat_length, repeat_dist);
      continue;
    }
    if (symbol < SYMBOL_SHORT_MATCH) {
      const uint32_t k = symbol - SYMBOL_RECENT_DIST;
      const uint32_t distance = recent_dists[k];
      for (uint32_t i = k; i > 0; i--) recent_dists[i] = recent_dists[i - 1];
      recent_dists[0] = distance;
      const uint32_t slot = decode_symbol(rep_length_table, input);
      uint32_t length = LENGTH_BASE[slot] + 2;
      if (LENGTH_BITS[slot] != 0) length += input.read_bits(LENGTH_BITS[slot]);
      repeat_dist = distance;
      repeat_length = length;
      copy_match(length, distance);
      continue;
    }
    const uint32_t k = symbol - SYMBOL_SHORT_MATCH;
    const uint32_t distance = SHORT_BASE[k] + 1 + input.read_bits(SHORT_BITS[k]);
    recent_dists[3] = recent_dists[2];
    recent_dists[2] = recent_dists[1];
    recent_dists[1] = recent_dists[0];
    recent_dists[0] = distance;
    repeat_dist = distance;
    repeat_length = 2;
    copy_match(2, distance);
  }
  flush_window();
}

uint32_t LzDecoder::read_distance() {
  using namespace lz;
  const uint32_t slot = decode_symbol(dist_table, input);
  const uint32_t bits = DISTANCE.bits[slot];
  uint32_t distance = DISTANCE.base[slot] + 1;
  if (bits == 0) return distance;
  if (slot <= LAST_PLAIN_DIST_SLOT) return distance + input.read_bits(bits);
  if (bits > 4) distance += input.read_bits(bits - 4) << 4;
  if (low_bits_repeat > 0) {
    low_bits_repeat--;
    return distance + last_low_bits;
  }
  const uint32_t low = decode_symbol(low_dist_table, input);
  if (low == LOW_DIST_REPEAT) {
    low_bits_repeat = LOW_DIST_REPEAT_COUNT;
    return distance + last_low_bits;
  }
  last_low_bits = low;
  return distance + low;
}

// Byte by byte in increasing order, so that a distance below the length repeats the last
// distance bytes.
void LzDecoder::copy_match(uint32_t length, uint32_t distance) {
  uint32_t to = window_pos;
  uint32_t from = (to - distance) & WINDOW_MASK;
  if (to + length <= WINDOW_SIZE && from + length <= WINDOW_SIZE) {
    // Neither range wraps: whole-word copies where they give what the byte-by-byte copy gives.
    uint8_t* out = window + to;
    const uint8_t* in = window + from;
    window_pos = (to + length) & WINDOW_MASK;
    if (in + length <= out || in >= out + length) {
      copy_disjoint(out, in, length);
    } else if (in < out) {
      copy_overlapping(out, in, length);
    } else {
      // The source runs ahead of the destination into it (a distance within a match length of
      // the window size): every byte read is still the old one, as forward copying reads it.
      for (uint32_t i = 0; i < length; i++) out[i] = in[i];
    }
    return;
  }
  for (; length > 0; length--) {
    window[to] = window[from];
    to = (to + 1) & WINDOW_MASK;
    from = (from + 1) & WINDOW_MASK;
  }
  window_pos = to;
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
