// The CBC loops of aes128.h on the processor's AES instructions (x86 AES-NI). Called only when
// aes_hardware_available() said yes; the round keys are the same as the portable path's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "crypt/aes128.h"

void aes128_cbc_decrypt_hardware(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE], uint8_t* data, size_t blocks);
void aes128_cbc_encrypt_hardware(const Aes128Keys& keys, uint8_t chain[AES_BLOCK_SIZE], uint8_t* data, size_t blocks);
