// HeaderBuffer: reading, decrypting and the zero-filling field reads of one block header.
#include "archive/header_buffer.h"

#include <string.h>

#include "fs/crc32.h"
#include "fs/disk_file.h"

namespace {

constexpr size_t CRYPT_UNIT = 16;

// A failed read counts as nothing read; the DiskFile has already reported it if it reports.
size_t read_from(DiskFile& file, uint8_t* into, size_t n) {
  int got = file.read(into, static_cast<uint32_t>(n));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

void HeaderBuffer::read(size_t n) {
  if (n == 0) return;
  if (!decryptor_) {
    bytes_.resize(total_ + n);
    total_ += read_from(*file_, bytes_.data() + total_, n);
    bytes_.resize(total_);
    return;
  }
  size_t surplus = bytes_.length() - total_;
  if (n <= surplus) {
    total_ += n;
    return;
  }
  size_t need = n - surplus;
  need = (need + CRYPT_UNIT - 1) / CRYPT_UNIT * CRYPT_UNIT;
  size_t old_length = bytes_.length();
  bytes_.resize(old_length + need);
  size_t got = read_from(*file_, bytes_.data() + old_length, need);
  // Only whole units can be decrypted; a cut unit is as good as missing.
  size_t whole = got / CRYPT_UNIT * CRYPT_UNIT;
  if (whole > 0) decryptor_->cbc_decrypt(bytes_.data() + old_length, whole);
  bytes_.resize(old_length + whole);
  size_t ready = surplus + whole;
  total_ += n < ready ? n : ready;
}

uint8_t HeaderBuffer::get_byte() {
  if (!available(1)) return 0;
  return bytes_.data()[pos_++];
}

uint16_t HeaderBuffer::get_u16() {
  if (!available(2)) return 0;
  const uint8_t* p = bytes_.data() + pos_;
  pos_ += 2;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t HeaderBuffer::get_u32() {
  if (!available(4)) return 0;
  const uint8_t* p = bytes_.data() + pos_;
  pos_ += 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void HeaderBuffer::get_bytes(void* destination, size_t n) {
  if (n == 0) return;
  if (!available(n)) {
    memset(destination, 0, n);
    return;
  }
  memcpy(destination, bytes_.data() + pos_, n);
  pos_ += n;
}

uint32_t HeaderBuffer::crc(bool prefix_only) const {
  size_t end = prefix_only ? pos_ : total_;
  if (total_ <= 2 || end <= 2) return 0xFFFFFFFFu;
  return crc32_update(0xFFFFFFFFu, bytes_.data() + 2, end - 2);
}
