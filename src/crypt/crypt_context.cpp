// CryptContext: set_key in the steps of the derivation with its cache, and the CBC calls.
#include "crypt/crypt_context.h"

#include <string.h>

#include "crypt/key_derivation.h"
#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"

// Listed for wipe_secrets, so that a fatal stop wipes live key schedules too (the object is
// plain arrays: all zeros is a valid, unkeyed context).
CryptContext::CryptContext() : chain(), key(), iv(), round_keys_() {
  aes_build_tables();
  register_secret(this, sizeof *this);
}

CryptContext::~CryptContext() {
  secure_wipe(chain, sizeof chain);
  secure_wipe(key, sizeof key);
  secure_wipe(iv, sizeof iv);
  secure_wipe(&round_keys_, sizeof round_keys_);
  forget_secret(this);
}

void CryptContext::set_key(const char* password, const uint8_t* salt, bool at_least_36) {
  // Without a password there is no key.
  if (password == nullptr || password[0] == 0) return;
  // A key derived before for this password and salt is reused.
  const KeyCacheSlot* slot = key_cache.find(password, salt, at_least_36);
  if (slot != nullptr) {
    set_key_and_iv(slot->key, slot->iv);
    return;
  }
  // Derive the key and IV, and keep them for the next entry with the same password and salt.
  uint8_t derived_key[AES128_KEY_SIZE];
  uint8_t derived_iv[AES_BLOCK_SIZE];
  derive_key(password, salt, at_least_36, derived_key, derived_iv);
  key_cache.store(password, salt, at_least_36, derived_key, derived_iv);
  // Set them, then wipe the local copies.
  set_key_and_iv(derived_key, derived_iv);
  secure_wipe(derived_key, sizeof derived_key);
  secure_wipe(derived_iv, sizeof derived_iv);
}

void CryptContext::set_key_and_iv(const uint8_t new_key[AES128_KEY_SIZE], const uint8_t new_iv[AES_BLOCK_SIZE]) {
  memmove(key, new_key, AES128_KEY_SIZE);
  memmove(iv, new_iv, AES_BLOCK_SIZE);
  aes128_expand_key(key, round_keys_);
  memcpy(chain, iv, AES_BLOCK_SIZE);
}

size_t CryptContext::cbc_decrypt(uint8_t* data, size_t length) {
  const size_t blocks = length / AES_BLOCK_SIZE;
  aes128_cbc_decrypt(round_keys_, chain, data, blocks);
  return blocks * AES_BLOCK_SIZE;
}

size_t CryptContext::cbc_encrypt(uint8_t* data, size_t length) {
  const size_t blocks = length / AES_BLOCK_SIZE;
  aes128_cbc_encrypt(round_keys_, chain, data, blocks);
  return blocks * AES_BLOCK_SIZE;
}
