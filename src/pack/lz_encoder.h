// LzEncoder: method-29 compression of a stream of entries in LZ blocks, and with PPM blocks
// enabled, in PPM blocks for the segments that a trial finds them better for (the stream
// switches between the kinds and back as the data changes). Data comes in pieces of any size and
// never needs to be held whole: the encoder keeps the 4 MB window and a few megabytes read ahead.
//
// The stream is cut into segments of half a megabyte at fixed places (from each entry's start).
// Each LZ segment is parsed on its own, from no recent distances and under the prices of the
// blocks written two segments before, so that two segments can be parsed at once on two threads;
// their matches are then fitted to the real recent distances in order, and with two threads the
// block writer codes them while the next segments are parsed.
// The bytes never depend on the number of threads or on how the input was cut into pieces.
//
// Levels: 1 greedy parse over hash chains; 2 and 3 lazy parses looking one position ahead over
// deeper chains; 4 and 5 an optimal parse over binary trees, level 5 with a second pass priced
// by the first.
//
// Call sequence per entry: begin_entry (solid: continue the stream of the entry before);
// write any number of times; end_entry. Between the calls the packed bytes so far are at
// output_data / output_size; take_output forgets them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/block_writer.h"
#include "pack/input_window.h"
#include "pack/lz_token.h"
#include "pack/ppm_block_encoder.h"
#include "pack/segment_worker.h"

class BlockKindChooser;

constexpr int LZ_LEVEL_FASTEST = 1;
constexpr int LZ_LEVEL_BEST = 5;

class LzEncoder {
 public:
  // Positions are 32-bit and are moved down, tables and all, once they pass this value.
  static constexpr uint32_t REBASE_ABOVE = 0xC0000000u;

  // level 1..5 (clamped). rebase_above: see REBASE_ABOVE; tests lower it (to a few window
  // sizes) to take that path without gigabytes of input. window_size: how far back matches
  // reach, a power of two up to the format's window (smaller for trial coding of samples).
  explicit LzEncoder(int level, uint32_t rebase_above = REBASE_ABOVE, uint32_t window_size = LZ_WINDOW_SIZE);
  ~LzEncoder();

  // From the next entry on, segments that a trial finds PPM blocks better for are coded in
  // PPM blocks with this model, the rest in LZ blocks, within one stream.
  void enable_ppm_blocks(const PpmSettings& settings);
  // Bytes coded in PPM blocks so far.
  uint64_t ppm_bytes() const { return ppm_bytes_; }

  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Threads that parse (1 or more; more than two are not used). The archive is the same for any
  // number.
  void set_threads(int threads);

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

  // A filter record added now goes in at the start of the segment of the next byte written: its
  // block starts this many bytes after the decoder's position there.
  uint32_t unparsed_bytes() const;
  // A framed filter record, decoded before the segment of the next byte written.
  void add_filter_record(const uint8_t* record, size_t size);

  const BlockWriterStats& stats() const { return writer_.stats(); }
  // How often positions have been moved down.
  int rebase_count() const { return rebase_count_; }

 private:
  static constexpr int MAX_WORKERS = 2;

  struct PendingRecord {
    uint32_t segment_begin;  // the record goes in before the tokens of this segment
    std::vector<uint8_t> bytes;
  };
  // A segment's tokens in their final forms, not yet given to the block writer.
  struct FormedSegment {
    TokenBuffer* tokens = nullptr;
    size_t count = 0;
    std::vector<std::vector<uint8_t>> records;  // its filter records, written before the tokens
  };

  // Codes the segments that are complete (all that is left when final), a round of up to one
  // per worker at a time.
  void code_segments(bool final);
  void parse_round(const Segment* round, int count);
  // Fits the tokens to the decoder state and queues them for the writer; returns them.
  const FormedSegment& form_lz_segment(const Segment& segment, const TokenBuffer& tokens);
  // Gives the queued segments to the block writer.
  void write_formed();
  static void run_write_job(void* encoder);
  void code_ppm_segment(const Segment& segment);
  const LzPrices& prices_for(uint64_t index);
  bool has_records(uint32_t segment_begin) const;
  SegmentWorker& worker(int i);
  // Where worker i's finder stands (the entry's start for one not made yet).
  uint32_t seen_by(int i) const;
  // Whether worker k can parse the next segment: one not made yet must still be able to pass
  // every segment before it.
  bool can_use(int k) const;
  void rebase_if_needed();
  void set_entry_prices();
  void take_ppm_output();
  void leave_ppm_block();

  ParserSettings settings_;
  int workers_used_ = 1;
  InputWindow window_;
  SegmentWorker* workers_[MAX_WORKERS] = {};
  HashChainFinder* chains_ = nullptr;  // the workers' shared index (fast levels)
  BlockWriter writer_;
  FormedSegment formed_[MAX_WORKERS];  // segments of the last round not yet written, in order
  int formed_count_ = 0;
  LzState state_;               // the decoder's
  std::vector<Segment> passed_;  // segments some worker has not passed yet
  std::vector<PendingRecord> records_;

  // Prices: those of the entry's start for its first segments, then those after each segment
  // coded, kept for the segment two further on.
  LzPrices entry_prices_;
  LzPrices prices_after_[2];
  uint64_t segment_index_ = 0;        // segments coded in the stream
  uint64_t entry_first_segment_ = 0;  // index of the entry's first segment

  bool started_ = false;        // an entry has been begun
  bool late_workers_ok_ = true; // a worker made now could still pass all of the stream
  bool fresh_literals_ = false; // entry prices are still to be taken from the data ahead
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
