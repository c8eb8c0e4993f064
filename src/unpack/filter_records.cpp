// FilterRecords: reading one filter record into a queued run (and maybe a new program), running
// a queued run, and forgetting everything.
#include "unpack/filter_records.h"

#include <string.h>

#include <new>

#include "fs/error_reporter.h"

namespace {

FilterEntry* new_entry() {
  FilterEntry* entry = new (std::nothrow) FilterEntry;
  if (entry == nullptr) report_memory_error();
  return entry;
}

constexpr uint32_t FLAG_PROGRAM = 0x80;
constexpr uint32_t FLAG_START_258 = 0x40;
constexpr uint32_t FLAG_LENGTH = 0x20;
constexpr uint32_t FLAG_REGISTERS = 0x10;
constexpr uint32_t FLAG_GLOBALS = 0x08;

constexpr uint32_t WINDOW_MASK = 4194303;
constexpr uint32_t MAX_BYTECODE = 65535;
constexpr uint32_t MAX_RECORD_GLOBALS = 0x1FC0;
// A byte of bytecode or globals is read only while this many bytes of the body lie ahead.
constexpr int32_t BYTE_ROOM = 3;

void put_word(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

bool room_for_byte(const BitReader& bits) { return bits.byte_pos + BYTE_ROOM < static_cast<int32_t>(FilterRecords::MAX_RECORD_BODY); }

}  // namespace

FilterRecords::~FilterRecords() { clear_filters(); }

void FilterRecords::clear_filters() {
  for (uint32_t i = 0; i < program_count; i++) {
    delete filter_programs[i];
    filter_programs[i] = nullptr;
  }
  for (uint32_t i = 0; i < pending_count; i++) {
    delete pending_filters[i];
    pending_filters[i] = nullptr;
  }
  memset(prev_block_lengths, 0, sizeof prev_block_lengths);
  program_count = 0;
  pending_count = 0;
  last_program = 0;
}

void FilterRecords::delete_run(uint32_t slot) {
  delete pending_filters[slot];
  pending_filters[slot] = nullptr;
}

bool FilterRecords::add_filter(const uint8_t* record, uint32_t length, uint32_t first_byte, uint32_t window_pos,
                               uint32_t flushed_pos) {
  vm.ensure_memory();
  // A cleared reader: fields announced past the record's end read zeros.
  memset(record_reader.buffer, 0, BitReader::INPUT_BUFFER_SIZE + BitReader::BUFFER_SLACK);
  static const uint8_t nothing = 0;
  record_reader.load(length > 0 ? record : &nothing, length);
  BitReader& bits = record_reader;

  // Which program.
  uint32_t index = last_program;
  if (first_byte & FLAG_PROGRAM) {
    const uint32_t n = FilterVM::read_number(bits);
    if (n == 0) {
      clear_filters();
      index = 0;
    } else {
      index = n - 1;
    }
  }
  if (index > program_count) return false;
  last_program = index;
  const bool new_program = index == program_count;
  if (new_program && index >= MAX_PROGRAMS) return false;

  // Empty slots move to the tail; a full queue rejects the record.
  uint32_t used = 0;
  for (uint32_t i = 0; i < pending_count; i++) {
    if (pending_filters[i] != nullptr) pending_filters[used++] = pending_filters[i];
  }
  for (uint32_t i = used; i < pending_count; i++) pending_filters[i] = nullptr;
  pending_count = used;
  if (pending_count == MAX_PENDING) return false;

  // The run, and a new program, stay local until the whole record has been accepted.
  FilterEntry* run = new_entry();
  FilterEntry* program = new_program ? new_entry() : filter_programs[index];
  auto reject = [&]() {
    delete run;
    if (new_program) delete program;
    return false;
  };

  // The run count of the program.
  run->program_index = index;
  run->run_count = new_program ? 0 : program->run_count + 1;

  // The block the filter runs on, from the window position.
  uint32_t start = FilterVM::read_number(bits);
  if (first_byte & FLAG_START_258) start += 258;
  run->region_start = (start + window_pos) & WINDOW_MASK;
  run->region_length = (first_byte & FLAG_LENGTH) ? FilterVM::read_number(bits)
                                                   : (new_program ? 0 : prev_block_lengths[index]);
  run->next_lap = flushed_pos != window_pos && start >= ((flushed_pos - window_pos) & WINDOW_MASK);

  // Registers: the defaults, then those the record sets.
  uint32_t* regs = run->prog.start_regs;
  memset(regs, 0, sizeof run->prog.start_regs);
  regs[3] = FilterVM::GLOBAL_AREA;
  regs[4] = run->region_length;
  regs[5] = run->run_count;
  if (first_byte & FLAG_REGISTERS) {
    const uint32_t mask = bits.read_bits(7);
    for (uint32_t k = 0; k < 7; k++) {
      if (mask & (1u << k)) regs[k] = FilterVM::read_number(bits);
    }
  }

  // The bytecode of a new program.
  if (new_program) {
    const uint32_t size = FilterVM::read_number(bits);
    if (size == 0 || size > MAX_BYTECODE) return reject();
    bytecode.resize(size);
    for (uint32_t i = 0; i < size; i++) {
      if (!room_for_byte(bits)) return reject();
      bytecode.data()[i] = static_cast<uint8_t>(bits.read_bits(8));
    }
    vm.compile_program(bytecode.data(), size, program->prog);
  }

  // The program's instructions and a copy of its constants.
  run->prog.code_ref = program->prog.code;
  run->prog.instruction_count = program->prog.instruction_count;
  const size_t constants = program->prog.constants.length();
  if (constants > 0 && constants < FilterVM::GLOBAL_AREA_SIZE) run->prog.constants.append(program->prog.constants.data(), constants);

  // The global header.
  ByteBuffer& globals = run->prog.globals;
  globals.resize(FilterVM::GLOBAL_HEADER_SIZE);
  for (uint32_t k = 0; k < 7; k++) put_word(globals.data() + 4 * k, regs[k]);
  put_word(globals.data() + FilterVM::GLOBAL_BLOCK_LENGTH, run->region_length);
  put_word(globals.data() + FilterVM::GLOBAL_RUN_COUNT, run->run_count);

  // Globals of the record.
  if (first_byte & FLAG_GLOBALS) {
    if (!room_for_byte(bits)) return reject();
    const uint32_t n = FilterVM::read_number(bits);
    if (n > MAX_RECORD_GLOBALS) return reject();
    globals.resize(FilterVM::GLOBAL_HEADER_SIZE + n);
    for (uint32_t i = 0; i < n; i++) {
      if (!room_for_byte(bits)) return reject();
      globals.data()[FilterVM::GLOBAL_HEADER_SIZE + i] = static_cast<uint8_t>(bits.read_bits(8));
    }
  }

  // Accepted: the program, its counts and the run take effect.
  if (new_program) {
    filter_programs[program_count++] = program;
  } else {
    program->run_count++;
  }
  prev_block_lengths[index] = run->region_length;
  pending_filters[pending_count++] = run;
  return true;
}

void FilterRecords::run(FilterEntry& run_entry, int64_t produced_size) {
  VmProgram& run_prog = run_entry.prog;
  VmProgram& program = filter_programs[run_entry.program_index]->prog;
  // a. Globals kept by the program's last run.
  const size_t kept = program.globals.length();
  if (kept > FilterVM::GLOBAL_HEADER_SIZE) {
    run_prog.globals.resize(kept);
    memcpy(run_prog.globals.data() + FilterVM::GLOBAL_HEADER_SIZE, program.globals.data() + FilterVM::GLOBAL_HEADER_SIZE,
           kept - FilterVM::GLOBAL_HEADER_SIZE);
  }
  // b. The file position.
  const uint64_t pos = static_cast<uint64_t>(produced_size);
  run_prog.start_regs[6] = static_cast<uint32_t>(pos);
  put_word(run_prog.globals.data() + FilterVM::GLOBAL_FILE_POS, static_cast<uint32_t>(pos));
  put_word(run_prog.globals.data() + FilterVM::GLOBAL_FILE_POS + 4, static_cast<uint32_t>(pos >> 32));
  // c. The run, within what is left of the entry's budget.
  const uint64_t allowed = ENTRY_BUDGET_BASE + BUDGET_PER_OUTPUT_BYTE * (produced_size > 0 ? pos : 0);
  const uint64_t left = allowed > instructions_used ? allowed - instructions_used : 0;
  instructions_used += vm.run_filter(run_prog, left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left));
  // d. Globals for the program's next run.
  const size_t after = run_prog.globals.length();
  if (after > FilterVM::GLOBAL_HEADER_SIZE) {
    if (program.globals.length() < after) program.globals.resize(after);
    memcpy(program.globals.data() + FilterVM::GLOBAL_HEADER_SIZE, run_prog.globals.data() + FilterVM::GLOBAL_HEADER_SIZE,
           after - FilterVM::GLOBAL_HEADER_SIZE);
  } else {
    program.globals.clear();
  }
}
