// LzDecoder: PPM blocks. The block header (model order and memory, reset, escape value) and
// one decoded byte per pass of the decoding loop, where the escape value followed by a second
// byte is a control code: a new block, the end of the entry's data, a filter record, a match.
#include "unpack/lz_decoder.h"

namespace {

constexpr uint32_t PPM_ORDER_MASK = 0x1F;
constexpr uint32_t PPM_RESET = 0x20;
constexpr uint32_t PPM_NEW_ESCAPE = 0x40;
constexpr uint32_t MEGABYTE = 1u << 20;
// A match after the escape value: 32 + a length byte.
constexpr uint32_t PPM_MIN_MATCH = 32;
constexpr uint32_t PPM_LONGEST_PASS = PPM_MIN_MATCH + 255;

// Control codes after the escape value; any other value stands for the escape value itself.
enum : int {
  PPM_CODE_NEW_BLOCK = 0,
  PPM_CODE_END = 2,
  PPM_CODE_FILTER = 3,
  PPM_CODE_MATCH = 4,
  PPM_CODE_RUN = 5,
};

// Order codes 0..15 are orders 1..16; 16..31 are 19, 22, ... 64.
uint32_t order_of_code(uint32_t code) {
  const uint32_t order = code + 1;
  return order > 16 ? 16 + (order - 16) * 3 : order;
}

}  // namespace

bool LzDecoder::read_ppm_header() {
  const uint32_t flags = input.fetch_byte();
  const bool reset = (flags & PPM_RESET) != 0;
  uint32_t memory = 0;
  if (reset) {
    memory = input.fetch_byte();
  } else if (ppm.allocator.heap == nullptr) {
    return false;
  }
  if ((flags & PPM_NEW_ESCAPE) != 0) ppm_escape = input.fetch_byte();
  ppm_coder.start();
  if (reset) {
    const uint32_t order = order_of_code(flags & PPM_ORDER_MASK);
    // Order 1 is no model: it frees the heap, and the block fails.
    if (order == 1) {
      ppm.free_heap();
      return false;
    }
    ppm.start((memory + 1) * MEGABYTE, static_cast<int>(order));
  }
  return ppm.has_context();
}

bool LzDecoder::decode_ppm_symbol() {
  // Plain bytes go straight into the window while they can neither wrap it nor come within a
  // longest pass of unflushed data; the decoding loop's checks then run once per run instead
  // of once per byte. The first byte always goes: the loop has made room for one pass.
  const uint32_t room = flushed_pos == window_pos ? WINDOW_SIZE : (flushed_pos - window_pos) & WINDOW_MASK;
  const uint32_t to_end = WINDOW_SIZE - window_pos;
  const uint32_t span = room > PPM_LONGEST_PASS + 1 ? room - PPM_LONGEST_PASS : 1;
  int c;
  window_pos += ppm.decode_run(ppm_coder, window + window_pos, span < to_end ? span : to_end, ppm_escape, c);
  if (c < 0) return false;
  if (c == 256) return true;
  const int code = ppm.decode_byte(ppm_coder);
  switch (code) {
    case -1:
    case PPM_CODE_END:
      return false;
    case PPM_CODE_NEW_BLOCK:
      return read_block_header();
    case PPM_CODE_FILTER:
      // The same record as after symbol 257, its bytes decoded by the model.
      return read_filter_record(filters, window_pos, flushed_pos,
                                [this]() -> int32_t { return ppm.decode_byte(ppm_coder); });
    case PPM_CODE_MATCH: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; i++) {
        const int b = ppm.decode_byte(ppm_coder);
        if (b < 0) return false;
        distance = (distance << 8) | static_cast<uint32_t>(b);
      }
      const int length = ppm.decode_byte(ppm_coder);
      if (length < 0) return false;
      copy_match(static_cast<uint32_t>(length) + PPM_MIN_MATCH, distance + 2);
      return true;
    }
    case PPM_CODE_RUN: {
      const int length = ppm.decode_byte(ppm_coder);
      if (length < 0) return false;
      copy_match(static_cast<uint32_t>(length) + 4, 1);
      return true;
    }
    default:
      window[window_pos++] = static_cast<uint8_t>(ppm_escape);
      return true;
  }
}
