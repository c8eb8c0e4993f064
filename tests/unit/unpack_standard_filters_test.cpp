// Standard filters run directly on VM memory: the worked examples of each transform, the block
// lengths they refuse, registers that a record may set to anything, and the recognition of known
// programs by length and CRC-32 (programs forged to the listed CRC, and one byte off).
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/crc32.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

constexpr uint32_t BLOCK_POS = FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_BLOCK_POS;
constexpr uint32_t BLOCK_LENGTH = FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_BLOCK_LENGTH;

class UnpackStandardFilters : public testing::Test {
 protected:
  void SetUp() override { vm.ensure_memory(); }

  // The block at 0, R4 = its length (unless given), the output words as a record leaves them.
  void place(const std::vector<uint8_t>& block, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r6 = 0) {
    if (!block.empty()) memcpy(vm.memory, block.data(), block.size());
    memset(vm.regs, 0, sizeof vm.regs);
    vm.regs[0] = r0;
    vm.regs[1] = r1;
    vm.regs[4] = static_cast<uint32_t>(block.size());
    vm.regs[6] = r6;
    vm.write_word(BLOCK_POS, 0);
    vm.write_word(BLOCK_LENGTH, static_cast<uint32_t>(block.size()));
  }
  std::vector<uint8_t> output() {
    const uint32_t pos = vm.read_word(BLOCK_POS);
    const uint32_t size = vm.read_word(BLOCK_LENGTH);
    return std::vector<uint8_t>(vm.memory + pos, vm.memory + pos + size);
  }
  std::vector<uint8_t> filter(uint32_t number, const std::vector<uint8_t>& block, uint32_t r0 = 0, uint32_t r1 = 0,
                              uint32_t r6 = 0) {
    place(block, r0, r1, r6);
    run_standard_filter(vm, number);
    return output();
  }

  FilterVM vm;
};

std::vector<uint8_t> bytes_at(std::vector<uint8_t> block, size_t pos, std::vector<uint8_t> b) {
  memcpy(block.data() + pos, b.data(), b.size());
  return block;
}

TEST_F(UnpackStandardFilters, X86CallsAndJumps) {
  const std::vector<uint8_t> zero(16, 0x90);
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 0, {0xE8, 0x10, 0, 0, 0})), bytes_at(zero, 0, {0xE8, 0x0F, 0, 0, 0}));
  // Negative: kept when it stays below the start, moved up by 2^24 when it does not.
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 0, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF})),
            bytes_at(zero, 0, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 10, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF})),
            bytes_at(zero, 10, {0xE8, 0xFB, 0xFF, 0xFF, 0x00}));
  // The file position counts; addresses of 2^24 and more stay.
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 0, {0xE8, 0x10, 0, 0, 0}), 0, 0, 0x100),
            bytes_at(zero, 0, {0xE8, 0x0F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 0, {0xE8, 0, 0, 0, 1})), bytes_at(zero, 0, {0xE8, 0, 0, 0, 1}));
  // E9 only for E8E9; the field after an opcode is skipped even when unchanged.
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 0, {0xE9, 0x10, 0, 0, 0})), bytes_at(zero, 0, {0xE9, 0x10, 0, 0, 0}));
  EXPECT_EQ(filter(FILTER_E8E9, bytes_at(zero, 0, {0xE9, 0x10, 0, 0, 0})), bytes_at(zero, 0, {0xE9, 0x0F, 0, 0, 0}));
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 0, {0xE8, 0xE8, 0, 0, 1, 0x90})),
            bytes_at(zero, 0, {0xE8, 0xE8, 0, 0, 1, 0x90}));
  // Nothing in the last four positions.
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 11, {0xE8, 0x10, 0, 0, 0})), bytes_at(zero, 11, {0xE8, 0x04, 0, 0, 0}));
  EXPECT_EQ(filter(FILTER_E8, bytes_at(zero, 12, {0xE8, 0x10, 0, 0})), bytes_at(zero, 12, {0xE8, 0x10, 0, 0}));
}

// The x86 filter as its definition reads: every byte in turn, the four after an opcode skipped.
void x86_byte_loop(std::vector<uint8_t>& b, uint32_t file_pos, bool jumps_too, uint32_t position_mask) {
  const uint32_t length = static_cast<uint32_t>(b.size());
  if (length <= 4) return;
  for (uint32_t i = 0; i < length - 4;) {
    const uint8_t op = b[i++];
    if (op != 0xE8 && !(jumps_too && op == 0xE9)) continue;
    const uint32_t offset = (i + file_pos) & position_mask;
    uint32_t a = b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
    if (a & 0x80000000u) {
      if (((a + offset) & 0x80000000u) == 0) a += 0x1000000u;
    } else if (a < 0x1000000u) {
      a -= offset;
    }
    for (uint32_t k = 0; k < 4; k++) b[i + k] = static_cast<uint8_t>(a >> (8 * k));
    i += 4;
  }
}

// The vector and word scans against the byte loop: opcodes at every offset of a 16-byte
// vector and of a word, at and after the end of blocks of every length around those sizes,
// runs of opcodes, opcodes in the bytes after the block, and positions around both wraps.
TEST_F(UnpackStandardFilters, X86ScansMatchTheByteLoop) {
  struct Variant {
    uint32_t number;
    bool jumps_too;
    uint32_t position_mask;
  };
  const Variant variants[] = {{FILTER_E8, false, ~0u}, {FILTER_E8E9, true, ~0u}, {FILTER_E8E9_WRAPPED, true, 0xFFFFFFu}};
  const uint32_t positions[] = {0, 5, 0xFFFFE0, 0xFFFFFB, 0x1000000, 0x7FFFFFF0, 0xFFFFFFE0, 0xFFFFFFFB};
  const uint8_t alphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0x01, 0x37};
  std::mt19937 rng(17);
  std::vector<std::vector<uint8_t>> blocks;
  for (uint32_t length = 0; length <= 72; length++) {
    // One opcode at each offset, then mixes of opcodes and address bytes of both signs.
    for (uint32_t at = 0; at < length; at++) {
      std::vector<uint8_t> b(length, 0x90);
      b[at] = 0xE8 + at % 2;
      for (uint32_t k = at + 1; k < length && k < at + 5; k++) b[k] = static_cast<uint8_t>(k == at + 4 ? 0 : 0x10 + k);
      blocks.push_back(b);
    }
    for (int n = 0; n < 4; n++) {
      std::vector<uint8_t> b(length);
      for (uint8_t& x : b) x = alphabet[rng() % (n == 0 ? 2 : sizeof alphabet)];
      blocks.push_back(b);
    }
  }
  for (uint32_t length : {1000u, 4099u}) {
    std::vector<uint8_t> b(length);
    for (uint8_t& x : b) x = alphabet[rng() % sizeof alphabet];
    blocks.push_back(b);
  }
  size_t changed = 0;
  for (bool vector_scans : {true, false}) {
    vm.vector_scans = vector_scans;
    for (const Variant& v : variants) {
      for (const std::vector<uint8_t>& block : blocks) {
        for (uint32_t pos : positions) {
          // Opcodes after the block: within reach of a scan, never converted.
          memset(vm.memory + block.size(), 0xE8, 32);
          std::vector<uint8_t> got = filter(v.number, block, 0, 0, pos);
          got.insert(got.end(), vm.memory + block.size(), vm.memory + block.size() + 32);
          std::vector<uint8_t> expected = block;
          x86_byte_loop(expected, pos, v.jumps_too, v.position_mask);
          expected.resize(block.size() + 32, 0xE8);
          if (got != expected) {
            ADD_FAILURE() << "vector " << vector_scans << ", filter " << v.number << ", " << block.size()
                          << " bytes at " << pos;
            return;
          }
          if (!std::equal(block.begin(), block.end(), got.begin())) changed++;
        }
      }
    }
  }
  EXPECT_GT(changed, 10000u);
}

TEST_F(UnpackStandardFilters, Itanium) {
  // Template 0x10 (mask 4): slot 2 only, s = 87; opcode field at bit 124, target at bit 100.
  std::vector<uint8_t> block(48, 0);
  block[16] = 0x10;
  block[16 + 124 / 8] = static_cast<uint8_t>(5 << (124 % 8));
  const uint32_t target = 0x12345;
  for (uint32_t b = 0; b < 20; b++) {
    if (target & (1u << b)) block[16 + (100 + b) / 8] |= static_cast<uint8_t>(1u << ((100 + b) % 8));
  }
  const std::vector<uint8_t> out = filter(FILTER_ITANIUM, block, 0, 0, 0x200);
  uint32_t got = 0;
  for (uint32_t b = 0; b < 20; b++) got |= ((out[16 + (100 + b) / 8] >> ((100 + b) % 8)) & 1u) << b;
  EXPECT_EQ(got, (target - (0x200 / 16 + 1)) & 0xFFFFF);  // the second bundle
  // Everything else unchanged.
  std::vector<uint8_t> masked = out;
  for (uint32_t b = 0; b < 20; b++) masked[16 + (100 + b) / 8] &= static_cast<uint8_t>(~(1u << ((100 + b) % 8)));
  std::vector<uint8_t> plain = block;
  for (uint32_t b = 0; b < 20; b++) plain[16 + (100 + b) / 8] &= static_cast<uint8_t>(~(1u << ((100 + b) % 8)));
  EXPECT_EQ(masked, plain);
  // A template with mask 0 is left alone.
  block[16] = 0x14;
  EXPECT_EQ(filter(FILTER_ITANIUM, block, 0, 0, 0x200), block);
}

TEST_F(UnpackStandardFilters, Delta) {
  EXPECT_EQ(filter(FILTER_DELTA, {1, 2, 3, 4}, 2), (std::vector<uint8_t>{0xFF, 0xFD, 0xFD, 0xF9}));
  EXPECT_EQ(filter(FILTER_DELTA, {1, 2, 3}, 1), (std::vector<uint8_t>{0xFF, 0xFD, 0xFA}));
  // Channel counts a record may set: 0 and counts beyond the block change nothing outside it and
  // never wrap a position.
  for (uint32_t channels : {0u, 5u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(channels);
    memset(vm.memory, 0x77, 16);
    const std::vector<uint8_t> out = filter(FILTER_DELTA, {1, 2, 3, 4}, channels);
    const std::vector<uint8_t> expected =
        channels == 0 ? std::vector<uint8_t>{0x77, 0x77, 0x77, 0x77} : std::vector<uint8_t>{0xFF, 0xFE, 0xFD, 0xFC};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(vm.memory[8], 0x77);
  }
}

TEST_F(UnpackStandardFilters, RgbAndAudio) {
  // RGB of one row: no pixel above, each channel a running difference of its own run of source
  // bytes, then green added back.
  EXPECT_EQ(filter(FILTER_RGB, {1, 2, 3, 4, 5, 6}, 6 + 3, 0), (std::vector<uint8_t>{0xFC, 0xFD, 0xF8, 0xF6, 0xF9, 0xEE}));
  // From the second row on the pixel above and the one before it predict (Paeth): the red of
  // the fourth pixel from the one above it (0x10), with the one before at 0x40 and the one
  // above that at 0x30.
  std::vector<uint8_t> rows(12, 0);
  rows[0] = 0xD0;
  rows[1] = 0x20;
  rows[2] = 0xD0;
  rows[3] = 0x05;
  EXPECT_EQ(filter(FILTER_RGB, rows, 6 + 3, 12), (std::vector<uint8_t>{0x30, 0, 0, 0x10, 0, 0, 0x40, 0, 0, 0x0B, 0, 0}));
  // Short blocks and any width or first-red position stay inside memory.
  for (uint32_t length : {0u, 1u, 2u, 3u}) {
    for (uint32_t width : {0u, 1u, 2u, 3u, 4u, 0x7FFFFFFFu, 0x80000003u, 0xFFFFFFFFu}) {
      std::vector<uint8_t> block(length, 9);
      filter(FILTER_RGB, block, width, 0);
      filter(FILTER_RGB, std::vector<uint8_t>(100, 5), width, 0x7FFFFFFF);
    }
  }
  EXPECT_EQ(vm.read_word(BLOCK_POS), 100u);
  // A negative first-red position refuses the block.
  memset(vm.memory + 6, 0x55, 6);
  EXPECT_EQ(filter(FILTER_RGB, {1, 2, 3, 4, 5, 6}, 9, 0xFFFFFFFF), (std::vector<uint8_t>(6, 0x55)));

  // Audio: the first sample of a channel is 0 - s; the predictor starts flat.
  EXPECT_EQ(filter(FILTER_AUDIO, {1, 2}, 1), (std::vector<uint8_t>{0xFF, 0xFD}));
  EXPECT_EQ(filter(FILTER_AUDIO, {1, 2, 3, 4}, 2), (std::vector<uint8_t>{0xFF, 0xFD, 0xFD, 0xF9}));
  for (uint32_t channels : {0u, 7u, 0xFFFFFFFFu}) {
    memset(vm.memory, 0x66, 16);
    const std::vector<uint8_t> out = filter(FILTER_AUDIO, {1, 2, 3}, channels);
    const std::vector<uint8_t> expected =
        channels == 0 ? std::vector<uint8_t>(3, 0x66) : std::vector<uint8_t>{0xFF, 0xFE, 0xFD};
    EXPECT_EQ(out, expected);
  }
}

TEST_F(UnpackStandardFilters, Upcase) {
  EXPECT_EQ(filter(FILTER_UPCASE, {0x41, 0x02, 0x61, 0x02, 0x02}), (std::vector<uint8_t>{0x41, 0x41, 0x02}));
  // An escape as the last byte takes the byte after the block (the first output byte).
  EXPECT_EQ(filter(FILTER_UPCASE, {0x61, 0x02}).size(), 2u);
}

TEST_F(UnpackStandardFilters, LongBlocksPassUnfiltered) {
  const uint32_t split = 0x1E000;
  place(std::vector<uint8_t>(16, 0xE8));
  vm.regs[4] = FilterVM::GLOBAL_AREA;
  run_standard_filter(vm, FILTER_E8);
  EXPECT_EQ(vm.memory[1], 0xE8);
  for (uint32_t number : {FILTER_DELTA, FILTER_RGB, FILTER_AUDIO}) {
    place({1, 2, 3, 4}, 1);
    vm.regs[4] = split;
    vm.memory[split] = 0xAB;
    run_standard_filter(vm, number);
    EXPECT_EQ(vm.read_word(BLOCK_POS), split);
    EXPECT_EQ(vm.memory[split], 0xAB);
  }
  place({2, 0x61});
  vm.regs[4] = 0x80000002;
  run_standard_filter(vm, FILTER_UPCASE);
  EXPECT_EQ(output(), (std::vector<uint8_t>{2, 0x61}));
}

// The CRC-32 table, to run the register backwards.
uint32_t crc_table(uint32_t i) {
  uint32_t c = i;
  for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  return c;
}

// Sets the last four bytes so that the CRC-32 of the whole is `target`.
void force_crc(std::vector<uint8_t>& data, uint32_t target) {
  const size_t n = data.size() - 4;
  uint32_t reg = ~target;
  uint8_t index[4];
  for (int k = 3; k >= 0; k--) {
    uint32_t j = 0;
    while ((crc_table(j) >> 24) != (reg >> 24)) j++;
    index[k] = static_cast<uint8_t>(j);
    reg = (reg ^ crc_table(j)) << 8;
  }
  uint32_t state = crc32_update(0xFFFFFFFFu, data.data(), n);
  for (int k = 0; k < 4; k++) {
    data[n + k] = static_cast<uint8_t>((state ^ index[k]) & 0xFF);
    state = (state >> 8) ^ crc_table(index[k]);
  }
}

TEST_F(UnpackStandardFilters, RecognitionByLengthAndCrc) {
  const KnownProgram rows[] = {{53, 0xAD576887u, FILTER_E8},    {57, 0x3CD7E57Eu, FILTER_E8E9},
                               {120, 0x3769893Fu, FILTER_ITANIUM}, {29, 0x0E06077Du, FILTER_DELTA},
                               {149, 0x1C2C5DC8u, FILTER_RGB},  {216, 0xBC85E701u, FILTER_AUDIO},
                               {40, 0x46B9C560u, FILTER_UPCASE},
                               // Our first x86 program, in archives made before it wrapped positions.
                               {80, 0x610BEA24u, FILTER_E8E9}};
  std::mt19937 rng(8);
  for (const KnownProgram& row : rows) {
    SCOPED_TRACE(row.filter);
    // A program with a valid check byte: try first bytes until the check of the forged
    // program holds.
    std::vector<uint8_t> program(row.length);
    for (uint8_t& b : program) b = static_cast<uint8_t>(rng());
    for (uint32_t attempt = 0;; attempt++) {
      program[1] = static_cast<uint8_t>(attempt);
      force_crc(program, row.crc);
      uint8_t x = 0;
      for (size_t i = 1; i < program.size(); i++) x ^= program[i];
      if (x == program[0]) break;
      ASSERT_LT(attempt, 256u * 64);
      if ((attempt & 255) == 255) program[0] = static_cast<uint8_t>(rng());
    }
    ASSERT_EQ(crc32_of(program.data(), program.size()), row.crc);
    EXPECT_EQ(identify_standard_filter(row.length, program.data()), row.filter);

    VmProgram compiled;
    vm.compile_program(program.data(), row.length, compiled);
    ASSERT_EQ(compiled.instruction_count, 2u);
    EXPECT_EQ(compiled.code[0].opcode, VM_BUILTIN);
    EXPECT_EQ(compiled.code[0].op[0].value, row.filter);

    std::vector<uint8_t> off = program;
    off[row.length / 2] ^= 0x20;
    EXPECT_EQ(identify_standard_filter(row.length, off.data()), FILTER_NONE);
    std::vector<uint8_t> longer = program;
    longer.push_back(0);
    EXPECT_EQ(identify_standard_filter(row.length + 1, longer.data()), FILTER_NONE);
    vm.compile_program(longer.data(), row.length + 1, compiled);
    EXPECT_NE(compiled.code[0].opcode, VM_BUILTIN);
  }
}

}  // namespace
