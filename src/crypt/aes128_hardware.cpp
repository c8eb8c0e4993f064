// AES-NI: the round keys load straight into registers because the portable path keeps them as
// little-endian column words, which is the byte order of the state in memory; the decryption
// keys are already the equivalent inverse cipher's, which is what AESDEC expects. Decryption
// runs four blocks at once: CBC decryption has no chain between the block cipher calls, only
// in the final XOR. Encryption cannot overlap blocks.
#include "crypt/aes128_hardware.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

// 32-bit Windows code may call with a stack aligned to 4 bytes only; the vector locals need 16.
#if defined(__i386__)
#define ZUB_AES_TARGET __attribute__((target("aes,sse2"), force_align_arg_pointer))
#else
#define ZUB_AES_TARGET __attribute__((target("aes,sse2")))
#endif

bool aes_hardware_available() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const unsigned SSE2 = 1u << 26, AES = 1u << 25;
  return (edx & SSE2) != 0 && (ecx & AES) != 0;
}

namespace {

__attribute__((target("aes,sse2"))) inline __m128i load_block(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
__attribute__((target("aes,sse2"))) inline void store_block(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

}  // namespace

ZUB_AES_TARGET void aes128_cbc_decrypt_hardware(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE],
                                                uint8_t* data, size_t blocks) {
  __m128i k[AES128_ROUNDS + 1];
  for (int r = 0; r <= AES128_ROUNDS; r++) k[r] = load_block(keys.decrypt + 4 * r);
  __m128i previous = load_block(chain);
  for (; blocks >= 4; blocks -= 4, data += 4 * AES_BLOCK_SIZE) {
    const __m128i x0 = load_block(data), x1 = load_block(data + 16), x2 = load_block(data + 32),
                  x3 = load_block(data + 48);
    __m128i s0 = _mm_xor_si128(x0, k[0]), s1 = _mm_xor_si128(x1, k[0]), s2 = _mm_xor_si128(x2, k[0]),
            s3 = _mm_xor_si128(x3, k[0]);
    for (int r = 1; r < AES128_ROUNDS; r++) {
      s0 = _mm_aesdec_si128(s0, k[r]);
      s1 = _mm_aesdec_si128(s1, k[r]);
      s2 = _mm_aesdec_si128(s2, k[r]);
      s3 = _mm_aesdec_si128(s3, k[r]);
    }
    s0 = _mm_aesdeclast_si128(s0, k[AES128_ROUNDS]);
    s1 = _mm_aesdeclast_si128(s1, k[AES128_ROUNDS]);
    s2 = _mm_aesdeclast_si128(s2, k[AES128_ROUNDS]);
    s3 = _mm_aesdeclast_si128(s3, k[AES128_ROUNDS]);
    store_block(data, _mm_xor_si128(s0, previous));
    store_block(data + 16, _mm_xor_si128(s1, x0));
    store_block(data + 32, _mm_xor_si128(s2, x1));
    store_block(data + 48, _mm_xor_si128(s3, x2));
    previous = x3;
  }
  for (; blocks > 0; blocks--, data += AES_BLOCK_SIZE) {
    const __m128i x = load_block(data);
    __m128i s = _mm_xor_si128(x, k[0]);
    for (int r = 1; r < AES128_ROUNDS; r++) s = _mm_aesdec_si128(s, k[r]);
    s = _mm_aesdeclast_si128(s, k[AES128_ROUNDS]);
    store_block(data, _mm_xor_si128(s, previous));
    previous = x;
  }
  store_block(chain, previous);
}

ZUB_AES_TARGET void aes128_cbc_encrypt_hardware(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE],
                                                uint8_t* data, size_t blocks) {
  __m128i k[AES128_ROUNDS + 1];
  for (int r = 0; r <= AES128_ROUNDS; r++) k[r] = load_block(keys.encrypt + 4 * r);
  __m128i s = load_block(chain);
  for (; blocks > 0; blocks--, data += AES_BLOCK_SIZE) {
    s = _mm_xor_si128(_mm_xor_si128(s, load_block(data)), k[0]);
    for (int r = 1; r < AES128_ROUNDS; r++) s = _mm_aesenc_si128(s, k[r]);
    s = _mm_aesenclast_si128(s, k[AES128_ROUNDS]);
    store_block(data, s);
  }
  store_block(chain, s);
}

#else

bool aes_hardware_available() { return false; }

// Never called: aes_hardware_available() is false.
void aes128_cbc_decrypt_hardware(const Aes128Keys&, uint8_t*, uint8_t*, size_t) {}
void aes128_cbc_encrypt_hardware(const Aes128Keys&, uint8_t*, uint8_t*, size_t) {}

#endif
