#!/usr/bin/env bash
# Encryption speed against OpenSSL in one run: AES-128-CBC decryption (our table path and our
# AES-instruction path against `openssl speed -evp aes-128-cbc -decrypt`) and one password key
# derivation against OpenSSL's SHA-1 throughput over the same number of bytes.
#   bench/crypto.sh [--no-build] [seconds per OpenSSL test, default 3]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=1
if [ "${1:-}" = --no-build ]; then build=0; shift; fi
seconds=${1:-3}
if [ "$build" = 1 ]; then
  (cd "$root" && cmake --preset host > /dev/null && cmake --build --preset host -j2 --target aes_speed) >&2
fi
ours=$("$root/build/host/bench/aes_speed" 256)
ssl_aes=$(openssl speed -elapsed -seconds "$seconds" -bytes 65536 -evp aes-128-cbc -decrypt 2>/dev/null |
  awk '/^AES-128-CBC/ { sub("k", "", $2); print $2 / 1000 }')
ssl_sha=$(openssl speed -elapsed -seconds "$seconds" -bytes 8192 sha1 2>/dev/null |
  awk '/^sha1/ { sub("k", "", $2); print $2 / 1000 }')
echo "$ours"
echo
echo "OpenSSL $(openssl version | cut -d' ' -f2): AES-128-CBC decrypt ${ssl_aes} MB/s (64 KB blocks), SHA-1 ${ssl_sha} MB/s (8 KB blocks)"
echo "$ours" | awk -v aes="$ssl_aes" -v sha="$ssl_sha" '
  /decrypt/ {
    name = $1 " " $2; mbs = $4
    printf "  %-17s decryption: %.2fx OpenSSL\n", name, mbs / aes
  }
  /key derivation/ {
    # 0x40000 rounds hash the UTF-16 password, the 8-byte salt and a 3-byte counter.
    chars = $3; sub("-character", "", chars); ms = $(NF - 1)
    bytes = 262144 * (2 * chars + 11)
    ssl_ms = bytes / (sha * 1e6) * 1000
    printf "  key derivation, %2d characters: %.1f ms for %.1f MB hashed; OpenSSL SHA-1 over as many bytes: %.1f ms (ours %.2fx its time)\n", chars, ms, bytes / 1e6, ssl_ms, ms / ssl_ms
  }'
