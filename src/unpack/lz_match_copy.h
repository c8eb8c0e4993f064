// Match copies inside the LZ window: every copy gives what copying byte by byte in increasing
// order gives, so that a distance below the length repeats the last distance bytes, and no
// byte past a match's end is changed (the window there holds the oldest bytes, which a later
// match may still read).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "unpack/lz_tables.h"

namespace lz {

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

// A vector type, so that in a function built for SSE2 (the BMI2 loop of the 32-bit build as
// well) 16 bytes move in one load and one store; elsewhere the compiler splits the move.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline void copy16(uint8_t* to, const uint8_t* from) {
  Bytes16 v;
  memcpy(&v, from, sizeof v);
  memcpy(to, &v, sizeof v);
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
inline constexpr uint8_t PATTERN_PERIOD[8] = {0, 8, 8, 9, 8, 10, 12, 14};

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
inline void copy_wrapping(uint8_t* window, uint32_t to, uint32_t from, uint32_t length) {
  for (; length > 0; length--) {
    window[to] = window[from];
    to = (to + 1) & WINDOW_MASK;
    from = (from + 1) & WINDOW_MASK;
  }
}

// Copies a match to window position to (below WINDOW_SIZE); returns to + length, not wrapped.
// Inlined into the decoding loop even where the compiler would rather call it (32-bit builds).
__attribute__((always_inline)) inline uint32_t copy_in_window(uint8_t* window, uint32_t to, uint32_t length, uint32_t distance) {
  const uint32_t from = (to - distance) & WINDOW_MASK;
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

// A match whose source starts distance bytes before out, both inside the window without
// wrapping, with 16 bytes of room after the match. Where the source ends at least 16 bytes
// before each chunk it feeds, or does not reach the destination at all, whole 16-byte chunks
// are copied; the bytes the last chunk writes past the match's end are read beforehand and
// written back after it.
__attribute__((always_inline)) inline void copy_forward(uint8_t* out, uint32_t length, uint32_t distance) {
  const uint8_t* in = out - distance;
  if (distance >= 16 || distance >= length) {
    Bytes16 kept;
    memcpy(&kept, out + length, sizeof kept);
    uint32_t i = 0;
    do {
      copy16(out + i, in + i);
      i += 16;
    } while (i < length);
    memcpy(out + length, &kept, sizeof kept);
  } else {
    copy_overlapping(out, in, length);
  }
}

}  // namespace lz
