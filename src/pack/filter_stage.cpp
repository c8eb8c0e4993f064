// FilterStage: cutting the entry into blocks, the decision per block, and the filter records.
// A record names our program by its index in the stream, the block's start as a distance from
// the decoder's position when it reads the record, the block's length and, for the channel
// filters, R0; the first record of a stream that needs a program brings its bytecode.
#include "pack/filter_stage.h"

#include <string.h>

#include "filter_programs.h"
#include "pack/bit_writer.h"
#include "pack/byte_entropy.h"
#include "pack/delta_code.h"
#include "pack/image_code.h"
#include "pack/x86_code.h"

namespace {

constexpr uint32_t RECORD_PROGRAM = 0x80;
constexpr uint32_t RECORD_LENGTH = 0x20;
constexpr uint32_t RECORD_REGISTERS = 0x10;

// A block is x86 code when enough of its call and jump fields point into the image: in other
// data about one field in 128 bytes turns up by chance, and its targets scatter over 4 GB. Too
// few of them do not earn back the record (and the first time, the program's 80 bytes).
constexpr uint32_t MIN_TARGETS = 64;
constexpr uint32_t TARGET_SHARE = 4;  // at least one field in TARGET_SHARE
// Bytes of a record without its program, a little above the usual.
constexpr uint32_t RECORD_COST = 16;

struct OurProgram {
  const uint8_t* code;
  uint32_t length;
};

// Indexed by FilterKind.
constexpr OurProgram PROGRAMS[] = {
    {nullptr, 0},
    {FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH},
    {FILTER_PROGRAM_DELTA, FILTER_PROGRAM_DELTA_LENGTH},
    {FILTER_PROGRAM_AUDIO16, FILTER_PROGRAM_AUDIO16_LENGTH},
    {FILTER_PROGRAM_RGB, FILTER_PROGRAM_RGB_LENGTH},
};

void put_number(BitWriter& bits, uint32_t v) {
  if (v < 16) {
    bits.put_bits(v, 6);
  } else if (v < 256) {
    bits.put_bits(0x100 | v, 10);
  } else if (v < 0x10000) {
    bits.put_bits(0x20000 | v, 18);
  } else {
    bits.put_bits(3, 2);
    bits.put_bits(v >> 16, 16);
    bits.put_bits(v & 0xFFFF, 16);
  }
}

}  // namespace

void FilterStage::begin_entry(bool solid, uint64_t size) {
  if (!solid) {
    for (int& index : program_index_) index = -1;
    programs_defined_ = 0;
  }
  pending_.clear();
  entry_pos_ = 0;
  entry_size_ = size;
  decided_ = false;
  plan_ = FilterPlan();
}

void FilterStage::write(const uint8_t* data, size_t size) {
  pending_.insert(pending_.end(), data, data + size);
  drain(false);
}

void FilterStage::end_entry() { drain(true); }

FilterStage::Piece FilterStage::next_piece(size_t available) const {
  const uint64_t pos = entry_pos_;
  uint64_t n = BLOCK_SIZE;
  if (plan_.kind == FILTER_KIND_NONE || pos >= plan_.end) return {static_cast<uint32_t>(n < available ? n : available), false};
  if (pos < plan_.start) {
    if (plan_.start - pos < n) n = plan_.start - pos;
    return {static_cast<uint32_t>(n < available ? n : available), false};
  }
  if (plan_.kind != FILTER_KIND_X86) n = SPLIT_BLOCK_SIZE;
  if (plan_.end - pos < n) n = plan_.end - pos;
  if (available < n) n = available;
  const uint64_t whole = n - n % plan_.unit;
  if (whole == 0) return {static_cast<uint32_t>(n), false};
  return {static_cast<uint32_t>(whole), true};
}

void FilterStage::drain(bool final) {
  if (!decided_) {
    if (!final && pending_.size() < FILTER_CHOICE_HEAD) return;
    plan_ = choice_.choose(pending_.data(), pending_.size(), entry_size_);
    decided_ = true;
  }
  size_t done = 0;
  while (done < pending_.size()) {
    const size_t available = pending_.size() - done;
    // Until the end, a piece is cut only when all of its longest form is there.
    const Piece longest = next_piece(~size_t{0});
    if (!final && available < longest.length) break;
    const Piece piece = final ? next_piece(available) : longest;
    pass_piece(pending_.data() + done, piece.length, piece.filterable);
    done += piece.length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(done));
}

void FilterStage::pass_piece(uint8_t* data, uint32_t length, bool filterable) {
  if (filterable && pays(data, length)) {
    add_record(length);
    filtered_blocks_++;
    blocks_by_kind_[plan_.kind]++;
  }
  encoder_.write(data, length);
  entry_pos_ += length;
}

// Rewrites the block into its packing form when the filter pays for it.
bool FilterStage::pays(uint8_t* data, uint32_t length) {
  const uint32_t file_pos = static_cast<uint32_t>(entry_pos_);
  if (plan_.kind == FILTER_KIND_X86) {
    const X86Scan scan = scan_x86_block(data, length, file_pos, entry_size_);
    if (!scan.reversible || scan.targets_inside < MIN_TARGETS || scan.targets_inside * TARGET_SHARE < scan.fields) return false;
    encode_x86_block(data, length, file_pos);
    return true;
  }
  packed_.resize(length);
  AudioHistory history = audio_history_;
  switch (plan_.kind) {
    case FILTER_KIND_DELTA: encode_delta_block(data, length, plan_.parameter, packed_.data()); break;
    case FILTER_KIND_RGB: encode_rgb_block(data, length, plan_.parameter, packed_.data()); break;
    case FILTER_KIND_AUDIO:
      // The program starts from silence on its first run in the stream.
      if (program_index_[FILTER_KIND_AUDIO] < 0) history = AudioHistory();
      encode_audio_block(data, length, plan_.parameter, history, packed_.data());
      break;
    default: return false;
  }
  // Numeric data gives LZ few matches; the literal coder's estimate decides, with a margin for
  // the tables, and the saving must earn back the record (and the program the first time).
  const double raw_bits = byte_entropy_bits(data, length);
  const double packed_bits = byte_entropy_bits(packed_.data(), length);
  const double cost_bits = 8.0 * (RECORD_COST + (program_index_[plan_.kind] < 0 ? PROGRAMS[plan_.kind].length : 0));
  if (packed_bits * 10 > raw_bits * 9 || raw_bits - packed_bits < cost_bits) return false;
  memcpy(data, packed_.data(), length);
  if (plan_.kind == FILTER_KIND_AUDIO) audio_history_ = history;
  return true;
}

void FilterStage::add_record(uint32_t length) {
  const FilterKind kind = plan_.kind;
  const bool defines = program_index_[kind] < 0;
  if (defines) program_index_[kind] = programs_defined_++;
  BitWriter body;
  put_number(body, static_cast<uint32_t>(program_index_[kind]) + 1);
  put_number(body, encoder_.unparsed_bytes());
  put_number(body, length);
  uint32_t flags = RECORD_PROGRAM | RECORD_LENGTH;
  if (kind != FILTER_KIND_X86) {
    // R0: channels, or for images bytes per row + 3.
    flags |= RECORD_REGISTERS;
    body.put_bits(1, 7);
    put_number(body, kind == FILTER_KIND_RGB ? plan_.parameter + 3 : plan_.parameter);
  }
  if (defines) {
    put_number(body, PROGRAMS[kind].length);
    for (uint32_t i = 0; i < PROGRAMS[kind].length; i++) body.put_bits(PROGRAMS[kind].code[i], 8);
    programs_sent_++;
  }
  body.align_to_byte();
  const size_t n = body.size();
  std::vector<uint8_t> record;
  if (n <= 6) {
    record.push_back(static_cast<uint8_t>(flags | (n - 1)));
  } else if (n <= 262) {
    record.push_back(static_cast<uint8_t>(flags | 6));
    record.push_back(static_cast<uint8_t>(n - 7));
  } else {
    record.push_back(static_cast<uint8_t>(flags | 7));
    record.push_back(static_cast<uint8_t>(n >> 8));
    record.push_back(static_cast<uint8_t>(n));
  }
  record.insert(record.end(), body.data(), body.data() + n);
  encoder_.add_filter_record(record.data(), record.size());
}
