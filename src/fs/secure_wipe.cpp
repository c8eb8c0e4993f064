/*
 * Zeroes each of size bytes from data; a zero size writes nothing.
 */
#include "fs/secure_wipe.h"

#include <stdint.h>

void secure_wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; i++) p[i] = 0;
}
