// FilterRecords: the decoder's filter bookkeeping. A filter record (after symbol 257 of an LZ
// block, or an escape of a PPM block) queues one run of a program on a block of the window, and
// may bring the program itself. Programs live until clear_filters; runs until the flush that
// executes them (LzDecoder::flush_window).
//
// Both record sources frame their bytes with read_filter_record (filter_record_reader.h) and
// end in add_filter. A rejected record leaves nothing behind: no run, and no program that was
// only half made.
#pragma once

#include <stdint.h>

#include "fs/buffer.h"
#include "unpack/filter_vm.h"

struct FilterEntry {
  uint32_t region_start = 0;
  uint32_t region_length = 0;
  uint32_t run_count = 0;
  bool next_lap = false;
  uint32_t program_index = 0;
  VmProgram prog;
};

class FilterRecords {
 public:
  static constexpr uint32_t MAX_PROGRAMS = 1025;
  // Runs waiting at once. A stream that queues more is damaged: each run costs work and memory.
  static constexpr uint32_t MAX_PENDING = 4096;
  static constexpr uint32_t MAX_RECORD_BODY = 32768;
  // VM instructions an entry may use: one full run's worth, and more as output is passed on, so
  // that real programs over large entries never run short while a few KB of packed input cannot
  // keep the machine busy for long.
  static constexpr uint64_t ENTRY_BUDGET_BASE = FilterVM::INSTRUCTION_LIMIT;
  static constexpr uint64_t BUDGET_PER_OUTPUT_BYTE = 256;

  FilterRecords() = default;
  ~FilterRecords();
  FilterRecords(const FilterRecords&) = delete;
  FilterRecords& operator=(const FilterRecords&) = delete;

  // record: the body bytes (the first MAX_RECORD_BODY are used); first_byte: the flags byte.
  // window_pos and flushed_pos: where the decoder stands. False rejects the record.
  bool add_filter(const uint8_t* record, uint32_t length, uint32_t first_byte, uint32_t window_pos,
                  uint32_t flushed_pos);
  void clear_filters();
  // A new entry: its instruction budget starts afresh.
  void begin_entry() { instructions_used = 0; }
  // Runs the filter of a pending run whose block is in VM memory at 0 (steps a-d of a flush).
  void run(FilterEntry& run_entry, int64_t produced_size);
  void delete_run(uint32_t slot);

  FilterVM vm;
  FilterEntry* filter_programs[MAX_PROGRAMS] = {};
  uint32_t program_count = 0;
  FilterEntry* pending_filters[MAX_PENDING] = {};
  uint32_t pending_count = 0;  // slots in use, empty ones included
  uint32_t prev_block_lengths[MAX_PROGRAMS] = {};
  uint32_t last_program = 0;
  uint64_t instructions_used = 0;
  ByteBuffer record_bytes;  // framing buffer of read_filter_record
  BitReader record_reader;  // the body of the record being added
  ByteBuffer bytecode;      // a new program's bytes
};

// Frames one record, each byte from next_byte() (0..255, or -1 when the source fails), and adds
// it: a flags byte whose low 3 bits code the body length (1..6; 7: one more byte + 7; 8: two more
// bytes, high first), then the body. The LZ stream and PPM blocks both come through here.
template <typename NextByte>
bool read_filter_record(FilterRecords& filters, uint32_t window_pos, uint32_t flushed_pos, NextByte next_byte) {
  const int32_t first = next_byte();
  if (first < 0) return false;
  uint32_t length = (static_cast<uint32_t>(first) & 7) + 1;
  if (length == 7) {
    const int32_t b = next_byte();
    if (b < 0) return false;
    length = static_cast<uint32_t>(b) + 7;
  } else if (length == 8) {
    const int32_t high = next_byte();
    const int32_t low = next_byte();
    if (high < 0 || low < 0) return false;
    length = (static_cast<uint32_t>(high) << 8) | static_cast<uint32_t>(low);
  }
  filters.record_bytes.resize(length);
  uint8_t* body = filters.record_bytes.data();
  for (uint32_t i = 0; i < length; i++) {
    const int32_t b = next_byte();
    if (b < 0) return false;
    body[i] = static_cast<uint8_t>(b);
  }
  return filters.add_filter(body, length, static_cast<uint32_t>(first), window_pos, flushed_pos);
}
