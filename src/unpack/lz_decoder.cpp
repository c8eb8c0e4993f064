// LzDecoder: entry start, the decoding loop (one symbol per pass), matches and the output of the
// window. Table headers and the end of a block are in lz_block_header.cpp.
#include "unpack/lz_decoder.h"

#include <string.h>

#include "fs/error_reporter.h"
#include "fs/os.h"
#include "unpack/lz_match_copy.h"

namespace {

constexpr uint32_t UNPACK_VERSION_29 = 29;
constexpr uint32_t UNPACK_VERSION_36 = 36;

}  // namespace

LzDecoder::LzDecoder(DecoderChannel& data_channel) : input(&data_channel), channel(data_channel) {
  // Zeroed once: a damaged first entry that copies from where nothing was written yet copies
  // zeros, never earlier contents of the heap. Large pages where the system has them: matches
  // read from all over the window, and its 1,024 small pages do not fit the processor's first
  // address cache.
  window = static_cast<uint8_t*>(os::allocate_large_zeroed(WINDOW_SIZE));
  if (window == nullptr) report_memory_error();
}

LzDecoder::~LzDecoder() { os::free_large(window); }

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

void LzDecoder::copy_match(uint32_t length, uint32_t distance) {
  window_pos = lz::copy_in_window(window, window_pos, length, distance) & WINDOW_MASK;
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
