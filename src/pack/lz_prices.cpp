// Prices. Symbol prices come from code lengths built over the counts plus one, so that a symbol
// the last block did not use still has a finite, high price.
#include "pack/lz_prices.h"

#include <math.h>

#include "pack/huffman_lengths.h"

namespace {

constexpr uint32_t RECENT_PRICE_CAP = 9 * PRICE_ONE;

// Doubling each count and adding one weighs an unused symbol as half a use, so each of the n
// symbols gets a code length no longer than MAX_CODE_LENGTH; n must not exceed lz::MAIN_SYMBOLS,
// the size of the scratch arrays.
void prices_from_counts(const uint32_t* counts, int n, uint32_t* prices) {
  uint32_t smoothed[lz::MAIN_SYMBOLS];
  uint8_t lengths[lz::MAIN_SYMBOLS];
  for (int i = 0; i < n; i++) smoothed[i] = counts[i] * 2 + 1;
  build_code_lengths(smoothed, n, MAX_CODE_LENGTH, lengths);
  for (int i = 0; i < n; i++) prices[i] = lengths[i] * PRICE_ONE;
}

}  // namespace

void LzPrices::set_defaults(const uint32_t* byte_counts) {
  if (byte_counts != nullptr) {
    prices_from_counts(byte_counts, 256, main_);
  } else {
    for (int i = 0; i < 256; i++) main_[i] = 8 * PRICE_ONE;
  }
  // The non-literal symbols get fixed guesses, and the slot-based ones grow with the slot: length
  // slot 9 costs 6 + 9/4 = 8 bits, and distance slot 20 costs 4 + 20/8 = 6 bits.
  main_[lz::SYMBOL_END_OF_BLOCK] = 12 * PRICE_ONE;
  main_[lz::SYMBOL_FILTER] = 15 * PRICE_ONE;
  main_[lz::SYMBOL_REPEAT_MATCH] = 7 * PRICE_ONE;
  for (int k = 0; k < 4; k++) main_[lz::SYMBOL_RECENT_DIST + k] = (6 + k) * PRICE_ONE;
  for (uint32_t k = 0; k < lz::SHORT_SLOTS; k++) main_[lz::SYMBOL_SHORT_MATCH + k] = 8 * PRICE_ONE;
  for (uint32_t k = 0; k < lz::LENGTH_SLOTS; k++) main_[lz::SYMBOL_NEW_MATCH + k] = (6 + k / 4) * PRICE_ONE;
  for (uint32_t s = 0; s < lz::DIST_SYMBOLS; s++) dist_symbol_[s] = (4 + s / 8) * PRICE_ONE;
  for (int i = 0; i < 16; i++) low_[i] = 4 * PRICE_ONE;
  for (uint32_t s = 0; s < lz::REP_LENGTH_SYMBOLS; s++) rep_length_[s] = (2 + s / 3) * PRICE_ONE;
  derive();
}

void LzPrices::set_literals(const uint32_t* byte_counts) {
  double total = 0;
  for (int i = 0; i < 256; i++) total += byte_counts[i] + 0.5;
  for (int i = 0; i < 256; i++) {
    // Subtracting log2 of the literal share adds the cost of the main symbol being a literal at
    // all; with a share of 0.5 and a byte holding a sixteenth of the total, this gives 4 + 1 = 5
    // bits, or 80.
    double bits = log2(total / (byte_counts[i] + 0.5)) - log2(literal_share_);
    if (bits < 1) bits = 1;
    if (bits > MAX_CODE_LENGTH) bits = MAX_CODE_LENGTH;
    // Adding 0.5 rounds to the nearest price unit after the clamp to 1..MAX_CODE_LENGTH bits.
    main_[i] = static_cast<uint32_t>(bits * PRICE_ONE + 0.5);
  }
  derive();
}

void LzPrices::set_from_frequencies(const uint32_t* main, const uint32_t* dist, const uint32_t* low,
                                    const uint32_t* rep_length) {
  prices_from_counts(main, lz::MAIN_SYMBOLS, main_);
  // The recent-distance forms are priced at most as a modest code would cost: a parse priced by
  // a block that hardly used them would otherwise never try them again.
  for (uint32_t s = lz::SYMBOL_REPEAT_MATCH; s < lz::SYMBOL_SHORT_MATCH; s++) {
    if (main_[s] > RECENT_PRICE_CAP) main_[s] = RECENT_PRICE_CAP;
  }
  double literals = 0, all = 0;
  for (uint32_t i = 0; i < lz::MAIN_SYMBOLS; i++) {
    all += main[i];
    if (i < 256) literals += main[i];
  }
  // The +1 and +2 keep the share strictly between 0 and 1, so the log2 in set_literals stays
  // finite; a block with no main symbols keeps the share from before.
  if (all > 0) literal_share_ = (literals + 1) / (all + 2);
  prices_from_counts(dist, lz::DIST_SYMBOLS, dist_symbol_);
  prices_from_counts(low, 16, low_);
  prices_from_counts(rep_length, lz::REP_LENGTH_SYMBOLS, rep_length_);
  derive();
}

void LzPrices::derive() {
  const LzSlotTables& slots = lz_slots();
  for (uint32_t s = 0; s < lz::DIST_SYMBOLS; s++) {
    int bits = lz::DISTANCE.bits[s];
    // Above the plain slots the low four bits are coded with low_, which distance() adds, so only
    // the remaining extra bits are counted here.
    if (s > lz::LAST_PLAIN_DIST_SLOT) bits -= 4;
    dist_[s] = dist_symbol_[s] + static_cast<uint32_t>(bits) * PRICE_ONE;
  }
  for (uint32_t coded = 0; coded <= MAX_NEW_CODED_LENGTH; coded++) {
    if (coded < MIN_NEW_CODED_LENGTH) {
      new_length_[coded] = 0;
      continue;
    }
    // The slot table starts at the shortest coded length, 3; entries below MIN_NEW_CODED_LENGTH
    // stay 0.
    int slot = slots.length_slot[coded - 3];
    new_length_[coded] = main_[lz::SYMBOL_NEW_MATCH + slot] + lz::LENGTH_BITS[slot] * PRICE_ONE;
  }
  for (uint32_t length = 0; length <= MAX_RECENT_LENGTH; length++) {
    if (length < 2) {
      recent_length_[length] = 0;
      continue;
    }
    // Recent-distance lengths start at 2, hence the offset.
    int slot = slots.length_slot[length - 2];
    recent_length_[length] = rep_length_[slot] + lz::LENGTH_BITS[slot] * PRICE_ONE;
  }
  for (uint32_t d = 1; d <= MAX_SHORT_DISTANCE; d++) {
    int slot = slots.short_slot[d - 1];
    short_[d - 1] = main_[lz::SYMBOL_SHORT_MATCH + slot] + lz::SHORT_BITS[slot] * PRICE_ONE;
  }
}
