/*
 * Keeps a fixed table of registered password buffers that wipe_secrets zeroes through secure_wipe.
 * Registering an address already listed only updates its size; when no slot is free the buffer
 * goes unlisted.
 */
#include "fs/secret_buffers.h"

#include "fs/secure_wipe.h"

namespace {

struct SecretSlot {
  void* data;
  size_t size;
};

SecretSlot secret_slots[SECRET_SLOTS];

}  // namespace

void register_secret(void* data, size_t size) {
  SecretSlot* free_slot = nullptr;
  for (SecretSlot& slot : secret_slots) {
    if (slot.data == data) {
      slot.size = size;
      return;
    }
    if (slot.data == nullptr && free_slot == nullptr) free_slot = &slot;
  }
  if (free_slot != nullptr) *free_slot = SecretSlot{data, size};
}

void forget_secret(void* data) {
  for (SecretSlot& slot : secret_slots) {
    // Clears every slot holding that address.
    if (slot.data == data) slot = SecretSlot{nullptr, 0};
  }
}

void wipe_secrets() {
  for (SecretSlot& slot : secret_slots) {
    if (slot.data != nullptr) secure_wipe(slot.data, slot.size);
  }
}
