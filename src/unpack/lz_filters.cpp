// LzDecoder: filter records from the LZ stream, and the flush of the window through the pending
// filter runs. The records themselves and the runs are kept by FilterRecords.
#include "unpack/lz_decoder.h"

bool LzDecoder::read_filter_code() {
  return read_filter_record(filters, window_pos, flushed_pos, [this]() -> int32_t {
    if (input.byte_pos >= input.data_end - 1 && !input.refill_input()) return -1;
    return static_cast<int32_t>(input.read_bits(8));
  });
}

void LzDecoder::clear_filters() { filters.clear_filters(); }

void LzDecoder::flush_window() {
  window_pos &= WINDOW_MASK;
  FilterVM& vm = filters.vm;
  FilterEntry** pending = filters.pending_filters;
  uint32_t start = flushed_pos;
  uint32_t available = (window_pos - start) & WINDOW_MASK;
  for (uint32_t i = 0; i < filters.pending_count; i++) {
    FilterEntry* run = pending[i];
    if (run == nullptr) continue;
    // A block one lap ahead, or not begun yet.
    if (run->next_lap) {
      run->next_lap = false;
      continue;
    }
    const uint32_t block_start = run->region_start;
    const uint32_t block_length = run->region_length;
    if (((block_start - start) & WINDOW_MASK) >= available) continue;
    // What comes before the block.
    if (start != block_start) {
      write_window_range(start, block_start);
      start = block_start;
      available = (window_pos - start) & WINDOW_MASK;
    }
    // The output waits here until the whole block is in the window.
    if (block_length > available) {
      for (uint32_t j = i; j < filters.pending_count; j++) {
        if (pending[j] != nullptr) pending[j]->next_lap = false;
      }
      flushed_pos = start;
      return;
    }
    // The block to VM address 0.
    const uint32_t end = (block_start + block_length) & WINDOW_MASK;
    if (block_start < end || end == 0) {
      vm.copy_to_memory(0, window + block_start, block_length);
    } else {
      vm.copy_to_memory(0, window + block_start, WINDOW_SIZE - block_start);
      vm.copy_to_memory(WINDOW_SIZE - block_start, window, end);
    }
    // Run the filter on the block.
    filters.run(*run, produced_size);
    const uint8_t* output = run->prog.output;
    uint32_t output_size = run->prog.output_size;
    filters.delete_run(i);
    // Filters chained on the same block.
    while (i + 1 < filters.pending_count) {
      FilterEntry* next = pending[i + 1];
      if (next == nullptr || next->region_start != block_start || next->region_length != output_size || next->next_lap) break;
      i++;
      vm.copy_to_memory(0, output, output_size);
      filters.run(*next, produced_size);
      output = next->prog.output;
      output_size = next->prog.output_size;
      filters.delete_run(i);
    }
    // The filtered block replaces the block of the window. Like all output it stops at
    // the entry's size.
    emit_bytes(output, output_size);
    start = end;
    available = (window_pos - start) & WINDOW_MASK;
  }
  write_window_range(start, window_pos);
  flushed_pos = window_pos;
}
