// LzEncoder: method-29 compression of a stream of entries in LZ blocks, and with PPM blocks
// enabled, in PPM blocks for the segments of half a megabyte that a trial finds them better
// for (the stream switches between the kinds and back as the data changes). Data comes in pieces
// of any size and never needs to be held whole: the encoder keeps the 4 MB window and a few
// megabytes read ahead, parses as the lookahead allows and hands finished bytes out.
//
// Levels: 1 greedy parse over hash chains; 2 and 3 lazy parses looking one and two positions
// ahead over deeper chains; 4 and 5 an optimal parse over binary trees, level 5 with a second
// pass priced by the first.
//
// Call sequence per entry: begin_entry (solid: continue the stream of the entry before);
// write any number of times; end_entry. Between the calls the packed bytes so far are at
// output_data / output_size; take_output forgets them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/block_writer.h"
#include "pack/input_window.h"
#include "pack/lazy_parser.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"
#include "pack/optimal_parser.h"
#include "pack/ppm_block_encoder.h"

class BlockKindChooser;

constexpr int LZ_LEVEL_FASTEST = 1;
constexpr int LZ_LEVEL_BEST = 5;

class LzEncoder {
 public:
  // Positions are 32-bit and are moved down, tables and all, once they pass this value.
  static constexpr uint32_t REBASE_ABOVE = 0xC0000000u;

  // level 1..5 (clamped). rebase_above: see REBASE_ABOVE; tests lower it (to a few window
  // sizes) to take that path without gigabytes of input.
  explicit LzEncoder(int level, uint32_t rebase_above = REBASE_ABOVE);
  ~LzEncoder();

  // From the next entry on, segments that a trial finds PPM blocks better for are coded in
  // PPM blocks with this model, the rest in LZ blocks, within one stream.
  void enable_ppm_blocks(const PpmSettings& settings);
  // Bytes coded in PPM blocks so far.
  uint64_t ppm_bytes() const { return ppm_bytes_; }

  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // solid: the entry continues the window, recent distances and tables of the one before; it is
  // then to be stored with FILE_SOLID. The first entry of an encoder never continues anything.
  void begin_entry(bool solid);
  void write(const uint8_t* data, size_t size);
  // Codes what is left and ends the entry on a byte boundary. next_continues: the next entry
  // will be solid and may go on with the current tables.
  void end_entry(bool next_continues);

  const uint8_t* output_data() const { return writer_.output().data(); }
  size_t output_size() const { return writer_.output().size(); }
  void take_output() { writer_.output().take_bytes(); }

  // Bytes written but not yet parsed: a filter record added now sees its block start this many
  // bytes after the decoder's position.
  uint32_t unparsed_bytes() const { return window_.end() - parse_pos_; }
  // A framed filter record, decoded before every byte not parsed yet.
  void add_filter_record(const uint8_t* record, size_t size);

  const BlockWriterStats& stats() const { return writer_.stats(); }
  // How often positions have been moved down.
  int rebase_count() const { return rebase_count_; }

 private:
  void parse_available(bool final);
  void flush_tokens();
  void rebase_if_needed();
  void set_fresh_literals();
  // Mixed streams: segment by segment, each wholly in one kind of block.
  void parse_segments(bool final);
  void code_lz_segment(uint32_t end);
  // One call of the parser over range, its tokens flushed when due.
  void parse_step(const ParseRange& range);
  void code_ppm_segment(uint32_t end);
  void take_ppm_output();
  void leave_ppm_block();

  bool optimal_;
  InputWindow window_;
  HashChainFinder* chain_finder_ = nullptr;
  BinaryTreeFinder* tree_finder_ = nullptr;
  LazyParser<HashChainFinder>* lazy_parser_ = nullptr;
  OptimalParser<BinaryTreeFinder>* optimal_parser_ = nullptr;
  BlockWriter writer_;
  TokenBuffer tokens_;
  LzState state_;

  bool started_ = false;        // an entry has been begun
  bool fresh_literals_ = false; // price literals from the data before the first parse
  uint32_t rebase_above_;
  int rebase_count_ = 0;
  uint32_t parse_pos_;          // first position not yet coded
  uint32_t history_start_;      // distances reach no further back

  PpmBlockEncoder* ppm_ = nullptr;
  BlockKindChooser* chooser_ = nullptr;
  bool in_ppm_ = false;         // the stream is inside a PPM block
  bool ppm_reset_due_ = true;   // the next PPM block starts a fresh model
  uint64_t ppm_bytes_ = 0;
};
