// OptimalParser. Positions are visited in order; a position's price is final when it is visited,
// since every edge leads forward. Its decoder state is then derived from the node it is reached
// from, and its edges are priced with that state. A match of the nice length or longer is taken
// whole and the positions inside it are not visited: long repeats cost one step instead of one
// per length.
#include "pack/optimal_parser.h"

#include <new>

#include "fs/error_reporter.h"
#include "pack/block_writer.h"

namespace {

// The largest uint32_t, so any real price passes the less-than test in relax.
constexpr uint32_t UNREACHED = 0xFFFFFFFFu;

// Uses nothrow new. On failure it calls report_memory_error and returns the null pointer it got.
template <class T>
T* allocate(size_t count) {
  T* p = new (std::nothrow) T[count];
  if (p == nullptr) report_memory_error();
  return p;
}

}  // namespace

template <class Finder>
OptimalParser<Finder>::OptimalParser(Finder& finder, const InputWindow& window, int passes, uint32_t nice_length)
    : finder_(finder), window_(window), passes_(passes), nice_length_(nice_length) {
  // These three arrays get one slot beyond RUN_LENGTH. The run's end position count is itself a
  // node, and match_start_[count] closes the last position's range of matches.
  nodes_ = allocate<Node>(RUN_LENGTH + 1);
  states_ = allocate<LzState>(RUN_LENGTH + 1);
  match_start_ = allocate<uint32_t>(RUN_LENGTH + 1);
  tokens_ = allocate<LzToken>(RUN_LENGTH);
  greedy_tokens_ = allocate<LzToken>(RUN_LENGTH);
}

template <class Finder>
OptimalParser<Finder>::~OptimalParser() {
  delete[] nodes_;
  delete[] states_;
  delete[] match_start_;
  delete[] tokens_;
  delete[] greedy_tokens_;
}

// Calls find or skip for every position of the run in order, so the finder records each position
// once. Matches are flattened into length, distance pairs, and match_start_[i] is the uint32_t
// index of position i's first pair. Example: two matches at i and one at i + 1 give match_start_
// 0, 4, 6.
template <class Finder>
void OptimalParser<Finder>::gather_matches(uint32_t pos, uint32_t count, uint32_t end) {
  matches_.clear();
  LzMatch found[MAX_MATCHES];
  uint32_t skip_until = pos;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t p = pos + i;
    match_start_[i] = static_cast<uint32_t>(matches_.length());
    // Bounded by range.end rather than by the run's count, so the finder gets the same view as
    // every other caller of max_length_at.
    uint32_t max_length = max_length_at(p, end);
    // Positions inside a match of the nice length are only recorded, not searched, so their range
    // in match_start_ stays empty.
    if (p < skip_until) {
      finder_.skip(p, max_length);
      continue;
    }
    int n = finder_.find(p, max_length, found);
    size_t at = matches_.length();
    matches_.resize(at + 2 * static_cast<size_t>(n));
    uint32_t* out = matches_.data() + at;
    for (int k = 0; k < n; k++) {
      out[2 * k] = found[k].length;
      out[2 * k + 1] = found[k].distance;
    }
    // Example: with nice_length_ 64, a longest match of 80 at p = 100 makes positions 101 to 179
    // skips, and finding resumes at 180.
    if (n > 0 && found[n - 1].length >= nice_length_) skip_until = p + found[n - 1].length;
  }
  match_start_[count] = static_cast<uint32_t>(matches_.length());
  next_insert_ = pos + count;
}

// Shortest path over the run. Node 0 costs 0 and every other node starts unreached. Each visited
// position relaxes edges forward from its own final price.
template <class Finder>
void OptimalParser<Finder>::find_path(uint32_t pos, uint32_t count, const ParseRange& range, const LzState& start,
                                      const LzPrices& prices) {
  const uint8_t* base = window_.at(pos);
  const uint32_t* matches = matches_.data();
  nodes_[0].price = 0;
  for (uint32_t i = 1; i <= count; i++) nodes_[i].price = UNREACHED;
  states_[0] = start;
  // Distances beyond pos + i - history_start would reach before the history, so candidates farther
  // back than reach are dropped.
  const uint32_t reach_at_start = pos - range.history_start;

  // Only a strictly lower price replaces a node, so on a tie the edge found first is kept. Plain
  // edges pass tail 0 and so clear any earlier tail.
  auto relax = [&](uint32_t to, uint32_t price, uint16_t kind, uint32_t length, uint32_t distance, uint32_t from,
                   uint32_t tail = 0) {
    Node& node = nodes_[to];
    if (price < node.price) {
      node.price = price;
      node.from = from;
      node.token = LzToken{kind, static_cast<uint16_t>(length), distance};
      node.tail_length = tail;
    }
  };
  // A match that stops one byte short of going on at its own distance (a byte changed inside a
  // repeated record): the match, that byte as a literal and the rest as the newest recent
  // distance, as one step. The plain path visits the match's end with whatever state is cheapest
  // there and may miss that the distance comes back.
  auto relax_with_tail = [&](uint32_t i, uint32_t match_price, uint16_t kind, uint32_t length, uint32_t distance,
                             uint32_t room) {
    // after covers the match and the one changed byte, and at least two tail bytes must still fit
    // in room. Example: length 10, room 15 gives after 11 and limit 4, comparing bytes i + 11
    // onward with those distance back.
    uint32_t after = length + 1;
    if (after + 2 > room) return;
    const uint8_t* next = base + i + after;
    uint32_t limit = room - after < MAX_RECENT_LENGTH ? room - after : MAX_RECENT_LENGTH;
    uint32_t tail = common_length(next - distance, next, 0, limit);
    if (tail < 2) return;
    // The tail is priced as recent slot 0 because the match's distance is then the newest recent
    // distance.
    uint32_t price = match_price + prices.literal(next[-1]) + prices.recent(0, tail);
    relax(i + after + tail, price, kind, length, distance, i, tail);
  };

  uint32_t i = 0;
  while (i < count) {
    const Node& node = nodes_[i];
    if (i > 0) {
      // node.from is below i and has already been visited, so its state is final. Only the match
      // token is applied here; for a tailed step, last_length is then set to the tail's length.
      states_[i] = states_[node.from];
      states_[i].apply(node.token);
      if (node.tail_length != 0) states_[i].last_length = node.tail_length;
    }
    const LzState& state = states_[i];
    const uint8_t* cur = base + i;
    const uint32_t price = node.price;
    // Bounded by count - i, so no edge goes past the run's last node.
    uint32_t max_length = count - i < MAX_MATCH_LENGTH ? count - i : MAX_MATCH_LENGTH;
    uint32_t reach = reach_at_start + i;

    // The literal edge gives i + 1 a price from every visited position.
    relax(i + 1, price + prices.literal(cur[0]), cur[0], 1, 0, i);

    // The longest candidate of the nice length or more is taken whole.
    uint32_t long_length = 0, long_price = 0, long_distance = 0;
    uint16_t long_kind = 0;

    // Slots that are zero, reach too far back, or repeat an earlier slot's distance are skipped;
    // the lower slot already prices that distance.
    for (int k = 0; k < 4; k++) {
      uint32_t d = state.recent[k];
      if (d == 0 || d > reach) continue;
      bool seen = false;
      for (int j = 0; j < k; j++) seen |= state.recent[j] == d;
      if (seen) continue;
      uint32_t length = common_length(cur - d, cur, 0, max_length);
      if (length < 2) continue;
      // Example: last_length 5 and a match of 9 at slot 0 add a repeat-last edge to i + 5.
      if (k == 0 && state.last_length >= 2 && length >= state.last_length) {
        relax(i + state.last_length, price + prices.repeat_last(), TOKEN_REPEAT_LAST, state.last_length, d, i);
      }
      if (length > MAX_RECENT_LENGTH) length = MAX_RECENT_LENGTH;
      uint16_t kind = static_cast<uint16_t>(TOKEN_RECENT_0 + k);
      // Candidates of the nice length are not expanded length by length; only the longest one is
      // kept for the single long edge.
      if (length >= nice_length_) {
        if (length > long_length) {
          long_length = length;
          long_price = price + prices.recent(k, length);
          long_distance = d;
          long_kind = kind;
        }
        continue;
      }
      for (uint32_t l = 2; l <= length; l++) relax(i + l, price + prices.recent(k, l), kind, l, d, i);
      relax_with_tail(i, price + prices.recent(k, length), kind, length, d, count - i);
    }

    // Lengths increase along the list, so each match adds edges only above the previous one's
    // length. Example: (3, 10) then (7, 200) adds lengths 2 and 3 at distance 10, then 4 to 7 at
    // 200.
    uint32_t previous = 1;
    for (uint32_t m = match_start_[i]; m < match_start_[i + 1]; m += 2) {
      uint32_t length = matches[m] < max_length ? matches[m] : max_length;
      uint32_t d = matches[m + 1];
      // A length can drop to or below previous once max_length clamps it.
      if (length <= previous || d > reach) continue;
      if (d == state.recent[0] || d == state.recent[1] || d == state.recent[2] || d == state.recent[3]) {
        previous = length;  // the recent distance codes these lengths for less
        continue;
      }
      // The length is coded as length - bonus, so both the shortest and the longest codable new
      // match move up by bonus.
      uint32_t bonus = long_distance_bonus(d);
      uint32_t longest_coded = MAX_NEW_CODED_LENGTH + bonus;
      if (length > longest_coded) length = longest_coded;
      uint32_t distance_price = prices.distance(d);
      if (length >= nice_length_ && length >= MIN_NEW_CODED_LENGTH + bonus) {
        if (length > long_length) {
          long_length = length;
          long_price = price + prices.new_length(length - bonus) + distance_price;
          long_distance = d;
          long_kind = TOKEN_NEW;
        }
        previous = length;
        continue;
      }
      for (uint32_t l = previous + 1; l <= length; l++) {
        // Length 2 is only offered as a short match within MAX_SHORT_DISTANCE. Other lengths below
        // MIN_NEW_CODED_LENGTH + bonus get no edge.
        if (l == 2) {
          if (d <= MAX_SHORT_DISTANCE) relax(i + 2, price + prices.short_match(d), TOKEN_SHORT, 2, d, i);
        } else if (l >= MIN_NEW_CODED_LENGTH + bonus) {
          relax(i + l, price + prices.new_length(l - bonus) + distance_price, TOKEN_NEW, l, d, i);
        }
      }
      if (length >= MIN_NEW_CODED_LENGTH + bonus) {
        relax_with_tail(i, price + prices.new_length(length - bonus) + distance_price, TOKEN_NEW, length, d,
                        count - i);
      } else if (length == 2 && d <= MAX_SHORT_DISTANCE) {
        relax_with_tail(i, price + prices.short_match(d), TOKEN_SHORT, 2, d, count - i);
      }
      previous = length;
    }

    if (long_length > 0) {
      relax(i + long_length, long_price, long_kind, long_length, long_distance, i);
      // Positions inside the match are left out unless a cheaper path already ends there; the
      // search goes on at the first position after it.
      uint32_t next = i + long_length;
      // The jump happens only when the long edge won its end node. Edges start only at visited
      // positions, so collect_path never lands inside the stretch left out.
      if (nodes_[next].from == i) {
        i = next;
        continue;
      }
    }
    i++;
  }
}

template <class Finder>
void OptimalParser<Finder>::collect_path(const uint8_t* base, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t i = count; i > 0; i = nodes_[i].from) {
    const Node& node = nodes_[i];
    if (node.tail_length != 0) {
      tokens_[n++] = LzToken{TOKEN_RECENT_0, static_cast<uint16_t>(node.tail_length), node.token.distance};
      tokens_[n++] = literal_token(base[i - node.tail_length - 1]);
    }
    tokens_[n++] = node.token;
  }
  // Reversed in place. n is at least 1, since parse returns early on an empty run.
  for (uint32_t a = 0, b = n - 1; a < b; a++, b--) {
    LzToken t = tokens_[a];
    tokens_[a] = tokens_[b];
    tokens_[b] = t;
  }
  path_length_ = n;
}

template <class Finder>
uint32_t OptimalParser<Finder>::greedy_path(uint32_t pos, uint32_t count, const ParseRange& range,
                                            const LzState& start, const LzPrices& prices) {
  // matches_ holds the pairs as uint32_t, so halving match_start_ gives LzMatch indices. Positions
  // reached that were only skipped have empty lists.
  static_assert(sizeof(LzMatch) == 2 * sizeof(uint32_t), "matches_ holds LzMatch pairs");
  const uint8_t* base = window_.at(pos);
  const LzMatch* matches = reinterpret_cast<const LzMatch*>(matches_.data());
  LzState state = start;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count;) {
    uint32_t max_length = count - i < MAX_MATCH_LENGTH ? count - i : MAX_MATCH_LENGTH;
    uint32_t first = match_start_[i] / 2, last = match_start_[i + 1] / 2;
    TokenChoice choice = choose_token(base + i, max_length, pos + i - range.history_start, state, prices,
                                      matches + first, static_cast<int>(last - first));
    greedy_tokens_[n++] = choice.token;
    state.apply(choice.token);
    i += choice.token.length;
  }
  return n;
}

template <class Finder>
void OptimalParser<Finder>::parse(uint32_t& pos, const ParseRange& range, LzState& state, const LzPrices& prices,
                                  TokenBuffer& out) {
  if (pos >= range.limit) return;
  // Example: limit - pos = 300000 gives a run of RUN_LENGTH positions; the next call starts after
  // it.
  uint32_t count = range.limit - pos < RUN_LENGTH ? range.limit - pos : RUN_LENGTH;
  if (next_insert_ != pos) next_insert_ = pos;
  gather_matches(pos, count, range.end);

  LzPrices refined;
  const LzPrices* current = &prices;
  // The first pass uses the caller's prices. Each later pass prices the run from the symbol counts
  // of the previous pass's path.
  for (int pass = 0; pass < passes_; pass++) {
    find_path(pos, count, range, state, *current);
    collect_path(window_.at(pos), count);
    if (pass + 1 < passes_) {
      uint32_t counts[lz::TABLE_LENGTHS];
      count_token_symbols(tokens_, 0, path_length_, counts);
      refined.set_from_frequencies(counts, counts + DIST_TABLE_OFFSET, counts + LOW_DIST_TABLE_OFFSET,
                                   counts + REP_LENGTH_TABLE_OFFSET);
      current = &refined;
    }
  }
  // The greedy parse under each set of prices, the shortest path's result unless one is smaller.
  uint64_t best_bits = estimate_token_bits(tokens_, path_length_);
  // Pass 0 uses the caller's prices and pass 1 uses refined, which is only filled when passes_ is
  // 2 or more. A tie keeps the shortest path. Swapping the buffers keeps the winner in tokens_
  // without copying.
  for (int pass = 0; pass < passes_ && pass < 2; pass++) {
    uint32_t greedy_count = greedy_path(pos, count, range, state, pass == 0 ? prices : refined);
    uint64_t bits = estimate_token_bits(greedy_tokens_, greedy_count);
    if (bits < best_bits) {
      best_bits = bits;
      path_length_ = greedy_count;
      LzToken* swap = tokens_;
      tokens_ = greedy_tokens_;
      greedy_tokens_ = swap;
    }
  }
  const LzToken* chosen = tokens_;
  uint32_t chosen_count = path_length_;
  // Applying the chosen tokens to the caller's state gives the next run its starting decoder
  // state.
  for (uint32_t k = 0; k < chosen_count; k++) {
    out.push(chosen[k]);
    state.apply(chosen[k]);
  }
  pos += count;
}

// The only instantiation here; gather_matches needs the finder's skip, which BinaryTreeFinder has.
template class OptimalParser<BinaryTreeFinder>;
