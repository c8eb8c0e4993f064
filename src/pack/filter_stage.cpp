// FilterStage: the decision per block, and the filter records. A record names program 1 (our x86
// program), the block's start as a distance from the decoder's position when it reads the
// record, and the block's length; the first record of a stream brings the bytecode.
#include "pack/filter_stage.h"

#include "filter_programs.h"
#include "pack/bit_writer.h"
#include "pack/x86_code.h"

namespace {

constexpr uint32_t RECORD_PROGRAM = 0x80;
constexpr uint32_t RECORD_LENGTH = 0x20;

// A block is x86 code when enough of its call and jump fields point into the image: in other
// data about one field in 128 bytes turns up by chance, and its targets scatter over 4 GB. Too
// few of them do not earn back the record (and the first time, the program's 80 bytes).
constexpr uint32_t MIN_TARGETS = 64;
constexpr uint32_t TARGET_SHARE = 4;  // at least one field in TARGET_SHARE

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
  if (!solid) program_known_ = false;
  block_.clear();
  entry_pos_ = 0;
  entry_size_ = size;
  decided_ = false;
  x86_ = false;
}

void FilterStage::write(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t n = BLOCK_SIZE - block_.size();
    if (n > size) n = size;
    block_.insert(block_.end(), data, data + n);
    data += n;
    size -= n;
    if (block_.size() == BLOCK_SIZE) flush_block();
  }
}

void FilterStage::end_entry() { flush_block(); }

void FilterStage::flush_block() {
  if (block_.empty()) return;
  if (!decided_) {
    x86_ = is_pe_image(block_.data(), block_.size());
    decided_ = true;
  }
  const uint32_t length = static_cast<uint32_t>(block_.size());
  const uint32_t file_pos = static_cast<uint32_t>(entry_pos_);
  if (x86_) {
    const X86Scan scan = scan_x86_block(block_.data(), length, file_pos, entry_size_);
    if (scan.reversible && scan.targets_inside >= MIN_TARGETS && scan.targets_inside * TARGET_SHARE >= scan.fields) {
      encode_x86_block(block_.data(), length, file_pos);
      add_record(length);
      filtered_blocks_++;
    }
  }
  encoder_.write(block_.data(), block_.size());
  entry_pos_ += length;
  block_.clear();
}

void FilterStage::add_record(uint32_t length) {
  BitWriter body;
  put_number(body, 1);
  put_number(body, encoder_.unparsed_bytes());
  put_number(body, length);
  uint32_t flags = RECORD_PROGRAM | RECORD_LENGTH;
  if (!program_known_) {
    put_number(body, FILTER_PROGRAM_X86_LENGTH);
    for (uint8_t b : FILTER_PROGRAM_X86) body.put_bits(b, 8);
    program_known_ = true;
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
