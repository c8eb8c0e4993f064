// FilterVM: numbers, the compiled form of jumps and operands, every instruction on a table of
// cases (results and flags), the stack near address 0, addresses outside memory, the limit on
// runaway programs, malformed bytecode, and what a run leaves: output block and kept globals.
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vm_bytecode.h"
#include "unpack/filter_vm.h"

namespace {

using test_vm::abs_mem;
using test_vm::imm;
using test_vm::mem;
using test_vm::Program;
using test_vm::reg;

// Short names for the flag bits, so the expected flags in the tables below read as C | S or C | Z.
constexpr uint32_t C = FilterVM::FLAG_C;
constexpr uint32_t Z = FilterVM::FLAG_Z;
constexpr uint32_t S = FilterVM::FLAG_S;

// One FilterVM and one VmProgram serve every run in a test, so memory, registers and the compiled
// program can carry over from one run to the next unless a test recompiles.
class UnpackFilterVm : public testing::Test {
 protected:
  void compile(const std::string& bytecode, VmProgram& program) {
    // The string's bytes go in as raw uint8_t, and the size is cut to 32 bits.
    vm.compile_program(reinterpret_cast<const uint8_t*>(bytecode.data()), static_cast<uint32_t>(bytecode.size()),
                       program);
  }
  // Compiles and runs once with the given R0..R6.
  void run(const Program& p, std::vector<uint32_t> start = {}, uint32_t budget = FilterVM::INSTRUCTION_LIMIT) {
    compile(p.bytes(), program);
    // Clearing the start registers first matters because the program is reused: registers not
    // named in start would otherwise keep a previous case's values.
    memset(program.start_regs, 0, sizeof program.start_regs);
    for (size_t i = 0; i < start.size(); i++) program.start_regs[i] = start[i];
    // used keeps what run_filter returns; the runaway test compares it with the budget it gave.
    used = vm.run_filter(program, budget);
  }

  FilterVM vm;
  VmProgram program;
  uint32_t used = 0;
};

// Each case gives the encoded bytes, the number they decode to and the bits consumed. For example,
// 0x2C is 0010 1100: the top two bits 00 pick the short form, the next four, 1011, give 11, and 6
// bits are consumed.
TEST_F(UnpackFilterVm, ReadNumber) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
    uint32_t bits;
  } cases[] = {
      {{0x2C}, 11, 6},                       // 00 1011
      {{0x43, 0xF8}, 0xFFFFFFFE, 14},  // 01 0000 then 0xFE
      {{0x44, 0x00}, 16, 10},                // 01 then 0x10
      {{0x80, 0x04, 0x00}, 0x0010, 18},      // 10 then 16 bits
      {{0xC4, 0x8D, 0x15, 0x9E, 0x00}, 0x12345678, 34},
  };
  BitReader reader;
  for (const Case& c : cases) {
    reader.load(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(FilterVM::read_number(reader), c.value);
    // Bits consumed are counted as whole bytes times 8 plus the bit offset within the current
    // byte.
    EXPECT_EQ(reader.byte_pos * 8 + static_cast<int32_t>(reader.bit_pos), static_cast<int32_t>(c.bits));
  }
}

// What the encoding of jumps turns into: 256 and above absolute, below relative to the jump.
TEST_F(UnpackFilterVm, JumpTargets) {
  test_stream::BitWriter bits;
  bits.write(0, 8);
  bits.write(0, 1);  // no constants
  const uint32_t encoded[] = {300, 140, 20, 12, 5};
  for (uint32_t t : encoded) {
    bits.write(8 + 24, 6);  // JMP
    bits.write(0, 2);       // immediate
    test_vm::write_number(bits, t);
  }
  std::string code = bits.bytes();
  for (size_t i = 1; i < code.size(); i++) code[0] = static_cast<char>(code[0] ^ code[i]);
  compile(code, program);
  ASSERT_GE(program.instruction_count, 6u);
  // Traced targets: 300 is at least 256 and becomes 300 - 256 = 44. The others depend on their
  // index; at index 3, 12 - 16 + 3 wraps in unsigned arithmetic to 0xFFFFFFFF.
  EXPECT_EQ(program.code[0].op[0].value, 44u);
  EXPECT_EQ(program.code[1].op[0].value, 140u - 264u + 1u);
  EXPECT_EQ(program.code[2].op[0].value, 20u - 8u + 2u);
  EXPECT_EQ(program.code[3].op[0].value, 12u - 16u + 3u);
  EXPECT_EQ(program.code[4].op[0].value, 5u + 4u);
  EXPECT_EQ(program.code[program.instruction_count - 1].opcode, VM_RET);

  // Taking the jump at index 1 (to 2^32 - 113) leaves the program: a successful end.
  Program p;
  // The jump goes far past the last instruction, so the MOV at index 2 never runs and R0 keeps the
  // 1 set before it.
  p.op(VM_MOV, reg(0), imm(1)).op(VM_JMP, imm(0xFFFFFFFFu - 112)).op(VM_MOV, reg(0), imm(2));
  run(p);
  EXPECT_EQ(vm.regs[0], 1u);
}

// One table row: a program, the start values for R0 and up, and the R0, R1 and flags expected
// after a single run.
struct InstructionCase {
  const char* name;
  Program program;
  std::vector<uint32_t> start;  // R0..R6
  uint32_t r0, r1, flags;
};

// An operand left as {} is unused, as for one-operand and no-operand instructions.
Program one(uint32_t op, test_vm::Operand x = {}, test_vm::Operand y = {}, bool byte_mode = false) {
  Program p;
  p.op(op, x, y, byte_mode);
  return p;
}

TEST_F(UnpackFilterVm, Instructions) {
  const bool B = true;
  // Worked rows: byte mode changes only the low byte, so 0x1FF + 1 gives 0x00 in the low byte with
  // carry and zero, and 0x100 overall. Byte NOT of 0x34 gives 0xCB, and byte XCHG swaps only 0x34
  // and 0x78. MOVZX and MOVSX take the low byte of their source here: 0x80 becomes 0x80 or
  // 0xFFFFFF80, and 0x17F becomes 0x7F.
  std::vector<InstructionCase> cases = {
      {"mov", one(VM_MOV, reg(0), imm(0x12345678)), {0, 9}, 0x12345678, 9, 0},
      {"mov byte keeps the high bytes", one(VM_MOV, reg(0), reg(1), B), {0xAABBCCDD, 0x1122}, 0xAABBCC22, 0x1122, 0},
      {"cmp byte 1 2", one(VM_CMP, reg(0), reg(1), B), {1, 2}, 1, 2, C | S},
      {"cmp equal", one(VM_CMP, reg(0), reg(1)), {5, 5}, 5, 5, Z},
      {"add byte ff 1", one(VM_ADD, reg(0), reg(1), B), {0x1FF, 1}, 0x100, 1, C | Z},
      {"add byte sign", one(VM_ADD, reg(0), reg(1), B), {0x7F, 1}, 0x80, 1, S},
      {"add sign", one(VM_ADD, reg(0), reg(1)), {0x7FFFFFFF, 1}, 0x80000000, 1, S},
      {"add carry", one(VM_ADD, reg(0), reg(1)), {0xFFFFFFFF, 2}, 1, 2, C},
      {"sub borrow", one(VM_SUB, reg(0), reg(1)), {1, 2}, 0xFFFFFFFF, 2, C | S},
      {"sub byte", one(VM_SUB, reg(0), reg(1), B), {0x301, 2}, 0x3FF, 2, C | S},
      {"inc byte ff", one(VM_INC, reg(0), {}, B), {0xFF}, 0, 0, Z},
      {"inc", one(VM_INC, reg(0)), {0x7FFFFFFF}, 0x80000000, 0, S},
      {"dec byte 0", one(VM_DEC, reg(0), {}, B), {0}, 0xFF, 0, S},
      {"xor", one(VM_XOR, reg(0), reg(1)), {0xF0F0, 0xF0F0}, 0, 0xF0F0, Z},
      {"and", one(VM_AND, reg(0), reg(1)), {0x80000001, 0x80000000}, 0x80000000, 0x80000000, S},
      {"or", one(VM_OR, reg(0), imm(0x10)), {1}, 0x11, 0, 0},
      {"test leaves x", one(VM_TEST, reg(0), reg(1)), {6, 1}, 6, 1, Z},
      {"not byte", one(VM_NOT, reg(0), {}, B), {0x1234}, 0x12CB, 0, 0},
      {"shl carry", one(VM_SHL, reg(0), imm(1)), {0x80000001}, 2, 0, C},
      {"shl by 0 carry from bit 0", one(VM_SHL, reg(0), imm(0)), {1}, 1, 0, C},
      {"shr carry", one(VM_SHR, reg(0), imm(1)), {3}, 1, 0, C},
      {"shr to zero", one(VM_SHR, reg(0), imm(4)), {8}, 0, 0, C | Z},
      {"sar", one(VM_SAR, reg(0), imm(4)), {0x80000000}, 0xF8000000, 0, S},
      {"sar byte is unsigned", one(VM_SAR, reg(0), imm(1), B), {0x80}, 0x40, 0, 0},
      {"neg 0", one(VM_NEG, reg(0)), {0}, 0, 0, Z},
      {"neg", one(VM_NEG, reg(0)), {5}, 0xFFFFFFFB, 0, C | S},
      {"neg byte", one(VM_NEG, reg(0), {}, B), {0x101}, 0x1FF, 0, C | S},
      {"xchg", one(VM_XCHG, reg(0), reg(1)), {1, 2}, 2, 1, 0},
      {"xchg byte", one(VM_XCHG, reg(0), reg(1), B), {0x1234, 0x5678}, 0x1278, 0x5634, 0},
      {"mul", one(VM_MUL, reg(0), reg(1)), {0x10000, 0x10001}, 0x10000, 0x10001, 0},
      {"mul byte", one(VM_MUL, reg(0), reg(1), B), {0x302, 0x11}, 0x322, 0x11, 0},
      {"div", one(VM_DIV, reg(0), reg(1)), {100, 7}, 14, 7, 0},
      {"div by 0 does nothing", one(VM_DIV, reg(0), reg(1)), {100, 0}, 100, 0, 0},
      {"movzx from register", one(VM_MOVZX, reg(0), reg(1)), {0xFFFFFFFF, 0x1280}, 0x80, 0x1280, 0},
      {"movsx from register", one(VM_MOVSX, reg(0), reg(1)), {0, 0x1280}, 0xFFFFFF80, 0x1280, 0},
      {"movsx from immediate", one(VM_MOVSX, reg(0), imm(0x17F)), {0}, 0x7F, 0, 0},
      {"nop", one(VM_NOP), {3, 4}, 3, 4, 0},
  };
  // Two-instruction cases: flags set first.
  auto with_carry = [](uint32_t op, bool byte_mode) {
    Program p;
    // CMP of R2 = 0 with 1 borrows, so the second instruction starts with C set and ADC and SBB
    // take a carry of 1.
    p.op(VM_CMP, reg(2), imm(1)).op(op, reg(0), reg(1), byte_mode);  // R2 = 0: sets C
    return p;
  };
  // Traced with the carry: 1 + 2 + 1 = 4. 5 + 0xFFFFFFFF + 1 wraps to 5 and sets C. 5 - 2 - 1 = 2.
  // 5 - 0xFFFFFFFF - 1 wraps back to 5 and sets C. In byte mode, 0 - 0 - 1 gives 0xFF with C.
  cases.push_back({"adc with carry", with_carry(VM_ADC, false), {1, 2}, 4, 2, 0});
  cases.push_back({"adc wraps onto x", with_carry(VM_ADC, false), {5, 0xFFFFFFFF}, 5, 0xFFFFFFFF, C});
  cases.push_back({"adc byte", with_carry(VM_ADC, true), {0xFF, 0}, 0, 0, C | Z});
  cases.push_back({"sbb with carry", with_carry(VM_SBB, false), {5, 2}, 2, 2, 0});
  cases.push_back({"sbb to equal", with_carry(VM_SBB, false), {5, 0xFFFFFFFF}, 5, 0xFFFFFFFF, C});
  cases.push_back({"sbb byte", with_carry(VM_SBB, true), {0, 0}, 0xFF, 0, C});

  for (InstructionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run recompiles the case's program and sets its own start registers, so the rows do not
    // affect one another.
    run(c.program, c.start);
    EXPECT_EQ(vm.regs[0], c.r0);
    EXPECT_EQ(vm.regs[1], c.r1);
    EXPECT_EQ(vm.flags, c.flags);
  }
}

TEST_F(UnpackFilterVm, JumpsFollowTheirFlags) {
  struct Case {
    uint32_t jump;
    uint32_t x, y;  // compared before the jump
    bool taken;
  } cases[] = {
      {VM_JZ, 1, 1, true},   {VM_JZ, 1, 2, false},  {VM_JNZ, 1, 2, true},  {VM_JS, 1, 2, true},
      {VM_JNS, 1, 2, false}, {VM_JB, 1, 2, true},   {VM_JB, 2, 1, false},  {VM_JBE, 2, 2, true},
      {VM_JBE, 3, 2, false}, {VM_JA, 3, 2, true},   {VM_JA, 2, 2, false},  {VM_JAE, 2, 2, true},
      {VM_JAE, 1, 2, false}, {VM_JMP, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opcode " << c.jump << " after " << c.x << " - " << c.y);
    Program p;
    // The jump targets index 3, so taking it skips only the MOV to R2. R3 is always set, which
    // shows the run went on past the target.
    p.op(VM_CMP, reg(0), reg(1)).op(c.jump, imm(3)).op(VM_MOV, reg(2), imm(1)).op(VM_MOV, reg(3), imm(1));
    run(p, {c.x, c.y});
    EXPECT_EQ(vm.regs[2], c.taken ? 0u : 1u);
    EXPECT_EQ(vm.regs[3], 1u);
  }
  // A jump through a register, and a counted loop.
  Program p;
  // R1 = 3 makes the register jump skip index 2. Then R0 = 10 counts the loop at indices 4 to 6:
  // each pass adds 2 to R3, and JNZ returns to index 4 until DEC brings R0 to 0, so R3 = 10 * 2 =
  // 20.
  p.op(VM_MOV, reg(1), imm(3)).op(VM_JMP, reg(1)).op(VM_MOV, reg(2), imm(1)).op(VM_MOV, reg(0), imm(10));
  p.op(VM_ADD, reg(3), imm(2)).op(VM_DEC, reg(0)).op(VM_JNZ, imm(4));
  run(p);
  EXPECT_EQ(vm.regs[2], 0u);
  EXPECT_EQ(vm.regs[3], 20u);
}

TEST_F(UnpackFilterVm, StackAndCalls) {
  {
    // CALL pushes the return index; RET on an empty stack ends the program.
    Program p;
    // CALL pushes one word, so inside the call R7 reads MEMORY_SIZE - 4. RET then resumes at index
    // 1, and the RET at index 2 finds the stack empty.
    p.op(VM_CALL, imm(3)).op(VM_MOV, reg(0), imm(1)).op(VM_RET).op(VM_MOV, reg(1), reg(7)).op(VM_RET);
    run(p);
    EXPECT_EQ(vm.regs[0], 1u);
    EXPECT_EQ(vm.regs[1], FilterVM::MEMORY_SIZE - 4);
    EXPECT_EQ(vm.regs[7], FilterVM::MEMORY_SIZE);
  }
  {
    Program p;
    // The 7 survives the PUSHF/POPF pair in between. CMP R0, R0 leaves only Z, and PUSHF then POP
    // copies that flags word into R3.
    p.op(VM_PUSH, imm(7)).op(VM_PUSHF).op(VM_POPF).op(VM_POP, reg(2));
    p.op(VM_CMP, reg(0), reg(0)).op(VM_PUSHF).op(VM_POP, reg(3));
    run(p, {0, 0, 0});
    EXPECT_EQ(vm.regs[2], 7u);
    EXPECT_EQ(vm.regs[3], Z);
    EXPECT_EQ(vm.regs[7], FilterVM::MEMORY_SIZE);
  }
  {
    // PUSHA stores R0 highest and the old R7 lowest; POPA brings all back.
    Program p;
    // After PUSHA, R7 is 32 bytes lower. R0, R5 and R1 are overwritten, and POPA must restore the
    // values pushed, not these.
    p.op(VM_PUSHA).op(VM_MOV, reg(6), reg(7)).op(VM_MOV, reg(0), imm(0)).op(VM_MOV, reg(5), imm(0));
    p.op(VM_MOV, reg(1), reg(6)).op(VM_POPA);
    run(p, {10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ(vm.read_word(FilterVM::MEMORY_SIZE - 4), 10u);
    EXPECT_EQ(vm.read_word(FilterVM::MEMORY_SIZE - 32), FilterVM::MEMORY_SIZE);
    for (uint32_t i = 0; i < 7; i++) EXPECT_EQ(vm.regs[i], 10 + i);
    EXPECT_EQ(vm.regs[7], FilterVM::MEMORY_SIZE);
  }
  {
    // Near address 0 every stack word wraps on its own into the top of memory.
    Program p;
    // With R7 = 8, PUSHA writes R0 at 4, R1 at 0, R2 at 0x3FFFC and so on down. The old R7 ends up
    // eight words below 8, at 0x3FFE8, while the register itself becomes 8 - 32 unmasked. A PUSH
    // at R7 = 2 stores at 0x3FFFE.
    p.op(VM_MOV, reg(7), imm(8)).op(VM_PUSHA).op(VM_MOV, reg(0), reg(7)).op(VM_MOV, reg(7), imm(2));
    // R7 goes back to the top so that the closing RET sees an empty stack, as in the first block.
    p.op(VM_PUSH, imm(0xA1B2C3D4)).op(VM_MOV, reg(7), imm(FilterVM::MEMORY_SIZE));
    run(p, {0x100, 0x101, 0x102, 0x103});
    EXPECT_EQ(vm.read_word(4), 0x100u);
    EXPECT_EQ(vm.read_word(0), 0x101u);
    EXPECT_EQ(vm.memory[0x3FFFC], 0x02);
    EXPECT_EQ(vm.memory[0x3FFFD], 0x01);
    EXPECT_EQ(vm.read_word(0x3FFE8), 8u);  // the old R7, lowest
    EXPECT_EQ(vm.regs[0], 8u - 32u);
    EXPECT_EQ(vm.read_word(0x3FFFE), 0xA1B2C3D4u);  // its last bytes in the guard
  }
}

TEST_F(UnpackFilterVm, MemoryOperandsStayInsideMemory) {
  Program p;
  p.op(VM_MOV, mem(0, 0x40005), imm(0x11223344))  // (0xFFFFFFFF + 0x40005) & 0x3FFFF = 4
      .op(VM_MOV, abs_mem(0x7FFFF), imm(0xAABBCCDD))  // masked to 0x3FFFF, into the guard bytes
      .op(VM_MOV, reg(2), abs_mem(0x3FFFF))
      .op(VM_MOVZX, reg(3), mem(1))
      .op(VM_MOV, mem(1, 1), imm(0x99), true);
  // R0 + 0x40005 masks to 4, where 0x11223344 is stored low byte first. R1 = 0x80000004 masks to 4
  // as well, so MOVZX reads 0x44. The byte store at R1 + 1 = 5 then makes the word 0x11229944.
  run(p, {0xFFFFFFFF, 0x80000004});
  EXPECT_EQ(vm.read_word(4), 0x11229944u);
  EXPECT_EQ(vm.regs[2], 0xAABBCCDDu);
  EXPECT_EQ(vm.regs[3], 0x44u);
  EXPECT_EQ(vm.memory[5], 0x99);
  EXPECT_EQ(vm.memory[6], 0x22);
}

TEST_F(UnpackFilterVm, WritesToImmediatesLastForLaterRuns) {
  Program p;
  // XCHG with an immediate writes R0's 0 into that operand. The second run uses the same compiled
  // program without recompiling, so it moves 0 into R0.
  p.op(VM_XCHG, imm(7), reg(0));
  run(p, {0});
  EXPECT_EQ(vm.regs[0], 7u);
  vm.run_filter(program);
  EXPECT_EQ(vm.regs[0], 0u);
}

TEST_F(UnpackFilterVm, RunawayProgramsFailAndStayDisabled) {
  Program p;
  // Each loop pass takes two instructions, so a budget of 1000 gives 500 increments. Hitting the
  // limit turns the first instruction into RET, and a rerun returns at once with R0 at its start
  // value 0.
  p.op(VM_INC, reg(0)).op(VM_JMP, imm(0));
  run(p, {}, 1000);
  EXPECT_EQ(used, 1000u);
  EXPECT_EQ(vm.regs[0], 500u);
  EXPECT_EQ(program.code[0].opcode, VM_RET);
  vm.run_filter(program);
  EXPECT_EQ(vm.regs[0], 0u);

  // The full limit, once.
  run(p);
  EXPECT_EQ(used, static_cast<uint32_t>(FilterVM::INSTRUCTION_LIMIT));
  EXPECT_EQ(vm.regs[0], static_cast<uint32_t>(FilterVM::INSTRUCTION_LIMIT / 2));
  EXPECT_EQ(program.code[0].opcode, VM_RET);
}

TEST_F(UnpackFilterVm, MalformedBytecode) {
  Program p;
  p.op(VM_MOV, reg(0), imm(5));
  {
    // A wrong check byte: the program only returns.
    std::string code = p.bytes();
    // Flipping one bit of the check byte makes it no longer equal the XOR of the other bytes.
    code[0] = static_cast<char>(code[0] ^ 1);
    compile(code, program);
    EXPECT_EQ(program.instruction_count, 1u);
    EXPECT_EQ(program.code[0].opcode, VM_RET);
  }
  {
    // Constants announced past the end: only the bytes there are.
    test_stream::BitWriter bits;
    bits.write(0, 8);
    // A constants flag of 1 and a count of 200, followed by only one byte.
    bits.write(1, 1);
    test_vm::write_number(bits, 200);
    bits.write(0xAB, 8);
    std::string code = bits.bytes();
    for (size_t i = 1; i < code.size(); i++) code[0] = static_cast<char>(code[0] ^ code[i]);
    compile(code, program);
    EXPECT_LE(program.constants.length(), code.size());
    EXPECT_EQ(program.constants.data()[0], 0xAB);
  }
  {
    // Random bytecode of every size, up to more than the reader holds, compiles to a program
    // that ends in RET and runs within its limit.
    std::mt19937 rng(29);
    for (uint32_t size : {1u, 2u, 3u, 17u, 1000u, 32767u, 32768u, 40000u}) {
      std::string code(size, '\0');
      for (char& c : code) c = static_cast<char>(rng());
      // The correct check byte is set, so the random bytes get past the check and are actually
      // compiled. The budget of 100000 bounds each run.
      uint8_t x = 0;
      for (size_t i = 1; i < code.size(); i++) x ^= static_cast<uint8_t>(code[i]);
      code[0] = static_cast<char>(x);
      compile(code, program);
      ASSERT_GE(program.instruction_count, 1u);
      EXPECT_EQ(program.code[program.instruction_count - 1].opcode, VM_RET);
      vm.run_filter(program, 100000);
    }
  }
}

TEST_F(UnpackFilterVm, OutputBlockAndKeptGlobals) {
  // Memory is set up here because the test reads vm.memory and the kept globals.
  vm.ensure_memory();
  {
    // The constants follow the globals in the global area; the output block is named by the
    // header; the globals the program keeps come back with their header.
    Program p;
    p.constants({0xC1, 0xC2});
    // 0x3C020 and 0x3C01C receive the output block's start and size, and 0x3C030 the count of
    // globals to keep past the header. 0x3C040 holds the constants, read back little-endian as
    // 0xC2C1.
    p.op(VM_MOV, abs_mem(0x3C020), imm(0x100))
        .op(VM_MOV, abs_mem(0x3C01C), imm(0x20))
        .op(VM_MOV, abs_mem(0x3C030), imm(4))
        .op(VM_MOV, reg(0), abs_mem(0x3C040));
    compile(p.bytes(), program);
    EXPECT_EQ(program.constants.length(), 2u);
    program.globals.resize(FilterVM::GLOBAL_HEADER_SIZE);
    run(p);
    EXPECT_EQ(vm.regs[0], 0xC2C1u);
    EXPECT_EQ(program.output, vm.memory + 0x100);
    EXPECT_EQ(program.output_size, 0x20u);
    // Keeping 4 gives the header plus 4 bytes, and byte 64 of them is the first constant.
    ASSERT_EQ(program.globals.length(), FilterVM::GLOBAL_HEADER_SIZE + 4);
    EXPECT_EQ(program.globals.data()[64], 0xC1);
  }
  {
    // A block reaching the end of memory is no block; the globals kept are capped.
    Program p;
    // Start 0x3FF00 plus size 0x100 reaches 0x40000, the end of memory, so no output block
    // results. A keep count of 0xFFFFFFFF is limited to the size of the global area.
    p.op(VM_MOV, abs_mem(0x3C020), imm(0x3FF00))
        .op(VM_MOV, abs_mem(0x3C01C), imm(0x100))
        .op(VM_MOV, abs_mem(0x3C030), imm(0xFFFFFFFF));
    run(p);
    EXPECT_EQ(program.output, vm.memory);
    EXPECT_EQ(program.output_size, 0u);
    EXPECT_EQ(program.globals.length(), FilterVM::GLOBAL_AREA_SIZE);
  }
}

TEST_F(UnpackFilterVm, MemoryStartsZeroed) {
  vm.ensure_memory();
  // Bytes are checked up to and including the guard bytes past the end of memory. ASSERT stops at
  // the first nonzero byte and reports its index.
  for (uint32_t i = 0; i < FilterVM::MEMORY_SIZE + FilterVM::GUARD_SIZE; i++) ASSERT_EQ(vm.memory[i], 0) << i;
}

}  // namespace
