// A stand-in for the header cipher: XOR with one key byte taken from the password and the salt.
// It shows what the reader and the header buffer do around decryption (units, salt, fill)
// without any real cipher.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"

class XorDecryptor final : public HeaderDecryptor {
 public:
  static uint8_t key_for(const char* password, const uint8_t* salt) {
    return static_cast<uint8_t>(password[0] ^ salt[0] ^ 0x5A);
  }

  void set_key(const char* password, const uint8_t* salt, bool new_version) override {
    key = key_for(password, salt);
    keyed_with.push_back(std::string(password) + "/" + std::string(reinterpret_cast<const char*>(salt), 8));
    last_new_version = new_version;
  }

  void cbc_decrypt(uint8_t* data, size_t count) override {
    units.push_back(count);
    for (size_t i = 0; i < count; i++) data[i] ^= key;
  }

  uint8_t key = 0;
  bool last_new_version = false;
  std::vector<std::string> keyed_with;
  std::vector<size_t> units;  // the count of every cbc_decrypt call
};
