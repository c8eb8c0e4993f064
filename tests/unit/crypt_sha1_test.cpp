// SHA-1 as the key derivation uses it: the FIPS 180 example messages with the input kept, and
// the in-place effect on the caller's bytes with it off, checked against a schedule computed
// here from the definition.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypt/sha1.h"

namespace {

using Digest = std::vector<uint32_t>;

Digest hash(std::vector<uint8_t> bytes, bool keep_input, size_t step = 0) {
  Sha1Context context;
  sha1_init(context);
  if (step == 0) step = bytes.size();
  for (size_t done = 0; done < bytes.size(); done += step) {
    size_t n = bytes.size() - done < step ? bytes.size() - done : step;
    sha1_update(context, bytes.data() + done, n, keep_input);
  }
  uint32_t digest[SHA1_DIGEST_WORDS];
  sha1_final(context, digest, keep_input);
  return Digest(digest, digest + SHA1_DIGEST_WORDS);
}

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> pattern(size_t size, int seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>(i * 37 + seed * 11 + (i >> 3));
  return bytes;
}

// W[64..79] of one 64-byte block, from the FIPS 180 definition, each word little-endian.
std::vector<uint8_t> schedule_tail(const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; t++) {
    w[t] = static_cast<uint32_t>(block[4 * t]) << 24 | static_cast<uint32_t>(block[4 * t + 1]) << 16 |
           static_cast<uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
  }
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  std::vector<uint8_t> out;
  for (int t = 64; t < 80; t++) {
    for (int b = 0; b < 4; b++) out.push_back(static_cast<uint8_t>(w[t] >> (8 * b)));
  }
  return out;
}

struct Example {
  const char* name;
  std::vector<uint8_t> message;
  Digest digest;
};

std::vector<Example> fips_examples() {
  return {
      {"abc", bytes_of("abc"), {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
      {"448 bits", bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {"million a", std::vector<uint8_t>(1000000, 'a'), {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
      {"empty", {}, {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
  };
}

TEST(CryptSha1, FipsExamplesWithTheInputKept) {
  for (const Example& example : fips_examples()) {
    SCOPED_TRACE(example.name);
    for (size_t step : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
      SCOPED_TRACE(step);
      std::vector<uint8_t> input = example.message;
      Sha1Context context;
      sha1_init(context);
      size_t total = input.size();
      size_t chunk = step == 0 ? (total == 0 ? 1 : total) : step;
      for (size_t done = 0; done < total; done += chunk) {
        sha1_update(context, input.data() + done, total - done < chunk ? total - done : chunk, true);
      }
      uint32_t digest[SHA1_DIGEST_WORDS];
      sha1_final(context, digest, true);
      EXPECT_EQ(Digest(digest, digest + 5), example.digest);
      EXPECT_EQ(input, example.message);  // nothing written into the caller's bytes
    }
  }
}

TEST(CryptSha1, DigestDoesNotDependOnKeepingTheInput) {
  for (const Example& example : fips_examples()) {
    SCOPED_TRACE(example.name);
    EXPECT_EQ(hash(example.message, false), example.digest);
    EXPECT_EQ(hash(example.message, false, 200), example.digest);
  }
}

TEST(CryptSha1, FinalWipesTheContext) {
  Sha1Context context;
  sha1_init(context);
  std::vector<uint8_t> input = pattern(100, 1);
  sha1_update(context, input.data(), input.size(), true);
  uint32_t digest[SHA1_DIGEST_WORDS];
  sha1_final(context, digest, true);
  Sha1Context zero;
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(memcmp(&context, &zero, sizeof zero), 0);
}

// With keep_input off only blocks compressed straight from the caller's bytes change; a block
// that starts in the context's buffer does not.
TEST(CryptSha1, InPlaceBlocksHoldTheScheduleWithTheInputNotKept) {
  struct Case {
    size_t waiting;        // bytes hashed before, left in the context
    size_t length;         // bytes of this update
    size_t changed_start;   // first byte of this update overwritten
    size_t changed_blocks;  // 64-byte blocks overwritten from there
  };
  const Case cases[] = {
      {0, 64, 0, 0},     // assembled in the buffer
      {0, 127, 0, 0},    // the second block is incomplete
      {0, 128, 64, 1},   // bytes 64 to 127
      {0, 200, 64, 2},   // bytes 64 to 191; the rest waits
      {0, 256, 64, 3},   // bytes 64 to 255
      {63, 65, 1, 1},    // bytes 1 to 64
      {63, 64, 0, 0},    // one byte completes the buffer, 63 wait
      {10, 118, 54, 1},  // 128 - j bytes: 54 to 117
      {10, 117, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.waiting << " + " << c.length);
    const std::vector<uint8_t> before = pattern(c.waiting, 3);
    const std::vector<uint8_t> original = pattern(c.length, 5);
    std::vector<uint8_t> data = original;
    std::vector<uint8_t> prefix = before;
    Sha1Context context;
    sha1_init(context);
    sha1_update(context, prefix.data(), prefix.size(), false);
    sha1_update(context, data.data(), data.size(), false);
    uint32_t digest[SHA1_DIGEST_WORDS];
    sha1_final(context, digest, false);

    std::vector<uint8_t> expected = original;
    for (size_t b = 0; b < c.changed_blocks; b++) {
      size_t at = c.changed_start + 64 * b;
      std::vector<uint8_t> tail = schedule_tail(original.data() + at);
      std::copy(tail.begin(), tail.end(), expected.begin() + static_cast<long>(at));
    }
    EXPECT_EQ(data, expected);
    // The digest is that of the bytes as they were before the call.
    std::vector<uint8_t> whole = before;
    whole.insert(whole.end(), original.begin(), original.end());
    EXPECT_EQ(Digest(digest, digest + 5), hash(whole, true));
  }
}

TEST(CryptSha1, TransformInPlaceLeavesTheLastSixteenScheduleWords) {
  std::vector<uint8_t> block = pattern(64, 9);
  const std::vector<uint8_t> original = block;
  uint32_t kept_state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  uint32_t in_place_state[5];
  memcpy(in_place_state, kept_state, sizeof kept_state);
  sha1_transform(kept_state, block.data(), true);
  EXPECT_EQ(block, original);
  sha1_transform(in_place_state, block.data(), false);
  EXPECT_EQ(block, schedule_tail(original.data()));
  EXPECT_EQ(memcmp(kept_state, in_place_state, sizeof kept_state), 0);
}

}  // namespace
