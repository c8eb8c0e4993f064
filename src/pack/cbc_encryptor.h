// CbcEncryptor: the writer's side of entry and header encryption. Bytes go in in any count;
// whole 16-byte units come out encrypted (AES-128 CBC with the key and initialisation vector
// that the reader derives from the same password, salt and version flag) as soon as they are
// complete, and finish pads the last unit with zeros. The encrypted size is thus the plain size
// rounded up to 16, which is what readers skip and drop.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypt/crypt_context.h"
#include "fs/buffer.h"

class CbcEncryptor {
 public:
  CbcEncryptor() = default;
  ~CbcEncryptor();
  CbcEncryptor(const CbcEncryptor&) = delete;
  CbcEncryptor& operator=(const CbcEncryptor&) = delete;

  // A fresh stream: keyed (from the KeyCache when it can), chain at the initialisation vector,
  // nothing pending. salt: SALT_SIZE bytes or null.
  void start(const char* password, const uint8_t* salt, bool at_least_36);
  // Appends to out the units that the new bytes complete, encrypted.
  void encrypt(const void* data, size_t count, ByteBuffer& out);
  // Appends to out the pending bytes as one unit filled up with zeros, encrypted; nothing when
  // no byte is pending.
  void finish(ByteBuffer& out);

 private:
  CryptContext context_;
  uint8_t pending_[AES_BLOCK_SIZE] = {};
  size_t pending_count_ = 0;
};
