// FilterStage: data on its way into the LzEncoder, cut into blocks where a filter pays. Each
// such block is rewritten into its packing form and preceded in the stream by a filter record
// that has the decoder run our program on it (bringing the program the first time the stream
// needs it). The filters: x86 code in PE images (calls and jumps, E8 and E9), interleaved byte
// channels (tables, and BMP rows the RGB filter cannot take), 16-bit audio in WAV files and
// 24-bit pixels in BMP files; FilterChoice picks one per entry from its start.
//
// Call sequence per entry, alongside the encoder's: begin_entry after the encoder's; write any
// number of times instead of the encoder's write; end_entry before the encoder's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/audio_code.h"
#include "pack/filter_choice.h"
#include "pack/lz_encoder.h"

class FilterStage {
 public:
  // Blocks stay below the part of VM memory the filter may use: x86 blocks (and unfiltered
  // pieces) below the global area, blocks of filters that write their result after the block
  // below half of it.
  static constexpr uint32_t BLOCK_SIZE = 0x38000;
  static constexpr uint32_t SPLIT_BLOCK_SIZE = 0x1D000;

  explicit FilterStage(LzEncoder& encoder) : encoder_(encoder) {}

  // solid: the decoder still knows the programs of the stream so far. size: the entry's size.
  void begin_entry(bool solid, uint64_t size);
  void write(const uint8_t* data, size_t size);
  void end_entry();

  uint64_t filtered_blocks() const { return filtered_blocks_; }
  uint64_t filtered_blocks(FilterKind kind) const { return blocks_by_kind_[kind]; }
  // Records that brought a program's bytecode.
  uint64_t programs_sent() const { return programs_sent_; }
  // The filter chosen for the current (or last) entry.
  FilterKind entry_filter() const { return plan_.kind; }

 private:
  struct Piece {
    uint32_t length;
    bool filterable;
  };
  Piece next_piece(size_t available) const;
  void drain(bool final);
  void pass_piece(uint8_t* data, uint32_t length, bool filterable);
  bool pays(uint8_t* data, uint32_t length);
  void add_record(uint32_t length);

  LzEncoder& encoder_;
  FilterChoice choice_;
  std::vector<uint8_t> pending_;  // written, not yet handed on
  std::vector<uint8_t> packed_;   // a block's packing form, while it is judged
  FilterPlan plan_;
  bool decided_ = false;
  uint64_t entry_pos_ = 0;  // bytes of the entry handed to the encoder
  uint64_t entry_size_ = 0;
  // Per program (by filter kind): its index in the decoder's list, or -1 before the stream has
  // brought it.
  int program_index_[FILTER_KIND_RGB + 1] = {-1, -1, -1, -1, -1};
  int programs_defined_ = 0;
  AudioHistory audio_history_;  // what the audio program keeps in its globals
  uint64_t filtered_blocks_ = 0;
  uint64_t blocks_by_kind_[FILTER_KIND_RGB + 1] = {};
  uint64_t programs_sent_ = 0;
};
