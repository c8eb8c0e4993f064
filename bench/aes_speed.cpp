// AES-128 CBC throughput as the engine uses it: 64 KB buffers decrypted in place one after the
// other with the chain carried on (what read_packed does), on the portable table-driven path and
// on the AES instructions when the processor has them; encryption (what the writer does); and
// the time of one password key derivation. Timing only, no checks: the unit tests hold those.
//   build/host/bench/aes_speed [megabytes, default 256]
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "crypt/aes128.h"
#include "crypt/crypt_context.h"
#include "crypt/key_derivation.h"

namespace {

constexpr size_t BUFFER = 65536;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bytes over elapsed time across three runs, in MB/s (10^6 bytes): the statistic of OpenSSL's
// speed test, which bench/crypto.sh sets against it.
double throughput(bool decrypt, size_t megabytes) {
  const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  const uint8_t iv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<uint8_t> data(BUFFER);
  for (size_t i = 0; i < BUFFER; i++) data[i] = static_cast<uint8_t>(i * 131 + 7);
  const size_t rounds = megabytes * 1000000 / BUFFER;
  double total = 0;
  for (int run = 0; run < 3; run++) {
    CryptContext context;
    context.set_key_and_iv(key, iv);
    auto start = std::chrono::steady_clock::now();
    for (size_t r = 0; r < rounds; r++) {
      if (decrypt) {
        context.cbc_decrypt(data.data(), BUFFER);
      } else {
        context.cbc_encrypt(data.data(), BUFFER);
      }
    }
    total += seconds_since(start);
  }
  // Keeps the work from being optimised away.
  volatile uint8_t sink = data[BUFFER - 1];
  (void)sink;
  return static_cast<double>(3 * rounds * BUFFER) / 1e6 / total;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 256;
  if (megabytes == 0) megabytes = 256;
  aes_build_tables();
  const bool hardware = aes_hardware_available();
  printf("AES-128 CBC, %zu MB per run in 64 KB buffers, 3 runs, bytes over total time\n", megabytes);
  for (int path = 0; path < (hardware ? 2 : 1); path++) {
    aes_use_hardware(path == 1);
    const char* name = path == 1 ? "AES instructions" : "portable tables";
    printf("  %-17s decrypt %8.1f MB/s   encrypt %8.1f MB/s\n", name, throughput(true, megabytes),
           throughput(false, megabytes));
  }
  if (!hardware) printf("  (no AES instructions on this processor)\n");

  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t key[16], iv[16];
  for (const char* password : {"20 characters, salt!", "forty characters of password, for L = 88"}) {
    auto start = std::chrono::steady_clock::now();
    derive_key(password, salt, false, key, iv);
    printf("  key derivation, %2zu-character password with salt: %6.1f ms\n", strlen(password),
           seconds_since(start) * 1000);
  }
  return 0;
}
