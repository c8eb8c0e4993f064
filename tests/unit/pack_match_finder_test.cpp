// The match finders against a search of every earlier position: with a search deep enough both
// find the longest match of 4 bytes or more, every match they report is real and within reach,
// lengths grow strictly, and short matches come only where their symbols can code them.
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/input_window.h"
#include "pack/match_finder.h"

namespace {

constexpr uint32_t START = LZ_WINDOW_SIZE + 1;

// Few distinct bytes and repeated phrases: many matches of every length.
std::string matchy_data(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    if (s.size() > 300 && random() % 3 == 0) {
      size_t from = random() % (s.size() - 1);
      size_t length = 2 + random() % 300;
      for (size_t k = 0; k < length && from + k < s.size(); k++) s += s[from + k];
    } else {
      s += static_cast<char>('a' + random() % 3);
    }
  }
  s.resize(size);
  return s;
}

uint32_t longest_by_search(const std::string& s, size_t pos, uint32_t max_length, uint32_t window_size) {
  uint32_t best = 0;
  for (size_t from = pos >= window_size ? pos - window_size + 1 : 0; from < pos; from++) {
    uint32_t length = 0;
    while (length < max_length && s[from + length] == s[pos + length]) length++;
    if (length > best) best = length;
  }
  return best;
}

// The chains are indexed ahead of the searches, the trees as they search.
void index_all(HashChainFinder& finder, uint32_t begin, uint32_t end) { finder.index(begin, end); }
void index_all(BinaryTreeFinder&, uint32_t, uint32_t) {}

// hash_bytes: chains of longer hashes promise the longest match only from that length on, where
// 8 bytes are in view. window_size: matches reach back less than this.
template <class Finder>
void check_finder(uint32_t nice_length, bool expect_longest, int hash_bytes = 4, uint32_t window_size = LZ_WINDOW_SIZE) {
  const std::string data = matchy_data(6000, 5);
  InputWindow window;
  window.restart(START);
  ASSERT_EQ(window.append(reinterpret_cast<const uint8_t*>(data.data()), data.size(), START), data.size());
  MatchFinderSettings settings;
  settings.hash_bits = 12;
  settings.depth = 100000;
  settings.nice_length = nice_length;
  settings.hash_bytes = hash_bytes;
  settings.window_size = window_size;
  Finder finder(window, settings);
  index_all(finder, START, window.end());
  LzMatch matches[MAX_MATCHES];
  for (size_t pos = 0; pos < data.size(); pos++) {
    uint32_t available = static_cast<uint32_t>(data.size() - pos);
    uint32_t max_length = available < MAX_MATCH_LENGTH ? available : MAX_MATCH_LENGTH;
    int n = finder.find(START + static_cast<uint32_t>(pos), max_length, matches);
    uint32_t previous = 0;
    for (int k = 0; k < n; k++) {
      uint32_t length = matches[k].length, distance = matches[k].distance;
      ASSERT_GT(length, previous) << "at " << pos;
      ASSERT_LE(length, max_length);
      ASSERT_GE(distance, 1u);
      ASSERT_LE(distance, pos) << "at " << pos;
      ASSERT_LT(distance, window_size) << "at " << pos;
      ASSERT_EQ(data.compare(pos - distance, length, data, pos, length), 0) << "at " << pos;
      if (length == 2) {
        ASSERT_LE(distance, MAX_SHORT_DISTANCE);
      }
      previous = length;
    }
    if (!expect_longest || max_length < 4) continue;
    uint32_t longest = longest_by_search(data, pos, max_length, window_size);
    if (longest >= 4 && (hash_bytes == 4 || (longest >= static_cast<uint32_t>(hash_bytes) && max_length >= 8))) {
      ASSERT_GT(n, 0) << "at " << pos;
      ASSERT_EQ(matches[n - 1].length, longest) << "at " << pos;
    }
  }
}

TEST(PackMatchFinder, HashChainsFindTheLongestMatch) {
  for (int hash_bytes : {4, 5, 6}) check_finder<HashChainFinder>(MAX_MATCH_LENGTH, true, hash_bytes);
}

TEST(PackMatchFinder, BinaryTreesFindTheLongestMatch) { check_finder<BinaryTreeFinder>(MAX_MATCH_LENGTH, true); }

TEST(PackMatchFinder, ASmallWindowFindsTheLongestMatchWithinItsReach) {
  // The data is longer than the window: the tree's slots wrap, and older copies are out of reach.
  check_finder<HashChainFinder>(MAX_MATCH_LENGTH, true, 4, 2048);
  check_finder<BinaryTreeFinder>(MAX_MATCH_LENGTH, true, 4, 2048);
}

TEST(PackMatchFinder, ANiceLengthStopsEarlyWithRealMatches) {
  check_finder<HashChainFinder>(16, false);
  check_finder<BinaryTreeFinder>(16, false);
}

TEST(PackMatchFinder, NothingBeforeTheStartOrBeyondTheWindow) {
  // Positions more than a window apart never match, whatever the bytes: a new stream starts
  // that far on, and the tables need no clearing.
  std::string first(100000, 'x');
  InputWindow window;
  window.restart(START);
  window.append(reinterpret_cast<const uint8_t*>(first.data()), first.size(), START);
  MatchFinderSettings settings;
  HashChainFinder chains(window, settings);
  BinaryTreeFinder trees(window, settings);
  LzMatch matches[MAX_MATCHES];
  for (uint32_t p = START; p + 300 < window.end(); p += 1000) {
    chains.index(p, p + 300);
    trees.skip(p, MAX_MATCH_LENGTH);
  }
  uint32_t next = window.end() + LZ_WINDOW_SIZE + 1;
  window.restart(next);
  window.append(reinterpret_cast<const uint8_t*>(first.data()), first.size(), next);
  chains.index(next, window.end());
  EXPECT_EQ(chains.find(next, MAX_MATCH_LENGTH, matches), 0);
  EXPECT_EQ(trees.find(next, MAX_MATCH_LENGTH, matches), 0);
  ASSERT_GT(chains.find(next + 1, MAX_MATCH_LENGTH, matches), 0);  // within the new stream: found
  EXPECT_EQ(matches[0].distance, 1u);
}

}  // namespace
