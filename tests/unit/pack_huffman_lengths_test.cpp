// Length-limited code lengths and canonical codes: every code is a prefix code within the limit,
// as cheap as the best one (checked against an exhaustive search on small alphabets and against
// plain Huffman codes where the limit does not bind), and the decoder's HuffmanTable decodes the
// canonical codes back to their symbols.
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pack/bit_writer.h"
#include "pack/huffman_lengths.h"
#include "unpack/bit_reader.h"
#include "unpack/huffman_table.h"

namespace {

uint64_t cost(const std::vector<uint32_t>& freq, const std::vector<uint8_t>& lengths) {
  uint64_t total = 0;
  for (size_t i = 0; i < freq.size(); i++) total += static_cast<uint64_t>(freq[i]) * lengths[i];
  return total;
}

// Kraft sum scaled by 2^15.
uint32_t kraft(const std::vector<uint8_t>& lengths) {
  uint32_t sum = 0;
  for (uint8_t l : lengths) {
    if (l != 0) sum += 1u << (15 - l);
  }
  return sum;
}

std::vector<uint8_t> lengths_for(const std::vector<uint32_t>& freq, int limit) {
  std::vector<uint8_t> lengths(freq.size());
  build_code_lengths(freq.data(), static_cast<int>(freq.size()), limit, lengths.data());
  return lengths;
}

// Cost of an unrestricted Huffman code (the sum of all merged weights) and its longest code.
uint64_t huffman_cost(const std::vector<uint32_t>& freq, int* longest) {
  using Item = std::pair<uint64_t, int>;  // weight, depth of the subtree
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (uint32_t f : freq) {
    if (f != 0) heap.push({f, 0});
  }
  uint64_t total = 0;
  while (heap.size() > 1) {
    Item a = heap.top();
    heap.pop();
    Item b = heap.top();
    heap.pop();
    total += a.first + b.first;
    heap.push({a.first + b.first, std::max(a.second, b.second) + 1});
  }
  *longest = heap.top().second;
  return total;
}

// The cheapest complete code within the limit, by trying every assignment of lengths in order
// of falling frequency (the best code gives a more frequent symbol no longer a code).
uint64_t exhaustive_cost(std::vector<uint32_t> freq, int limit) {
  freq.erase(std::remove(freq.begin(), freq.end(), 0u), freq.end());
  std::sort(freq.rbegin(), freq.rend());
  uint64_t best = UINT64_MAX;
  std::vector<int> lengths(freq.size());
  std::function<void(size_t, int, uint32_t, uint64_t)> search = [&](size_t i, int min_length, uint32_t used,
                                                                   uint64_t sum) {
    if (i == freq.size()) {
      if (used <= (1u << limit)) best = std::min(best, sum);
      return;
    }
    for (int l = min_length; l <= limit; l++) {
      uint32_t more = used + (1u << (limit - l));
      if (more > (1u << limit)) continue;
      search(i + 1, l, more, sum + static_cast<uint64_t>(freq[i]) * l);
    }
  };
  search(0, 1, 0, 0);
  return best;
}

TEST(PackHuffmanLengths, EmptyAndSingleSymbolAlphabets) {
  std::vector<uint32_t> none(10, 0);
  EXPECT_EQ(lengths_for(none, 15), std::vector<uint8_t>(10, 0));
  std::vector<uint32_t> one(10, 0);
  one[7] = 1000;
  std::vector<uint8_t> expected(10, 0);
  expected[7] = 1;
  EXPECT_EQ(lengths_for(one, 15), expected);
}

TEST(PackHuffmanLengths, MatchesAnExhaustiveSearchOnSmallAlphabets) {
  std::mt19937 random(404);
  for (int trial = 0; trial < 300; trial++) {
    int n = 2 + static_cast<int>(random() % 7);
    int limit = 3 + static_cast<int>(random() % 3);
    if ((1 << limit) < n) limit = 4;
    std::vector<uint32_t> freq(static_cast<size_t>(n));
    for (uint32_t& f : freq) f = (random() % 4 == 0) ? 1 + random() % 3 : 1 + random() % (1u << (random() % 16));
    std::vector<uint8_t> lengths = lengths_for(freq, limit);
    for (uint8_t l : lengths) {
      ASSERT_GE(l, 1);
      ASSERT_LE(l, limit);
    }
    ASSERT_EQ(kraft(lengths), 1u << 15) << "trial " << trial;
    ASSERT_EQ(cost(freq, lengths), exhaustive_cost(freq, limit)) << "trial " << trial;
  }
}

TEST(PackHuffmanLengths, LargeAlphabetsStayWithinFifteenBitsAndNearHuffman) {
  std::mt19937 random(299);
  for (int trial = 0; trial < 200; trial++) {
    int n = 2 + static_cast<int>(random() % 404);
    std::vector<uint32_t> freq(static_cast<size_t>(n));
    int shape = trial % 3;
    for (size_t i = 0; i < freq.size(); i++) {
      if (random() % 5 == 0) continue;  // unused
      if (shape == 0) freq[i] = 1 + random() % 1000;
      else if (shape == 1) freq[i] = 1u << (random() % 24);  // very skewed: the limit binds
      else freq[i] = static_cast<uint32_t>(1 + 1000000 / (i + 1));  // Zipf-like
    }
    if (std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; }) < 2) freq[0] = freq[1] = 1;
    std::vector<uint8_t> lengths = lengths_for(freq, 15);
    for (size_t i = 0; i < freq.size(); i++) {
      ASSERT_EQ(lengths[i] == 0, freq[i] == 0) << "trial " << trial;
      ASSERT_LE(lengths[i], 15);
    }
    ASSERT_EQ(kraft(lengths), 1u << 15) << "trial " << trial;
    int longest = 0;
    uint64_t ours = cost(freq, lengths), unrestricted = huffman_cost(freq, &longest);
    ASSERT_GE(ours, unrestricted);
    if (longest <= 15) {
      ASSERT_EQ(ours, unrestricted) << "trial " << trial;  // the limit did not bind
    }
    ASSERT_LE(ours, unrestricted + unrestricted / 20) << "trial " << trial;
  }
}

TEST(PackHuffmanLengths, TheDecoderDecodesCanonicalCodes) {
  std::mt19937 random(20);
  for (int trial = 0; trial < 50; trial++) {
    uint32_t n = 2 + random() % 298;
    std::vector<uint32_t> freq(n);
    for (uint32_t& f : freq) f = random() % 3 == 0 ? 0 : 1u << (random() % 20);
    freq[random() % n] = 1;
    freq[random() % n] = 7;
    std::vector<uint8_t> lengths = lengths_for(freq, 15);
    std::vector<uint16_t> codes(n);
    build_canonical_codes(lengths.data(), static_cast<int>(n), codes.data());

    std::vector<uint32_t> sent;
    BitWriter writer;
    for (int k = 0; k < 2000; k++) {
      uint32_t s = random() % n;
      if (lengths[s] == 0) continue;
      sent.push_back(s);
      writer.put_bits(codes[s], lengths[s]);
    }
    writer.align_to_byte();
    HuffmanTable table;
    build_huffman_table(table, lengths.data(), n);
    BitReader reader;
    reader.load(writer.data(), static_cast<uint32_t>(writer.size()));
    for (size_t k = 0; k < sent.size(); k++) ASSERT_EQ(decode_symbol(table, reader), sent[k]) << "trial " << trial;
  }
}

TEST(PackHuffmanLengths, CanonicalCodesFollowLengthThenSymbolOrder) {
  const uint8_t lengths[6] = {3, 2, 0, 3, 2, 2};
  uint16_t codes[6];
  build_canonical_codes(lengths, 6, codes);
  // Length 2: symbols 1, 4, 5 get 00, 01, 10; length 3: symbols 0, 3 get 110, 111.
  EXPECT_EQ(codes[1], 0u);
  EXPECT_EQ(codes[4], 1u);
  EXPECT_EQ(codes[5], 2u);
  EXPECT_EQ(codes[0], 6u);
  EXPECT_EQ(codes[3], 7u);
}

}  // namespace
