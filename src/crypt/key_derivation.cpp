// The password key derivation and its cache. Every buffer that holds the password or its UTF-16
// form is wiped before it is left.
#include "crypt/key_derivation.h"

#include <string.h>

#include "crypt/sha1.h"
#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"

KeyCache key_cache;

namespace {

constexpr uint32_t HASH_ROUNDS = 262144;
constexpr uint32_t IV_BYTE_EVERY = HASH_ROUNDS / AES_BLOCK_SIZE;
// At most 127 UTF-16 units of the password take part.
constexpr int PASSWORD_UNITS = PASSWORD_SIZE - 1;
constexpr size_t MESSAGE_LIMIT = 2 * PASSWORD_UNITS + SALT_SIZE;

}  // namespace

const KeyCacheSlot* KeyCache::find(const char* password, const uint8_t* salt, bool at_least_36) const {
  for (const KeyCacheSlot& slot : slots) {
    if (slot.password[0] == 0 || strcmp(slot.password, password) != 0) continue;
    if (slot.at_least_36 != at_least_36 || slot.has_salt != (salt != nullptr)) continue;
    if (salt != nullptr && memcmp(slot.salt, salt, SALT_SIZE) != 0) continue;
    return &slot;
  }
  return nullptr;
}

void KeyCache::store(const char* password, const uint8_t* salt, bool at_least_36, const uint8_t* key,
                     const uint8_t* iv) {
  // Listed for wipe_secrets, so that every way out of the process wipes the cache.
  register_secret(this, sizeof *this);
  KeyCacheSlot& slot = slots[next_slot];
  secure_wipe(slot.password, sizeof slot.password);
  copy_cut(slot.password, password, sizeof slot.password);
  slot.has_salt = salt != nullptr;
  if (salt != nullptr) {
    memcpy(slot.salt, salt, SALT_SIZE);
  } else {
    memset(slot.salt, 0, SALT_SIZE);
  }
  slot.at_least_36 = at_least_36;
  memcpy(slot.key, key, AES128_KEY_SIZE);
  memcpy(slot.iv, iv, AES_BLOCK_SIZE);
  next_slot = (next_slot + 1) % KEY_CACHE_SLOTS;
}

void KeyCache::clear() {
  secure_wipe(slots, sizeof slots);
  next_slot = 0;
}

void derive_key(const char* password, const uint8_t* salt, bool at_least_36, uint8_t key[AES128_KEY_SIZE],
                uint8_t iv[AES_BLOCK_SIZE]) {
  // The message: the password as UTF-16 units, low byte first, no terminator; then the salt.
  char narrow[PASSWORD_SIZE];
  copy_cut(narrow, password, sizeof narrow);
  char16_t wide[PASSWORD_UNITS + 1];
  if (!ansi_to_wide(narrow, wide, PASSWORD_UNITS + 1)) wide[0] = 0;
  wide[PASSWORD_UNITS] = 0;
  uint8_t message[MESSAGE_LIMIT];
  size_t length = 0;
  for (int i = 0; i < PASSWORD_UNITS && wide[i] != 0; i++) {
    message[length++] = static_cast<uint8_t>(wide[i]);
    message[length++] = static_cast<uint8_t>(wide[i] >> 8);
  }
  if (salt != nullptr) {
    memcpy(message + length, salt, SALT_SIZE);
    length += SALT_SIZE;
  }

  // With at_least_36 off the hashing may leave the schedule in message (65 bytes and more):
  // the later rounds then hash those bytes, as the derivation has always done.
  const bool keep_input = at_least_36;
  Sha1Context context;
  sha1_init(context);
  uint32_t digest[SHA1_DIGEST_WORDS];
  for (uint32_t i = 0; i < HASH_ROUNDS; i++) {
    sha1_update(context, message, length, keep_input);
    uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
    sha1_update(context, counter, sizeof counter, keep_input);
    if (i % IV_BYTE_EVERY == 0) {
      Sha1Context copy = context;
      sha1_final(copy, digest, keep_input);
      iv[i / IV_BYTE_EVERY] = static_cast<uint8_t>(digest[4]);
    }
  }
  sha1_final(context, digest, keep_input);
  for (int w = 0; w < 4; w++) {
    for (int b = 0; b < 4; b++) key[4 * w + b] = static_cast<uint8_t>(digest[w] >> (8 * b));
  }

  secure_wipe(narrow, sizeof narrow);
  secure_wipe(wide, sizeof wide);
  secure_wipe(message, sizeof message);
  secure_wipe(digest, sizeof digest);
}
