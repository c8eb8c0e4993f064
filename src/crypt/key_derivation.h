// Password keys: the AES key and initialisation vector derived from a password and an optional
// 8-byte salt by 262,144 rounds of SHA-1, and the process-wide KeyCache of the last four
// derivations, replaced in round-robin order. The cache keeps its passwords for the life of the
// process, as the derivations it saves are needed that long; KeyCache::clear wipes it at exit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypt/aes128.h"
#include "fs/strings.h"

constexpr int KEY_CACHE_SLOTS = 4;
constexpr int SALT_SIZE = 8;

struct KeyCacheSlot {
  char password[PASSWORD_SIZE];  // zero-terminated, ANSI code page; empty never matches
  bool has_salt;
  uint8_t salt[SALT_SIZE];
  bool at_least_36;
  uint8_t key[AES128_KEY_SIZE];
  uint8_t iv[AES_BLOCK_SIZE];
};

// Plain data, zero-filled at start like every process-wide object.
struct KeyCache {
  KeyCacheSlot slots[KEY_CACHE_SLOTS];
  int next_slot;

  // The slot that matches (same password byte for byte, same flag, same salt or both without
  // one), searched from slot 0; null when there is none.
  const KeyCacheSlot* find(const char* password, const uint8_t* salt, bool at_least_36) const;
  // Into the slot at next_slot, which then moves on by one, modulo 4.
  void store(const char* password, const uint8_t* salt, bool at_least_36, const uint8_t* key, const uint8_t* iv);
  // Wipes every slot and starts over at slot 0.
  void clear();
};

extern KeyCache key_cache;

// The derivation itself, without the cache. salt may be null. With at_least_36 off, SHA-1 may
// change the message it hashes between rounds, which is part of the derived keys.
void derive_key(const char* password, const uint8_t* salt, bool at_least_36, uint8_t key[AES128_KEY_SIZE],
                uint8_t iv[AES_BLOCK_SIZE]);
