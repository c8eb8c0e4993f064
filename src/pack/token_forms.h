// Tokens parsed from an assumed decoder state, put into the forms the real state allows: a
// segment parsed on its own (in parallel with the one before it) starts from no recent
// distances, while the decoder comes to it with those of the segment before.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/lz_token.h"

// Writes the tokens of in[0, count) to out in forms valid under state, which follows them: a
// match keeps its form where the state allows it, else takes the recent-distance form that has
// its distance, else the new-distance or short form, else becomes literals (data: the bytes the
// tokens cover). out needs room for as many tokens as the bytes covered. Returns the count.
size_t reform_tokens(const LzToken* in, size_t count, const uint8_t* data, LzState& state, LzToken* out);
