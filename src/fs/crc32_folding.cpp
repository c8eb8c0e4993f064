// Folding: a 128-bit lane L, d bits ahead of the data that follows it, has the same remainder
// as L's low half times x^(d+32) plus its high half times x^(d-32), a 96-bit product, lined up
// with the data's next lane (bit-reflected, as the CRC's bytes are). The constants are those
// powers of x modulo the polynomial. What is left after the last fold is 16 ordinary bytes with
// the same CRC as everything folded into them, so the table-driven update finishes from there.
#include "fs/crc32_folding.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// 32-bit Windows code may call with a stack aligned to 4 bytes only; the vector locals need 16.
#if defined(__i386__)
#define ZUB_CLMUL_TARGET __attribute__((target("pclmul,sse2"), force_align_arg_pointer))
#else
#define ZUB_CLMUL_TARGET __attribute__((target("pclmul,sse2")))
#endif

namespace {

// x^n modulo the polynomial, bit-reflected and shifted left by one to line up with the
// product of reflected operands.
constexpr uint64_t x_power(uint32_t n) {
  uint32_t v = 0x80000000u;
  for (uint32_t i = 0; i < n; i++) v = (v >> 1) ^ (0xEDB88320u & (0u - (v & 1)));
  return static_cast<uint64_t>(v) << 1;
}

constexpr uint64_t FOLD_512_LOW = x_power(512 + 32);
constexpr uint64_t FOLD_512_HIGH = x_power(512 - 32);
constexpr uint64_t FOLD_128_LOW = x_power(128 + 32);
constexpr uint64_t FOLD_128_HIGH = x_power(128 - 32);
constexpr uint64_t FOLD_1024_LOW = x_power(1024 + 32);
constexpr uint64_t FOLD_1024_HIGH = x_power(1024 - 32);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 16-byte steps left after the blocks, then the table-driven update of the folded lane and
// of the last bytes.
ZUB_CLMUL_TARGET inline uint32_t finish_lane(__m128i a, __m128i by_128, const uint8_t* p, size_t count,
                                             uint32_t (*finish)(uint32_t, const uint8_t*, size_t)) {
  for (; count >= 16; p += 16, count -= 16) a = fold(a, by_128, load(p));
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), a);
  return finish(finish(0, rest, sizeof rest), p, count);
}

}  // namespace

bool crc32_folding_available() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned SSE2 = 1u << 26, PCLMUL = 1u << 1;
  return (edx & SSE2) != 0 && (ecx & PCLMUL) != 0;
}

ZUB_CLMUL_TARGET uint32_t crc32_update_folding(uint32_t crc, const uint8_t* p, size_t count,
                                               uint32_t (*finish)(uint32_t, const uint8_t*, size_t)) {
  // The running CRC is the same as starting from zero with it XORed into the first bytes.
  __m128i a = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i b = load(p + 16);
  __m128i c = load(p + 32);
  __m128i d = load(p + 48);
  p += 64;
  count -= 64;
  const __m128i by_512 = _mm_set_epi64x(static_cast<long long>(FOLD_512_HIGH), static_cast<long long>(FOLD_512_LOW));
  for (; count >= 64; p += 64, count -= 64) {
    a = fold(a, by_512, load(p));
    b = fold(b, by_512, load(p + 16));
    c = fold(c, by_512, load(p + 32));
    d = fold(d, by_512, load(p + 48));
  }
  const __m128i by_128 = _mm_set_epi64x(static_cast<long long>(FOLD_128_HIGH), static_cast<long long>(FOLD_128_LOW));
  a = fold(a, by_128, b);
  a = fold(a, by_128, c);
  a = fold(a, by_128, d);
  return finish_lane(a, by_128, p, count, finish);
}

#if defined(__x86_64__)

// The 256-bit multiply folds two lanes at once: four registers of two lanes take 128 bytes a
// step, each lane folded 1024 bits ahead. Only the 64-bit build has it.
#define ZUB_WIDE_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse2")))

namespace {

ZUB_WIDE_TARGET inline __m256i load_wide(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZUB_WIDE_TARGET inline __m256i fold_wide(__m256i lanes, __m256i constants, const uint8_t* next) {
  const __m256i low = _mm256_clmulepi64_epi128(lanes, constants, 0x00);
  const __m256i high = _mm256_clmulepi64_epi128(lanes, constants, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), load_wide(next));
}

// Folds both lanes of `lanes`, in order, into a.
ZUB_WIDE_TARGET inline __m128i fold_halves(__m128i a, __m128i constants, __m256i lanes) {
  a = fold(a, constants, _mm256_castsi256_si128(lanes));
  return fold(a, constants, _mm256_extracti128_si256(lanes, 1));
}

}  // namespace

bool crc32_wide_folding_available() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned PCLMUL = 1u << 1, OSXSAVE = 1u << 27, AVX = 1u << 28;
  if ((ecx & (PCLMUL | OSXSAVE | AVX)) != (PCLMUL | OSXSAVE | AVX)) return false;
  // The operating system saves the 256-bit registers.
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned AVX2 = 1u << 5, VPCLMULQDQ = 1u << 10;
  return (ebx & AVX2) != 0 && (ecx & VPCLMULQDQ) != 0;
}

ZUB_WIDE_TARGET uint32_t crc32_update_wide_folding(uint32_t crc, const uint8_t* p, size_t count,
                                                   uint32_t (*finish)(uint32_t, const uint8_t*, size_t)) {
  const __m256i first_crc = _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_cvtsi32_si128(static_cast<int>(crc)), 0);
  __m256i a = _mm256_xor_si256(load_wide(p), first_crc);
  __m256i b = load_wide(p + 32);
  __m256i c = load_wide(p + 64);
  __m256i d = load_wide(p + 96);
  p += 128;
  count -= 128;
  const __m256i by_1024 = _mm256_set_epi64x(static_cast<long long>(FOLD_1024_HIGH), static_cast<long long>(FOLD_1024_LOW),
                                            static_cast<long long>(FOLD_1024_HIGH), static_cast<long long>(FOLD_1024_LOW));
  for (; count >= 128; p += 128, count -= 128) {
    a = fold_wide(a, by_1024, p);
    b = fold_wide(b, by_1024, p + 32);
    c = fold_wide(c, by_1024, p + 64);
    d = fold_wide(d, by_1024, p + 96);
  }
  // The eight lanes, in the order of their bytes, into one.
  const __m128i by_128 = _mm_set_epi64x(static_cast<long long>(FOLD_128_HIGH), static_cast<long long>(FOLD_128_LOW));
  __m128i x = fold(_mm256_castsi256_si128(a), by_128, _mm256_extracti128_si256(a, 1));
  x = fold_halves(x, by_128, b);
  x = fold_halves(x, by_128, c);
  x = fold_halves(x, by_128, d);
  return finish_lane(x, by_128, p, count, finish);
}

#else

bool crc32_wide_folding_available() { return false; }
uint32_t crc32_update_wide_folding(uint32_t crc, const uint8_t* p, size_t count,
                                   uint32_t (*finish)(uint32_t, const uint8_t*, size_t)) {
  return crc32_update_folding(crc, p, count, finish);
}

#endif

#else

bool crc32_wide_folding_available() { return false; }
uint32_t crc32_update_wide_folding(uint32_t crc, const uint8_t* p, size_t count,
                                   uint32_t (*finish)(uint32_t, const uint8_t*, size_t)) {
  return finish(crc, p, count);
}
bool crc32_folding_available() { return false; }
uint32_t crc32_update_folding(uint32_t crc, const uint8_t* p, size_t count,
                              uint32_t (*finish)(uint32_t, const uint8_t*, size_t)) {
  return finish(crc, p, count);
}

#endif
