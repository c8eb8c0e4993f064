// The x86 filter end to end: our program interpreted gives what the native filter gives (which
// is what lets the decoder run it natively), the packing transform is undone by the filter, and
// PE images go through zub's path (filter stage, encoder, archive, decoder) intact and smaller,
// with the program sent once per solid stream.
#include <string.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_programs.h"
#include "pack/filter_stage.h"
#include "pack/x86_code.h"
#include "support/packed_archive.h"
#include "support/scratch_folder.h"
#include "support/wine_dlls.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

namespace {

// Random bytes with many E8 and E9 opcodes, and fields of every shape after them.
std::string call_heavy(std::mt19937& rng, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i++) {
    const uint32_t r = rng();
    s[i] = static_cast<char>(r % 7 == 0 ? 0xE8 + (r >> 8) % 2 : r % 5 == 0 ? (r >> 16) % 2 * 0xFF : r >> 24);
  }
  return s;
}

// Blocks of real code: pieces of the DLLs at their own file positions.
struct Piece {
  std::string bytes;
  uint32_t file_pos;
};

std::vector<Piece> test_pieces() {
  std::mt19937 rng(86);
  std::vector<Piece> pieces;
  const uint32_t lengths[] = {0, 1, 4, 5, 6, 9, 100, 4096, 0x3BFFF, 0x3C000, 0x3C001};
  const uint32_t positions[] = {0, 1, 0xFFFFF0, 0x1000000, 0x7FFFFFF0, 0xFFFFFFF0};
  for (uint32_t length : lengths) {
    for (uint32_t pos : positions) pieces.push_back({call_heavy(rng, length), pos});
  }
  for (const std::string& dll : load_wine_dlls(50000, 2000000, 4u << 20)) {
    for (size_t at = 0; at + 0x30000 <= dll.size(); at += 0x30000) {
      pieces.push_back({dll.substr(at, 0x30000), static_cast<uint32_t>(at)});
    }
  }
  return pieces;
}

class PackX86Filter : public ScratchFolder {
 protected:
  // Runs a compiled program on the piece and returns the output block.
  std::string run(VmProgram& program, const Piece& piece) {
    vm.ensure_memory();
    memset(vm.memory, 0, FilterVM::MEMORY_SIZE);
    memcpy(vm.memory, piece.bytes.data(), piece.bytes.size() < FilterVM::MEMORY_SIZE ? piece.bytes.size() : FilterVM::MEMORY_SIZE);
    const uint32_t length = static_cast<uint32_t>(piece.bytes.size());
    memset(program.start_regs, 0, sizeof program.start_regs);
    program.start_regs[3] = FilterVM::GLOBAL_AREA;
    program.start_regs[4] = length;
    program.start_regs[6] = piece.file_pos;
    program.globals.resize(FilterVM::GLOBAL_HEADER_SIZE);
    memset(program.globals.data(), 0, FilterVM::GLOBAL_HEADER_SIZE);
    memcpy(program.globals.data() + FilterVM::GLOBAL_BLOCK_LENGTH, &length, 4);
    vm.run_filter(program);
    return std::string(reinterpret_cast<char*>(program.output), program.output_size);
  }

  FilterVM vm;
};

TEST_F(PackX86Filter, OurProgramMatchesTheNativeFilter) {
  VmProgram native, interpreted;
  vm.compile_program(FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH, native);
  ASSERT_EQ(native.code[0].opcode, VM_BUILTIN);
  EXPECT_EQ(native.code[0].op[0].value, FILTER_E8E9_WRAPPED);
  vm.native_programs = false;
  vm.compile_program(FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH, interpreted);
  ASSERT_NE(interpreted.code[0].opcode, VM_BUILTIN);
  vm.native_programs = true;

  size_t changed = 0;
  for (const Piece& piece : test_pieces()) {
    SCOPED_TRACE(testing::Message() << piece.bytes.size() << " bytes at " << piece.file_pos);
    const std::string a = run(native, piece);
    const std::string b = run(interpreted, piece);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_TRUE(a == b);
    if (a != piece.bytes.substr(0, a.size())) changed++;
  }
  EXPECT_GT(changed, 20u);
}

// Code past the first 16 MB of a file converts as it does at the same position modulo 16 MB,
// so calls to one function still look alike there.
TEST_F(PackX86Filter, TheFilterUndoesThePackingTransformAtAnyPosition) {
  VmProgram native;
  vm.compile_program(FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH, native);
  size_t done = 0;
  for (const Piece& piece : test_pieces()) {
    const uint32_t length = static_cast<uint32_t>(piece.bytes.size());
    // Longer blocks reach the global area and never leave the encoder.
    if (length >= FilterStage::BLOCK_SIZE) continue;
    SCOPED_TRACE(testing::Message() << length << " bytes at " << piece.file_pos);
    const X86Scan scan = scan_x86_block(reinterpret_cast<const uint8_t*>(piece.bytes.data()), length, piece.file_pos, ~0ull);
    // With positions modulo 16 MB every field has a form that comes back, at any position.
    ASSERT_TRUE(scan.reversible);
    Piece packed = piece;
    encode_x86_block(reinterpret_cast<uint8_t*>(&packed.bytes[0]), length, piece.file_pos);
    ASSERT_TRUE(run(native, packed) == piece.bytes);
    if (length >= 4096) {
      ASSERT_NE(packed.bytes, piece.bytes);
    }
    for (uint32_t wraps : {0u, 1u, 5u, 255u}) {
      SCOPED_TRACE(testing::Message() << "moved to " << wraps << " * 16 MB");
      Piece moved = piece;
      moved.file_pos = (piece.file_pos & 0xFFFFFF) + wraps * 0x1000000u;
      encode_x86_block(reinterpret_cast<uint8_t*>(&moved.bytes[0]), length, moved.file_pos);
      ASSERT_TRUE(moved.bytes == packed.bytes);
      ASSERT_TRUE(run(native, moved) == piece.bytes);
    }
    done++;
  }
  EXPECT_GT(done, 40u);
}

TEST_F(PackX86Filter, PeImagesRoundTripSmaller) {
  const std::vector<std::string> dlls = load_wine_dlls(30000, 400000, 2u << 20);
  if (dlls.empty()) GTEST_SKIP() << "no Windows DLLs in " << WINE_DLL_FOLDER;
  // A file that is no PE image, and one that looks like one but holds no code.
  std::mt19937 rng(3);
  std::string fake = call_heavy(rng, 300000);
  fake[0] = 'M';
  fake[1] = 'Z';
  fake[0x3C] = 0x40;
  fake[0x3D] = fake[0x3E] = fake[0x3F] = 0;
  memcpy(&fake[0x40], "PE\0\0", 4);
  std::vector<std::string> entries = dlls;
  entries.push_back(call_heavy(rng, 100000));
  entries.push_back(fake);

  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    LzEncoder plain_encoder(3);
    const PackedArchiveResult plain = write_packed_archive(name("plain"), entries, 3, solid, false, &plain_encoder);
    LzEncoder encoder(3);
    FilterStage filters(encoder);
    const PackedArchiveResult filtered = write_packed_archive(name("filtered"), entries, 3, solid, false, &encoder, &filters);
    EXPECT_EQ(read_packed_archive(name("filtered")), entries);
    EXPECT_GE(filters.filtered_blocks(), dlls.size() / 2);
    // The program goes out once per stream: once in a solid archive, else once per PE image.
    if (solid) {
      EXPECT_EQ(filters.programs_sent(), 1u);
    } else {
      EXPECT_LE(filters.programs_sent(), dlls.size());
    }
    // Wine's DLLs gain little (much of them is not code), but they gain.
    EXPECT_LT(filtered.archive_size, plain.archive_size);
  }
}

// A PE image of several segments packed with two threads: the records of a segment parsed in
// the same round as the one before must reach the stream intact (they were emptied), and the
// archive must be the one a single thread makes. With a header before the images, as in a tar,
// the x86 filter still tries every block.
TEST_F(PackX86Filter, LongImagesFilteredAlikeOnTwoThreads) {
  const std::vector<std::string> dlls = load_wine_dlls(200000, 1500000, 3u << 20);
  if (dlls.empty()) GTEST_SKIP() << "no Windows DLLs in " << WINE_DLL_FOLDER;
  for (const std::string& header : {std::string(), std::string(512, 'h')}) {
    std::string entry = header;
    for (const std::string& dll : dlls) entry += dll;
    ASSERT_GT(entry.size(), 2u << 20);
    std::string archives[2];
    for (int threads : {1, 2}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, header of " << header.size());
      LzEncoder encoder(1);
      encoder.set_threads(threads);
      FilterStage filters(encoder);
      const std::string path = name("t" + std::to_string(threads) + "h" + std::to_string(header.size()));
      write_packed_archive(path, {entry}, 1, false, false, &encoder, &filters);
      EXPECT_EQ(filters.entry_filter(), FILTER_KIND_X86);
      EXPECT_GT(filters.filtered_blocks(), 4u);
      EXPECT_TRUE(read_packed_archive(path) == std::vector<std::string>{entry});
      std::ifstream in(path, std::ios::binary);
      archives[threads - 1].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(archives[0] == archives[1]);
  }
}

}  // namespace
