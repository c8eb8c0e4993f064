// SHA-1: the 80-step compression with a rolling 16-word schedule, and the buffering of update
// and final in the order the key derivation depends on.
#include "crypt/sha1.h"

#include <string.h>

#include "fs/secure_wipe.h"

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

}  // namespace

// W[t] for t >= 16 lives in word t mod 16, so the schedule never needs more than 16 words.
#define SHA1_SCHEDULE(w, t) \
  (w[(t) & 15] = rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))

// One step with the working words renamed instead of moved: after it, the caller's e holds
// the new a, and b has been rotated into the new c.
#define SHA1_STEP(a, b, c, d, e, f, k, wt) \
  do {                                      \
    e += rotl(a, 5) + f(b, c, d) + (k) + (wt); \
    b = rotl(b, 30);                        \
  } while (0)

#define SHA1_FIVE(f, k, t, wexpr)                   \
  do {                                              \
    SHA1_STEP(a, b, c, d, e, f, k, wexpr(w, (t)));     \
    SHA1_STEP(e, a, b, c, d, f, k, wexpr(w, (t) + 1)); \
    SHA1_STEP(d, e, a, b, c, f, k, wexpr(w, (t) + 2)); \
    SHA1_STEP(c, d, e, a, b, f, k, wexpr(w, (t) + 3)); \
    SHA1_STEP(b, c, d, e, a, f, k, wexpr(w, (t) + 4)); \
  } while (0)

#define SHA1_INPUT(w, t) w[(t)]

void sha1_transform(uint32_t state[SHA1_DIGEST_WORDS], uint8_t* block, bool keep_input) {
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = load_be32(block + 4 * t);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  SHA1_FIVE(choose, 0x5A827999u, 0, SHA1_INPUT);
  SHA1_FIVE(choose, 0x5A827999u, 5, SHA1_INPUT);
  SHA1_FIVE(choose, 0x5A827999u, 10, SHA1_INPUT);
  SHA1_STEP(a, b, c, d, e, choose, 0x5A827999u, w[15]);
  SHA1_STEP(e, a, b, c, d, choose, 0x5A827999u, SHA1_SCHEDULE(w, 16));
  SHA1_STEP(d, e, a, b, c, choose, 0x5A827999u, SHA1_SCHEDULE(w, 17));
  SHA1_STEP(c, d, e, a, b, choose, 0x5A827999u, SHA1_SCHEDULE(w, 18));
  SHA1_STEP(b, c, d, e, a, choose, 0x5A827999u, SHA1_SCHEDULE(w, 19));
  for (int t = 20; t < 40; t += 5) SHA1_FIVE(parity, 0x6ED9EBA1u, t, SHA1_SCHEDULE);
  for (int t = 40; t < 60; t += 5) SHA1_FIVE(majority, 0x8F1BBCDCu, t, SHA1_SCHEDULE);
  for (int t = 60; t < 80; t += 5) SHA1_FIVE(parity, 0xCA62C1D6u, t, SHA1_SCHEDULE);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  // Working in place: the block keeps what the schedule left in it, W[64] to W[79].
  if (!keep_input) {
    for (int k = 0; k < 16; k++) store_le32(block + 4 * k, w[k]);
  }
}

#undef SHA1_INPUT
#undef SHA1_FIVE
#undef SHA1_STEP
#undef SHA1_SCHEDULE

void sha1_init(Sha1Context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.state[4] = 0xC3D2E1F0u;
  context.count_low = 0;
  context.count_high = 0;
}

void sha1_update(Sha1Context& context, uint8_t* data, size_t length, bool keep_input) {
  // The bytes already waiting in the buffer.
  size_t j = (context.count_low >> 3) & 63;
  // The bit count, with the carry into the high word.
  const uint32_t bits = static_cast<uint32_t>(length << 3);
  context.count_low += bits;
  if (context.count_low < bits) context.count_high++;
  context.count_high += static_cast<uint32_t>(static_cast<uint64_t>(length) >> 29);
  // Complete the buffer and hash it, then whole blocks straight from the data; the rest waits in the buffer.
  size_t i = 0;
  if (j + length > 63) {
    i = 64 - j;
    memcpy(context.buffer + j, data, i);
    sha1_transform(context.state, context.buffer, keep_input);
    for (; i + 63 < length; i += 64) sha1_transform(context.state, data + i, keep_input);
    j = 0;
  }
  if (length > i) memcpy(context.buffer + j, data + i, length - i);
}

void sha1_final(Sha1Context& context, uint32_t digest[SHA1_DIGEST_WORDS], bool keep_input) {
  // The bit count, big-endian, taken before the padding adds to it.
  uint8_t count[8];
  for (int k = 0; k < 4; k++) {
    count[k] = static_cast<uint8_t>(context.count_high >> (24 - 8 * k));
    count[4 + k] = static_cast<uint8_t>(context.count_low >> (24 - 8 * k));
  }
  // 0x80, zeros up to 56 bytes into the block, then the bit count.
  uint8_t pad = 0x80;
  sha1_update(context, &pad, 1, keep_input);
  while ((context.count_low & 504) != 448) {
    pad = 0;
    sha1_update(context, &pad, 1, keep_input);
  }
  sha1_update(context, count, 8, keep_input);
  // The digest.
  for (int k = 0; k < SHA1_DIGEST_WORDS; k++) digest[k] = context.state[k];
  // Nothing of the message stays in the context.
  secure_wipe(&context, sizeof context);
}
