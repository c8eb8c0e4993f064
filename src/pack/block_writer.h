// BlockWriter: turns parsed tokens into the method-29 bit stream of LZ blocks. It cuts the tokens
// into blocks where fresh Huffman tables pay for their header, decides at the first block of each
// batch whether the tables in force may simply go on, writes table headers (byte-aligned, as the
// decoder reads them) and ends each entry's data with the end-of-block symbol.
//
// Call sequence per entry: begin_entry; write_tokens any number of times; end_entry. Bytes
// collect in output() and may be taken at any time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fs/buffer.h"
#include "pack/bit_writer.h"
#include "pack/lz_alphabet.h"
#include "pack/lz_prices.h"
#include "pack/lz_token.h"

// Which constructs of the format the writer has used: symbol counts per table as written, and
// counts of the block-level events. Kept for tests and for the curious.
struct BlockWriterStats {
  uint64_t main[lz::MAIN_SYMBOLS] = {};
  uint64_t dist[lz::DIST_SYMBOLS] = {};
  uint64_t low[lz::LOW_DIST_SYMBOLS] = {};
  uint64_t rep_length[lz::REP_LENGTH_SYMBOLS] = {};
  uint64_t code_length[lz::CODE_LENGTH_SYMBOLS] = {};
  uint64_t headers = 0;             // table headers written
  uint64_t headers_keep = 0;        // of these, coded as changes of the previous lengths
  uint64_t headers_in_stream = 0;   // of these, after symbol 256 and a 1 bit
  uint64_t code_length_zero_runs = 0;
  uint64_t blocks_continued = 0;    // batches that went on with the tables in force
  uint64_t long_bonus[3] = {};      // new-distance matches by long-distance bonus 0, 1, 2
  uint64_t entry_ends[2] = {};      // by the "next entry needs tables" bit
};

// Symbol counts of tokens[begin, end) in the four tables (lz::TABLE_LENGTHS counts in header order),
// every long distance counted with its own low bits.
void count_token_symbols(const LzToken* tokens, size_t begin, size_t end, uint32_t* counts);

// Size in bits of tokens[0, count) coded as one block with tables fitted to them (the header
// and the low-distance repeats not counted): for comparing two parses of the same bytes.
uint64_t estimate_token_bits(const LzToken* tokens, size_t count);

class BlockWriter {
 public:
  // piece_tokens: blocks begin and end at pieces of this many tokens. Finer pieces find the
  // changes of statistics better (on program code 256 packs 0.3 % smaller than 4096), but the
  // search for the cut costs about the square of the pieces per write: at 256 it takes more
  // time than a greedy parse, at 1024 a tenth of that for 0.1 % more.
  explicit BlockWriter(uint32_t piece_tokens = 256);
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // solid: the decoder keeps the tables, the lengths in force and the low-bits state of the
  // previous entry. Otherwise all of them start from zero and the entry opens with a header.
  void begin_entry(bool solid);
  void write_tokens(const LzToken* tokens, size_t count);
  // Symbol 256, a 0 bit, next_needs_tables, zero bits to the next byte.
  void end_entry(bool next_needs_tables);
  // Leaves the LZ blocks for a block of another kind (symbol 256 and a 1 bit when a block is
  // open) and aligns; its bytes then go in with put_block_bytes. The next tokens start with a
  // header of their own.
  void leave_block();
  void put_block_bytes(const uint8_t* data, size_t size) { bits_.put_bytes(data, size); }
  // A framed filter record (flags byte, length, body), written before the tokens of the next
  // write_tokens, in their first block (a block of its own would cost a header, and the next
  // one another).
  void queue_filter_record(const uint8_t* record, size_t size);

  BitWriter& output() { return bits_; }
  const BitWriter& output() const { return bits_; }
  const LzPrices& prices() const { return prices_; }
  LzPrices& prices() { return prices_; }
  const BlockWriterStats& stats() const { return stats_; }

 private:
  struct Counts {
    uint32_t symbols[lz::TABLE_LENGTHS];  // the four tables in header order
  };

  // Low-distance symbols of the long distances in tokens[begin, end), starting from the given
  // decoder state: 0..15, lz::LOW_DIST_REPEAT, or LOW_IMPLIED where a repeat covers it.
  size_t plan_low_symbols(const LzToken* tokens, size_t begin, size_t end, uint32_t last_low, bool allow_repeat);
  void count_planned(const LzToken* tokens, size_t begin, size_t end, Counts& counts);
  void emit_block(const LzToken* tokens, size_t begin, size_t end, bool may_continue);
  void start_new_tables(const Counts& counts);
  void write_block_tokens(const LzToken* tokens, size_t begin, size_t end);
  // Queued filter records that go into the block being emitted.
  uint32_t filters_in_block(size_t begin) const { return begin == 0 ? static_cast<uint32_t>(queued_filters_.size()) : 0; }
  void write_queued_filters();
  // Records queued with no tokens after them, in a block of their own.
  void flush_queued_filters();
  void set_codes(const uint8_t* lengths);

  BitWriter bits_;
  LzPrices prices_;
  BlockWriterStats stats_;

  // The decoder's view: the lengths in force, whether it is inside a block with tables, and the
  // low-distance repeat state.
  uint8_t lengths_[lz::TABLE_LENGTHS] = {};
  bool in_block_ = false;
  uint32_t last_low_bits_ = 0;

  uint32_t piece_tokens_;
  uint16_t codes_[lz::TABLE_LENGTHS] = {};
  static constexpr uint32_t FIRST_HEADER_ESTIMATE = 600;
  uint32_t header_estimate_bits_ = FIRST_HEADER_ESTIMATE;

  GrowableBuffer<uint32_t> piece_counts_;
  std::vector<double> split_cost_;
  GrowableBuffer<uint32_t> split_from_;
  GrowableBuffer<uint32_t> split_ends_;
  GrowableBuffer<uint32_t> piece_used_;    // per piece: where its symbols start in piece_symbols_
  GrowableBuffer<uint32_t> piece_symbols_;
  ByteBuffer low_symbols_;
  ByteBuffer filter_records_;  // queued records, each behind its 16-bit size
  std::vector<LzToken> queued_filters_;  // their tokens, not yet written
};
