// The two match finders. In the tree, a node's "smaller" child holds positions whose strings sort
// below its own and its "larger" child those above. A search descends from the root keeping the
// lengths already known equal on either side (the string is at least that long a match for every
// node further down that side), and rebuilds the path with the new position as the root, so the
// tree of each hash stays ordered with the newest string on top.
#include "pack/match_finder.h"

#include <stdlib.h>

#include <algorithm>

#include "fs/error_reporter.h"

namespace {

constexpr int HASH3_BITS = 16;

// Zeroed pages come from the system untouched: a small input, or a stream mostly coded in PPM
// blocks, never pays for the whole table.
uint32_t* allocate_zeroed(size_t count) {
  uint32_t* p = static_cast<uint32_t*>(calloc(count, sizeof(uint32_t)));
  if (p == nullptr) report_memory_error();
  return p;
}

uint32_t read32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

uint32_t hash2(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }
uint32_t hash3(const uint8_t* p) { return ((read32(p) & 0xFFFFFF) * 0x9E3779B1u) >> (32 - HASH3_BITS); }
uint32_t hash4(const uint8_t* p, int bits) { return (read32(p) * 0x9E3779B1u) >> (32 - bits); }

// The first `bytes` (5..8) of the 8 at p.
uint32_t hash_long(const uint8_t* p, int bytes, int bits) {
  uint64_t v;
  memcpy(&v, p, 8);
  v <<= 64 - 8 * bytes;
  return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void rebase_table(uint32_t* table, size_t count, uint32_t delta) {
  for (size_t i = 0; i < count; i++) table[i] = table[i] > delta ? table[i] - delta : 0;
}

// The matches of the latest earlier positions with the same 2 and 3 bytes: length 2 only within
// the reach of the short-distance symbols, and the 3-byte one only as far as a new distance of
// length 3 can be coded. Returns the longest length found (1 if none).
uint32_t short_matches(const uint8_t* cur, uint32_t pos, uint32_t cand2, uint32_t cand3, uint32_t max_length,
                       LzMatch* matches, int* count) {
  uint32_t best = 1;
  uint32_t d2 = pos - cand2;
  if (d2 <= MAX_SHORT_DISTANCE && cur[-static_cast<int32_t>(d2)] == cur[0] &&
      cur[1 - static_cast<int32_t>(d2)] == cur[1]) {
    best = common_length(cur - d2, cur, 2, max_length);
    matches[(*count)++] = LzMatch{best, d2};
  }
  uint32_t d3 = pos - cand3;
  if (d3 != d2 && d3 < lz::LONG_DISTANCE_1) {
    const uint8_t* m = cur - d3;
    if (m[0] == cur[0] && m[1] == cur[1] && m[2] == cur[2]) {
      uint32_t length = common_length(m, cur, 3, max_length);
      if (length > best) {
        best = length;
        matches[(*count)++] = LzMatch{length, d3};
      }
    }
  }
  return best;
}

}  // namespace

namespace {

// The links cover the window and the lead; the near distances only the lead.
constexpr uint32_t NEAR_SLOTS = HashChainFinder::MAX_LEAD;

uint32_t link_slots(uint32_t window_size) {
  uint32_t slots = window_size;
  while (slots < window_size + HashChainFinder::MAX_LEAD) slots *= 2;
  return slots;
}

// Keeps each position's slot in a cyclic table when positions move down by delta.
void rotate_slots(uint32_t* table, uint32_t slots, uint32_t delta) {
  const uint32_t shift = delta & (slots - 1);
  if (shift != 0) std::rotate(table, table + shift, table + slots);
}

}  // namespace

HashChainFinder::HashChainFinder(const InputWindow& window, const MatchFinderSettings& settings)
    : window_(window),
      settings_(settings),
      max_distance_(settings.window_size - 1),
      link_slots_(link_slots(settings.window_size)) {
  head_ = allocate_zeroed(size_t{1} << settings.hash_bits);
  links_ = allocate_zeroed(link_slots_);
  near_ = allocate_zeroed(NEAR_SLOTS);
  head2_ = allocate_zeroed(65536);
  head3_ = allocate_zeroed(size_t{1} << HASH3_BITS);
}

HashChainFinder::~HashChainFinder() {
  free(head_);
  free(links_);
  free(near_);
  free(head2_);
  free(head3_);
}

void HashChainFinder::index(uint32_t begin, uint32_t end) {
  const int bits = settings_.hash_bits, bytes = settings_.hash_bytes;
  for (uint32_t pos = begin; pos < end && end - pos >= 4; pos++) {
    const uint8_t* cur = window_.at(pos);
    // Near the end of the data a long hash would read past it; matches there are short anyway.
    const bool long_hash = bytes > 4 && end - pos >= 8;
    const uint32_t h2 = hash2(cur), h3 = hash3(cur);
    const uint32_t h4 = long_hash ? hash_long(cur, bytes, bits) : hash4(cur, bits);
    const uint32_t d4 = pos - head_[h4], d2 = pos - head2_[h2], d3 = pos - head3_[h3];
    links_[pos & (link_slots_ - 1)] = d4 <= max_distance_ ? d4 : 0;
    // Short matches reach 8191 bytes at most; a distance that does not fit counts as none.
    near_[pos & (NEAR_SLOTS - 1)] = (d2 < 65536 ? d2 : 0) | (d3 < 65536 ? d3 << 16 : 0);
    head_[h4] = pos;
    head2_[h2] = pos;
    head3_[h3] = pos;
  }
}

int HashChainFinder::find(uint32_t pos, uint32_t max_length, LzMatch* matches) const {
  if (max_length < 4) return 0;
  const uint8_t* cur = window_.at(pos);
  const uint32_t near = near_[pos & (NEAR_SLOTS - 1)];
  const uint32_t d2 = near & 0xFFFF, d3 = near >> 16;
  int count = 0;
  uint32_t best = short_matches(cur, pos, d2 != 0 ? pos - d2 : 0, d3 != 0 ? pos - d3 : 0, max_length, matches, &count);
  if (best >= max_length) return count;
  const uint32_t nice = settings_.nice_length;
  uint32_t cand = pos, link = links_[pos & (link_slots_ - 1)];
  for (uint32_t depth = settings_.depth; depth > 0 && link != 0; depth--) {
    cand -= link;
    const uint32_t distance = pos - cand;
    if (distance > max_distance_) break;
    link = links_[cand & (link_slots_ - 1)];
    const uint8_t* m = cur - distance;
    if (m[best] == cur[best] && read32(m) == read32(cur)) {
      uint32_t length = common_length(m, cur, 4, max_length);
      if (length > best) {
        best = length;
        matches[count++] = LzMatch{length, distance};
        if (length >= nice || length == max_length) break;
      }
    }
  }
  return count;
}

void HashChainFinder::rebase(uint32_t delta) {
  rebase_table(head_, size_t{1} << settings_.hash_bits, delta);
  rebase_table(head2_, 65536, delta);
  rebase_table(head3_, size_t{1} << HASH3_BITS, delta);
  rotate_slots(links_, link_slots_, delta);
  rotate_slots(near_, NEAR_SLOTS, delta);
}

namespace {

// The common length of a tree node and the current string, given that the first `known`
// bytes agree; a match longer than the best so far is recorded.
inline uint32_t compare_at(const uint8_t* m, const uint8_t* cur, uint32_t known, uint32_t limit,
                           uint32_t distance, uint32_t* best, LzMatch* matches, int* count) {
  if (m[known] != cur[known]) return known;
  const uint32_t length = common_length(m, cur, known + 1, limit);
  if (length > *best) {
    *best = length;
    matches[(*count)++] = LzMatch{length, distance};
  }
  return length;
}

}  // namespace

BinaryTreeFinder::BinaryTreeFinder(const InputWindow& window, const MatchFinderSettings& settings)
    : window_(window), settings_(settings), window_mask_(settings.window_size - 1) {
  head_ = allocate_zeroed(size_t{1} << settings.hash_bits);
  tree_ = allocate_zeroed(size_t{2} * settings.window_size);
  head2_ = allocate_zeroed(65536);
  head3_ = allocate_zeroed(size_t{1} << HASH3_BITS);
}

BinaryTreeFinder::~BinaryTreeFinder() {
  free(head_);
  free(tree_);
  free(head2_);
  free(head3_);
}

int BinaryTreeFinder::find(uint32_t pos, uint32_t max_length, LzMatch* matches) {
  if (max_length < 4) return 0;
  const uint8_t* cur = window_.at(pos);
  uint32_t h2 = hash2(cur), h3 = hash3(cur), h4 = hash4(cur, settings_.hash_bits);
  uint32_t cand2 = head2_[h2], cand3 = head3_[h3], cand = head_[h4];
  head2_[h2] = pos;
  head3_[h3] = pos;
  head_[h4] = pos;

  // The tree compares up to the nice length; a match that reaches it is extended afterwards.
  uint32_t limit = max_length < settings_.nice_length ? max_length : settings_.nice_length;
  int count = 0;
  uint32_t best = short_matches(cur, pos, cand2, cand3, limit, matches, &count);
  if (limit < settings_.nice_length) {
    // Too few bytes in view to place this position in the tree: a node that equals another
    // only as far as the data ends would take over children that are not ordered against it
    // beyond that point, and later searches skip the bytes the order vouches for. Search
    // without inserting; the stream goes on after an entry or segment ends.
    head_[h4] = cand;
    best = search_only(cur, pos, cand, limit, best, matches, &count);
  } else if (best >= limit) {
    insert_only(pos, cand, limit);
  } else {
    uint32_t* smaller = &tree_[2 * (pos & window_mask_)];
    uint32_t* larger = smaller + 1;
    uint32_t smaller_length = 0, larger_length = 0;
    for (uint32_t depth = settings_.depth;; depth--) {
      uint32_t distance = pos - cand;
      if (distance > window_mask_ || depth == 0) {
        *smaller = 0;
        *larger = 0;
        break;
      }
      uint32_t* pair = &tree_[2 * (cand & window_mask_)];
      const uint8_t* m = cur - distance;
      uint32_t length = smaller_length < larger_length ? smaller_length : larger_length;
      length = compare_at(m, cur, length, limit, distance, &best, matches, &count);
      if (length == limit) {
        // The same string as far as the tree looks: the new node takes over its children.
        *smaller = pair[0];
        *larger = pair[1];
        break;
      }
      if (m[length] < cur[length]) {
        *smaller = cand;
        smaller = &pair[1];
        cand = *smaller;
        smaller_length = length;
      } else {
        *larger = cand;
        larger = &pair[0];
        cand = *larger;
        larger_length = length;
      }
    }
  }
  if (count > 0 && best == limit && limit < max_length) {
    LzMatch& last = matches[count - 1];
    last.length = common_length(cur - last.distance, cur, limit, max_length);
  }
  return count;
}

void BinaryTreeFinder::insert_only(uint32_t pos, uint32_t cand, uint32_t limit) {
  const uint8_t* cur = window_.at(pos);
  uint32_t* smaller = &tree_[2 * (pos & window_mask_)];
  uint32_t* larger = smaller + 1;
  uint32_t smaller_length = 0, larger_length = 0;
  for (uint32_t depth = settings_.depth;; depth--) {
    uint32_t distance = pos - cand;
    if (distance > window_mask_ || depth == 0) {
      *smaller = 0;
      *larger = 0;
      return;
    }
    uint32_t* pair = &tree_[2 * (cand & window_mask_)];
    const uint8_t* m = cur - distance;
    uint32_t length = smaller_length < larger_length ? smaller_length : larger_length;
    if (m[length] == cur[length]) {
      length = common_length(m, cur, length + 1, limit);
      if (length == limit) {
        *smaller = pair[0];
        *larger = pair[1];
        return;
      }
    }
    if (m[length] < cur[length]) {
      *smaller = cand;
      smaller = &pair[1];
      cand = *smaller;
      smaller_length = length;
    } else {
      *larger = cand;
      larger = &pair[0];
      cand = *larger;
      larger_length = length;
    }
  }
}

uint32_t BinaryTreeFinder::search_only(const uint8_t* cur, uint32_t pos, uint32_t cand,
                                       uint32_t limit, uint32_t best, LzMatch* matches,
                                       int* count) const {
  uint32_t smaller_length = 0, larger_length = 0;
  for (uint32_t depth = settings_.depth; depth > 0; depth--) {
    uint32_t distance = pos - cand;
    if (distance > window_mask_) break;
    const uint32_t* pair = &tree_[2 * (cand & window_mask_)];
    const uint8_t* m = cur - distance;
    uint32_t length = smaller_length < larger_length ? smaller_length : larger_length;
    length = compare_at(m, cur, length, limit, distance, &best, matches, count);
    if (length == limit) break;
    if (m[length] < cur[length]) {
      cand = pair[1];
      smaller_length = length;
    } else {
      cand = pair[0];
      larger_length = length;
    }
  }
  return best;
}

void BinaryTreeFinder::skip(uint32_t pos, uint32_t max_length) {
  if (max_length < 4) return;
  const uint8_t* cur = window_.at(pos);
  uint32_t h4 = hash4(cur, settings_.hash_bits);
  head2_[hash2(cur)] = pos;
  head3_[hash3(cur)] = pos;
  // See find: a position seen through a short view stays out of the tree.
  if (max_length < settings_.nice_length) return;
  uint32_t cand = head_[h4];
  head_[h4] = pos;
  insert_only(pos, cand, max_length < settings_.nice_length ? max_length : settings_.nice_length);
}

void BinaryTreeFinder::rebase(uint32_t delta) {
  rebase_table(head_, size_t{1} << settings_.hash_bits, delta);
  rebase_table(tree_, size_t{2} * settings_.window_size, delta);
  rebase_table(head2_, 65536, delta);
  rebase_table(head3_, size_t{1} << HASH3_BITS, delta);
}
