// Fuzz target for the filter machine and filter records. The first byte chooses the run:
//   0: bytecode. Bytes 1-28 are R0..R6, the rest a program: compiled, then run twice (the second
//      run meets what the first left: changed immediates, a disabled program, kept globals).
//   1: filter records. Bytes 1-8 are the decoder's window and flushed positions, the rest is
//      framed records read one after the other; after each accepted record its run is executed
//      as a flush would, with the run before it chained when their blocks match.
//   2: a standard filter. Byte 1 its number (modulo 10), bytes 2-29 R0..R6, the rest the block;
//      the x86 filters run with both of their scans, which must agree.
// Every run is given a small instruction budget, so that inputs stay fast.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "unpack/filter_records.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

constexpr uint32_t BUDGET = 1u << 16;

uint32_t word_at(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }

void check_output(const FilterVM& vm, const VmProgram& program) {
  if (program.output < vm.memory || program.output + program.output_size > vm.memory + FilterVM::MEMORY_SIZE) abort();
  if (program.globals.length() > FilterVM::GLOBAL_AREA_SIZE) abort();
}

void fuzz_bytecode(const uint8_t* data, size_t size) {
  if (size < 28) return;
  static FilterVM vm;
  // Known programs run interpreted here (records run them natively), so that their seeds
  // drive the interpreter with real code.
  vm.native_programs = false;
  VmProgram program;
  for (int i = 0; i < 7; i++) program.start_regs[i] = word_at(data + 4 * i);
  vm.compile_program(data + 28, static_cast<uint32_t>(size - 28), program);
  if (program.instruction_count == 0 || program.code[program.instruction_count - 1].opcode != VM_RET) abort();
  program.globals.resize(FilterVM::GLOBAL_HEADER_SIZE);
  for (int run = 0; run < 2; run++) {
    if (vm.run_filter(program, BUDGET) > BUDGET) abort();
    check_output(vm, program);
  }
}

void fuzz_records(const uint8_t* data, size_t size) {
  if (size < 8) return;
  static FilterRecords records;
  records.clear_filters();
  records.begin_entry();
  const uint32_t window_pos = word_at(data) & 4194303;
  const uint32_t flushed_pos = word_at(data + 4) & 4194303;
  size_t pos = 8;
  auto next_byte = [&]() -> int32_t { return pos < size ? data[pos++] : -1; };
  int64_t produced = 0;
  while (pos < size) {
    if (!read_filter_record(records, window_pos, flushed_pos, next_byte)) break;
    FilterEntry* run = records.pending_filters[records.pending_count - 1];
    if (run->prog.code_ref == nullptr) abort();
    // Only every other run is executed, so that the queue fills as well.
    if (records.pending_count % 2 == 0) continue;
    records.instructions_used = FilterRecords::ENTRY_BUDGET_BASE - BUDGET;
    records.run(*run, produced);
    check_output(records.vm, run->prog);
    produced += run->prog.output_size;
    records.delete_run(records.pending_count - 1);
  }
}

void fuzz_standard_filter(const uint8_t* data, size_t size) {
  if (size < 30) return;
  static FilterVM vm;
  vm.ensure_memory();
  for (int i = 0; i < 7; i++) vm.regs[i] = word_at(data + 2 + 4 * i);
  const size_t block = size - 30 < FilterVM::MEMORY_SIZE ? size - 30 : FilterVM::MEMORY_SIZE;
  memcpy(vm.memory, data + 30, block);
  // Lengths far beyond the data are as good a test as any: the memory is there.
  const uint32_t number = data[1] % (FILTER_E8E9_WRAPPED + 1);
  if (number != FILTER_E8 && number != FILTER_E8E9 && number != FILTER_E8E9_WRAPPED) {
    run_standard_filter(vm, number);
    return;
  }
  // The x86 filters' vector and word scans leave the same memory.
  static uint8_t before[FilterVM::MEMORY_SIZE];
  static uint8_t vector_result[FilterVM::MEMORY_SIZE];
  memcpy(before, vm.memory, sizeof before);
  vm.vector_scans = true;
  run_standard_filter(vm, number);
  memcpy(vector_result, vm.memory, sizeof vector_result);
  memcpy(vm.memory, before, sizeof before);
  vm.vector_scans = false;
  run_standard_filter(vm, number);
  if (memcmp(vector_result, vm.memory, sizeof vector_result) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0: fuzz_bytecode(data + 1, size - 1); break;
    case 1: fuzz_records(data + 1, size - 1); break;
    default: fuzz_standard_filter(data + 1, size - 1); break;
  }
  return 0;
}
