// The Windows back end of allocate_large: heap memory (large pages need a privilege that an
// installer's user does not hold).
#include <stdlib.h>

#include "fs/os.h"

namespace os {

void* allocate_large(size_t size) { return size == 0 ? nullptr : malloc(size); }

void* allocate_large_zeroed(size_t size) { return size == 0 ? nullptr : calloc(size, 1); }

void free_large(void* block) { free(block); }

}  // namespace os
