// AES-128 and the CryptContext's CBC calls against the published vectors (FIPS 197 appendices
// A.1 and C.1, SP 800-38A F.2.1 and F.2.2), on the portable path and, where the processor has
// them, on the AES instructions; and the two paths against each other.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypt/aes128.h"
#include "crypt/crypt_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

const Bytes SP_KEY = hex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes SP_IV = hex("000102030405060708090a0b0c0d0e0f");
const Bytes SP_PLAIN = hex(
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710");
const Bytes SP_CIPHER = hex(
    "7649abac8119b246cee98e9b12e9197d"
    "5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e22229516"
    "3ff1caa1681fac09120eca307586e1a7");

// Runs each test on the portable path and on the AES instructions.
class CryptAes : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    saved_ = aes_using_hardware();
    if (GetParam() && !aes_hardware_available()) GTEST_SKIP() << "no AES instructions";
    aes_use_hardware(GetParam());
  }
  void TearDown() override { aes_use_hardware(saved_); }

 private:
  bool saved_ = false;
};

TEST_P(CryptAes, KeyScheduleOfFips197AppendixA1) {
  Aes128Keys keys;
  aes128_expand_key(SP_KEY.data(), keys);
  // w[40..43] = d014f9a8 c9ee2589 e13f0cc8 b6630ca6, stored as little-endian columns.
  uint8_t last[16];
  memcpy(last, keys.encrypt + 40, 16);
  EXPECT_EQ(Bytes(last, last + 16), hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
  // The equivalent inverse cipher starts with that round key and ends with the cipher key.
  memcpy(last, keys.decrypt, 16);
  EXPECT_EQ(Bytes(last, last + 16), hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
  memcpy(last, keys.decrypt + 40, 16);
  EXPECT_EQ(Bytes(last, last + 16), SP_KEY);
}

TEST_P(CryptAes, SingleBlockOfFips197AppendixC1) {
  const Bytes key = hex("000102030405060708090a0b0c0d0e0f");
  const Bytes plain = hex("00112233445566778899aabbccddeeff");
  const Bytes cipher = hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  Aes128Keys keys;
  aes128_expand_key(key.data(), keys);
  uint8_t out[16];
  aes128_encrypt_block(keys, plain.data(), out);
  EXPECT_EQ(Bytes(out, out + 16), cipher);
  aes128_decrypt_block(keys, cipher.data(), out);
  EXPECT_EQ(Bytes(out, out + 16), plain);
  // Through the CBC calls with a zero chain, which makes CBC one plain block.
  const uint8_t zero[16] = {};
  CryptContext context;
  context.set_key_and_iv(key.data(), zero);
  Bytes data = plain;
  EXPECT_EQ(context.cbc_encrypt(data.data(), data.size()), 16u);
  EXPECT_EQ(data, cipher);
  context.set_key_and_iv(key.data(), zero);
  EXPECT_EQ(context.cbc_decrypt(data.data(), data.size()), 16u);
  EXPECT_EQ(data, plain);
}

TEST_P(CryptAes, CbcOfSp80038aF21AndF22) {
  CryptContext context;
  context.set_key_and_iv(SP_KEY.data(), SP_IV.data());
  Bytes data = SP_PLAIN;
  EXPECT_EQ(context.cbc_encrypt(data.data(), data.size()), 64u);
  EXPECT_EQ(data, SP_CIPHER);
  EXPECT_EQ(Bytes(context.chain, context.chain + 16), Bytes(SP_CIPHER.end() - 16, SP_CIPHER.end()));

  context.set_key_and_iv(SP_KEY.data(), SP_IV.data());
  EXPECT_EQ(context.cbc_decrypt(data.data(), data.size()), 64u);
  EXPECT_EQ(data, SP_PLAIN);
  EXPECT_EQ(Bytes(context.chain, context.chain + 16), Bytes(SP_CIPHER.end() - 16, SP_CIPHER.end()));
}

TEST_P(CryptAes, ChainCarriesFromCallToCallAndRemaindersStay) {
  struct Case {
    std::vector<size_t> calls;  // lengths of the cbc_decrypt calls, in order
    std::vector<size_t> done;   // what each returns
  };
  const Case cases[] = {
      {{64}, {64}},
      {{16, 16, 32}, {16, 16, 32}},
      {{16, 48}, {16, 48}},
      {{32, 32}, {32, 32}},
  };
  for (const Case& c : cases) {
    CryptContext context;
    context.set_key_and_iv(SP_KEY.data(), SP_IV.data());
    Bytes data = SP_CIPHER;
    size_t at = 0;
    for (size_t i = 0; i < c.calls.size(); i++) {
      EXPECT_EQ(context.cbc_decrypt(data.data() + at, c.calls[i]), c.done[i]);
      at += c.calls[i];
    }
    EXPECT_EQ(data, SP_PLAIN);
  }
  // 40 bytes: 32 decrypted, the last 8 as they were.
  CryptContext context;
  context.set_key_and_iv(SP_KEY.data(), SP_IV.data());
  Bytes data(SP_CIPHER.begin(), SP_CIPHER.begin() + 40);
  EXPECT_EQ(context.cbc_decrypt(data.data(), data.size()), 32u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 32), Bytes(SP_PLAIN.begin(), SP_PLAIN.begin() + 32));
  EXPECT_EQ(Bytes(data.begin() + 32, data.end()), Bytes(SP_CIPHER.begin() + 32, SP_CIPHER.begin() + 40));
  EXPECT_EQ(context.cbc_encrypt(data.data(), 15), 0u);
}

INSTANTIATE_TEST_SUITE_P(Crypt, CryptAes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Hardware" : "Portable"; });

// Lengths around the four-block steps of the hardware decryption.
TEST(CryptAesPaths, HardwareAndPortableAgree) {
  if (!aes_hardware_available()) GTEST_SKIP() << "no AES instructions";
  const bool saved = aes_using_hardware();
  Bytes key(16), iv(16);
  for (size_t i = 0; i < 16; i++) {
    key[i] = static_cast<uint8_t>(i * 29 + 7);
    iv[i] = static_cast<uint8_t>(i * 53 + 1);
  }
  for (size_t blocks : {1, 3, 4, 5, 7, 8, 9, 257}) {
    SCOPED_TRACE(blocks);
    Bytes plain(blocks * 16);
    for (size_t i = 0; i < plain.size(); i++) plain[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
    Bytes results[2][2];  // [hardware][encrypted, decrypted back]
    for (int hardware = 0; hardware < 2; hardware++) {
      aes_use_hardware(hardware != 0);
      CryptContext context;
      context.set_key_and_iv(key.data(), iv.data());
      Bytes data = plain;
      context.cbc_encrypt(data.data(), data.size());
      results[hardware][0] = data;
      context.set_key_and_iv(key.data(), iv.data());
      context.cbc_decrypt(data.data(), data.size());
      results[hardware][1] = data;
    }
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_NE(results[0][0], plain);
    EXPECT_EQ(results[0][1], plain);
    EXPECT_EQ(results[1][1], plain);
  }
  aes_use_hardware(saved);
}

}  // namespace
