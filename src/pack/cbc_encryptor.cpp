// CbcEncryptor: bytes are gathered into whole units behind what out already holds and encrypted
// there in one call, so the chain runs on from unit to unit and from call to call.
#include "pack/cbc_encryptor.h"

#include <string.h>

#include "fs/secure_wipe.h"

CbcEncryptor::~CbcEncryptor() { secure_wipe(pending_, sizeof pending_); }

void CbcEncryptor::start(const char* password, const uint8_t* salt, bool at_least_36) {
  context_.set_key(password, salt, at_least_36);
  pending_count_ = 0;
}

void CbcEncryptor::encrypt(const void* data, size_t count, ByteBuffer& out) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t whole = (pending_count_ + count) / AES_BLOCK_SIZE * AES_BLOCK_SIZE;
  if (whole == 0) {
    memcpy(pending_ + pending_count_, bytes, count);
    pending_count_ += count;
    return;
  }
  const size_t start = out.length();
  out.resize(start + whole);
  uint8_t* units = out.data() + start;
  memcpy(units, pending_, pending_count_);
  const size_t taken = whole - pending_count_;
  memcpy(units + pending_count_, bytes, taken);
  context_.cbc_encrypt(units, whole);
  pending_count_ = count - taken;
  memcpy(pending_, bytes + taken, pending_count_);
}

void CbcEncryptor::finish(ByteBuffer& out) {
  if (pending_count_ == 0) return;
  memset(pending_ + pending_count_, 0, AES_BLOCK_SIZE - pending_count_);
  context_.cbc_encrypt(pending_, AES_BLOCK_SIZE);
  out.append(pending_, AES_BLOCK_SIZE);
  pending_count_ = 0;
}
