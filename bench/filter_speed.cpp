// Our filters on their data: how much smaller the packed data gets with each filter (zub's
// encoder at one level, with and without its filter stage), and how fast the decoder runs each
// program, natively and interpreted. x86 on the Wine DLL corpus; delta, audio and RGB on
// generated tables, WAV and BMP files. Timing and sizes only: the unit tests hold the checks.
//   build/host/bench/filter_speed [level, default 3] [megabytes of DLLs, default 32]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "filter_programs.h"
#include "pack/audio_code.h"
#include "pack/delta_code.h"
#include "pack/filter_stage.h"
#include "pack/image_code.h"
#include "pack/lz_encoder.h"
#include "support/media_data.h"
#include "support/wine_dlls.h"
#include "unpack/filter_vm.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Packed size of the files as separate entries of one encoder, and the seconds it took.
uint64_t packed_size(const std::vector<std::string>& files, int level, bool filters, double& seconds) {
  LzEncoder encoder(level);
  FilterStage stage(encoder);
  uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& f : files) {
    encoder.begin_entry(false);
    if (filters) {
      stage.begin_entry(false, f.size());
      stage.write(reinterpret_cast<const uint8_t*>(f.data()), f.size());
      stage.end_entry();
    } else {
      encoder.write(reinterpret_cast<const uint8_t*>(f.data()), f.size());
    }
    encoder.end_entry(false);
    total += encoder.output_size();
    encoder.take_output();
  }
  seconds = seconds_since(start);
  return total;
}

struct Block {
  std::string bytes;
  uint32_t file_pos;
};

// MB/s of the program over the blocks (in their packed form), R0 = r0.
double filter_speed(const uint8_t* code, uint32_t length, const std::vector<Block>& blocks, uint32_t r0, bool native) {
  FilterVM vm;
  vm.native_programs = native;
  vm.ensure_memory();
  VmProgram program;
  vm.compile_program(code, length, program);
  uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const Block& b : blocks) {
    const uint32_t n = static_cast<uint32_t>(b.bytes.size());
    vm.copy_to_memory(0, reinterpret_cast<const uint8_t*>(b.bytes.data()), n);
    program.start_regs[0] = r0;
    program.start_regs[4] = n;
    program.start_regs[6] = b.file_pos;
    program.globals.resize(FilterVM::GLOBAL_HEADER_SIZE);
    memset(program.globals.data(), 0, FilterVM::GLOBAL_HEADER_SIZE);
    memcpy(program.globals.data() + FilterVM::GLOBAL_BLOCK_LENGTH, &n, 4);
    vm.run_filter(program);
    bytes += n;
  }
  return static_cast<double>(bytes) / 1e6 / seconds_since(start);
}

// The data cut into blocks of at most block_size (a multiple of unit), each in its packing form.
template <typename Encode>
std::vector<Block> packed_blocks(const std::string& data, uint32_t block_size, Encode encode) {
  std::vector<Block> blocks;
  for (size_t at = 0; at < data.size(); at += block_size) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block_size, data.size() - at));
    Block b{std::string(n, '\0'), static_cast<uint32_t>(at)};
    encode(reinterpret_cast<const uint8_t*>(data.data()) + at, n, reinterpret_cast<uint8_t*>(&b.bytes[0]));
    blocks.push_back(b);
  }
  return blocks;
}

void report_sizes(const char* what, const std::vector<std::string>& files, int level) {
  uint64_t total = 0;
  for (const std::string& f : files) total += f.size();
  double plain_s = 0, filtered_s = 0;
  const uint64_t plain = packed_size(files, level, false, plain_s);
  const uint64_t filtered = packed_size(files, level, true, filtered_s);
  printf("%s, %.1f MB: without filter %llu bytes (%.2f%%, %.1f s), with filter %llu bytes (%.2f%%, %.1f s), %.2f%% smaller\n",
         what, total / 1e6, static_cast<unsigned long long>(plain), 100.0 * plain / total, plain_s,
         static_cast<unsigned long long>(filtered), 100.0 * filtered / total, filtered_s, 100.0 - 100.0 * filtered / plain);
}

void report_speed(const char* what, const uint8_t* code, uint32_t length, const std::vector<Block>& blocks, uint32_t r0,
                  bool has_native) {
  if (has_native) printf("%s program native: %.0f MB/s\n", what, filter_speed(code, length, blocks, r0, true));
  printf("%s program interpreted: %.0f MB/s\n", what, filter_speed(code, length, blocks, r0, false));
}

}  // namespace

int main(int argc, char** argv) {
  const int level = argc > 1 ? atoi(argv[1]) : 3;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(atoi(argv[2])) : 32;
  printf("level %d\n", level);

  const std::vector<std::string> files = load_wine_dlls(0, ~size_t{0}, megabytes << 20);
  if (!files.empty()) {
    report_sizes("x86: Wine DLLs", files, level);
    std::vector<Block> blocks;
    for (const std::string& f : files) {
      for (size_t at = 0; at < f.size(); at += FilterStage::BLOCK_SIZE) {
        blocks.push_back({f.substr(at, FilterStage::BLOCK_SIZE), static_cast<uint32_t>(at)});
      }
    }
    report_speed("x86", FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH, blocks, 0, true);
  } else {
    printf("x86: no DLLs\n");
  }

  // Blocks of the stage's size, whole records, frames and rows.
  const std::string table = media_data::table(500000, 1);
  report_sizes("delta: table of 16-byte records", {table}, level);
  const uint32_t table_block = FilterStage::SPLIT_BLOCK_SIZE / 16 * 16;
  report_speed("delta", FILTER_PROGRAM_DELTA, FILTER_PROGRAM_DELTA_LENGTH,
               packed_blocks(table, table_block, [](const uint8_t* in, uint32_t n, uint8_t* out) { encode_delta_block(in, n, 16, out); }),
               16, true);

  const std::string wav = media_data::wav(2, 2000000, 1);
  report_sizes("audio: 16-bit stereo WAV", {wav}, level);
  report_speed("audio16", FILTER_PROGRAM_AUDIO16, FILTER_PROGRAM_AUDIO16_LENGTH,
               packed_blocks(wav.substr(44), FilterStage::SPLIT_BLOCK_SIZE,
                             [](const uint8_t* in, uint32_t n, uint8_t* out) {
                               AudioHistory history;
                               encode_audio_block(in, n, 2, history, out);
                             }),
               2, true);

  const std::string bmp = media_data::bmp(2000, 1500, 1);
  report_sizes("RGB: 24-bit BMP 2000 x 1500", {bmp}, level);
  const uint32_t stride = 6000;
  report_speed("rgb", FILTER_PROGRAM_RGB, FILTER_PROGRAM_RGB_LENGTH,
               packed_blocks(bmp.substr(54), FilterStage::SPLIT_BLOCK_SIZE / stride * stride,
                             [](const uint8_t* in, uint32_t n, uint8_t* out) { encode_rgb_block(in, n, 6000, out); }),
               stride + 3, true);
  return 0;
}
