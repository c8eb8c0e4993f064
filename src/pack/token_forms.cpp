// Reforming parsed tokens for the real decoder state.
#include "pack/token_forms.h"

#include "pack/lz_alphabet.h"

namespace {

bool form_allowed(const LzToken& t, const LzState& state) {
  if (t.kind == TOKEN_REPEAT_LAST) return state.last_length == t.length && state.recent[0] == t.distance;
  if (t.kind < TOKEN_SHORT) return state.recent[t.kind - TOKEN_RECENT_0] == t.distance;
  return true;  // short and new distances do not depend on the state
}

// The form for a match of this length and distance under state; 0 when none codes it.
uint16_t match_form(uint32_t length, uint32_t distance, const LzState& state) {
  if (length >= 2 && length <= MAX_RECENT_LENGTH) {
    for (int k = 0; k < 4; k++) {
      if (state.recent[k] == distance) return static_cast<uint16_t>(TOKEN_RECENT_0 + k);
    }
  }
  if (new_match_codable(length, distance)) return TOKEN_NEW;
  if (length == 2 && distance <= MAX_SHORT_DISTANCE) return TOKEN_SHORT;
  return 0;
}

}  // namespace

size_t reform_tokens(const LzToken* in, size_t count, const uint8_t* data, LzState& state, LzToken* out) {
  size_t n = 0;
  for (size_t i = 0; i < count; i++) {
    LzToken t = in[i];
    if (t.kind >= TOKEN_REPEAT_LAST) {
      if (!form_allowed(t, state)) {
        const uint16_t kind = match_form(t.length, t.distance, state);
        if (kind == 0) {
          for (uint32_t k = 0; k < t.length; k++) out[n++] = literal_token(data[k]);
          data += t.length;
          continue;
        }
        t.kind = kind;
      }
      state.apply(t);
    }
    out[n++] = t;
    data += t.kind == TOKEN_FILTER ? 0 : t.length;
  }
  return n;
}
