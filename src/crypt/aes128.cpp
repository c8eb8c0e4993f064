// AES-128, portable path: tables computed from GF(2^8) arithmetic modulo 0x11B, the key schedule
// of FIPS 197 with the equivalent inverse cipher for decryption, and the CBC loops with one
// table-driven block at a time. State words are little-endian columns: byte r of word c is row r
// of column c, so a block loads and stores in memory order.
#include "crypt/aes128.h"

#include <string.h>

#include "crypt/aes128_hardware.h"

namespace {

// Process-wide, zero-filled at start and filled once by aes_build_tables.
uint8_t sbox[256];
uint8_t inverse_sbox[256];
// forward[r][x]: the MixColumns column of S[x] standing in row r; inverse[r][x] the same for
// InvMixColumns and InvS[x]. Table r is table 0 rotated left by 8 r bits.
uint32_t forward[4][256];
uint32_t inverse[4][256];
uint8_t round_constants[AES128_ROUNDS];
bool tables_ready;
bool hardware_on;

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint8_t rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

inline uint8_t times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

uint8_t multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b != 0; b >>= 1, a = times2(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

inline uint32_t column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
         static_cast<uint32_t>(b3) << 24;
}

inline uint32_t load_le32(const uint8_t* p) { return column(p[0], p[1], p[2], p[3]); }

inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t byte0(uint32_t w) { return w & 0xFF; }
inline uint32_t byte1(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t byte2(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t byte3(uint32_t w) { return w >> 24; }

inline uint32_t sub_word(uint32_t w) {
  return column(sbox[byte0(w)], sbox[byte1(w)], sbox[byte2(w)], sbox[byte3(w)]);
}

// InvMixColumns of one column: the inverse tables undo the S-box they include.
inline uint32_t inverse_mix_column(uint32_t w) {
  return inverse[0][sbox[byte0(w)]] ^ inverse[1][sbox[byte1(w)]] ^ inverse[2][sbox[byte2(w)]] ^
         inverse[3][sbox[byte3(w)]];
}

// Row r of output column c comes from input column c + r (ShiftRows).
inline void encrypt_words(const uint32_t* rk, uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3) {
  s0 ^= rk[0];
  s1 ^= rk[1];
  s2 ^= rk[2];
  s3 ^= rk[3];
  for (int round = 1; round < AES128_ROUNDS; round++) {
    rk += 4;
    uint32_t t0 = forward[0][byte0(s0)] ^ forward[1][byte1(s1)] ^ forward[2][byte2(s2)] ^ forward[3][byte3(s3)] ^ rk[0];
    uint32_t t1 = forward[0][byte0(s1)] ^ forward[1][byte1(s2)] ^ forward[2][byte2(s3)] ^ forward[3][byte3(s0)] ^ rk[1];
    uint32_t t2 = forward[0][byte0(s2)] ^ forward[1][byte1(s3)] ^ forward[2][byte2(s0)] ^ forward[3][byte3(s1)] ^ rk[2];
    uint32_t t3 = forward[0][byte0(s3)] ^ forward[1][byte1(s0)] ^ forward[2][byte2(s1)] ^ forward[3][byte3(s2)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  uint32_t t0 = column(sbox[byte0(s0)], sbox[byte1(s1)], sbox[byte2(s2)], sbox[byte3(s3)]) ^ rk[0];
  uint32_t t1 = column(sbox[byte0(s1)], sbox[byte1(s2)], sbox[byte2(s3)], sbox[byte3(s0)]) ^ rk[1];
  uint32_t t2 = column(sbox[byte0(s2)], sbox[byte1(s3)], sbox[byte2(s0)], sbox[byte3(s1)]) ^ rk[2];
  uint32_t t3 = column(sbox[byte0(s3)], sbox[byte1(s0)], sbox[byte2(s1)], sbox[byte3(s2)]) ^ rk[3];
  s0 = t0;
  s1 = t1;
  s2 = t2;
  s3 = t3;
}

// Row r of output column c comes from input column c - r (InvShiftRows).
inline void decrypt_words(const uint32_t* dk, uint32_t& s0, uint32_t& s1, uint32_t& s2, uint32_t& s3) {
  s0 ^= dk[0];
  s1 ^= dk[1];
  s2 ^= dk[2];
  s3 ^= dk[3];
  for (int round = 1; round < AES128_ROUNDS; round++) {
    dk += 4;
    uint32_t t0 = inverse[0][byte0(s0)] ^ inverse[1][byte1(s3)] ^ inverse[2][byte2(s2)] ^ inverse[3][byte3(s1)] ^ dk[0];
    uint32_t t1 = inverse[0][byte0(s1)] ^ inverse[1][byte1(s0)] ^ inverse[2][byte2(s3)] ^ inverse[3][byte3(s2)] ^ dk[1];
    uint32_t t2 = inverse[0][byte0(s2)] ^ inverse[1][byte1(s1)] ^ inverse[2][byte2(s0)] ^ inverse[3][byte3(s3)] ^ dk[2];
    uint32_t t3 = inverse[0][byte0(s3)] ^ inverse[1][byte1(s2)] ^ inverse[2][byte2(s1)] ^ inverse[3][byte3(s0)] ^ dk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  dk += 4;
  uint32_t t0 = column(inverse_sbox[byte0(s0)], inverse_sbox[byte1(s3)], inverse_sbox[byte2(s2)], inverse_sbox[byte3(s1)]) ^ dk[0];
  uint32_t t1 = column(inverse_sbox[byte0(s1)], inverse_sbox[byte1(s0)], inverse_sbox[byte2(s3)], inverse_sbox[byte3(s2)]) ^ dk[1];
  uint32_t t2 = column(inverse_sbox[byte0(s2)], inverse_sbox[byte1(s1)], inverse_sbox[byte2(s0)], inverse_sbox[byte3(s3)]) ^ dk[2];
  uint32_t t3 = column(inverse_sbox[byte0(s3)], inverse_sbox[byte1(s2)], inverse_sbox[byte2(s1)], inverse_sbox[byte3(s0)]) ^ dk[3];
  s0 = t0;
  s1 = t1;
  s2 = t2;
  s3 = t3;
}

}  // namespace

void aes_build_tables() {
  if (tables_ready) return;
  // Powers of the generator 3 give logarithms, and with them every inverse.
  uint8_t power[255];
  uint8_t logarithm[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; i++) {
    power[i] = x;
    logarithm[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ times2(x));
  }
  for (int i = 0; i < 256; i++) {
    uint8_t b = i == 0 ? 0 : power[(255 - logarithm[i]) % 255];
    uint8_t s = static_cast<uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
    sbox[i] = s;
    inverse_sbox[s] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < 256; i++) {
    uint8_t s = sbox[i];
    uint8_t v = inverse_sbox[i];
    forward[0][i] = column(times2(s), s, s, static_cast<uint8_t>(times2(s) ^ s));
    inverse[0][i] = column(multiply(v, 14), multiply(v, 9), multiply(v, 13), multiply(v, 11));
    for (int r = 1; r < 4; r++) {
      forward[r][i] = rotl(forward[0][i], 8 * r);
      inverse[r][i] = rotl(inverse[0][i], 8 * r);
    }
  }
  uint8_t rc = 1;
  for (int i = 0; i < AES128_ROUNDS; i++, rc = times2(rc)) round_constants[i] = rc;
  hardware_on = aes_hardware_available();
  tables_ready = true;
}

void aes128_expand_key(const uint8_t key[AES128_KEY_SIZE], Aes128Keys& keys) {
  aes_build_tables();
  uint32_t* w = keys.encrypt;
  for (int i = 0; i < 4; i++) w[i] = load_le32(key + 4 * i);
  for (int i = 4; i < AES128_ROUND_KEY_WORDS; i++) {
    uint32_t temp = w[i - 1];
    // RotWord moves byte 1 to byte 0: a right rotation of the little-endian word.
    if (i % 4 == 0) temp = sub_word((temp >> 8) | (temp << 24)) ^ round_constants[i / 4 - 1];
    w[i] = w[i - 4] ^ temp;
  }
  // Equivalent inverse cipher: the round keys in reverse order, rounds 1 to 9 through
  // InvMixColumns.
  uint32_t* d = keys.decrypt;
  for (int round = 0; round <= AES128_ROUNDS; round++) {
    const uint32_t* e = w + 4 * (AES128_ROUNDS - round);
    for (int c = 0; c < 4; c++) {
      d[4 * round + c] = (round == 0 || round == AES128_ROUNDS) ? e[c] : inverse_mix_column(e[c]);
    }
  }
}

void aes128_encrypt_block(const Aes128Keys& keys, const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE]) {
  uint32_t s0 = load_le32(in), s1 = load_le32(in + 4), s2 = load_le32(in + 8), s3 = load_le32(in + 12);
  encrypt_words(keys.encrypt, s0, s1, s2, s3);
  store_le32(out, s0);
  store_le32(out + 4, s1);
  store_le32(out + 8, s2);
  store_le32(out + 12, s3);
}

void aes128_decrypt_block(const Aes128Keys& keys, const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE]) {
  uint32_t s0 = load_le32(in), s1 = load_le32(in + 4), s2 = load_le32(in + 8), s3 = load_le32(in + 12);
  decrypt_words(keys.decrypt, s0, s1, s2, s3);
  store_le32(out, s0);
  store_le32(out + 4, s1);
  store_le32(out + 8, s2);
  store_le32(out + 12, s3);
}

void aes128_cbc_decrypt(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE], uint8_t* data, size_t blocks) {
  if (hardware_on) {
    aes128_cbc_decrypt_hardware(keys, chain, data, blocks);
    return;
  }
  uint32_t c0 = load_le32(chain), c1 = load_le32(chain + 4), c2 = load_le32(chain + 8), c3 = load_le32(chain + 12);
  for (; blocks > 0; blocks--, data += AES_BLOCK_SIZE) {
    // The cipher block is kept before the plain text overwrites it: it chains into the next.
    const uint32_t x0 = load_le32(data), x1 = load_le32(data + 4), x2 = load_le32(data + 8), x3 = load_le32(data + 12);
    uint32_t s0 = x0, s1 = x1, s2 = x2, s3 = x3;
    decrypt_words(keys.decrypt, s0, s1, s2, s3);
    store_le32(data, s0 ^ c0);
    store_le32(data + 4, s1 ^ c1);
    store_le32(data + 8, s2 ^ c2);
    store_le32(data + 12, s3 ^ c3);
    c0 = x0;
    c1 = x1;
    c2 = x2;
    c3 = x3;
  }
  store_le32(chain, c0);
  store_le32(chain + 4, c1);
  store_le32(chain + 8, c2);
  store_le32(chain + 12, c3);
}

void aes128_cbc_encrypt(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE], uint8_t* data, size_t blocks) {
  if (hardware_on) {
    aes128_cbc_encrypt_hardware(keys, chain, data, blocks);
    return;
  }
  uint32_t c0 = load_le32(chain), c1 = load_le32(chain + 4), c2 = load_le32(chain + 8), c3 = load_le32(chain + 12);
  for (; blocks > 0; blocks--, data += AES_BLOCK_SIZE) {
    c0 ^= load_le32(data);
    c1 ^= load_le32(data + 4);
    c2 ^= load_le32(data + 8);
    c3 ^= load_le32(data + 12);
    encrypt_words(keys.encrypt, c0, c1, c2, c3);
    store_le32(data, c0);
    store_le32(data + 4, c1);
    store_le32(data + 8, c2);
    store_le32(data + 12, c3);
  }
  store_le32(chain, c0);
  store_le32(chain + 4, c1);
  store_le32(chain + 8, c2);
  store_le32(chain + 12, c3);
}

void aes_use_hardware(bool on) {
  aes_build_tables();
  hardware_on = on && aes_hardware_available();
}

bool aes_using_hardware() {
  aes_build_tables();
  return hardware_on;
}
