// PpmBlockEncoder: block headers, escape codes, and the choice between coding a byte with the
// model and copying a long repeat with a match.
#include "pack/ppm_block_encoder.h"

#include <string.h>

namespace {

constexpr uint8_t PPM_MARKER = 0x80;
constexpr uint8_t PPM_RESET = 0x20;
constexpr uint8_t PPM_NEW_ESCAPE = 0x40;
constexpr uint32_t CODE_NEW_BLOCK = 0;
constexpr uint32_t CODE_LITERAL_ESCAPE = 1;
constexpr uint32_t CODE_END = 2;
constexpr uint32_t CODE_MATCH = 4;
constexpr uint32_t CODE_RUN = 5;
constexpr uint32_t MATCH_MIN = 32;
constexpr uint32_t MATCH_MAX = 255 + 32;
constexpr uint32_t RUN_MIN = 4;
constexpr uint32_t RUN_MAX = 255 + 4;
// The decoder's window: a match reaches back less than its size.
constexpr uint64_t MAX_DISTANCE = (4u << 20) - 1;
constexpr uint32_t HASH_BITS = 20;
constexpr size_t HASH_BYTES = 8;
// Bytes kept ahead of the coding position, so that matches and runs may be full length.
constexpr uint64_t LOOKAHEAD = MATCH_MAX + HASH_BYTES;
// The history is trimmed to the window once it holds this much; its buffer is made once with
// room for a trim's worth and a piece of input, so that growing never holds two copies.
constexpr size_t HISTORY_TRIM = 6u << 20;
constexpr size_t HISTORY_RESERVE = HISTORY_TRIM + (2u << 20);
constexpr size_t ESCAPE_SAMPLE = 1u << 20;

inline uint32_t hash_at(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - HASH_BITS));
}

}  // namespace

int ppm_valid_order(int order) {
  if (order < 2) return 2;
  if (order <= 16) return order;
  if (order > 64) return 64;
  return 16 + (order - 16) / 3 * 3;
}

uint32_t ppm_order_code(int order) {
  order = ppm_valid_order(order);
  return order <= 16 ? static_cast<uint32_t>(order - 1) : static_cast<uint32_t>((order - 16) / 3 + 15);
}

PpmBlockEncoder::PpmBlockEncoder(const PpmSettings& settings)
    : settings_(settings), encoder_(output_), table_(size_t{1} << HASH_BITS, 0) {
  settings_.order = ppm_valid_order(settings_.order);
  if (settings_.memory_mb < 1) settings_.memory_mb = 1;
  if (settings_.memory_mb > 256) settings_.memory_mb = 256;
  hist_.reserve(HISTORY_RESERVE);
}

void PpmBlockEncoder::begin_entry(bool solid) {
  header_due_ = true;
  if (solid && started_) {
    // The decoder reads a header first; it goes on with the model and the escape value.
    reset_due_ = false;
    escape_open_ = false;
    return;
  }
  started_ = true;
  reset_due_ = true;
  escape_open_ = true;
  escape_ = 2;
  match_floor_ = coded_;
}

void PpmBlockEncoder::write_header(bool reset, bool new_escape) {
  uint8_t flags = static_cast<uint8_t>(PPM_MARKER | ppm_order_code(settings_.order));
  if (reset) flags |= PPM_RESET;
  if (new_escape) flags |= PPM_NEW_ESCAPE;
  output_.push_back(flags);
  if (reset) output_.push_back(static_cast<uint8_t>(settings_.memory_mb - 1));
  if (new_escape) output_.push_back(static_cast<uint8_t>(escape_));
  if (reset) encoder_.start_model(settings_.memory_mb << 20, settings_.order);
  encoder_.start_block();
  header_due_ = false;
}

void PpmBlockEncoder::write(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (header_due_) {
    bool new_escape = false;
    if (escape_open_) {
      // The rarest byte of the first data is the cheapest escape value; 2 costs no header byte.
      uint32_t counts[256] = {};
      const size_t sample = size < ESCAPE_SAMPLE ? size : ESCAPE_SAMPLE;
      for (size_t i = 0; i < sample; i++) counts[data[i]]++;
      uint32_t best = 2;
      for (uint32_t b = 0; b < 256; b++) {
        if (counts[b] < counts[best]) best = b;
      }
      new_escape = best != escape_;
      escape_ = best;
      escape_open_ = false;
    }
    write_header(reset_due_, new_escape);
  }
  hist_.insert(hist_.end(), data, data + size);
  code_pending(false);
  const size_t coded_index = static_cast<size_t>(coded_ - hist_base_);
  if (hist_.size() > HISTORY_TRIM && coded_index > MAX_DISTANCE + 1) {
    const size_t drop = coded_index - MAX_DISTANCE - 1;
    hist_.erase(hist_.begin(), hist_.begin() + static_cast<std::ptrdiff_t>(drop));
    hist_base_ += drop;
  }
}

void PpmBlockEncoder::code_byte(uint8_t byte) {
  encoder_.encode_byte(byte);
  if (byte == escape_) encoder_.encode_byte(CODE_LITERAL_ESCAPE);
}

uint32_t PpmBlockEncoder::match_length(size_t pos, size_t candidate, size_t end) const {
  size_t n = 0;
  while (pos + n < end && n < MATCH_MAX && hist_[candidate + n] == hist_[pos + n]) n++;
  return static_cast<uint32_t>(n);
}

void PpmBlockEncoder::code_pending(bool final) {
  const uint64_t end = hist_base_ + hist_.size();
  const size_t end_index = hist_.size();
  while (coded_ < end) {
    if (!final && end - coded_ < LOOKAHEAD) break;
    const size_t pos = static_cast<size_t>(coded_ - hist_base_);
    const uint8_t byte = hist_[pos];

    if (settings_.min_run != 0 && coded_ > match_floor_ && hist_[pos - 1] == byte) {
      uint32_t run = 0;
      while (pos + run < end_index && run < RUN_MAX && hist_[pos + run] == byte) run++;
      if (run >= settings_.min_run && run >= RUN_MIN) {
        encoder_.encode_byte(escape_);
        encoder_.encode_byte(CODE_RUN);
        encoder_.encode_byte(run - RUN_MIN);
        coded_ += run;
        runs++;
        continue;
      }
    }

    if (settings_.min_match != 0 && pos + HASH_BYTES <= end_index) {
      const uint32_t h = hash_at(&hist_[pos]);
      const uint32_t distance = static_cast<uint32_t>(coded_) - table_[h];
      table_[h] = static_cast<uint32_t>(coded_);
      if (distance >= 2 && distance <= MAX_DISTANCE && coded_ - distance >= match_floor_ &&
          coded_ - distance >= hist_base_) {
        const uint32_t length = match_length(pos, pos - distance, end_index);
        if (length >= settings_.min_match && length >= MATCH_MIN) {
          const uint32_t d = distance - 2;
          encoder_.encode_byte(escape_);
          encoder_.encode_byte(CODE_MATCH);
          encoder_.encode_byte((d >> 16) & 0xFF);
          encoder_.encode_byte((d >> 8) & 0xFF);
          encoder_.encode_byte(d & 0xFF);
          encoder_.encode_byte(length - MATCH_MIN);
          for (size_t p = pos + 1; p < pos + length && p + HASH_BYTES <= end_index; p++) {
            table_[hash_at(&hist_[p])] = static_cast<uint32_t>(hist_base_ + p);
          }
          coded_ += length;
          matches++;
          continue;
        }
      }
    }
    code_byte(byte);
    coded_++;
  }
}

void PpmBlockEncoder::end_entry(bool /*next_continues*/) {
  // A solid entry after this one always starts with a PPM header of its own: the decoder only
  // skips the header after an LZ block that asked for it.
  if (header_due_) {
    escape_open_ = false;
    write_header(reset_due_, false);
  }
  code_pending(true);
  encoder_.encode_byte(escape_);
  encoder_.encode_byte(CODE_END);
  encoder_.flush_block();
}

void PpmBlockEncoder::end_block_for_next_header() {
  code_pending(true);
  encoder_.encode_byte(escape_);
  encoder_.encode_byte(CODE_NEW_BLOCK);
  encoder_.flush_block();
}

void PpmBlockEncoder::begin_block(bool reset) {
  if (!started_) {
    started_ = true;
    escape_ = 2;
  }
  escape_open_ = false;
  write_header(reset || !encoder_.has_model(), false);
  match_floor_ = coded_;
}

void PpmBlockEncoder::restart_stream() {
  started_ = true;
  escape_ = 2;
  escape_open_ = false;
  header_due_ = false;
}
