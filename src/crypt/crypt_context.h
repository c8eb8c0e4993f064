// CryptContext: AES-128 in CBC mode with a key and initialisation vector derived from a password
// and a salt (or taken from the KeyCache). The reader decrypts entry data and headers with it,
// the writer encrypts with the same keys. Decryption and encryption work in place on whole
// 16-byte blocks; the chain carries from one call to the next.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypt/aes128.h"

class CryptContext {
 public:
  // Makes sure the process-wide AES tables exist.
  CryptContext();
  ~CryptContext();
  CryptContext(const CryptContext&) = delete;
  CryptContext& operator=(const CryptContext&) = delete;

  // With an empty password nothing happens. Otherwise key and iv come from the KeyCache or a
  // new derivation, and the context is keyed with chain := iv. salt: SALT_SIZE bytes or null.
  void set_key(const char* password, const uint8_t* salt, bool at_least_36);
  // Keys the context with a key and initialisation vector as they are; chain := iv.
  void set_key_and_iv(const uint8_t new_key[AES128_KEY_SIZE], const uint8_t new_iv[AES_BLOCK_SIZE]);

  // length / 16 whole blocks in place; a shorter remainder is left as it is. Returns the bytes
  // processed.
  size_t cbc_decrypt(uint8_t* data, size_t length);
  size_t cbc_encrypt(uint8_t* data, size_t length);

  uint8_t chain[AES_BLOCK_SIZE];
  uint8_t key[AES128_KEY_SIZE];
  uint8_t iv[AES_BLOCK_SIZE];

 private:
  Aes128Keys round_keys_;
};
