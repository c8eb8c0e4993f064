// Overwrites memory that held a password or key material with zeros, through a volatile pointer
// so that the compiler cannot drop the stores as dead.
#pragma once

#include <stddef.h>

void secure_wipe(void* data, size_t size);
