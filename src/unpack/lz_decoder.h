// LzDecoder: method-29 decoding of one entry's packed data into its unpacked bytes, through a
// 4 MB sliding window filled by literals and matches coded with Huffman tables. Packed bytes come
// from the DecoderChannel's read_packed, unpacked bytes go to its write_unpacked.
//
// Call sequence: construct once per extraction run (or per packed comment); for every entry set
// expected_size, then unpack(unpack_version, solid). The outcome is judged by the caller from the
// channel's CRC; unpack reports nothing. A solid entry continues the window and the tables of
// the entry before it.
//
// The LZ symbols are decoded in lz_symbol_loop.cpp. Filter records schedule filter runs over the
// window (lz_filters.cpp); PPM blocks are in lz_ppm_block.cpp.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/decoder_channel.h"
#include "unpack/filter_records.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_tables.h"
#include "unpack/ppm_model.h"
#include "unpack/range_decoder.h"


enum BlockKind : uint8_t { LZ_BLOCK = 0, PPM_BLOCK = 1 };

class LzDecoder {
 public:
  static constexpr uint32_t WINDOW_SIZE = lz::WINDOW_SIZE;
  static constexpr uint32_t WINDOW_MASK = lz::WINDOW_MASK;
  // The most one pass of the decoding loop can add to the window: a PPM match of 255 + 32
  // bytes (LZ matches reach 258 + 2). Flushing while the room before unflushed data is no
  // larger than that keeps every pass short of flushed_pos, so window_pos == flushed_pos always
  // means that nothing is waiting. (With a room of only 260, a 260-byte match could land exactly
  // on flushed_pos and a whole window of output would then be taken for flushed and overwritten.)
  static constexpr uint32_t MAX_PASS_OUTPUT = 287;

  // Allocates the input buffer and the window, zeroed; exhausted memory is fatal.
  explicit LzDecoder(DecoderChannel& channel);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Versions 29 and 36 decode; any other returns at once and produces nothing.
  void unpack(uint32_t version, bool solid);

  BitReader input;
  DecoderChannel& channel;
  bool have_tables = false;  // the next solid entry may go on with the current tables
  PackedTable<lz::MAIN_LOOKUP_BITS> main_table;
  PackedTable<lz::DIST_LOOKUP_BITS> dist_table;
  PackedTable<lz::LOW_DIST_LOOKUP_BITS> low_dist_table;
  PackedTable<lz::REP_LENGTH_LOOKUP_BITS> rep_length_table;
  HuffmanTable code_length_table;
  uint32_t recent_dists[4] = {};
  uint32_t repeat_dist = 0;
  uint32_t repeat_length = 0;
  uint32_t window_pos = 0;
  uint32_t flushed_pos = 0;
  uint8_t prev_lengths[lz::TABLE_LENGTHS] = {};
  BlockKind block_kind = LZ_BLOCK;
  uint8_t* window;  // WINDOW_SIZE bytes, owned
  int64_t expected_size = 0;
  int64_t produced_size = 0;
  uint32_t last_low_bits = 0;
  uint32_t low_bits_repeat = 0;
  uint32_t ppm_escape = 2;
  // Filter programs, pending runs and the VM (lz_filters.cpp).
  FilterRecords filters;
  // PPM blocks: the model lives on from block to block and through a solid group.
  PpmModel ppm;
  RangeDecoder ppm_coder{input};

 private:
  void reset_state(bool solid);
  void decode_blocks();
  // LZ symbols while no check of the loop is due; 256 or 257 when one of those ends the run
  // (lz_symbol_loop.cpp).
  uint32_t decode_lz_symbols();
  void copy_match(uint32_t length, uint32_t distance);
  // Symbol 256: false ends this entry's data.
  bool finish_block();
  bool read_block_header();
  bool read_ppm_header();
  // One PPM symbol with its escape code; false ends this entry's data.
  bool decode_ppm_symbol();
  bool read_filter_code();
  void clear_filters();
  void flush_window();
  void write_window_range(uint32_t start, uint32_t end);
  void emit_bytes(const uint8_t* data, uint32_t size);
};
