// FilterStage: data on its way into the LzEncoder, cut into blocks where a filter pays. Each
// such block is rewritten into its packing form and preceded in the stream by a filter record
// that has the decoder run our program on it (bringing the program the first time the stream
// needs it). Today that is x86 code in PE images (calls and jumps, E8 and E9).
//
// Call sequence per entry, alongside the encoder's: begin_entry after the encoder's; write any
// number of times instead of the encoder's write; end_entry before the encoder's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/lz_encoder.h"

class FilterStage {
 public:
  // Blocks stay below the part of VM memory the filter may use.
  static constexpr uint32_t BLOCK_SIZE = 0x38000;

  explicit FilterStage(LzEncoder& encoder) : encoder_(encoder) {}

  // solid: the decoder still knows the programs of the stream so far. size: the entry's size.
  void begin_entry(bool solid, uint64_t size);
  void write(const uint8_t* data, size_t size);
  void end_entry();

  uint64_t filtered_blocks() const { return filtered_blocks_; }
  // Records that brought the program's bytecode.
  uint64_t programs_sent() const { return programs_sent_; }

 private:
  void flush_block();
  void add_record(uint32_t length);

  LzEncoder& encoder_;
  std::vector<uint8_t> block_;
  uint64_t entry_pos_ = 0;  // bytes of the entry handed to the encoder
  uint64_t entry_size_ = 0;
  bool decided_ = false;
  bool x86_ = false;
  bool program_known_ = false;  // the x86 program is program 1 of the stream
  uint64_t filtered_blocks_ = 0;
  uint64_t programs_sent_ = 0;
};
