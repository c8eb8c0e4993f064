// The checks a stored security descriptor passes before it is handed to the system: the
// structure of a self-relative descriptor, walked on every build, so that the data of an "ACL"
// sub-block can never point the system outside itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The fixed part of a self-relative descriptor; an "ACL" sub-block larger than the limit is
// refused before its data is read.
constexpr uint32_t SECURITY_DESCRIPTOR_MIN_SIZE = 20;
constexpr uint32_t SECURITY_DESCRIPTOR_LIMIT = 65536;

// True when data (at most the limit) holds a self-relative descriptor of revision 1 whose owner
// and group SIDs and present access lists (with their entries) all lie within length bytes, and
// whose length as the system reckons it is no more than length; *parts then tells which of
// os::SECURITY_OWNER, _GROUP, _DACL and _SACL it carries.
bool check_security_descriptor(const uint8_t* data, size_t length, uint32_t* parts);
