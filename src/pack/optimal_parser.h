// OptimalParser: the parse of the strong levels. It gathers the finder's matches for a run of
// positions, then finds the cheapest way through the run under the current prices (a shortest
// path over the positions, one edge per literal and per length of every match form the decoder
// offers, the recent distances followed along the best path to each position; a match may also
// take one literal and a run at its own distance in the same step). With more than
// one pass, the prices are taken again from the result of the pass before and the run is parsed
// anew from the same matches. A greedy parse of the same matches is kept when it comes out
// smaller: the shortest path follows the recent distances only along the cheapest way to each
// position, and on data whose cheapest coding cycles through several recent distances (tables of
// numbers) taking the longest match at each step can do better.
#pragma once

#include <stdint.h>

#include "fs/buffer.h"
#include "pack/input_window.h"
#include "pack/lazy_parser.h"
#include "pack/lz_prices.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"

template <class Finder>
class OptimalParser {
 public:
  // Longest run parsed at once.
  static constexpr uint32_t RUN_LENGTH = 1u << 17;

  OptimalParser(Finder& finder, const InputWindow& window, int passes, uint32_t nice_length);
  ~OptimalParser();
  OptimalParser(const OptimalParser&) = delete;
  OptimalParser& operator=(const OptimalParser&) = delete;

  // Codes one run from pos (at most RUN_LENGTH positions, none at or past range.limit); out
  // needs room for RUN_LENGTH tokens. pos and state move past the tokens written.
  void parse(uint32_t& pos, const ParseRange& range, LzState& state, const LzPrices& prices, TokenBuffer& out);
  void restart(uint32_t pos) { next_insert_ = pos; }
  void rebase(uint32_t delta) { next_insert_ -= delta; }

 private:
  struct Node {
    uint32_t price;
    uint32_t from;  // node this one is reached from on its cheapest path
    LzToken token;  // the token of that last step
    // When not 0: the step goes on after token with a literal and this many bytes at the
    // newest recent distance (the distance of token).
    uint32_t tail_length;
  };

  void gather_matches(uint32_t pos, uint32_t count, uint32_t end);
  void find_path(uint32_t pos, uint32_t count, const ParseRange& range, const LzState& start, const LzPrices& prices);
  // Tokens of the path found, in order, into tokens_ (count in path_length_).
  void collect_path(const uint8_t* base, uint32_t count);
  // The run parsed greedily from the same matches, into greedy_tokens_; returns the count.
  uint32_t greedy_path(uint32_t pos, uint32_t count, const ParseRange& range, const LzState& start,
                       const LzPrices& prices);

  Finder& finder_;
  const InputWindow& window_;
  int passes_;
  uint32_t nice_length_;
  uint32_t next_insert_ = 0;

  Node* nodes_;       // RUN_LENGTH + 1
  LzState* states_;   // decoder state at each node, on its cheapest path
  uint32_t* match_start_;  // RUN_LENGTH + 1: index of each position's first match in matches_
  GrowableBuffer<uint32_t> matches_;  // length, distance pairs
  LzToken* tokens_;   // RUN_LENGTH
  uint32_t path_length_ = 0;
  LzToken* greedy_tokens_;  // RUN_LENGTH
};
