// HeaderBuffer: the bytes of one block header as read from the archive, decrypted in 16-byte
// units when the headers are encrypted, and handed out as little-endian fields. A field that
// reaches past the bytes read reads as zeros and leaves the cursor where it was, so a cut header
// parses to zeros and its CRC check decides.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"

class DiskFile;

// Decrypts whole 16-byte units in place, continuing the CBC chain of the current header.
class BlockDecryptor {
 public:
  virtual void cbc_decrypt(uint8_t* data, size_t count) = 0;

 protected:
  ~BlockDecryptor() = default;
};

class HeaderBuffer {
 public:
  explicit HeaderBuffer(DiskFile& file) : file_(&file) {}
  HeaderBuffer(const HeaderBuffer&) = delete;
  HeaderBuffer& operator=(const HeaderBuffer&) = delete;

  // Not owned; every later read is decrypted.
  void attach_decryptor(BlockDecryptor* decryptor) { decryptor_ = decryptor; }

  // Makes up to n more header bytes available; only bytes the file delivered are counted.
  void read(size_t n);

  uint8_t get_byte();
  uint16_t get_u16();
  uint32_t get_u32();
  void get_bytes(void* destination, size_t n);

  // Running CRC-32 (not inverted) over the bytes from offset 2 up to pos (prefix only) or total.
  uint32_t crc(bool prefix_only) const;

  size_t total() const { return total_; }
  size_t pos() const { return pos_; }
  // Bytes held: equal to total without a decryptor, a multiple of 16 with one.
  size_t length() const { return bytes_.length(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  bool available(size_t n) const { return n <= total_ - pos_; }

  DiskFile* file_;
  BlockDecryptor* decryptor_ = nullptr;
  ByteBuffer bytes_;
  size_t total_ = 0;
  size_t pos_ = 0;
};
