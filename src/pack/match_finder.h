// Match finders over an InputWindow. Both kinds report, for one position, the matches that beat
// every nearer one: lengths strictly increasing, distances increasing, so the last one is the
// longest. Positions come in increasing order. Table entries are absolute positions (the chain
// links distances); 0 (and anything more than MAX_DISTANCE back) means none, which the encoder
// guarantees by starting positions above the window size and moving them up a window at every
// non-solid entry.
//
// HashChainFinder: for the fast levels; one chain of earlier positions per 4-byte hash, walked
// nearest first up to a depth. Positions are indexed apart from the searches and ahead of them,
// so that a search only reads: the threads of one stream share one index. BinaryTreeFinder: for
// the strong levels; a binary search tree of earlier positions per 4-byte hash, ordered by the
// strings that start there, which finds the longest matches with far fewer comparisons on long
// searches; each search also records the position for later searches, skip records without
// searching. Both first look at the latest position of the same 2 bytes (length-2 matches up to
// distance 256) and of the same 3 bytes.
#pragma once

#include <stdint.h>
#include <string.h>

#include "pack/input_window.h"
#include "pack/lz_alphabet.h"

struct LzMatch {
  uint32_t length;
  uint32_t distance;
};

// Room a caller gives find: one match per possible length is the most there can be.
constexpr int MAX_MATCHES = static_cast<int>(MAX_MATCH_LENGTH) + 1;

// The longest match a finder is asked for at pos with data up to end. Parsers and the catch-up of
// a worker's finder must use the same view: the binary tree's shape depends on it.
inline uint32_t max_length_at(uint32_t pos, uint32_t end) {
  const uint32_t available = end - pos;
  return available < MAX_MATCH_LENGTH ? available : MAX_MATCH_LENGTH;
}

// Number of equal bytes of a and b from start on, at most limit.
inline uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
  uint32_t length = start;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (length + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + length, 8);
    memcpy(&y, b + length, 8);
    if (x != y) return length + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
    length += 8;
  }
#endif
  while (length < limit && a[length] == b[length]) length++;
  return length;
}

struct MatchFinderSettings {
  int hash_bits = 16;
  uint32_t depth = 16;         // candidates looked at per search
  uint32_t nice_length = 64;   // a match this long ends the search
  // Hash chains: bytes hashed, 4 to 8. Longer hashes leave the matches of 4 or 5 bytes (which
  // gain little) out of the chains, so a walk of the same depth reaches more long ones.
  int hash_bytes = 4;
  // How far back matches reach: a power of two up to the format's window. The tables scale with
  // it (a trial coder that sees samples of the data needs a window as small as its samples).
  uint32_t window_size = LZ_WINDOW_SIZE;
};

class HashChainFinder {
 public:
  // Positions may be indexed this far ahead of the earliest position still searched.
  static constexpr uint32_t MAX_LEAD = 1u << 20;

  HashChainFinder(const InputWindow& window, const MatchFinderSettings& settings);
  ~HashChainFinder();
  HashChainFinder(const HashChainFinder&) = delete;
  HashChainFinder& operator=(const HashChainFinder&) = delete;

  // Indexes the positions [begin, end) that have 4 bytes or more before end (the view of a
  // search there). Ranges come in increasing order.
  void index(uint32_t begin, uint32_t end);
  // Matches at an indexed pos no longer than max_length (the bytes available, as indexed);
  // returns their count. Reads the tables only: searches may run at once on several threads
  // while nothing is being indexed.
  int find(uint32_t pos, uint32_t max_length, LzMatch* matches) const;
  void rebase(uint32_t delta);

 private:
  const InputWindow& window_;
  MatchFinderSettings settings_;
  uint32_t max_distance_;
  uint32_t link_slots_;  // a power of two covering the window and the lead
  uint32_t* head_;   // 1 << hash_bits: latest position of each 4-byte hash
  uint32_t* links_;  // by position: the distance back to the one before with its hash; 0: none
  uint32_t* near_;   // by position: distances to the latest same 2 and 3 bytes, 16 bits each
  uint32_t* head2_;  // 65536
  uint32_t* head3_;  // 65536
};

class BinaryTreeFinder {
 public:
  BinaryTreeFinder(const InputWindow& window, const MatchFinderSettings& settings);
  ~BinaryTreeFinder();
  BinaryTreeFinder(const BinaryTreeFinder&) = delete;
  BinaryTreeFinder& operator=(const BinaryTreeFinder&) = delete;

  int find(uint32_t pos, uint32_t max_length, LzMatch* matches);
  void skip(uint32_t pos, uint32_t max_length);
  void rebase(uint32_t delta);

 private:
  void insert_only(uint32_t pos, uint32_t candidate, uint32_t limit);
  uint32_t search_only(const uint8_t* cur, uint32_t pos, uint32_t candidate, uint32_t limit,
                       uint32_t best, LzMatch* matches, int* count) const;

  const InputWindow& window_;
  MatchFinderSettings settings_;
  uint32_t window_mask_;
  uint32_t* head_;  // 1 << hash_bits: root of each tree
  uint32_t* tree_;  // 2 * window_size: the smaller and the larger child of each position
  uint32_t* head2_;
  uint32_t* head3_;
};
