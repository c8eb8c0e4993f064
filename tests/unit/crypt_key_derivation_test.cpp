// Password keys: the derivation against a restatement of its steps in a different form (one
// update per round over the message and counter together, input always kept), the version
// flag's effect on long messages, and the KeyCache's four round-robin slots.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypt/crypt_context.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "fs/secret_buffers.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Keys {
  Bytes key, iv;
  bool operator==(const Keys& other) const { return key == other.key && iv == other.iv; }
  bool operator!=(const Keys& other) const { return !(*this == other); }
};

// The derivation with an unchanged message: what the version flag on gives.
Keys reference_keys(const std::u16string& password, const uint8_t* salt) {
  uint8_t round[2 * 127 + 8 + 3];
  size_t length = 0;
  for (char16_t unit : password) {
    round[length++] = static_cast<uint8_t>(unit);
    round[length++] = static_cast<uint8_t>(unit >> 8);
  }
  if (salt) {
    memcpy(round + length, salt, 8);
    length += 8;
  }
  Keys out{Bytes(16), Bytes(16)};
  Sha1Context context;
  sha1_init(context);
  uint32_t digest[5];
  for (uint32_t i = 0; i < 0x40000; i++) {
    round[length] = static_cast<uint8_t>(i);
    round[length + 1] = static_cast<uint8_t>(i >> 8);
    round[length + 2] = static_cast<uint8_t>(i >> 16);
    sha1_update(context, round, length + 3, true);
    if (i % 0x4000 == 0) {
      Sha1Context copy = context;
      sha1_final(copy, digest, true);
      out.iv[i / 0x4000] = static_cast<uint8_t>(digest[4] & 0xFF);
    }
  }
  sha1_final(context, digest, true);
  for (int i = 0; i < 16; i++) out.key[i] = static_cast<uint8_t>(digest[i / 4] >> (8 * (i % 4)));
  return out;
}

void PrintTo(const Keys& keys, std::ostream* out) {
  static const char digits[] = "0123456789abcdef";
  for (const Bytes* part : {&keys.key, &keys.iv}) {
    for (uint8_t b : *part) *out << digits[b >> 4] << digits[b & 15];
    *out << " ";
  }
}

Keys derived(const char* password, const uint8_t* salt, bool at_least_36) {
  Keys out{Bytes(16), Bytes(16)};
  derive_key(password, salt, at_least_36, out.key.data(), out.iv.data());
  return out;
}

Keys keys_of(const CryptContext& context) {
  return {Bytes(context.key, context.key + 16), Bytes(context.iv, context.iv + 16)};
}

const uint8_t SALT[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

TEST(CryptKeyDerivation, MatchesTheStepsWhereTheMessageStaysUnchanged) {
  struct Case {
    const char* password;
    std::u16string units;
    bool salted;
  };
  // "\x80" and "\xE9" are the euro sign and e acute in the ANSI code page (1252).
  const Case cases[] = {
      {"20 characters, salt!", u"20 characters, salt!", true},
      {"x\x80y\xE9", u"x\u20ACy\u00E9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    const uint8_t* salt = c.salted ? SALT : nullptr;
    Keys expected = reference_keys(c.units, salt);
    EXPECT_EQ(derived(c.password, salt, true), expected);
    // Below 65 bytes the message never takes a whole block in place: both flags agree.
    EXPECT_EQ(derived(c.password, salt, false), expected);
  }
}

TEST(CryptKeyDerivation, LongMessageWithTheFlagOffHashesTheChangedBytes) {
  const char* password = "forty characters of password, for L = 88";  // 40 characters
  ASSERT_EQ(strlen(password), 40u);
  std::u16string units(password, password + 40);
  Keys expected = reference_keys(units, SALT);
  EXPECT_EQ(derived(password, SALT, true), expected);
  EXPECT_NE(derived(password, SALT, false), expected);
}

class CryptKeyCache : public testing::Test {
 protected:
  void SetUp() override { key_cache.clear(); }
  void TearDown() override { key_cache.clear(); }
};

TEST_F(CryptKeyCache, EmptyPasswordLeavesTheContextAsItWas) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  CryptContext context;
  context.set_key_and_iv(key, iv);
  uint8_t block[16] = {};
  context.cbc_encrypt(block, 16);
  const Bytes chain(context.chain, context.chain + 16);
  context.set_key("", SALT, false);
  context.set_key(nullptr, nullptr, true);
  EXPECT_EQ(keys_of(context), (Keys{Bytes(key, key + 16), Bytes(iv, iv + 16)}));
  EXPECT_EQ(Bytes(context.chain, context.chain + 16), chain);
  EXPECT_EQ(key_cache.next_slot, 0);
  EXPECT_EQ(key_cache.slots[0].password[0], 0);
}

TEST_F(CryptKeyCache, SameSetUpTwiceIsAHit) {
  CryptContext first, second;
  first.set_key("pw", SALT, false);
  EXPECT_EQ(key_cache.next_slot, 1);
  EXPECT_EQ(keys_of(first), derived("pw", SALT, false));
  EXPECT_EQ(Bytes(first.chain, first.chain + 16), keys_of(first).iv);
  // A cached slot whose key is changed by hand shows that the second set-up took it from there.
  key_cache.slots[0].key[0] ^= 0xFF;
  second.set_key("pw", SALT, false);
  EXPECT_EQ(key_cache.next_slot, 1);
  EXPECT_EQ(second.key[0], static_cast<uint8_t>(first.key[0] ^ 0xFF));
  EXPECT_EQ(Bytes(second.iv, second.iv + 16), keys_of(first).iv);
}

TEST_F(CryptKeyCache, SaltAndFlagEachMakeADifferentSlot) {
  struct SetUp {
    const uint8_t* salt;
    bool at_least_36;
  };
  const SetUp set_ups[] = {{nullptr, false}, {SALT, false}, {nullptr, true}, {SALT, true}};
  std::vector<Keys> seen;
  for (const SetUp& s : set_ups) {
    CryptContext context;
    context.set_key("pw", s.salt, s.at_least_36);
    seen.push_back(keys_of(context));
  }
  EXPECT_EQ(key_cache.next_slot, 0);  // four derivations
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(key_cache.slots[i].password, "pw");
    EXPECT_EQ(key_cache.slots[i].has_salt, set_ups[i].salt != nullptr);
    EXPECT_EQ(key_cache.slots[i].at_least_36, set_ups[i].at_least_36);
  }
  // The salt changes the keys; the flag does not for a message this short, yet has its slot.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(seen[1], seen[3]);
  // Each again: all hits.
  for (const SetUp& s : set_ups) {
    CryptContext context;
    context.set_key("pw", s.salt, s.at_least_36);
  }
  EXPECT_EQ(key_cache.next_slot, 0);
  // Another password is no hit.
  CryptContext other;
  other.set_key("pW", nullptr, false);
  EXPECT_EQ(key_cache.next_slot, 1);
  EXPECT_STREQ(key_cache.slots[0].password, "pW");
}

TEST_F(CryptKeyCache, FourSlotsRoundRobin) {
  uint8_t salts[5][8];
  for (int i = 0; i < 5; i++) {
    memcpy(salts[i], SALT, 8);
    salts[i][7] = static_cast<uint8_t>(i);
  }
  Keys first;
  for (int i = 0; i < 5; i++) {
    CryptContext context;
    context.set_key("pw", salts[i], false);
    if (i == 0) first = keys_of(context);
  }
  // The fifth replaced slot 0.
  EXPECT_EQ(key_cache.next_slot, 1);
  EXPECT_EQ(memcmp(key_cache.slots[0].salt, salts[4], 8), 0);
  for (int i = 1; i < 4; i++) EXPECT_EQ(memcmp(key_cache.slots[i].salt, salts[i], 8), 0);
  // The first salt is gone: derived again, into slot 1.
  CryptContext again;
  again.set_key("pw", salts[0], false);
  EXPECT_EQ(key_cache.next_slot, 2);
  EXPECT_EQ(memcmp(key_cache.slots[1].salt, salts[0], 8), 0);
  EXPECT_EQ(keys_of(again), first);
}

TEST_F(CryptKeyCache, ClearWipesEverySlot) {
  CryptContext context;
  context.set_key("pw", SALT, false);
  key_cache.clear();
  KeyCache zero;
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(memcmp(&key_cache, &zero, sizeof zero), 0);
}

}  // namespace

// A fatal stop wipes the cache through wipe_secrets, with every other listed buffer.
TEST_F(CryptKeyCache, WipeSecretsClearsTheCache) {
  CryptContext context;
  context.set_key("pw", SALT, false);
  ASSERT_STREQ(key_cache.slots[0].password, "pw");
  wipe_secrets();
  EXPECT_EQ(key_cache.next_slot, 0);
  EXPECT_EQ(key_cache.slots[0].password[0], 0);
  const uint8_t zero[16] = {};
  EXPECT_EQ(memcmp(key_cache.slots[0].key, zero, sizeof zero), 0);
}
