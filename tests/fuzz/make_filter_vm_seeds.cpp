// Writes the seed corpus of the filter machine's fuzz target: our filter programs and programs
// that use every instruction, records that bring programs, reuse them and set registers and
// globals, and each standard filter on a small block.
//   make_filter_vm_seeds tests/fuzz/corpus/filter_vm
#include <stdio.h>

#include <string>
#include <vector>

#include "filter_programs.h"
#include "unpack/standard_filters.h"
#include "support/vm_bytecode.h"
#include "seed_file.h"

using namespace test_vm;

namespace {

std::string words(std::vector<uint32_t> values) {
  std::string s;
  for (uint32_t v : values) {
    for (int k = 0; k < 4; k++) s.push_back(static_cast<char>(v >> (8 * k)));
  }
  return s;
}

std::string program(const uint8_t* code, uint32_t length) { return std::string(reinterpret_cast<const char*>(code), length); }
std::string x86_program() { return program(FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH); }

// A program with every opcode at least once, in both widths where it has two.
std::string every_instruction() {
  Program p;
  p.constants({1, 2, 3, 4});
  for (uint32_t op = 0; op < VM_BUILTIN; op++) {
    if (op == VM_RET) continue;
    if (is_jump(op)) {
      p.op(op, imm(op + 2));
      continue;
    }
    p.op(op, mem(1, 0x3C040), reg(2));
    if (allows_byte_mode(op)) p.op(op, reg(3), imm(0x81), true);
  }
  p.op(VM_MOV, abs_mem(0x3C030), imm(8));
  return p.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string regs = words({0, 0, 0, 0x3C000, 0x1000, 0, 0x12345});
  bool ok = true;
  ok &= write_seed(folder, "program_x86.bin", std::string(1, 0) + regs + x86_program());
  ok &= write_seed(folder, "program_every_instruction.bin", std::string(1, 0) + regs + every_instruction());

  RecordFields first;
  first.program_number = 1;
  first.length = 64;
  first.bytecode = x86_program();
  RecordFields again;
  again.start = 300;
  again.add_258 = true;
  again.registers = {{0, 3}, {6, 0x10000}};
  again.with_globals = true;
  again.globals = "kept";
  RecordFields other;
  other.program_number = 2;
  other.length = 10;
  other.bytecode = every_instruction();
  RecordFields chained;
  chained.program_number = 2;
  std::string records = std::string(1, 1) + words({100, 50});
  for (const RecordFields* f : {&first, &again, &other, &chained, &chained}) records += frame_record(make_record(*f));
  ok &= write_seed(folder, "records.bin", records);

  // The channel programs with their parameters in R0 (and R1): once alone, and as records that
  // define a program and run it again, so that the audio program meets the globals it kept.
  struct ChannelProgram {
    const char* name;
    std::string code;
    uint32_t r0;
  } channel_programs[] = {
      {"delta", program(FILTER_PROGRAM_DELTA, FILTER_PROGRAM_DELTA_LENGTH), 4},
      {"rgb", program(FILTER_PROGRAM_RGB, FILTER_PROGRAM_RGB_LENGTH), 3 * 16 + 3},
      {"audio16", program(FILTER_PROGRAM_AUDIO16, FILTER_PROGRAM_AUDIO16_LENGTH), 2},
  };
  for (const ChannelProgram& p : channel_programs) {
    ok &= write_seed(folder, std::string("program_") + p.name + ".bin",
                     std::string(1, 0) + words({p.r0, 1, 0, 0x3C000, 0x400, 0, 0}) + p.code);
    RecordFields define;
    define.program_number = 1;
    define.length = 96;
    define.registers = {{0, p.r0}};
    define.bytecode = p.code;
    RecordFields rerun;
    rerun.start = 96;
    rerun.registers = {{0, p.r0}};
    std::string runs = std::string(1, 1) + words({0, 0});
    for (const RecordFields* f : {&define, &rerun, &rerun, &rerun}) runs += frame_record(make_record(*f));
    ok &= write_seed(folder, std::string("records_") + p.name + ".bin", runs);
  }

  for (uint32_t number = 1; number <= FILTER_E8E9_WRAPPED; number++) {
    std::string block;
    for (int i = 0; i < 64; i++) block.push_back(static_cast<char>(i % 5 == 0 ? 0xE8 : i * 37));
    const std::string seed = std::string(1, 2) + std::string(1, static_cast<char>(number)) +
                             words({3, 6, 0, 0x3C000, 64, 0, 1000}) + block;
    ok &= write_seed(folder, "standard_filter_" + std::to_string(number) + ".bin", seed);
  }
  return ok ? 0 : 1;
}
