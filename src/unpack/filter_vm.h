// FilterVM: the small 32-bit register machine that filter programs run on. A program's bytecode
// is compiled once into VmInstructions (compile_program) and run once per block (run_filter):
// the block sits at address 0 of 256 KB of memory and the result block is named by two words of
// the global area. Programs recognised as standard filters run natively (standard_filters.h).
//
// Operands are resolved to a byte address at run time, registers and immediates included, and
// words are read and written little-endian through memcpy: the host must be little-endian (x86
// and the win32 target are), which keeps a register's low byte at its first address.
#pragma once

#include <stdint.h>

#include "fs/buffer.h"
#include "unpack/bit_reader.h"

enum VmOperandKind : uint8_t { OPERAND_NONE, OPERAND_REGISTER, OPERAND_IMMEDIATE, OPERAND_MEMORY };

enum VmOpcode : uint8_t {
  VM_MOV, VM_CMP, VM_ADD, VM_SUB, VM_JZ, VM_JNZ, VM_INC, VM_DEC, VM_JMP, VM_XOR, VM_AND, VM_OR, VM_TEST,
  VM_JS, VM_JNS, VM_JB, VM_JBE, VM_JA, VM_JAE, VM_PUSH, VM_POP, VM_CALL, VM_RET, VM_NOT, VM_SHL, VM_SHR,
  VM_SAR, VM_NEG, VM_PUSHA, VM_POPA, VM_PUSHF, VM_POPF, VM_MOVZX, VM_MOVSX, VM_XCHG, VM_MUL, VM_DIV, VM_ADC,
  VM_SBB, VM_NOP, VM_BUILTIN,
  VM_OPCODE_COUNT
};

struct VmOperand {
  VmOperandKind kind = OPERAND_NONE;
  // Register operands: the register. Memory operands: the base register, or ZERO_REGISTER
  // for an address made of the offset alone.
  uint8_t reg = 0;
  uint32_t value = 0;   // immediates: the constant, which a write to the operand changes
  uint32_t offset = 0;  // memory operands: added to the base register
};

struct VmInstruction {
  uint8_t opcode = VM_RET;
  bool byte_mode = false;
  VmOperand op[2];
};

// A compiled program, or one run of it (which refers to its program's instructions).
struct VmProgram {
  VmProgram() = default;
  ~VmProgram() { delete[] code; }
  VmProgram(const VmProgram&) = delete;
  VmProgram& operator=(const VmProgram&) = delete;

  VmInstruction* code = nullptr;      // owned (programs only)
  VmInstruction* code_ref = nullptr;  // the list to run; null: run code
  uint32_t instruction_count = 0;
  ByteBuffer globals;
  ByteBuffer constants;
  uint32_t start_regs[7] = {};
  uint8_t* output = nullptr;  // inside VM memory after a run
  uint32_t output_size = 0;
};

class FilterVM {
 public:
  static constexpr uint32_t MEMORY_SIZE = 0x40000;
  static constexpr uint32_t MEMORY_MASK = MEMORY_SIZE - 1;
  static constexpr uint32_t GUARD_SIZE = 4;
  static constexpr uint32_t GLOBAL_AREA = 0x3C000;
  static constexpr uint32_t GLOBAL_AREA_SIZE = 0x2000;
  static constexpr uint32_t GLOBAL_HEADER_SIZE = 64;
  static constexpr uint32_t MAX_KEPT_GLOBALS = 0x1FC0;
  // Offsets in the global header.
  static constexpr uint32_t GLOBAL_BLOCK_LENGTH = 0x1C;
  static constexpr uint32_t GLOBAL_BLOCK_POS = 0x20;
  static constexpr uint32_t GLOBAL_FILE_POS = 0x24;
  static constexpr uint32_t GLOBAL_RUN_COUNT = 0x2C;
  static constexpr uint32_t GLOBAL_KEEP_SIZE = 0x30;
  static constexpr int32_t INSTRUCTION_LIMIT = 25000000;
  static constexpr uint8_t ZERO_REGISTER = 8;
  static constexpr uint32_t STACK_TOP = MEMORY_SIZE;

  FilterVM() = default;
  ~FilterVM();
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;

  // Allocates memory, zeroed, on first use.
  void ensure_memory();
  void copy_to_memory(uint32_t pos, const uint8_t* data, uint32_t size);
  void compile_program(const uint8_t* bytecode, uint32_t size, VmProgram& program);
  static uint32_t read_number(BitReader& bits);
  // Runs the program with at most `budget` instructions (capped at INSTRUCTION_LIMIT); returns
  // how many it used. A run that hits its limit disables the program.
  uint32_t run_filter(VmProgram& program, uint32_t budget = INSTRUCTION_LIMIT);

  uint32_t read_word(uint32_t address) const;
  void write_word(uint32_t address, uint32_t value);

  uint8_t* memory = nullptr;  // MEMORY_SIZE + GUARD_SIZE bytes, owned
  // R0..R7, then a register that always holds 0 for addresses without a base.
  uint32_t regs[9] = {};
  uint32_t flags = 0;
  BitReader reader;
  // Known programs run natively; tests switch this off to interpret them instead.
  bool native_programs = true;
  // Native filters scan with vector instructions where the processor has them; tests switch
  // this off to check the portable scans.
  bool vector_scans = true;

  static constexpr uint32_t FLAG_C = 0x00000001;
  static constexpr uint32_t FLAG_Z = 0x00000002;
  static constexpr uint32_t FLAG_S = 0x80000000;

 private:
  void read_operand(VmOperand& op, bool byte_mode);
  // False when the run ran out of instructions.
  bool execute_instructions(VmInstruction* code, uint32_t count, int32_t limit, int32_t& used);
};
