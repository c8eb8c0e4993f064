// SegmentWorker: the match finder and parser of one thread of the LZ encoder. The stream is cut
// into segments at fixed places; each is parsed on its own, from no recent distances and under
// prices taken a fixed number of segments back, by whichever worker is free. A worker's finder
// sees every position before the segment it parses, as that position's own parse saw it (up to
// the end of its segment), so the tokens of a segment never depend on which worker parsed it or
// on how many there are. The binary tree is each worker's own and is brought level by passing the
// segments before; the hash chains of the fast levels are one index that the encoder fills
// ahead of a round and all workers read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pack/input_window.h"
#include "pack/lazy_parser.h"
#include "pack/lz_prices.h"
#include "pack/lz_token.h"
#include "pack/match_finder.h"
#include "pack/optimal_parser.h"

struct ParserSettings {
  int lazy_steps;  // -1: optimal parse
  bool tree;
  int passes;
  MatchFinderSettings finder;
};

// A piece of the stream. lz: coded in LZ blocks (otherwise in a PPM block, which the finders
// never see).
struct Segment {
  uint32_t begin;
  uint32_t end;
  bool lz;
};

class SegmentWorker {
 public:
  // token_capacity: at least the longest segment. chains: the shared index (fast levels).
  SegmentWorker(const InputWindow& window, const ParserSettings& settings, size_t token_capacity,
                const HashChainFinder* chains);
  ~SegmentWorker();
  SegmentWorker(const SegmentWorker&) = delete;
  SegmentWorker& operator=(const SegmentWorker&) = delete;

  // Brings the finder over a segment before the next one this worker parses.
  void pass(const Segment& segment);
  // Parses the segment (its begin is where the finder stands) into tokens().
  void parse(const Segment& segment, uint32_t history_start, const LzPrices& prices);
  const TokenBuffer& tokens() const { return tokens_; }
  // First position the finder has not passed.
  uint32_t seen() const { return seen_; }

  // A non-solid entry begins at pos: nothing before it is reachable.
  void restart(uint32_t pos);
  void rebase(uint32_t delta);

 private:
  void insert(uint32_t from, uint32_t end);

  BinaryTreeFinder* tree_finder_ = nullptr;
  LazyParser<HashChainFinder>* lazy_parser_ = nullptr;
  OptimalParser<BinaryTreeFinder>* optimal_parser_ = nullptr;
  TokenBuffer tokens_;
  uint32_t seen_ = 0;  // first position the finder has not passed
};
