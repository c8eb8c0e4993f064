// Filter programs for tests, written instruction by instruction in the VM's bytecode, and filter
// records around them: numbers in their shortest form, operands of every kind, jumps to
// absolute instruction indexes, the check byte in front.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "unpack/filter_vm.h"

namespace test_vm {

struct Operand {
  enum Kind { NONE, REG, IMM, MEM, MEM_OFFSET, ABS } kind = NONE;
  uint32_t reg = 0;
  uint32_t value = 0;  // immediate, or the memory offset
};

inline Operand reg(uint32_t r) { return {Operand::REG, r, 0}; }
inline Operand imm(uint32_t v) { return {Operand::IMM, 0, v}; }
inline Operand mem(uint32_t r) { return {Operand::MEM, r, 0}; }
inline Operand mem(uint32_t r, uint32_t offset) { return {Operand::MEM_OFFSET, r, offset}; }
inline Operand abs_mem(uint32_t address) { return {Operand::ABS, 0, address}; }

inline void write_number(test_stream::BitWriter& bits, uint32_t v) {
  if (v < 16) {
    bits.write(0, 2);
    bits.write(v, 4);
  } else if (v < 256) {
    bits.write(1, 2);
    bits.write(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    bits.write(1, 2);
    bits.write(0, 4);
    bits.write(v & 0xFF, 8);
  } else if (v < 0x10000) {
    bits.write(2, 2);
    bits.write(v, 16);
  } else {
    bits.write(3, 2);
    bits.write(v, 32);
  }
}

inline bool allows_byte_mode(uint32_t op) {
  switch (op) {
    case VM_MOV: case VM_CMP: case VM_ADD: case VM_SUB: case VM_INC: case VM_DEC: case VM_XOR: case VM_AND:
    case VM_OR: case VM_TEST: case VM_NOT: case VM_SHL: case VM_SHR: case VM_SAR: case VM_NEG: case VM_XCHG:
    case VM_MUL: case VM_DIV: case VM_ADC: case VM_SBB:
      return true;
    default:
      return false;
  }
}

inline bool is_jump(uint32_t op) {
  switch (op) {
    case VM_JZ: case VM_JNZ: case VM_JMP: case VM_JS: case VM_JNS: case VM_JB: case VM_JBE: case VM_JA:
    case VM_JAE: case VM_CALL:
      return true;
    default:
      return false;
  }
}

class Program {
 public:
  Program() { bits_.write(0, 8); }  // the check byte, filled in by bytes()

  // Constants come first, before any instruction.
  Program& constants(const std::vector<uint8_t>& data) {
    has_constants_ = true;
    bits_.write(1, 1);
    write_number(bits_, static_cast<uint32_t>(data.size() - 1));
    for (uint8_t b : data) bits_.write(b, 8);
    return *this;
  }

  // An instruction; immediates of jumps are absolute instruction indexes.
  Program& op(uint32_t opcode, Operand x = {}, Operand y = {}, bool byte_mode = false) {
    if (!has_constants_) {
      bits_.write(0, 1);
      has_constants_ = true;
    }
    if (opcode < 8) {
      bits_.write(opcode, 4);
    } else {
      bits_.write(opcode + 24, 6);
    }
    if (allows_byte_mode(opcode)) bits_.write(byte_mode ? 1 : 0, 1);
    const bool jump = is_jump(opcode);
    for (const Operand* o : {&x, &y}) {
      switch (o->kind) {
        case Operand::NONE: break;
        case Operand::REG: bits_.write(8 | o->reg, 4); break;
        case Operand::IMM:
          bits_.write(0, 2);
          if (byte_mode) bits_.write(o->value & 0xFF, 8);
          else write_number(bits_, jump ? o->value + 256 : o->value);
          break;
        case Operand::MEM: bits_.write(0x10 | o->reg, 6); break;
        case Operand::MEM_OFFSET:
          bits_.write(0x30 | o->reg, 7);
          write_number(bits_, o->value);
          break;
        case Operand::ABS:
          bits_.write(7, 4);
          write_number(bits_, o->value);
          break;
      }
    }
    return *this;
  }

  // The bytecode, its first byte the XOR of the others.
  std::string bytes() const {
    std::string out = bits_.bytes();
    uint8_t x = 0;
    for (size_t i = 1; i < out.size(); i++) x ^= static_cast<uint8_t>(out[i]);
    out[0] = static_cast<char>(x);
    return out;
  }

 private:
  test_stream::BitWriter bits_;
  bool has_constants_ = false;
};

// The body and flags byte of a filter record.
struct Record {
  uint32_t flags = 0;
  std::string body;
};

struct RecordFields {
  int program_number = -1;  // -1: none (the last program is used)
  uint32_t start = 0;
  bool add_258 = false;
  int64_t length = -1;       // -1: the program's last length
  std::vector<std::pair<uint32_t, uint32_t>> registers;
  std::string bytecode;      // for a new program
  std::string globals;
  bool with_globals = false;
};

inline Record make_record(const RecordFields& f) {
  test_stream::BitWriter bits;
  Record r;
  if (f.program_number >= 0) {
    r.flags |= 0x80;
    write_number(bits, static_cast<uint32_t>(f.program_number));
  }
  if (f.add_258) r.flags |= 0x40;
  write_number(bits, f.start);
  if (f.length >= 0) {
    r.flags |= 0x20;
    write_number(bits, static_cast<uint32_t>(f.length));
  }
  if (!f.registers.empty()) {
    r.flags |= 0x10;
    uint32_t mask = 0;
    for (auto& rv : f.registers) mask |= 1u << rv.first;
    bits.write(mask, 7);
    for (uint32_t k = 0; k < 7; k++) {
      for (auto& rv : f.registers) {
        if (rv.first == k) write_number(bits, rv.second);
      }
    }
  }
  if (!f.bytecode.empty()) {
    write_number(bits, static_cast<uint32_t>(f.bytecode.size()));
    for (char c : f.bytecode) bits.write(static_cast<uint8_t>(c), 8);
  }
  if (f.with_globals) {
    r.flags |= 0x08;
    write_number(bits, static_cast<uint32_t>(f.globals.size()));
    for (char c : f.globals) bits.write(static_cast<uint8_t>(c), 8);
  }
  r.body = bits.bytes();
  return r;
}

// The framed record: flags with the length code, the length, the body.
inline std::string frame_record(const Record& r) {
  std::string out;
  const size_t n = r.body.size();
  if (n <= 6) {
    out.push_back(static_cast<char>(r.flags | (n - 1)));
  } else if (n <= 262) {
    out.push_back(static_cast<char>(r.flags | 6));
    out.push_back(static_cast<char>(n - 7));
  } else {
    out.push_back(static_cast<char>(r.flags | 7));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n));
  }
  return out + r.body;
}

}  // namespace test_vm
