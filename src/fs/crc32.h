// The standard reflected CRC-32 (polynomial 0xEDB88320). crc32_update neither starts nor
// inverts: callers start at 0xFFFFFFFF and compare with the inverse of a stored value.
#pragma once

#include <stddef.h>
#include <stdint.h>

uint32_t crc32_update(uint32_t crc, const void* data, size_t count);
// Builds the table again (it is also built on the first update that finds it missing).
void crc32_init_table();
// The finished CRC-32 of a buffer: crc32_update from all ones, inverted.
inline uint32_t crc32_of(const void* data, size_t count) {
  return ~crc32_update(0xFFFFFFFFu, data, count);
}
