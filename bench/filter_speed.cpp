// The x86 filter on the Wine DLL corpus: how much smaller the packed corpus gets with the filter
// (zub's encoder at one level, with and without its filter stage), and how fast the decoder runs
// our x86 program over the corpus, natively and interpreted. Timing and sizes only: the unit
// tests hold the checks.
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
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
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

// MB/s of the program over the corpus in blocks of the encoder's size.
double filter_speed(const std::vector<std::string>& files, bool native) {
  FilterVM vm;
  vm.native_programs = native;
  vm.ensure_memory();
  VmProgram program;
  vm.compile_program(FILTER_PROGRAM_X86, FILTER_PROGRAM_X86_LENGTH, program);
  uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& f : files) {
    for (size_t at = 0; at < f.size(); at += FilterStage::BLOCK_SIZE) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(FilterStage::BLOCK_SIZE, f.size() - at));
      vm.copy_to_memory(0, reinterpret_cast<const uint8_t*>(f.data()) + at, n);
      program.start_regs[4] = n;
      program.start_regs[6] = static_cast<uint32_t>(at);
      program.globals.resize(FilterVM::GLOBAL_HEADER_SIZE);
      memcpy(program.globals.data() + FilterVM::GLOBAL_BLOCK_LENGTH, &n, 4);
      vm.run_filter(program);
      bytes += n;
    }
  }
  return static_cast<double>(bytes) / 1e6 / seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int level = argc > 1 ? atoi(argv[1]) : 3;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(atoi(argv[2])) : 32;
  const std::vector<std::string> files = load_wine_dlls(0, ~size_t{0}, megabytes << 20);
  uint64_t total = 0;
  for (const std::string& f : files) total += f.size();
  if (total == 0) {
    fprintf(stderr, "no DLLs\n");
    return 1;
  }
  printf("%zu DLLs, %.1f MB, level %d\n", files.size(), total / 1e6, level);
  double plain_s = 0, filtered_s = 0;
  const uint64_t plain = packed_size(files, level, false, plain_s);
  const uint64_t filtered = packed_size(files, level, true, filtered_s);
  printf("packed without filter: %llu bytes (%.2f%%), %.1f s\n", static_cast<unsigned long long>(plain), 100.0 * plain / total,
         plain_s);
  printf("packed with x86 filter: %llu bytes (%.2f%%), %.1f s, %.2f%% smaller\n", static_cast<unsigned long long>(filtered),
         100.0 * filtered / total, filtered_s, 100.0 - 100.0 * filtered / plain);
  printf("x86 program native: %.0f MB/s\n", filter_speed(files, true));
  printf("x86 program interpreted: %.0f MB/s\n", filter_speed(files, false));
  return 0;
}
