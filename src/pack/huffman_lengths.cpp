// Package-merge. Level 1 is the list of used symbols sorted by weight; each further level merges
// that same list with the pairs ("packages") of the level before. The first 2n - 2 items of the
// last level are the cheapest set of coins; walking back down, every leaf among the selected
// items of a level adds one bit to its symbol, and the selected packages select twice as many
// items of the level below. Leaves sit in every list in weight order, so the leaves among the
// first k items of a level are always the k' lightest symbols.
#include "pack/huffman_lengths.h"

#include <string.h>

#include <algorithm>

#include "pack/lz_alphabet.h"

namespace {

constexpr int MAX_SYMBOLS = 1024;
constexpr int MAX_LEVELS = 16;

struct Leaf {
  uint32_t weight;
  uint16_t symbol;
};

}  // namespace

void build_code_lengths(const uint32_t* freq, int count, int max_length, uint8_t* lengths) {
  Leaf leaves[MAX_SYMBOLS];
  int n = 0;
  for (int i = 0; i < count; i++) {
    lengths[i] = 0;
    if (freq[i] != 0) leaves[n++] = Leaf{freq[i], static_cast<uint16_t>(i)};
  }
  if (n == 0) return;
  if (n == 1) {
    lengths[leaves[0].symbol] = 1;
    return;
  }
  std::sort(leaves, leaves + n, [](const Leaf& a, const Leaf& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
  });

  // is_leaf[level][k]: whether item k of that level's list is a leaf (else a package).
  uint8_t is_leaf[MAX_LEVELS][2 * MAX_SYMBOLS];
  uint64_t weights[2][2 * MAX_SYMBOLS];
  int sizes[MAX_LEVELS];
  if (max_length > MAX_LEVELS) max_length = MAX_LEVELS;

  for (int k = 0; k < n; k++) {
    weights[0][k] = leaves[k].weight;
    is_leaf[0][k] = 1;
  }
  sizes[0] = n;
  for (int level = 1; level < max_length; level++) {
    const uint64_t* below = weights[(level - 1) & 1];
    uint64_t* list = weights[level & 1];
    int packages = sizes[level - 1] / 2;
    int leaf = 0, package = 0, size = 0;
    while (leaf < n || package < packages) {
      uint64_t package_weight = package < packages ? below[2 * package] + below[2 * package + 1] : 0;
      if (package >= packages || (leaf < n && leaves[leaf].weight <= package_weight)) {
        list[size] = leaves[leaf++].weight;
        is_leaf[level][size++] = 1;
      } else {
        list[size] = package_weight;
        is_leaf[level][size++] = 0;
        package++;
      }
    }
    sizes[level] = size;
  }

  int selected = 2 * n - 2;
  for (int level = max_length - 1; level >= 0 && selected > 0; level--) {
    int leaf_count = 0;
    for (int k = 0; k < selected; k++) leaf_count += is_leaf[level][k];
    for (int k = 0; k < leaf_count; k++) lengths[leaves[k].symbol]++;
    selected = 2 * (selected - leaf_count);
  }
}

void build_canonical_codes(const uint8_t* lengths, int count, uint16_t* codes) {
  int count_of[MAX_CODE_LENGTH + 2] = {};
  for (int i = 0; i < count; i++) count_of[lengths[i]]++;
  count_of[0] = 0;
  uint32_t next[MAX_CODE_LENGTH + 2] = {};
  uint32_t code = 0;
  for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
    code = (code + static_cast<uint32_t>(count_of[length - 1])) << 1;
    next[length] = code;
  }
  for (int i = 0; i < count; i++) {
    codes[i] = lengths[i] != 0 ? static_cast<uint16_t>(next[lengths[i]]++) : 0;
  }
}
