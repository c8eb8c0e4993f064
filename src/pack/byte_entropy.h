// A cheap estimate of how well bytes pack: the order-0 entropy of their histogram, in bits.
// Good enough to compare two forms of the same numeric data (samples, pixels, table columns),
// where LZ matches are rare and the literal coder does the work.
#pragma once

#include <stddef.h>
#include <stdint.h>

double byte_entropy_bits(const uint8_t* data, size_t size);
