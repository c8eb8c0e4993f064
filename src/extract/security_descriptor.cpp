// A self-relative security descriptor: revision, a filler byte, the control word, then the
// offsets of owner, group, system list and access list from its start (0: none). A SID is a
// revision, a count of at most 15 sub-authorities, a 6-byte authority and the count of 4-byte
// sub-authorities; a list is a revision (2 to 4), a filler, its size, its entry count and a
// filler word, followed by entries that each begin with a type, flags and their own size.
#include "extract/security_descriptor.h"

#include "fs/os.h"

namespace {

constexpr uint8_t DESCRIPTOR_REVISION = 1;
constexpr uint16_t CONTROL_DACL_PRESENT = 0x0004;
constexpr uint16_t CONTROL_SACL_PRESENT = 0x0010;
constexpr uint16_t CONTROL_SELF_RELATIVE = 0x8000;
constexpr uint8_t SID_REVISION = 1;
constexpr uint32_t SID_MAX_SUB_AUTHORITIES = 15;
constexpr uint32_t SID_FIXED_SIZE = 8;
constexpr uint8_t ACL_REVISION_FIRST = 2;
constexpr uint8_t ACL_REVISION_LAST = 4;
constexpr uint32_t ACL_HEADER_SIZE = 8;
constexpr uint32_t ACE_HEADER_SIZE = 4;

uint32_t u16_at(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t u32_at(const uint8_t* p) { return u16_at(p) | u16_at(p + 2) << 16; }
uint64_t round_up_4(uint64_t n) { return (n + 3) & ~static_cast<uint64_t>(3); }

// The SID at offset: its size, 0 when it does not fit or is not one.
uint32_t sid_size(const uint8_t* data, size_t length, uint32_t offset) {
  if (offset < SECURITY_DESCRIPTOR_MIN_SIZE || offset > length || length - offset < SID_FIXED_SIZE) return 0;
  const uint8_t* sid = data + offset;
  if (sid[0] != SID_REVISION || sid[1] > SID_MAX_SUB_AUTHORITIES) return 0;
  const uint32_t size = SID_FIXED_SIZE + 4u * sid[1];
  return length - offset < size ? 0 : size;
}

// The list at offset: its declared size, 0 when it or one of its entries does not fit.
uint32_t acl_size(const uint8_t* data, size_t length, uint32_t offset) {
  if (offset < SECURITY_DESCRIPTOR_MIN_SIZE || offset > length || length - offset < ACL_HEADER_SIZE) return 0;
  const uint8_t* acl = data + offset;
  if (acl[0] < ACL_REVISION_FIRST || acl[0] > ACL_REVISION_LAST) return 0;
  const uint32_t size = u16_at(acl + 2);
  if (size < ACL_HEADER_SIZE || length - offset < size) return 0;
  uint32_t at = ACL_HEADER_SIZE;
  for (uint32_t count = u16_at(acl + 4); count > 0; count--) {
    if (size - at < ACE_HEADER_SIZE) return 0;
    const uint32_t entry = u16_at(acl + at + 2);
    if (entry < ACE_HEADER_SIZE || size - at < entry) return 0;
    at += entry;
  }
  return size;
}

}  // namespace

bool check_security_descriptor(const uint8_t* data, size_t length, uint32_t* parts) {
  *parts = 0;
  if (length < SECURITY_DESCRIPTOR_MIN_SIZE || length > SECURITY_DESCRIPTOR_LIMIT) return false;
  const uint32_t control = u16_at(data + 2);
  if (data[0] != DESCRIPTOR_REVISION || (control & CONTROL_SELF_RELATIVE) == 0) return false;
  const uint32_t owner = u32_at(data + 4), group = u32_at(data + 8);
  const uint32_t sacl = u32_at(data + 12), dacl = u32_at(data + 16);

  // The length the system gives such a descriptor: the fixed part and each part rounded up to
  // whole 4-byte units, wherever the offsets put them.
  uint64_t declared = SECURITY_DESCRIPTOR_MIN_SIZE;
  if (owner != 0) {
    const uint32_t size = sid_size(data, length, owner);
    if (size == 0) return false;
    declared += round_up_4(size);
    *parts |= os::SECURITY_OWNER;
  }
  if (group != 0) {
    const uint32_t size = sid_size(data, length, group);
    if (size == 0) return false;
    declared += round_up_4(size);
    *parts |= os::SECURITY_GROUP;
  }
  // A list marked present with offset 0 is a null list, which is a setting of its own.
  if (control & CONTROL_DACL_PRESENT) {
    if (dacl != 0) {
      const uint32_t size = acl_size(data, length, dacl);
      if (size == 0) return false;
      declared += round_up_4(size);
    }
    *parts |= os::SECURITY_DACL;
  }
  if (control & CONTROL_SACL_PRESENT) {
    if (sacl != 0) {
      const uint32_t size = acl_size(data, length, sacl);
      if (size == 0) return false;
      declared += round_up_4(size);
    }
    *parts |= os::SECURITY_SACL;
  }
  return declared <= length;
}
