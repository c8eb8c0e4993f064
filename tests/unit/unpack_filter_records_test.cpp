// Filter records in the decoder: a program brought by a record and run on its block, programs
// reused with their last block length and run count, globals kept from run to run across solid
// entries, chained runs, blocks still incomplete at the end, a record that discards all programs,
// and records that are rejected (with nothing left behind), the queue and budget limits.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/lz_decode_fixture.h"
#include "support/lz_stream_writer.h"
#include "support/ppm_streams.h"
#include "support/vm_bytecode.h"
#include "unpack/filter_records.h"
#include "unpack/lz_decoder.h"

namespace {

using test_stream::StreamWriter;
using test_vm::abs_mem;
using test_vm::imm;
using test_vm::mem;
using test_vm::Program;
using test_vm::RecordFields;
using test_vm::reg;

// Adds 1 to every byte of the block.
std::string add_one() {
  Program p;
  p.op(VM_CMP, reg(1), reg(4)).op(VM_JAE, imm(5)).op(VM_ADD, mem(1), imm(1), true).op(VM_INC, reg(1)).op(VM_JMP, imm(0));
  return p.bytes();
}

// Writes the run count (R5) over the block's first byte.
std::string mark_run_count() {
  Program p;
  p.op(VM_MOV, abs_mem(0), reg(5), true);
  return p.bytes();
}

// Counts its runs in a kept global and writes the count over the block's first byte.
std::string count_in_globals() {
  Program p;
  p.op(VM_MOV, reg(0), abs_mem(0x3C040))
      .op(VM_INC, reg(0))
      .op(VM_MOV, abs_mem(0x3C040), reg(0))
      .op(VM_MOV, abs_mem(0), reg(0), true)
      .op(VM_MOV, abs_mem(0x3C030), imm(4));
  return p.bytes();
}

std::string constant_program(uint8_t value) {
  Program p;
  p.op(VM_MOV, abs_mem(0), imm(value), true);
  return p.bytes();
}

// Symbol 257 and the framed record.
void record(StreamWriter& w, const RecordFields& f) {
  w.symbol(test_stream::MAIN_TABLE, lz::SYMBOL_FILTER);
  for (char c : test_vm::frame_record(test_vm::make_record(f))) w.bits.write(static_cast<uint8_t>(c), 8);
}

RecordFields new_program(const std::string& bytecode, uint32_t start, int64_t length, int number = -1) {
  RecordFields f;
  f.program_number = number;
  f.bytecode = bytecode;
  f.start = start;
  f.length = length;
  return f;
}

RecordFields reuse(int number, uint32_t start, int64_t length = -1) {
  RecordFields f;
  f.program_number = number;
  f.start = start;
  f.length = length;
  return f;
}

class UnpackFilterRecords : public LzDecodeFixture {};

TEST_F(UnpackFilterRecords, ProgramsRunOnTheirBlocks) {
  {
    // A block inside the data, starting 258 + 2 bytes ahead: what lies before and after it
    // passes unchanged.
    StreamWriter w;
    w.default_table_header();
    w.literals("abc");
    RecordFields f = new_program(add_one(), 2, 5);
    f.add_258 = true;
    record(w, f);
    const std::string before(260, '.');
    w.literals(before + "hello" + "xyz");
    w.end_entry();
    EXPECT_EQ(decode(w.take_entry(), 3 + 260 + 8), "abc" + before + "ifmmp" + "xyz");
  }
  {
    // Reuse: the last program and its last length when the record names neither; the run
    // count tells runs apart; a second record on the same block chains.
    StreamWriter w;
    w.default_table_header();
    record(w, new_program(mark_run_count(), 0, 3));
    w.literals("AAA");
    record(w, reuse(-1, 0));
    w.literals("BBB");
    record(w, reuse(1, 0, 4));
    record(w, new_program(add_one(), 0, 4, 2));
    record(w, reuse(2, 0));
    w.literals("CCCC");
    w.end_entry();
    // The third run of program 1 writes 2, then program 2 runs twice on its output.
    EXPECT_EQ(decode(w.take_entry(), 10), std::string("\0AA\1BB", 6) + std::string("\4EEE", 4));
  }
  {
    // An output of size 0 removes the block.
    Program p;
    p.op(VM_MOV, abs_mem(0x3C01C), imm(0));
    StreamWriter w;
    w.default_table_header();
    w.literals("ab");
    record(w, new_program(p.bytes(), 1, 2));
    w.literals("cdef");
    w.end_entry();
    EXPECT_EQ(decode(w.take_entry(), 6), "abcf");
  }
}

// The same record inside a PPM block: the escape value, code 3, then the framed record, every
// byte coded by the model.
TEST_F(UnpackFilterRecords, RecordInsideAPpmBlock) {
  test_stream::HandCodedPpm coder;  // escape value 2
  coder.code("abc");
  coder.code(std::string("\x02\x03", 2));
  coder.code(test_vm::frame_record(test_vm::make_record(new_program(add_one(), 0, 5))));
  coder.code("hello!");
  coder.code(std::string("\x02\x02", 2));  // end of the entry
  EXPECT_EQ(decode(coder.finish(), 9), "abcifmmp!");
}

TEST_F(UnpackFilterRecords, GlobalsAndProgramsLastThroughSolidEntries) {
  StreamWriter w;
  w.default_table_header();
  record(w, new_program(count_in_globals(), 0, 2));
  w.literals("xx");
  record(w, reuse(1, 0));
  w.literals("yy");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 4), "\1x\2y");

  record(w, reuse(1, 1));
  w.literals("zzz");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 3, true), "z\3z");

  // A non-solid entry starts without programs: a record naming program 1 is rejected.
  w.default_table_header();
  record(w, reuse(1, 0));
  w.literals("ww");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 2), "");
}

TEST_F(UnpackFilterRecords, ProgramZeroDiscardsEverything) {
  StreamWriter w;
  w.default_table_header();
  record(w, new_program(add_one(), 0, 3));
  record(w, new_program(constant_program('Z'), 3, 2, 0));
  w.literals("abcdef");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 6), "abcZef");
  EXPECT_EQ(decoder->filters.program_count, 1u);
}

TEST_F(UnpackFilterRecords, IncompleteBlockHoldsTheOutputBack) {
  StreamWriter w;
  w.default_table_header();
  w.literals("head");
  record(w, new_program(add_one(), 0, 10));
  w.literals("tail");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 20), "head");
}

TEST_F(UnpackFilterRecords, BlockOneLapAheadIsSkippedOnce) {
  // Ten bytes wait unflushed; a block starting 2^22 - 10 bytes on lies a lap ahead (at window
  // position 0): the flush at the end passes it by and keeps it queued.
  StreamWriter w;
  w.default_table_header();
  w.literals("0123456789");
  record(w, new_program(add_one(), LzDecoder::WINDOW_SIZE - 10, 4));
  w.literals("abcd");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 14), "0123456789abcd");
  ASSERT_EQ(decoder->filters.pending_count, 1u);
  ASSERT_NE(decoder->filters.pending_filters[0], nullptr);
  EXPECT_FALSE(decoder->filters.pending_filters[0]->next_lap);
  EXPECT_EQ(decoder->filters.pending_filters[0]->region_start, 0u);
}

TEST_F(UnpackFilterRecords, FilteredOutputStopsAtTheEntrySize) {
  StreamWriter w;
  w.default_table_header();
  record(w, new_program(add_one(), 0, 6));
  w.literals("abcdef");
  w.end_entry();
  EXPECT_EQ(decode(w.take_entry(), 4), "bcde");
}

class FilterRecordsDirect : public testing::Test {
 protected:
  bool add(const RecordFields& f, uint32_t window_pos = 0, uint32_t flushed_pos = 0) {
    const test_vm::Record r = test_vm::make_record(f);
    return records.add_filter(reinterpret_cast<const uint8_t*>(r.body.data()), static_cast<uint32_t>(r.body.size()),
                              r.flags, window_pos, flushed_pos);
  }
  FilterRecords records;
};

TEST_F(FilterRecordsDirect, RejectedRecordsLeaveNothing) {
  // Bytecode of size 0; globals beyond 8128 bytes (after the program was compiled).
  EXPECT_FALSE(add(new_program("", 0, 4)));
  RecordFields big = new_program(add_one(), 0, 4);
  big.with_globals = true;
  big.globals = std::string(0x1FC1, 'g');
  EXPECT_FALSE(add(big));
  EXPECT_EQ(records.program_count, 0u);
  EXPECT_EQ(records.pending_count, 0u);

  ASSERT_TRUE(add(new_program(add_one(), 0, 4)));
  RecordFields again = reuse(1, 0, 9);
  again.with_globals = true;
  again.globals = std::string(0x1FC1, 'g');
  EXPECT_FALSE(add(again));
  EXPECT_EQ(records.program_count, 1u);
  EXPECT_EQ(records.pending_count, 1u);
  EXPECT_EQ(records.prev_block_lengths[0], 4u);
  EXPECT_EQ(records.filter_programs[0]->run_count, 0u);
  // An index beyond the programs.
  EXPECT_FALSE(add(reuse(3, 0)));
  EXPECT_EQ(records.pending_count, 1u);
}

TEST_F(FilterRecordsDirect, RecordFields) {
  RecordFields f = new_program(add_one(), 10, 7);
  f.registers = {{0, 3}, {4, 99}, {6, 0xFFFFFFFF}};
  f.with_globals = true;
  f.globals = "GL";
  ASSERT_TRUE(add(f, 100, 90));
  FilterEntry* run = records.pending_filters[0];
  EXPECT_EQ(run->region_start, 110u);
  EXPECT_EQ(run->region_length, 7u);
  EXPECT_FALSE(run->next_lap);
  EXPECT_EQ(run->prog.start_regs[0], 3u);
  EXPECT_EQ(run->prog.start_regs[3], FilterVM::GLOBAL_AREA);
  EXPECT_EQ(run->prog.start_regs[4], 99u);
  EXPECT_EQ(run->prog.start_regs[6], 0xFFFFFFFFu);
  ASSERT_EQ(run->prog.globals.length(), 66u);
  EXPECT_EQ(run->prog.globals.data()[0x1C], 7);
  EXPECT_EQ(memcmp(run->prog.globals.data() + 64, "GL", 2), 0);
  EXPECT_EQ(run->prog.code_ref, records.filter_programs[0]->prog.code);

  // A start at or past the unflushed data lies one lap ahead; starts wrap at the window's end.
  ASSERT_TRUE(add(reuse(1, 4194260), 100, 50));
  EXPECT_TRUE(records.pending_filters[1]->next_lap);
  EXPECT_EQ(records.pending_filters[1]->region_start, 56u);
  EXPECT_EQ(records.pending_filters[1]->region_length, 7u);
  EXPECT_EQ(records.pending_filters[1]->run_count, 1u);
  ASSERT_TRUE(add(reuse(1, 4194200), 100, 100));
  EXPECT_FALSE(records.pending_filters[2]->next_lap);
  EXPECT_EQ(records.pending_filters[2]->region_start, 4194300u);
}

TEST_F(FilterRecordsDirect, QueueAndProgramLimits) {
  ASSERT_TRUE(add(new_program(add_one(), 0, 4)));
  for (uint32_t i = 1; i < FilterRecords::MAX_PENDING; i++) ASSERT_TRUE(add(reuse(1, 0)));
  EXPECT_FALSE(add(reuse(1, 0)));
  records.delete_run(7);
  EXPECT_TRUE(add(reuse(1, 0)));

  records.clear_filters();
  for (uint32_t i = 0; i < FilterRecords::MAX_PROGRAMS; i++) {
    ASSERT_TRUE(add(new_program(constant_program(1), 0, 1, static_cast<int>(i + 1))));
    records.delete_run(records.pending_count - 1);
  }
  EXPECT_FALSE(add(new_program(constant_program(1), 0, 1, FilterRecords::MAX_PROGRAMS + 1)));
}

TEST_F(FilterRecordsDirect, EntryInstructionBudget) {
  // 1000 rounds of a two-instruction loop.
  Program p;
  p.op(VM_MOV, reg(0), imm(1000)).op(VM_DEC, reg(0)).op(VM_JNZ, imm(1));
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(add(new_program(p.bytes(), 0, 0, i)));

  records.instructions_used = FilterRecords::ENTRY_BUDGET_BASE - 1000;
  records.run(*records.pending_filters[0], 0);
  EXPECT_NE(records.vm.regs[0], 0u);  // stopped
  EXPECT_EQ(records.filter_programs[0]->prog.code[0].opcode, VM_RET);

  // Output passed on earns more.
  records.instructions_used = FilterRecords::ENTRY_BUDGET_BASE - 1000;
  records.run(*records.pending_filters[1], 100);
  EXPECT_EQ(records.vm.regs[0], 0u);

  // A new entry starts afresh.
  records.begin_entry();
  records.run(*records.pending_filters[2], 0);
  EXPECT_EQ(records.vm.regs[0], 0u);
  // MOV, the loop, then what follows it up to the closing RET.
  EXPECT_EQ(records.instructions_used, 1u + 2000u + records.filter_programs[2]->prog.instruction_count - 3u);
}

}  // namespace
