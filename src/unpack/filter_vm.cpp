// FilterVM: numbers and operands of the bytecode, compiling a program, running it.
#include "unpack/filter_vm.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "fs/error_reporter.h"
#include "unpack/standard_filters.h"

namespace {

// Per opcode: operand count (bits 0-1), byte mode allowed (bit 2), jump type (bit 3).
constexpr uint8_t BYTE_MODE = 4;
// Opcodes flagged JUMP take one operand. When that operand is an immediate, compile_program
// rewrites it into an absolute instruction index before the program runs.
constexpr uint8_t JUMP = 8;
// Indexed by the decoded opcode. Bytecode can only encode opcodes 0..39, so VM_BUILTIN's entry is
// reached only through the instruction compile_program builds itself for a known program.
constexpr uint8_t OPCODE_INFO[VM_OPCODE_COUNT] = {
    2 | BYTE_MODE, 2 | BYTE_MODE, 2 | BYTE_MODE, 2 | BYTE_MODE, 1 | JUMP,      1 | JUMP,      // MOV..JNZ
    1 | BYTE_MODE, 1 | BYTE_MODE, 1 | JUMP,      2 | BYTE_MODE, 2 | BYTE_MODE, 2 | BYTE_MODE, // INC..OR
    2 | BYTE_MODE, 1 | JUMP,      1 | JUMP,      1 | JUMP,      1 | JUMP,      1 | JUMP,      // TEST..JA
    1 | JUMP,      1,             1,             1 | JUMP,      0,             1 | BYTE_MODE, // JAE..NOT
    2 | BYTE_MODE, 2 | BYTE_MODE, 2 | BYTE_MODE, 1 | BYTE_MODE, 0,             0,             // SHL..POPA
    0,             0,             2,             2,             2 | BYTE_MODE, 2 | BYTE_MODE, // PUSHF..MUL
    2 | BYTE_MODE, 2 | BYTE_MODE, 2 | BYTE_MODE, 0,             0};                           // DIV..BUILTIN

// A whole instruction takes at most 6 + 1 + 2 * (7 + 34) bits; the reader's slack must cover
// one more instruction begun on the last byte of a full buffer, and its peeks.
static_assert(BitReader::BUFFER_SLACK >= 16 + 4, "bytecode reader slack");

// memcpy reads an unaligned word in host byte order without breaking alignment rules.
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void store32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

// Flags for a result. Z alone when it is zero; otherwise S is the result's bit 31, because FLAG_S
// is that bit. For example, 0x80000001 gives FLAG_S and 0x00000005 gives 0.
inline uint32_t zs(uint32_t r) { return r == 0 ? FilterVM::FLAG_Z : (r & FilterVM::FLAG_S); }

}  // namespace

FilterVM::~FilterVM() { free(memory); }

// The memory is allocated once and kept for every later run. The GUARD_SIZE extra bytes let a word
// access at the last masked address, 0x3FFFF, read or write its three following bytes without
// leaving the allocation.
void FilterVM::ensure_memory() {
  if (memory != nullptr) return;
  memory = static_cast<uint8_t*>(calloc(MEMORY_SIZE + GUARD_SIZE, 1));
  if (memory == nullptr) report_memory_error();
}

// The copy is clipped to the room left below MEMORY_SIZE. For example, pos 0x3FF00 with size 0x200
// copies only 0x100 bytes. Nothing is copied when pos is outside the memory or the data already
// sits at that address.
void FilterVM::copy_to_memory(uint32_t pos, const uint8_t* data, uint32_t size) {
  if (pos >= MEMORY_SIZE || data == memory + pos) return;
  const uint32_t room = MEMORY_SIZE - pos;
  memmove(memory + pos, data, size < room ? size : room);
}

// The mask keeps any address inside the memory, so address 0x40010 reads at 0x10.
uint32_t FilterVM::read_word(uint32_t address) const { return load32(memory + (address & MEMORY_MASK)); }

void FilterVM::write_word(uint32_t address, uint32_t value) { store32(memory + (address & MEMORY_MASK), value); }

// Reads a variable-length number, chosen by the top two of the 16 peeked bits. 00 gives 4 bits
// (0..15) from 6 bits read. 01 gives 8 bits from 10 bits read, or, when its first 4 bits are zero,
// 0xFFFFFF00 plus 8 bits from 14 bits read. 10 gives 16 bits and 11 gives 32. For example, a peek
// of 0x4C00 yields 48 and consumes 10 bits.
uint32_t FilterVM::read_number(BitReader& bits) {
  const uint32_t v = bits.peek_bits();
  switch (v & 0xC000) {
    case 0x0000:
      bits.skip_bits(6);
      return (v >> 10) & 15;
    case 0x4000:
      if ((v & 0x3C00) == 0) {
        bits.skip_bits(14);
        return 0xFFFFFF00u | ((v >> 2) & 0xFF);
      }
      bits.skip_bits(10);
      return (v >> 6) & 0xFF;
    case 0x8000:
      bits.skip_bits(2);
      return bits.read_bits(16);
    default: {
      bits.skip_bits(2);
      const uint32_t high = bits.read_bits(16);
      return (high << 16) | bits.read_bits(16);
    }
  }
}

// Operand forms by leading bits. 1rrr is a register (4 bits). 00 is an immediate: 8 bits in byte
// mode, else a read_number. 010rrr is memory at a register (6 bits). 0110rrr plus a number is
// memory at register plus offset. 0111 plus a number is memory at the offset alone, using
// ZERO_REGISTER as the base.
void FilterVM::read_operand(VmOperand& op, bool byte_mode) {
  const uint32_t v = reader.peek_bits();
  if (v & 0x8000) {
    op.kind = OPERAND_REGISTER;
    op.reg = static_cast<uint8_t>((v >> 12) & 7);
    reader.skip_bits(4);
  } else if ((v & 0xC000) == 0) {
    op.kind = OPERAND_IMMEDIATE;
    if (byte_mode) {
      op.value = (v >> 6) & 0xFF;
      reader.skip_bits(10);
    } else {
      reader.skip_bits(2);
      op.value = read_number(reader);
    }
  } else if ((v & 0x2000) == 0) {
    op.kind = OPERAND_MEMORY;
    op.reg = static_cast<uint8_t>((v >> 10) & 7);
    reader.skip_bits(6);
  } else if ((v & 0x1000) == 0) {
    op.kind = OPERAND_MEMORY;
    op.reg = static_cast<uint8_t>((v >> 9) & 7);
    reader.skip_bits(7);
    op.offset = read_number(reader);
  } else {
    op.kind = OPERAND_MEMORY;
    op.reg = ZERO_REGISTER;
    reader.skip_bits(4);
    op.offset = read_number(reader);
  }
}

void FilterVM::compile_program(const uint8_t* bytecode, uint32_t size, VmProgram& program) {
  // A cleared buffer, so that the last instruction reads zeros past the bytecode.
  memset(reader.buffer, 0, BitReader::INPUT_BUFFER_SIZE + BitReader::BUFFER_SLACK);
  reader.load(bytecode, size);
  // Byte 0 must equal the XOR of all later bytes. Otherwise no instruction is compiled and the
  // program is a lone RET.
  uint8_t check = 0;
  for (uint32_t i = 1; i < size; i++) check ^= bytecode[i];
  // Past a full buffer there is nothing but the zeroed slack.
  int32_t end = size < static_cast<uint32_t>(BitReader::INPUT_BUFFER_SIZE) ? static_cast<int32_t>(size)
                                                                         : BitReader::INPUT_BUFFER_SIZE;
  // Skips the check byte.
  reader.skip_bits(8);
  // Recompiling into the same program first releases its earlier code and constants.
  delete[] program.code;
  program.code = nullptr;
  program.constants.clear();

  // Upper bound of the instruction count: every instruction takes at least 4 bits.
  const uint32_t capacity = (size > 0 ? static_cast<uint32_t>(end) * 2 : 0) + 2;
  // The +2 keeps room for the closing RET, even for an empty program or a single VM_BUILTIN. The
  // loop below stops one slot short of capacity for the same reason. For example, 10 bytes give a
  // capacity of 22.
  VmInstruction* code = new (std::nothrow) VmInstruction[capacity];
  if (code == nullptr) report_memory_error();
  uint32_t count = 0;
  if (size > 0 && bytecode[0] == check) {
    // A known program runs natively.
    const uint32_t k = native_programs ? identify_standard_filter(size, bytecode) : 0;
    if (k != 0) {
      code[count].opcode = VM_BUILTIN;
      code[count].op[0].value = k;
      count++;
      end = 0;
    }
    // Constants, when the flag bit says there are any.
    if (end > 0 && reader.read_bits(1) != 0) {
      // The count is read_number + 1, but reading stops early at the end of the bytecode.
      const uint32_t n = read_number(reader) + 1;
      for (uint32_t i = 0; i < n && reader.byte_pos < end; i++) {
        program.constants.push_back(static_cast<uint8_t>(reader.read_bits(8)));
      }
    }
    // Instructions.
    while (reader.byte_pos < end && count + 1 < capacity) {
      VmInstruction& in = code[count];
      const uint32_t v = reader.peek_bits();
      uint32_t opcode;
      // A clear top bit gives a 4-bit opcode, 0..7. Otherwise 6 bits give 32..63, which minus 24
      // is 8..39.
      if ((v & 0x8000) == 0) {
        opcode = v >> 12;
        reader.skip_bits(4);
      } else {
        opcode = (v >> 10) - 24;
        reader.skip_bits(6);
      }
      in.opcode = static_cast<uint8_t>(opcode);
      const uint8_t info = OPCODE_INFO[opcode];
      // The byte-mode bit is present in the stream only for opcodes that allow byte mode.
      in.byte_mode = (info & BYTE_MODE) != 0 && reader.read_bits(1) != 0;
      const uint32_t operands = info & 3;
      for (uint32_t i = 0; i < operands; i++) read_operand(in.op[i], in.byte_mode);
      // An immediate jump target of 256 or more is absolute once 256 is subtracted. Smaller values
      // map to a signed offset from this instruction: 136..255 minus 264, 16..135 minus 8, 8..15
      // minus 16, and 0..7 unchanged. For example, 20 at instruction 3 becomes 12 + 3 = 15.
      if (operands == 1 && (info & JUMP) != 0 && in.op[0].kind == OPERAND_IMMEDIATE) {
        uint32_t t = in.op[0].value;
        if (t >= 256) {
          t -= 256;
        } else {
          if (t >= 136) t -= 264;
          else if (t >= 16) t -= 8;
          else if (t >= 8) t -= 16;
          t += count;
        }
        in.op[0].value = t;
      }
      count++;
    }
  }
  // The closing RET (the instruction was constructed as one).
  code[count] = VmInstruction();
  count++;
  program.code = code;
  program.instruction_count = count;
}

uint32_t FilterVM::run_filter(VmProgram& program, uint32_t budget) {
  ensure_memory();
  // Registers, then globals and constants into the VM's memory; the stack at its top.
  memcpy(regs, program.start_regs, sizeof program.start_regs);
  // Register 8 is zeroed on every run so that offset-only memory operands address from 0.
  regs[ZERO_REGISTER] = 0;
  size_t n = program.globals.length();
  // Globals are copied first and capped at GLOBAL_AREA_SIZE. The constants follow them in whatever
  // room is left.
  if (n > GLOBAL_AREA_SIZE) n = GLOBAL_AREA_SIZE;
  if (n > 0) memcpy(memory + GLOBAL_AREA, program.globals.data(), n);
  size_t c = program.constants.length();
  if (c > GLOBAL_AREA_SIZE - n) c = GLOBAL_AREA_SIZE - n;
  if (c > 0) memcpy(memory + GLOBAL_AREA + n, program.constants.data(), c);
  regs[7] = STACK_TOP;
  flags = 0;

  // Run within the instruction budget; a program that fails becomes a bare RET for its next runs.
  VmInstruction* code = program.code_ref != nullptr ? program.code_ref : program.code;
  int32_t used = 0;
  if (code != nullptr && program.instruction_count > 0) {
    // The limit is the smaller of budget and INSTRUCTION_LIMIT.
    const int32_t limit = budget < static_cast<uint32_t>(INSTRUCTION_LIMIT) ? static_cast<int32_t>(budget)
                                                                             : INSTRUCTION_LIMIT;
    if (!execute_instructions(code, program.instruction_count, limit, used)) code[0] = VmInstruction();
  }

  // The output block, cut to nothing when it would run past the memory.
  uint32_t pos = read_word(GLOBAL_AREA + GLOBAL_BLOCK_POS) & MEMORY_MASK;
  uint32_t size = read_word(GLOBAL_AREA + GLOBAL_BLOCK_LENGTH) & MEMORY_MASK;
  // Position and length are each masked, and a block that would reach MEMORY_SIZE becomes empty.
  // For example, pos 0x3F000 with size 0x1000 reaches 0x40000, so the output is empty.
  if (pos + size >= MEMORY_SIZE) pos = size = 0;
  program.output = memory + pos;
  program.output_size = size;

  // The globals the program keeps for its next run.
  program.globals.clear();
  // The kept bytes include the 64-byte header. The cap 0x1FC0 + 0x40 equals 0x2000, so they never
  // exceed the global area.
  uint32_t keep = read_word(GLOBAL_AREA + GLOBAL_KEEP_SIZE);
  if (keep > MAX_KEPT_GLOBALS) keep = MAX_KEPT_GLOBALS;
  if (keep > 0) program.globals.append(memory + GLOBAL_AREA, keep + GLOBAL_HEADER_SIZE);
  return static_cast<uint32_t>(used);
}

bool FilterVM::execute_instructions(VmInstruction* code, uint32_t count, int32_t limit, int32_t& used) {
  uint8_t* const mem = memory;
  uint32_t* const r = regs;
  int32_t left = limit;
  uint32_t ip = 0;

  // The cell an operand stands for: a register, the immediate's own value, or memory.
  auto cell = [&](VmOperand& op) -> uint8_t* {
    switch (op.kind) {
      case OPERAND_REGISTER: return reinterpret_cast<uint8_t*>(&r[op.reg]);
      case OPERAND_MEMORY: return mem + ((r[op.reg] + op.offset) & MEMORY_MASK);
      default: return reinterpret_cast<uint8_t*>(&op.value);
    }
  };
  auto get = [](const uint8_t* p, bool byte_mode) -> uint32_t { return byte_mode ? *p : load32(p); };
  auto put = [](uint8_t* p, bool byte_mode, uint32_t v) {
    if (byte_mode) *p = static_cast<uint8_t>(v);
    else store32(p, v);
  };
  auto push = [&](uint32_t v) {
    r[7] -= 4;
    store32(mem + (r[7] & MEMORY_MASK), v);
  };

  for (;;) {
    VmInstruction& in = code[ip];
    // The budget is spent on every instruction but checked only when a jump is taken.
    // Straight-line code cannot run past the list, because the last instruction is always a RET
    // and a RET always jumps or ends the run.
    left--;
    const bool b = in.byte_mode;
    uint32_t target = 0;
    bool jump = false;
    switch (in.opcode) {
      case VM_MOV: {
        uint8_t* x = cell(in.op[0]);
        put(x, b, get(cell(in.op[1]), b));
        break;
      }
      case VM_CMP: {
        const uint32_t x = get(cell(in.op[0]), b);
        const uint32_t res = x - get(cell(in.op[1]), b);
        // C is a borrow: the difference wraps above x. For example, 1 - 2 = 0xFFFFFFFF, which sets
        // C and S.
        flags = zs(res) | (res > x ? FLAG_C : 0);
        break;
      }
      case VM_ADD: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t x = get(xp, b);
        uint32_t res = x + get(cell(in.op[1]), b);
        // In byte mode the sum is cut to 8 bits, so carry and zero describe the byte and the sign
        // comes from bit 7.
        if (b) res &= 0xFF;
        const uint32_t top = b ? 0x80 : 0x80000000u;
        flags = (res < x ? FLAG_C : 0) | (res == 0 ? FLAG_Z : ((res & top) ? FLAG_S : 0));
        put(xp, b, res);
        break;
      }
      case VM_SUB: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t x = get(xp, b);
        const uint32_t res = x - get(cell(in.op[1]), b);
        flags = zs(res) | (res > x ? FLAG_C : 0);
        put(xp, b, res);
        break;
      }
      case VM_JZ: jump = (flags & FLAG_Z) != 0; break;
      case VM_JNZ: jump = (flags & FLAG_Z) == 0; break;
      case VM_INC: {
        uint8_t* xp = cell(in.op[0]);
        uint32_t res = get(xp, b) + 1;
        if (b) res &= 0xFF;
        put(xp, b, res);
        flags = zs(res);
        break;
      }
      case VM_DEC: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t res = get(xp, b) - 1;
        put(xp, b, res);
        flags = zs(res);
        break;
      }
      case VM_JMP: jump = true; break;
      case VM_XOR:
      case VM_AND:
      case VM_OR:
      case VM_TEST: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t x = get(xp, b);
        const uint32_t y = get(cell(in.op[1]), b);
        const uint32_t res = in.opcode == VM_XOR ? x ^ y : in.opcode == VM_OR ? x | y : x & y;
        flags = zs(res);
        if (in.opcode != VM_TEST) put(xp, b, res);
        break;
      }
      case VM_JS: jump = (flags & FLAG_S) != 0; break;
      case VM_JNS: jump = (flags & FLAG_S) == 0; break;
      case VM_JB: jump = (flags & FLAG_C) != 0; break;
      case VM_JBE: jump = (flags & (FLAG_C | FLAG_Z)) != 0; break;
      case VM_JA: jump = (flags & (FLAG_C | FLAG_Z)) == 0; break;
      case VM_JAE: jump = (flags & FLAG_C) == 0; break;
      // PUSH, POP and CALL targets always use whole words, whatever the byte-mode bit says.
      case VM_PUSH: push(get(cell(in.op[0]), false)); break;
      case VM_POP: {
        const uint32_t v = load32(mem + (r[7] & MEMORY_MASK));
        put(cell(in.op[0]), false, v);
        r[7] += 4;
        break;
      }
      case VM_CALL:
        push(ip + 1);
        target = get(cell(in.op[0]), false);
        jump = true;
        break;
      case VM_RET:
        // A RET with an empty stack ends the program normally and reports the instructions spent.
        if (r[7] >= STACK_TOP) {
          used = limit - left;
          return true;
        }
        target = load32(mem + (r[7] & MEMORY_MASK));
        r[7] += 4;
        jump = true;
        break;
      case VM_NOT: {
        uint8_t* xp = cell(in.op[0]);
        put(xp, b, ~get(xp, b));
        break;
      }
      case VM_SHL:
      case VM_SHR:
      case VM_SAR: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t x = get(xp, b);
        const uint32_t y = get(cell(in.op[1]), b);
        uint32_t res;
        uint32_t carry;
        if (in.opcode == VM_SHL) {
          res = x << (y & 31);
          // The carry is the last bit shifted out. For example, with y = 1 it is bit 31 of x.
          carry = (x << ((y - 1) & 31)) & 0x80000000u ? FLAG_C : 0;
        } else {
          res = in.opcode == VM_SHR ? x >> (y & 31) : static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31));
          carry = (x >> ((y - 1) & 31)) & 1 ? FLAG_C : 0;
        }
        flags = zs(res) | carry;
        put(xp, b, res);
        break;
      }
      case VM_NEG: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t res = 0u - get(xp, b);
        // NEG sets C for every nonzero result.
        flags = res == 0 ? FLAG_Z : (FLAG_C | (res & FLAG_S));
        put(xp, b, res);
        break;
      }
      case VM_PUSHA: {
        // Each word's address is masked on its own, so a stack pointer near 0 wraps word by word.
        const uint32_t sp = r[7];
        for (uint32_t i = 0; i < 8; i++) store32(mem + ((sp - 4 * (i + 1)) & MEMORY_MASK), r[i]);
        r[7] = sp - 32;
        break;
      }
      case VM_POPA: {
        const uint32_t a = r[7];
        // PUSHA stored R0 highest and R7 lowest. Reading upward from the stack pointer restores R7
        // first, to its value before PUSHA, and restores R0 last.
        for (uint32_t i = 0; i < 8; i++) r[7 - i] = load32(mem + ((a + 4 * i) & MEMORY_MASK));
        break;
      }
      case VM_PUSHF: push(flags); break;
      case VM_POPF:
        flags = load32(mem + (r[7] & MEMORY_MASK));
        r[7] += 4;
        break;
      case VM_MOVZX: {
        // Takes the byte at the source's first address, which on a little-endian host is a
        // register's low byte, and stores it as a zero-extended word.
        const uint32_t v = *cell(in.op[1]);
        put(cell(in.op[0]), false, v);
        break;
      }
      case VM_MOVSX: {
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*cell(in.op[1]))));
        put(cell(in.op[0]), false, v);
        break;
      }
      case VM_XCHG: {
        uint8_t* xp = cell(in.op[0]);
        uint8_t* yp = cell(in.op[1]);
        const uint32_t x = get(xp, b);
        put(xp, b, get(yp, b));
        put(yp, b, x);
        break;
      }
      case VM_MUL: {
        uint8_t* xp = cell(in.op[0]);
        put(xp, b, get(xp, b) * get(cell(in.op[1]), b));
        break;
      }
      case VM_DIV: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t y = get(cell(in.op[1]), b);
        // Division by zero leaves the destination and the flags unchanged.
        if (y != 0) put(xp, b, get(xp, b) / y);
        break;
      }
      case VM_ADC:
      case VM_SBB: {
        uint8_t* xp = cell(in.op[0]);
        const uint32_t x = get(xp, b);
        const uint32_t y = get(cell(in.op[1]), b);
        const uint32_t c = flags & FLAG_C;
        uint32_t res = in.opcode == VM_ADC ? x + y + c : x - y - c;
        if (b) res &= 0xFF;
        // With a carry in, a result equal to x means the addend wrapped all the way round. For
        // example, x + 0xFFFFFFFF + 1 equals x with C set.
        const bool carry = in.opcode == VM_ADC ? (res < x || (res == x && c)) : (res > x || (res == x && c));
        flags = (carry ? FLAG_C : 0) | zs(res);
        put(xp, b, res);
        break;
      }
      case VM_NOP: break;
      // A native filter works directly on the VM's memory and registers.
      case VM_BUILTIN: run_standard_filter(*this, in.op[0].value); break;
      default: break;
    }
    if (!jump) {
      ip++;
      continue;
    }
    // Compiled immediate targets are already absolute indexes. CALL and RET set their targets
    // above.
    if (in.opcode != VM_CALL && in.opcode != VM_RET) target = get(cell(in.op[0]), false);
    // A jump to any index past the list ends the run as a success.
    if (target >= count) {
      used = limit - left;
      return true;
    }
    // Running out of budget returns false, which makes run_filter turn the program into a bare
    // RET.
    if (left <= 0) {
      used = limit;
      return false;
    }
    ip = target;
  }
}
