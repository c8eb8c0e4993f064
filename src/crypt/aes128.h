// AES-128 (FIPS 197): the key schedule, single blocks both ways, and the CBC loops that the
// CryptContext runs over whole 16-byte blocks in place. Table-driven: the S-boxes and the four
// lookup tables of each direction are process-wide and built once by aes_build_tables. Where the
// processor has AES instructions, the CBC loops use them instead; the results are the same.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t AES_BLOCK_SIZE = 16;
constexpr size_t AES128_KEY_SIZE = 16;
constexpr int AES128_ROUNDS = 10;
constexpr int AES128_ROUND_KEY_WORDS = 4 * (AES128_ROUNDS + 1);

// The round keys of one key, as little-endian column words (byte 0 of a column in bits 0-7).
// decrypt holds the equivalent inverse cipher's keys: in the order of use, with InvMixColumns
// applied to rounds 1 to 9.
struct Aes128Keys {
  uint32_t encrypt[AES128_ROUND_KEY_WORDS];
  uint32_t decrypt[AES128_ROUND_KEY_WORDS];
};

// Builds the tables once; later calls return at once. Every CryptContext construction calls it.
void aes_build_tables();

void aes128_expand_key(const uint8_t key[AES128_KEY_SIZE], Aes128Keys& keys);
void aes128_encrypt_block(const Aes128Keys& keys, const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE]);
void aes128_decrypt_block(const Aes128Keys& keys, const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE]);

// CBC over blocks whole blocks of data, in place; chain is the last ciphertext block (the
// initialisation vector at first) and is carried on.
void aes128_cbc_decrypt(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE], uint8_t* data, size_t blocks);
void aes128_cbc_encrypt(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE], uint8_t* data, size_t blocks);

// Whether the CBC loops use the processor's AES instructions. Tests switch them off to compare
// the two paths; without the instructions they stay off.
bool aes_hardware_available();
void aes_use_hardware(bool on);
bool aes_using_hardware();
