// What the parsers hand to the block writer: one token per literal or match, with the form the
// parser chose for it, and the decoder state that decides those forms (the recent distances and
// the last match), which the parsers follow exactly as the decoder will.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>

#include "fs/error_reporter.h"
#include "pack/lz_alphabet.h"

// kind: a literal byte 0..255, or one of the match forms below (main-table symbols where the
// form has exactly one; the block writer picks the slot symbol of the others).
enum LzTokenKind : uint16_t {
  TOKEN_FILTER = lz::SYMBOL_FILTER,            // 257: a filter record, queued in the block writer
  TOKEN_REPEAT_LAST = lz::SYMBOL_REPEAT_MATCH,  // 258
  TOKEN_RECENT_0 = lz::SYMBOL_RECENT_DIST,    // 259..262
  TOKEN_SHORT = lz::SYMBOL_SHORT_MATCH,        // length 2, distance up to 256
  TOKEN_NEW = lz::SYMBOL_NEW_MATCH,          // a new distance
};

struct LzToken {
  uint16_t kind;
  uint16_t length;    // bytes the match produces (with the long-distance bonus)
  uint32_t distance;  // 1..4194304; 0 for literals
};

struct LzState {
  uint32_t recent[4] = {0, 0, 0, 0};  // newest first
  uint32_t last_length = 0;           // length of the last match; 0: none yet

  void reset() { *this = LzState(); }

  // The decoder's bookkeeping for a match of the given form.
  void apply(const LzToken& token) {
    if (token.kind <= TOKEN_REPEAT_LAST) return;
    if (token.kind < TOKEN_SHORT) {
      int k = token.kind - TOKEN_RECENT_0;
      uint32_t distance = recent[k];
      for (int i = k; i > 0; i--) recent[i] = recent[i - 1];
      recent[0] = distance;
    } else {
      recent[3] = recent[2];
      recent[2] = recent[1];
      recent[1] = recent[0];
      recent[0] = token.distance;
    }
    last_length = token.length;
  }
};

inline LzToken literal_token(uint8_t byte) { return LzToken{byte, 1, 0}; }

// Tokens waiting for the block writer; a fixed capacity, owned.
class TokenBuffer {
 public:
  explicit TokenBuffer(size_t capacity) : data_(new (std::nothrow) LzToken[capacity]), capacity_(capacity) {
    if (data_ == nullptr) report_memory_error();
  }
  ~TokenBuffer() { delete[] data_; }
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;

  void push(const LzToken& token) { data_[count_++] = token; }
  const LzToken* data() const { return data_; }
  LzToken* data() { return data_; }
  size_t count() const { return count_; }
  size_t room() const { return capacity_ - count_; }
  void clear() { count_ = 0; }

 private:
  LzToken* data_;
  size_t capacity_;
  size_t count_ = 0;
};
