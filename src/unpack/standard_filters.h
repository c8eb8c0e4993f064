// The standard filters: x86 call and jump targets, IA-64 branches, interleaved channels (delta),
// 24-bit images, audio samples and text with escaped capitals, run natively on VM memory in
// place of known programs. Each reads its block length from R4, the file position from R6 and its
// parameters from R0 and R1, and names its result through the output words of the global area.
#pragma once

#include <stdint.h>

class FilterVM;

enum StandardFilter : uint32_t {
  FILTER_NONE = 0,
  FILTER_E8 = 1,
  FILTER_E8E9 = 2,
  FILTER_ITANIUM = 3,
  FILTER_RGB = 4,
  FILTER_AUDIO = 5,
  FILTER_DELTA = 6,
  FILTER_UPCASE = 7,
  // Our own programs without a standard counterpart (src/pack/filter_programs).
  FILTER_AUDIO16 = 8,
  FILTER_E8E9_WRAPPED = 9,  // E8E9 with positions modulo 16 MB
};

struct KnownProgram {
  uint32_t length;
  uint32_t crc;
  StandardFilter filter;
};

// 0, or the filter whose program has this length and CRC-32.
uint32_t identify_standard_filter(uint32_t length, const uint8_t* program);
// Numbers outside 1..9 do nothing.
void run_standard_filter(FilterVM& vm, uint32_t number);
