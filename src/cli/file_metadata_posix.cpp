// A POSIX file has no named streams and no Windows security descriptor.
#include "cli/file_metadata.h"

bool security_descriptors_available() { return false; }

void list_named_streams(const char16_t* path, WideBuffer& names) { names.clear(); }

bool read_security_descriptor(const char16_t* path, ByteBuffer& descriptor) { return false; }
