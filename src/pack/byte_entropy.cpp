// The order-0 estimate.
#include "pack/byte_entropy.h"

#include <math.h>

// Sums -count*log2(count/size) over the byte values; for "aabb" each value gives 2*1 bit, so 4
// bits.
double byte_entropy_bits(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t counts[256] = {};
  for (size_t i = 0; i < size; i++) counts[data[i]]++;
  double bits = 0;
  const double total = static_cast<double>(size);
  for (size_t c : counts) {
    if (c != 0) bits -= static_cast<double>(c) * log2(static_cast<double>(c) / total);
  }
  return bits;
}
