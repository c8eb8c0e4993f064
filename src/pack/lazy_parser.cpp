// LazyParser. Gains are in price units: the literal price of the bytes a token covers minus the
// token's price, with literal prices summed exactly over the first 32 bytes and at their mean
// beyond (where any match wins anyway).
#include "pack/lazy_parser.h"

namespace {

// Up to this many bytes, literal prices are summed byte by byte. Lengths beyond it add the mean of
// those prices for each further byte.
constexpr uint32_t EXACT_LITERALS = 32;

}  // namespace

// lazy_limit_ is a third of nice_length, but never below 16: a nice_length of 128 gives 42, and 32
// gives 16.
template <class Finder>
LazyParser<Finder>::LazyParser(const Finder& finder, const InputWindow& window, int lazy_steps, uint32_t nice_length)
    : finder_(finder), window_(window), lazy_steps_(lazy_steps), lazy_limit_(nice_length / 3 > 16 ? nice_length / 3 : 16) {}

// Invalidating the three cached sets stops matches found for an earlier segment from being reused
// at a position with the same number.
template <class Finder>
void LazyParser<Finder>::restart() {
  for (MatchSet& set : sets_) set.valid = false;
}

// A cached set at pos is returned as it is. Otherwise the finder refills an invalid slot if there
// is one, else the slot with the lowest position. The three slots cover the position in hand and
// up to two looked ahead, so a deferral reuses the matches already found.
template <class Finder>
const typename LazyParser<Finder>::MatchSet& LazyParser<Finder>::matches_at(uint32_t pos, uint32_t end) {
  MatchSet* oldest = &sets_[0];
  for (MatchSet& set : sets_) {
    if (set.valid && set.pos == pos) return set;
    if (!set.valid || (oldest->valid && set.pos < oldest->pos)) oldest = &set;
  }
  oldest->valid = true;
  oldest->pos = pos;
  oldest->count = finder_.find(pos, max_length_at(pos, end), oldest->matches);
  return *oldest;
}

TokenChoice choose_token(const uint8_t* cur, uint32_t max_length, uint32_t reach, const LzState& state,
                         const LzPrices& prices, const LzMatch* matches, int count) {
  uint32_t exact = max_length < EXACT_LITERALS ? max_length : EXACT_LITERALS;
  int32_t literal_sum[EXACT_LITERALS + 1];
  literal_sum[0] = 0;
  for (uint32_t i = 0; i < exact; i++) literal_sum[i + 1] = literal_sum[i] + static_cast<int32_t>(prices.literal(cur[i]));
  int32_t mean = exact > 0 ? literal_sum[exact] / static_cast<int32_t>(exact) : 0;
  auto literals = [&](uint32_t length) {
    return length <= exact ? literal_sum[length] : literal_sum[exact] + static_cast<int32_t>(length - exact) * mean;
  };

  // best starts as the literal with gain 0, so a match is chosen only when its gain is positive.
  // Since the comparison is strict, an equal gain keeps the earlier candidate.
  TokenChoice best{literal_token(cur[0]), 0};
  auto consider = [&](uint16_t kind, uint32_t length, uint32_t distance, uint32_t price) {
    int32_t gain = literals(length) - static_cast<int32_t>(price);
    if (gain > best.gain) best = TokenChoice{LzToken{kind, static_cast<uint16_t>(length), distance}, gain};
  };

  // A recent distance of 0 is unset and is skipped, as is one beyond reach. Repeating the last
  // match is priced only for recent[0], and only when at least last_length bytes match there.
  for (int k = 0; k < 4; k++) {
    uint32_t d = state.recent[k];
    if (d == 0 || d > reach) continue;
    uint32_t length = common_length(cur - d, cur, 0, max_length);
    if (length < 2) continue;
    if (k == 0 && state.last_length >= 2 && length >= state.last_length) {
      consider(TOKEN_REPEAT_LAST, state.last_length, d, prices.repeat_last());
    }
    if (length > MAX_RECENT_LENGTH) length = MAX_RECENT_LENGTH;
    consider(static_cast<uint16_t>(TOKEN_RECENT_0 + k), length, d, prices.recent(k, length));
  }
  // Distances equal to a recent one are skipped, having already been priced as recent tokens. A
  // new match must be at least 3 + bonus and at most 258 + bonus long, so with bonus 2 the lengths
  // run from 5 to 260. A short match always codes length 2.
  for (int i = 0; i < count; i++) {
    uint32_t d = matches[i].distance;
    uint32_t length = matches[i].length < max_length ? matches[i].length : max_length;
    if (d > reach || d == state.recent[0] || d == state.recent[1] || d == state.recent[2] || d == state.recent[3]) {
      continue;
    }
    uint32_t bonus = long_distance_bonus(d);
    if (length > MAX_NEW_CODED_LENGTH + bonus) length = MAX_NEW_CODED_LENGTH + bonus;
    if (length >= MIN_NEW_CODED_LENGTH + bonus) consider(TOKEN_NEW, length, d, prices.new_match(length, d));
    if (d <= MAX_SHORT_DISTANCE && length >= 2) consider(TOKEN_SHORT, 2, d, prices.short_match(d));
  }
  return best;
}

template <class Finder>
TokenChoice LazyParser<Finder>::evaluate(uint32_t pos, const MatchSet& set, const ParseRange& range,
                                         const LzState& state, const LzPrices& prices) const {
  return choose_token(window_.at(pos), max_length_at(pos, range.end), pos - range.history_start, state, prices,
                      set.matches, set.count);
}

// Looking ahead leaves state untouched, because no token has been emitted yet. After a deferral,
// the next pass re-evaluates pos + 1 from the cached set. An accepted match advances pos by its
// whole length, which may carry it past range.limit, up to range.end.
template <class Finder>
void LazyParser<Finder>::parse(uint32_t& pos, const ParseRange& range, LzState& state, const LzPrices& prices,
                               TokenBuffer& out, size_t max_tokens) {
  while (pos < range.limit && out.count() < max_tokens) {
    TokenChoice choice = evaluate(pos, matches_at(pos, range.end), range, state, prices);
    if (choice.token.kind < 256) {
      out.push(choice.token);
      pos++;
      continue;
    }
    bool deferred = false;
    if (choice.token.length < lazy_limit_) {
      for (int step = 1; step <= lazy_steps_ && pos + step < range.end; step++) {
        uint32_t ahead = pos + static_cast<uint32_t>(step);
        TokenChoice later = evaluate(ahead, matches_at(ahead, range.end), range, state, prices);
        // Half a literal more: the gains suppose a literal after the match now in hand, where
        // often another match follows.
        if (later.gain > choice.gain + static_cast<int32_t>(prices.literal(window_.at(pos)[0]) / 2)) {
          deferred = true;
          break;
        }
      }
    }
    if (deferred) {
      out.push(literal_token(window_.at(pos)[0]));
      pos++;
      continue;
    }
    out.push(choice.token);
    state.apply(choice.token);
    pos += choice.token.length;
  }
}

// The definitions here are compiled for HashChainFinder only.
template class LazyParser<HashChainFinder>;
