// PpmBlockEncoder: method-29 streams made of PPM blocks. It writes the block header (order,
// memory, reset, escape value), codes the bytes with the PPM model, sends the escape value
// itself as escape + 1, codes long repeats as matches (escape + 4) and long runs (escape + 5),
// and ends each entry with escape + 2. Solid entries continue one model.
//
// Call sequence per entry, as for the LzEncoder: begin_entry; write any number of times;
// end_entry. The packed bytes so far are at output_data / output_size; take_output forgets them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fs/buffer.h"
#include "pack/ppm_encoder.h"

struct PpmSettings {
  int order = 8;          // 2..16, 19, 22, ... 64; other values round down to one of these
  uint32_t memory_mb = 64; // 1..256
  // Matches and runs at least this long leave the model (0: never).
  uint32_t min_match = 96;
  uint32_t min_run = 160;
};

// Nearest order the block header can carry, at most `order`, and its code.
int ppm_valid_order(int order);
uint32_t ppm_order_code(int order);

class PpmBlockEncoder {
 public:
  explicit PpmBlockEncoder(const PpmSettings& settings);
  PpmBlockEncoder(const PpmBlockEncoder&) = delete;
  PpmBlockEncoder& operator=(const PpmBlockEncoder&) = delete;

  // solid: the entry goes on with the model, the escape value and the history of the entry
  // before (which must also have been a PPM entry of this encoder).
  void begin_entry(bool solid);
  void write(const uint8_t* data, size_t size);
  void end_entry(bool next_continues);

  const uint8_t* output_data() const { return output_.data(); }
  size_t output_size() const { return output_.length(); }
  void take_output() { output_.clear(); }

  // For streams that mix block kinds: ends the current PPM block with escape + 0, after which
  // the caller writes the next block header (LZ or PPM) itself.
  void end_block_for_next_header();
  // Starts a PPM block inside an entry whose stream went on elsewhere (after an LZ block).
  // The decoder's window then holds bytes this encoder has not seen: matches start afresh.
  void begin_block(bool reset);
  // A stream of mixed blocks starts anew (a non-solid entry): the decoder is back at escape
  // value 2, and the next begin_block must reset the model.
  void restart_stream();

  const PpmModel& model() const { return encoder_.model(); }
  uint32_t escape_value() const { return escape_; }
  uint64_t matches = 0;  // for tests and the curious
  uint64_t runs = 0;

 private:
  void write_header(bool reset, bool new_escape);
  void code_pending(bool final);
  void code_byte(uint8_t byte);
  uint32_t match_length(size_t pos, size_t candidate, size_t end) const;

  PpmSettings settings_;
  ByteBuffer output_;
  PpmEncoder encoder_;
  uint32_t escape_ = 2;
  bool started_ = false;
  bool header_due_ = false;   // the entry's header waits for the first data (escape choice)
  bool reset_due_ = false;
  bool escape_open_ = false;  // a non-solid entry may still choose its escape value

  // History of the stream for matches: absolute positions, hist_[0] is at hist_base_.
  std::vector<uint8_t> hist_;
  uint64_t hist_base_ = 0;
  uint64_t coded_ = 0;         // absolute position of the next byte to code
  uint64_t match_floor_ = 0;   // matches reach no further back
  std::vector<uint32_t> table_;
};
