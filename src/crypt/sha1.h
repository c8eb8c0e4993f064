// SHA-1 (FIPS 180) as the password key derivation uses it: the digest comes out as five 32-bit
// words, and every call says whether the compression may work in the caller's buffer. With
// keep_input false, a 64-byte block compressed straight from the caller's data is left holding
// the last sixteen words of the message schedule; the key derivation of version 29 relies on
// that (it hashes one buffer many times over and sees the changed bytes in later rounds).
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t SHA1_BLOCK_SIZE = 64;
constexpr int SHA1_DIGEST_WORDS = 5;

// Plain data: a copy continues independently of the original.
struct Sha1Context {
  uint32_t state[SHA1_DIGEST_WORDS];
  uint32_t count_low;   // bits hashed so far, low half
  uint32_t count_high;  // and high half
  uint8_t buffer[SHA1_BLOCK_SIZE];  // the bytes of an incomplete block
};

void sha1_init(Sha1Context& context);
// With keep_input false, whole 64-byte blocks of data may be overwritten (see above): this
// happens exactly when length is at least 128 minus the bytes already waiting in the context.
void sha1_update(Sha1Context& context, uint8_t* data, size_t length, bool keep_input);
// Pads, hands out h0..h4 and wipes the context.
void sha1_final(Sha1Context& context, uint32_t digest[SHA1_DIGEST_WORDS], bool keep_input);
// One compression step over block. With keep_input false, word k of block becomes schedule word
// W[64 + k], stored little-endian.
void sha1_transform(uint32_t state[SHA1_DIGEST_WORDS], uint8_t* block, bool keep_input);
