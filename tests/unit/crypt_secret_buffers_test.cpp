// Registered password buffers are wiped by wipe_secrets (the normal end and fatal_exit both
// call it); forgotten ones are left alone.
#include <string.h>

#include <gtest/gtest.h>

#include "fs/secret_buffers.h"

TEST(CryptSecretBuffers, WipeClearsRegisteredBuffersOnlyAndKeepsThemListed) {
  char kept[16], forgotten[16], plain[16];
  strcpy(kept, "hunter2");
  strcpy(forgotten, "swordfish");
  strcpy(plain, "not a secret");
  register_secret(kept, sizeof kept);
  register_secret(forgotten, sizeof forgotten);
  register_secret(forgotten, sizeof forgotten);  // again: still one slot
  forget_secret(forgotten);
  wipe_secrets();
  EXPECT_EQ(memcmp(kept, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
  EXPECT_STREQ(forgotten, "swordfish");
  EXPECT_STREQ(plain, "not a secret");
  // A later password in the same buffer is wiped again.
  strcpy(kept, "second");
  wipe_secrets();
  EXPECT_EQ(kept[0], 0);
  forget_secret(kept);
}

TEST(CryptSecretBuffers, FullTableDropsNewBuffersWithoutHarm) {
  char buffers[SECRET_SLOTS + 4][4];
  for (auto& b : buffers) {
    strcpy(b, "pw");
    register_secret(b, sizeof b);
  }
  wipe_secrets();
  int wiped = 0;
  for (auto& b : buffers) wiped += b[0] == 0;
  // Slots held by other live owners of the process are not counted on: at least some, at most all slots.
  EXPECT_GT(wiped, 0);
  EXPECT_LE(wiped, SECRET_SLOTS);
  for (auto& b : buffers) forget_secret(b);
}
