// The standard filters on VM memory. Blocks at least as long as the part of memory a filter
// works in pass unchanged; every index below is kept inside VM memory whatever the registers
// of a record hold.
#include "unpack/standard_filters.h"

#include <stddef.h>
#include <string.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "filter_programs.h"
#include "fs/crc32.h"
#include "unpack/filter_vm.h"

namespace {

constexpr KnownProgram KNOWN_PROGRAMS[] = {
    {53, 0xAD576887u, FILTER_E8},      {57, 0x3CD7E57Eu, FILTER_E8E9},  {120, 0x3769893Fu, FILTER_ITANIUM},
    {29, 0x0E06077Du, FILTER_DELTA},   {149, 0x1C2C5DC8u, FILTER_RGB},  {216, 0xBC85E701u, FILTER_AUDIO},
    {40, 0x46B9C560u, FILTER_UPCASE},
    // Our own programs (src/pack/filter_programs), each proven by the tests to leave exactly
    // what the native filter leaves.
    {FILTER_PROGRAM_X86_LENGTH, FILTER_PROGRAM_X86_CRC, FILTER_E8E9_WRAPPED},
    // Our first x86 program, which counted positions from the file's start as the standard one.
    {80, 0x610BEA24u, FILTER_E8E9},
    {FILTER_PROGRAM_DELTA_LENGTH, FILTER_PROGRAM_DELTA_CRC, FILTER_DELTA},
    {FILTER_PROGRAM_RGB_LENGTH, FILTER_PROGRAM_RGB_CRC, FILTER_RGB},
    {FILTER_PROGRAM_AUDIO16_LENGTH, FILTER_PROGRAM_AUDIO16_CRC, FILTER_AUDIO16},
};

// In-place filters work below the global area; the others write their result after the block.
constexpr uint32_t IN_PLACE_LIMIT = FilterVM::GLOBAL_AREA;
constexpr uint32_t SPLIT_LIMIT = 0x1E000;

constexpr uint8_t ITANIUM_MASKS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void store32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

void set_output_pos(FilterVM& vm, uint32_t pos) { vm.write_word(FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_BLOCK_POS, pos); }

// Converts the address after an opcode at i - 1 back to the relative one.
inline void x86_convert(uint8_t* data, uint32_t i, uint32_t offset) {
  const int32_t a = static_cast<int32_t>(load32(data + i));
  if (a < 0) {
    if (static_cast<int32_t>(static_cast<uint32_t>(a) + offset) >= 0) store32(data + i, static_cast<uint32_t>(a) + 0x1000000u);
  } else if (a < 0x1000000) {
    store32(data + i, static_cast<uint32_t>(a) - offset);
  }
}

// Opcodes are the bytes b with (b | opcode_bits) == opcode: E8 alone, or E8 and E9 (E9 | 1).
// Every scan below reads whole words or vectors that may reach up to 15 bytes past the last
// position that can start a call; the block ends below the global area, so they stay in
// memory, and hits past that position are dropped.
struct X86Scan {
  uint8_t* data;
  uint32_t limit;  // positions below it may start a call
  uint32_t file_pos;
  uint32_t position_mask;
  uint8_t opcode_bits;
  uint8_t opcode;
};

// Converts the call whose opcode is at i; returns the position after its address.
inline uint32_t convert_call(const X86Scan& s, uint32_t i) {
  i++;
  x86_convert(s.data, i, (i + s.file_pos) & s.position_mask);
  return i + 4;
}

// Word at a time: a byte equal to the opcode becomes a zero byte, and the lowest zero byte of
// a word is found exactly by the borrow trick (bytes above it may show false zeros).
void x86_filter_words(const X86Scan& s) {
  typedef size_t Word;
  constexpr Word ONES = ~static_cast<Word>(0) / 0xFF;
  const Word bits = ONES * s.opcode_bits;
  const Word opcode = ONES * s.opcode;
  uint32_t i = 0;
  while (i < s.limit) {
    Word w;
    memcpy(&w, s.data + i, sizeof w);
    const Word x = (w | bits) ^ opcode;
    const Word zero = (x - ONES) & ~x & (ONES << 7);
    if (zero == 0) {
      i += sizeof(Word);
      continue;
    }
    i += static_cast<uint32_t>((sizeof(Word) == 8 ? __builtin_ctzll(zero) : __builtin_ctz(static_cast<uint32_t>(zero))) >> 3);
    if (i >= s.limit) break;
    i = convert_call(s, i);
  }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZUB_X86_SCAN_SSE2 1
// 32-bit Windows code may call with a stack aligned to 4 bytes only.
#if defined(__i386__)
#define ZUB_SSE2_TARGET __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define ZUB_SSE2_TARGET __attribute__((target("sse2")))
#endif

// Sixteen bytes at a time; a vector without an opcode is most of the code.
ZUB_SSE2_TARGET void x86_filter_sse2(const X86Scan& s) {
  const __m128i bits = _mm_set1_epi8(static_cast<char>(s.opcode_bits));
  const __m128i opcode = _mm_set1_epi8(static_cast<char>(s.opcode));
  uint32_t i = 0;
  while (i < s.limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data + i));
    const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bits), opcode)));
    if (hits == 0) {
      i += 16;
      continue;
    }
    i += static_cast<uint32_t>(__builtin_ctz(hits));
    if (i >= s.limit) break;
    i = convert_call(s, i);
  }
}
#endif

// position_mask: all ones, or 16 MB - 1 for positions that wrap. The last four bytes never
// start a call.
void x86_filter(FilterVM& vm, bool jumps_too, uint32_t position_mask) {
  const uint32_t length = vm.regs[4];
  if (length >= IN_PLACE_LIMIT || length <= 4) return;
  const X86Scan scan = {vm.memory, length - 4, vm.regs[6], position_mask, static_cast<uint8_t>(jumps_too ? 1 : 0),
                        static_cast<uint8_t>(jumps_too ? 0xE9 : 0xE8)};
#if defined(ZUB_X86_SCAN_SSE2)
#if defined(__x86_64__) || defined(__SSE2__)
  const bool sse2 = vm.vector_scans;
#else
  const bool sse2 = vm.vector_scans && __builtin_cpu_supports("sse2");
#endif
  if (sse2) {
    x86_filter_sse2(scan);
    return;
  }
#endif
  x86_filter_words(scan);
}

uint32_t read_field(const uint8_t* bundle, uint32_t pos, uint32_t width) {
  const uint32_t word = load32(bundle + pos / 8) >> (pos % 8);
  return width == 32 ? word : word & ((1u << width) - 1);
}

void write_field(uint8_t* bundle, uint32_t pos, uint32_t width, uint32_t value) {
  const uint32_t mask = (width == 32 ? ~0u : (1u << width) - 1) << (pos % 8);
  const uint32_t word = load32(bundle + pos / 8);
  store32(bundle + pos / 8, (word & ~mask) | ((value << (pos % 8)) & mask));
}

void itanium_filter(FilterVM& vm) {
  const uint32_t length = vm.regs[4];
  if (length >= IN_PLACE_LIMIT || length <= 21) return;
  uint32_t bundle_number = vm.regs[6] >> 4;
  for (uint32_t offset = 0; offset < length - 21; offset += 16, bundle_number++) {
    uint8_t* bundle = vm.memory + offset;
    const uint32_t t = bundle[0] & 31;
    if (t < 16) continue;
    const uint32_t mask = ITANIUM_MASKS[t - 16];
    for (uint32_t k = 0; k < 3; k++) {
      if ((mask & (1u << k)) == 0) continue;
      const uint32_t s = 41 * k + 5;
      if (read_field(bundle, s + 37, 4) != 5) continue;
      const uint32_t target = read_field(bundle, s + 13, 20);
      write_field(bundle, s + 13, 20, (target - bundle_number) & 0xFFFFF);
    }
  }
}

// Delta and audio: the result goes after the block, channel after channel, each reading its
// samples from the source in turn. Channels beyond the block length would find no bytes;
// positions step by the channel count without passing the end of the output, so no count
// wraps them.
struct ChannelBlocks {
  uint32_t length;
  uint32_t stride;
  uint32_t channels;
  const uint8_t* src;
  uint8_t* dst;
};

// False when the block is too long to be filtered.
bool split_channels(FilterVM& vm, ChannelBlocks& b) {
  b.length = vm.regs[4];
  set_output_pos(vm, b.length);
  if (b.length >= SPLIT_LIMIT) return false;
  b.stride = vm.regs[0];
  b.channels = b.stride < b.length ? b.stride : b.length;
  b.src = vm.memory;
  b.dst = vm.memory + b.length;
  return true;
}

void delta_filter(FilterVM& vm) {
  ChannelBlocks b;
  if (!split_channels(vm, b)) return;
  for (uint32_t c = 0; c < b.channels; c++) {
    uint8_t p = 0;
    for (uint32_t d = c; d < b.length; d += b.stride) {
      p = static_cast<uint8_t>(p - *b.src++);
      b.dst[d] = p;
      if (b.length - d <= b.stride) break;
    }
  }
}

void rgb_filter(FilterVM& vm) {
  const uint32_t length = vm.regs[4];
  const uint32_t width = vm.regs[0] - 3;
  const uint32_t first_red = vm.regs[1];
  set_output_pos(vm, length);
  if (length >= SPLIT_LIMIT || static_cast<int32_t>(first_red) < 0) return;
  uint8_t* mem = vm.memory;
  const uint8_t* src = mem;
  uint8_t* dst = mem + length;
  for (uint32_t c = 0; c < 3; c++) {
    uint32_t prev = 0;
    for (uint32_t i = c; i < length; i += 3) {
      uint32_t predicted = prev;
      if (static_cast<int32_t>(i - width) >= 3) {
        // Both pixels above lie inside the output for any sane width; odd widths from a record
        // are masked into memory like every other address.
        const uint32_t b = mem[(length + i - width) & FilterVM::MEMORY_MASK];
        const uint32_t c2 = mem[(length + i - width - 3) & FilterVM::MEMORY_MASK];
        const int32_t p = static_cast<int32_t>(prev + b - c2);
        const int32_t pa = p - static_cast<int32_t>(prev) < 0 ? static_cast<int32_t>(prev) - p : p - static_cast<int32_t>(prev);
        const int32_t pb = p - static_cast<int32_t>(b) < 0 ? static_cast<int32_t>(b) - p : p - static_cast<int32_t>(b);
        const int32_t pc = p - static_cast<int32_t>(c2) < 0 ? static_cast<int32_t>(c2) - p : p - static_cast<int32_t>(c2);
        if (pa <= pb && pa <= pc) predicted = prev;
        else if (pb <= pc) predicted = b;
        else predicted = c2;
      }
      prev = (predicted - *src++) & 0xFF;
      dst[i] = static_cast<uint8_t>(prev);
    }
  }
  // Below 3 bytes there is no whole pixel; the count must not wrap.
  if (length < 3) return;
  for (uint32_t i = first_red; i < length - 2; i += 3) {
    const uint8_t green = dst[i + 1];
    dst[i] = static_cast<uint8_t>(dst[i] + green);
    dst[i + 2] = static_cast<uint8_t>(dst[i + 2] + green);
  }
}

inline uint32_t absolute(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

void audio_filter(FilterVM& vm) {
  ChannelBlocks b;
  if (!split_channels(vm, b)) return;
  const uint32_t length = b.length;
  const uint32_t stride = b.stride;
  const uint8_t* src = b.src;
  uint8_t* dst = b.dst;
  for (uint32_t c = 0; c < b.channels; c++) {
    uint32_t prev = 0;
    int32_t delta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t errors[7] = {};
    uint32_t n = 0;
    for (uint32_t i = c; i < length; i += stride, n++) {
      d3 = d2;
      d2 = delta - d1;
      d1 = delta;
      const uint32_t predicted = ((8 * prev + static_cast<uint32_t>(k1 * d1) + static_cast<uint32_t>(k2 * d2) +
                                   static_cast<uint32_t>(k3 * d3)) >> 3) & 0xFF;
      const uint32_t s = *src++;
      const uint32_t value = predicted - s;
      dst[i] = static_cast<uint8_t>(value);
      delta = static_cast<int8_t>(static_cast<uint8_t>(value - prev));
      prev = value & 0xFF;
      const int32_t x = static_cast<int8_t>(static_cast<uint8_t>(s)) * 8;
      errors[0] += absolute(x);
      errors[1] += absolute(x - d1);
      errors[2] += absolute(x + d1);
      errors[3] += absolute(x - d2);
      errors[4] += absolute(x + d2);
      errors[5] += absolute(x - d3);
      errors[6] += absolute(x + d3);
      if ((n & 31) == 0) {
        uint32_t best = 0;
        for (uint32_t e = 1; e < 7; e++) {
          if (errors[e] < errors[best]) best = e;
        }
        memset(errors, 0, sizeof errors);
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
      if (length - i <= stride) break;
    }
  }
}

// Our 16-bit audio program (audio16.asm), store for store: each sample is a 32-bit word written
// two bytes after the one before, so its high half lands where the next sample goes and the
// predictions read words whose high halves are the next samples' low ones (or, for the sample
// before, the high half of its own store). Repeating the program's word loads and stores on VM
// memory gives those bytes exactly, the last sample's stray high half included. Every address
// stays below the global area: blocks reach at most 0x1DF00 bytes.
void audio16_filter(FilterVM& vm) {
  constexpr uint32_t AUDIO16_LIMIT = 0x1DF00;
  constexpr uint32_t KEPT = FilterVM::GLOBAL_AREA + 0x40;  // the last 32 bytes of the run before
  constexpr uint32_t KEPT_SIZE = 32;
  constexpr uint32_t SAMPLE_COUNT = FilterVM::GLOBAL_AREA + 0x60;
  const uint32_t length = vm.regs[4];
  const uint32_t channels = vm.regs[0];
  if (length >= AUDIO16_LIMIT || channels == 0 || channels > 8) return;
  uint8_t* mem = vm.memory;
  const uint32_t result = length + KEPT_SIZE;
  set_output_pos(vm, result);
  // The history before the first sample: silence on a stream's first run.
  const bool first_run = vm.read_word(FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_RUN_COUNT) == 0;
  for (uint32_t i = 0; i < KEPT_SIZE; i += 4) store32(mem + length + i, first_run ? 0 : load32(mem + KEPT + i));
  const uint32_t samples = length >> 1;
  vm.write_word(SAMPLE_COUNT, samples);
  const uint8_t* low = mem;
  const uint8_t* high = mem + samples;
  uint8_t* out = mem + result;
  const uint32_t step = 2 * channels;
  for (uint32_t i = 0; i < samples; i++, out += 2) {
    const uint32_t coded = static_cast<uint32_t>(high[i]) << 8 | low[i];
    const uint32_t difference = (coded >> 1) ^ (0u - (coded & 1));
    store32(out, difference + 2 * load32(out - step) - load32(out - 2 * step));
  }
  memcpy(mem + KEPT, out - KEPT_SIZE, KEPT_SIZE);
  vm.write_word(FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_KEEP_SIZE, KEPT_SIZE);
}

void upcase_filter(FilterVM& vm) {
  const uint32_t length = vm.regs[4];
  if (length >= SPLIT_LIMIT) return;
  const uint8_t* src = vm.memory;
  uint8_t* dst = vm.memory + length;
  uint32_t in = 0, out = 0;
  while (in < length) {
    uint8_t b = src[in++];
    if (b == 2) {
      // The byte after an escape at the very end is the first output byte: still in memory.
      b = src[in++];
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    dst[out++] = b;
  }
  vm.write_word(FilterVM::GLOBAL_AREA + FilterVM::GLOBAL_BLOCK_LENGTH, out);
  set_output_pos(vm, length);
}

}  // namespace

uint32_t identify_standard_filter(uint32_t length, const uint8_t* program) {
  const uint32_t crc = crc32_of(program, length);
  for (const KnownProgram& known : KNOWN_PROGRAMS) {
    if (known.length == length && known.crc == crc) return known.filter;
  }
  return FILTER_NONE;
}

void run_standard_filter(FilterVM& vm, uint32_t number) {
  switch (number) {
    case FILTER_E8: x86_filter(vm, false, ~0u); break;
    case FILTER_E8E9: x86_filter(vm, true, ~0u); break;
    case FILTER_E8E9_WRAPPED: x86_filter(vm, true, 0xFFFFFFu); break;
    case FILTER_ITANIUM: itanium_filter(vm); break;
    case FILTER_RGB: rgb_filter(vm); break;
    case FILTER_AUDIO: audio_filter(vm); break;
    case FILTER_DELTA: delta_filter(vm); break;
    case FILTER_UPCASE: upcase_filter(vm); break;
    case FILTER_AUDIO16: audio16_filter(vm); break;
    default: break;
  }
}
