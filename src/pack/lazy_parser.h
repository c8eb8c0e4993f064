// LazyParser: the parse of the fast levels. At each position it prices every choice the decoder
// offers there (the last match again, a recent distance, a short or a new distance; the finder's
// matches and the four recent distances) against coding the same bytes as literals, and takes
// the best; with lazy steps it first looks one or two positions ahead and moves on by a literal
// when a match starting there gains more.
#pragma once

#include <stdint.h>

#include "pack/input_window.h"
#include "pack/lz_prices.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"

// What a parse call may use: positions [begin, limit) are coded, data runs up to end (a match
// started before limit may reach it), distances may not reach before history_start.
struct ParseRange {
  uint32_t limit;
  uint32_t end;
  uint32_t history_start;
};

struct TokenChoice {
  LzToken token;
  int32_t gain;  // literal price of the bytes covered minus the price of the token
};

// The token of the largest gain at cur, the literal if none gains: the last match again, the
// recent distances, and the matches given (of increasing length; cut to max_length). reach:
// the farthest distance allowed.
TokenChoice choose_token(const uint8_t* cur, uint32_t max_length, uint32_t reach, const LzState& state,
                         const LzPrices& prices, const LzMatch* matches, int count);

template <class Finder>
class LazyParser {
 public:
  // lazy_steps: 0 greedy, 1 or 2 positions looked ahead. The finder has indexed every position
  // the parse reaches.
  LazyParser(const Finder& finder, const InputWindow& window, int lazy_steps, uint32_t nice_length);

  // Codes from pos on while pos < range.limit and out holds fewer than max_tokens; pos moves past
  // the tokens written. state is the decoder's, updated token by token.
  void parse(uint32_t& pos, const ParseRange& range, LzState& state, const LzPrices& prices, TokenBuffer& out,
             size_t max_tokens);
  // Forgets positions looked at ahead (at the start of a segment).
  void restart();

 private:
  // The finder's matches at one position, kept while the parser may still code from there.
  struct MatchSet {
    bool valid = false;
    uint32_t pos = 0;
    int count = 0;
    LzMatch matches[MAX_MATCHES];
  };

  const MatchSet& matches_at(uint32_t pos, uint32_t end);
  TokenChoice evaluate(uint32_t pos, const MatchSet& set, const ParseRange& range, const LzState& state,
                  const LzPrices& prices) const;
  const Finder& finder_;
  const InputWindow& window_;
  int lazy_steps_;
  uint32_t lazy_limit_;       // a match this long is taken without looking ahead (a third of nice)
  MatchSet sets_[3];
};
