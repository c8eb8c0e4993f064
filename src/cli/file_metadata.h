// What zub a reads of a file besides its data: its alternate data streams and its security
// descriptor. Only Windows keeps them; elsewhere a file has neither.
#pragma once

#include "fs/buffer.h"

// Whether this system keeps security descriptors that --acl could store.
bool security_descriptors_available();

// The names of the file's named data streams, each ":" and the name (without ":$DATA") and a
// terminator, one after another; the file's own data is not among them.
void list_named_streams(const char16_t* path, WideBuffer& names);

// The file's owner, group and access list as a self-relative security descriptor; false when
// the system gives none.
bool read_security_descriptor(const char16_t* path, ByteBuffer& descriptor);
