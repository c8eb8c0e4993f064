// Buffers that hold passwords for a while (switch copies, typed text, the writer's and the
// extractor's copies) are listed here so that every way out of the process wipes them: the
// normal end calls wipe_secrets, and so does fatal_exit before it ends the process. Owners
// register a buffer when they take a password and forget it when they wipe it themselves.
#pragma once

#include <stddef.h>

// Room for the few owners that exist at one time; a buffer that finds no slot is still wiped
// by its owner, only the fatal path misses it.
constexpr int SECRET_SLOTS = 32;

void register_secret(void* data, size_t size);
void forget_secret(void* data);
// Wipes every registered buffer (they stay registered, so later passwords are wiped again); the
// derived-key cache is one of them.
void wipe_secrets();
