// BlockWriter. Blocks are chosen greedily over pieces of PIECE_TOKENS tokens: a piece joins the
// current block unless the entropy it would add there exceeds what it costs on its own plus a
// header. The exact choice between going on with the tables in force and a fresh header is made
// with real code lengths.
#include "pack/block_writer.h"

#include <math.h>
#include <string.h>

#include "pack/huffman_lengths.h"
#include "pack/table_header.h"

namespace {

constexpr size_t PIECE_TOKENS = 4096;
constexpr uint8_t LOW_IMPLIED = 0xFF;

// Entropy of one table's counts, in bits.
double table_entropy(const uint32_t* counts, int n) {
  double total = 0, sum = 0;
  for (int i = 0; i < n; i++) {
    if (counts[i] == 0) continue;
    double c = counts[i];
    total += c;
    sum += c * log2(c);
  }
  return total > 0 ? total * log2(total) - sum : 0;
}

double counts_entropy(const uint32_t* symbols) {
  return table_entropy(symbols, lz::MAIN_SYMBOLS) + table_entropy(symbols + DIST_TABLE_OFFSET, lz::DIST_SYMBOLS) +
         table_entropy(symbols + LOW_DIST_TABLE_OFFSET, lz::LOW_DIST_SYMBOLS) +
         table_entropy(symbols + REP_LENGTH_TABLE_OFFSET, lz::REP_LENGTH_SYMBOLS);
}

const uint32_t TABLE_OFFSET[4] = {0, DIST_TABLE_OFFSET, LOW_DIST_TABLE_OFFSET, REP_LENGTH_TABLE_OFFSET};
const uint32_t TABLE_SIZE[4] = {lz::MAIN_SYMBOLS, lz::DIST_SYMBOLS, lz::LOW_DIST_SYMBOLS, lz::REP_LENGTH_SYMBOLS};

// Code lengths of the four tables from their counts (TABLE_LENGTHS each, in header order).
void build_table_lengths(const uint32_t* counts, uint8_t* lengths) {
  for (int t = 0; t < 4; t++) {
    build_code_lengths(counts + TABLE_OFFSET[t], static_cast<int>(TABLE_SIZE[t]), MAX_CODE_LENGTH,
                       lengths + TABLE_OFFSET[t]);
  }
}

bool is_long_distance(const LzToken& t) {
  return t.kind == TOKEN_NEW && dist_slot(t.distance) > lz::LAST_PLAIN_DIST_SLOT;
}

}  // namespace

BlockWriter::BlockWriter() = default;

void BlockWriter::begin_entry(bool solid) {
  if (solid) return;
  bits_.reset();  // whatever an entry given up on left behind
  filter_records_.clear();
  memset(lengths_, 0, sizeof lengths_);
  in_block_ = false;
  last_low_bits_ = 0;
  // Nothing of the entries before either: an entry packs the same on any encoder, so that
  // entries can be packed side by side.
  prices_ = LzPrices();
  header_estimate_bits_ = FIRST_HEADER_ESTIMATE;
}

void count_token_symbols(const LzToken* tokens, size_t begin, size_t end, uint32_t* c) {
  const LzSlotTables& slots = lz_slots();
  memset(c, 0, lz::TABLE_LENGTHS * sizeof(uint32_t));
  for (size_t i = begin; i < end; i++) {
    const LzToken& t = tokens[i];
    uint32_t kind = t.kind;
    if (kind < TOKEN_RECENT_0) {
      c[kind]++;
    } else if (kind < TOKEN_SHORT) {
      c[kind]++;
      c[REP_LENGTH_TABLE_OFFSET + slots.length_slot[t.length - 2]]++;
    } else if (kind == TOKEN_SHORT) {
      c[lz::SYMBOL_SHORT_MATCH + slots.short_slot[t.distance - 1]]++;
    } else {
      c[lz::SYMBOL_NEW_MATCH + slots.length_slot[t.length - long_distance_bonus(t.distance) - 3]]++;
      uint32_t slot = dist_slot(t.distance);
      c[DIST_TABLE_OFFSET + slot]++;
      if (slot > lz::LAST_PLAIN_DIST_SLOT) c[LOW_DIST_TABLE_OFFSET + ((t.distance - 1) & 15)]++;
    }
  }
}

uint64_t estimate_token_bits(const LzToken* tokens, size_t count) {
  uint32_t counts[lz::TABLE_LENGTHS];
  count_token_symbols(tokens, 0, count, counts);
  uint8_t lengths[lz::TABLE_LENGTHS];
  build_table_lengths(counts, lengths);
  uint64_t bits = 0;
  for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) bits += static_cast<uint64_t>(counts[i]) * lengths[i];
  const LzSlotTables& slots = lz_slots();
  for (size_t i = 0; i < count; i++) {
    const LzToken& t = tokens[i];
    if (t.kind <= TOKEN_REPEAT_LAST) continue;
    if (t.kind < TOKEN_SHORT) {
      bits += lz::LENGTH_BITS[slots.length_slot[t.length - 2]];
    } else if (t.kind == TOKEN_SHORT) {
      bits += lz::SHORT_BITS[slots.short_slot[t.distance - 1]];
    } else {
      bits += lz::LENGTH_BITS[slots.length_slot[t.length - long_distance_bonus(t.distance) - 3]];
      uint32_t slot = dist_slot(t.distance);
      bits += slot > lz::LAST_PLAIN_DIST_SLOT ? lz::DISTANCE.bits[slot] - 4u : lz::DISTANCE.bits[slot];
    }
  }
  return bits;
}

size_t BlockWriter::plan_low_symbols(const LzToken* tokens, size_t begin, size_t end, uint32_t last_low,
                                     bool allow_repeat) {
  low_symbols_.clear();
  for (size_t i = begin; i < end; i++) {
    if (is_long_distance(tokens[i])) low_symbols_.push_back(static_cast<uint8_t>((tokens[i].distance - 1) & 15));
  }
  size_t n = low_symbols_.length();
  uint8_t* low = low_symbols_.data();
  if (!allow_repeat) return n;
  // A repeat symbol stands for this value and the next 15, all equal to the last value sent.
  // It is used wherever it can be: 16 symbols of one value cost more than one of the repeat.
  for (size_t i = 0; i < n;) {
    size_t same = 0;
    if (low[i] == last_low) {
      while (same < LOW_REPEAT_SPAN && i + same < n && low[i + same] == low[i]) same++;
    }
    if (same == LOW_REPEAT_SPAN) {
      low[i] = static_cast<uint8_t>(lz::LOW_DIST_REPEAT);
      for (size_t k = 1; k < LOW_REPEAT_SPAN; k++) low[i + k] = LOW_IMPLIED;
      i += LOW_REPEAT_SPAN;
    } else {
      last_low = low[i];
      i++;
    }
  }
  return n;
}

void BlockWriter::count_planned(const LzToken* tokens, size_t begin, size_t end, Counts& counts) {
  count_token_symbols(tokens, begin, end, counts.symbols);
  uint32_t* low = counts.symbols + LOW_DIST_TABLE_OFFSET;
  memset(low, 0, lz::LOW_DIST_SYMBOLS * sizeof(uint32_t));
  const uint8_t* plan = low_symbols_.data();
  for (size_t i = 0; i < low_symbols_.length(); i++) {
    if (plan[i] != LOW_IMPLIED) low[plan[i]]++;
  }
}

void BlockWriter::write_tokens(const LzToken* tokens, size_t count) {
  if (count == 0) return;
  size_t pieces = (count + PIECE_TOKENS - 1) / PIECE_TOKENS;
  piece_counts_.resize(pieces * lz::TABLE_LENGTHS);
  for (size_t p = 0; p < pieces; p++) {
    size_t end = (p + 1) * PIECE_TOKENS < count ? (p + 1) * PIECE_TOKENS : count;
    count_token_symbols(tokens, p * PIECE_TOKENS, end, piece_counts_.data() + p * lz::TABLE_LENGTHS);
  }

  Counts block;
  memcpy(block.symbols, piece_counts_.data(), sizeof block.symbols);
  double block_cost = counts_entropy(block.symbols);
  size_t block_begin = 0;
  bool first = true;
  for (size_t p = 1; p < pieces; p++) {
    const uint32_t* piece = piece_counts_.data() + p * lz::TABLE_LENGTHS;
    Counts merged;
    for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) merged.symbols[i] = block.symbols[i] + piece[i];
    double merged_cost = counts_entropy(merged.symbols);
    double piece_cost = counts_entropy(piece);
    if (merged_cost - block_cost - piece_cost <= static_cast<double>(header_estimate_bits_)) {
      block = merged;
      block_cost = merged_cost;
      continue;
    }
    emit_block(tokens, block_begin, p * PIECE_TOKENS, first);
    first = false;
    block_begin = p * PIECE_TOKENS;
    memcpy(block.symbols, piece, sizeof block.symbols);
    block_cost = piece_cost;
  }
  emit_block(tokens, block_begin, count, first);
  filter_records_.clear();
}

LzToken BlockWriter::queue_filter_record(const uint8_t* record, size_t size) {
  const LzToken token{TOKEN_FILTER, 0, static_cast<uint32_t>(filter_records_.length())};
  const uint8_t header[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
  filter_records_.append(header, 2);
  filter_records_.append(record, size);
  return token;
}

void BlockWriter::emit_block(const LzToken* tokens, size_t begin, size_t end, bool may_continue) {
  Counts counts;
  if (may_continue && in_block_) {
    // Going on with the tables in force: possible when every symbol has a code.
    plan_low_symbols(tokens, begin, end, last_low_bits_, lengths_[LOW_DIST_TABLE_OFFSET + lz::LOW_DIST_REPEAT] != 0);
    count_planned(tokens, begin, end, counts);
    bool possible = true;
    uint64_t continue_bits = 0;
    for (uint32_t i = 0; i < lz::TABLE_LENGTHS && possible; i++) {
      if (counts.symbols[i] == 0) continue;
      if (lengths_[i] == 0) possible = false;
      continue_bits += static_cast<uint64_t>(counts.symbols[i]) * lengths_[i];
    }
    if (possible) {
      Counts fresh;
      plan_low_symbols(tokens, begin, end, 0, true);
      count_planned(tokens, begin, end, fresh);
      fresh.symbols[lz::SYMBOL_END_OF_BLOCK]++;
      uint8_t lengths[lz::TABLE_LENGTHS];
      build_table_lengths(fresh.symbols, lengths);
      TableHeaderPlan plan;
      plan_table_header(lengths, lengths_, plan);
      uint64_t fresh_bits = plan.bits + lengths_[lz::SYMBOL_END_OF_BLOCK] + 1 + 4;
      for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) fresh_bits += static_cast<uint64_t>(fresh.symbols[i]) * lengths[i];
      if (continue_bits <= fresh_bits) {
        plan_low_symbols(tokens, begin, end, last_low_bits_, lengths_[LOW_DIST_TABLE_OFFSET + lz::LOW_DIST_REPEAT] != 0);
        count_planned(tokens, begin, end, counts);
        stats_.blocks_continued++;
        write_block_tokens(tokens, begin, end);
        prices_.set_from_frequencies(counts.symbols, counts.symbols + DIST_TABLE_OFFSET,
                                     counts.symbols + LOW_DIST_TABLE_OFFSET, counts.symbols + REP_LENGTH_TABLE_OFFSET);
        return;
      }
    }
  }
  plan_low_symbols(tokens, begin, end, 0, true);
  count_planned(tokens, begin, end, counts);
  start_new_tables(counts);
  write_block_tokens(tokens, begin, end);
  prices_.set_from_frequencies(counts.symbols, counts.symbols + DIST_TABLE_OFFSET,
                               counts.symbols + LOW_DIST_TABLE_OFFSET, counts.symbols + REP_LENGTH_TABLE_OFFSET);
}

void BlockWriter::start_new_tables(const Counts& block_counts) {
  Counts counts = block_counts;
  counts.symbols[lz::SYMBOL_END_OF_BLOCK]++;  // every block ends with it, or is left by it
  uint8_t lengths[lz::TABLE_LENGTHS];
  build_table_lengths(counts.symbols, lengths);
  if (in_block_) {
    bits_.put_bits(codes_[lz::SYMBOL_END_OF_BLOCK], lengths_[lz::SYMBOL_END_OF_BLOCK]);
    bits_.put_bits(1, 1);
    stats_.main[lz::SYMBOL_END_OF_BLOCK]++;
    stats_.headers_in_stream++;
  }
  bits_.align_to_byte();
  TableHeaderPlan plan;
  plan_table_header(lengths, lengths_, plan);
  write_table_header(plan, bits_);

  stats_.headers++;
  if (plan.keep_previous) stats_.headers_keep++;
  for (int k = 0; k < plan.count; k++) stats_.code_length[plan.symbols[k]]++;
  for (uint32_t s = 0; s + 2 < lz::CODE_LENGTH_SYMBOLS; s++) {
    if (plan.code_lengths[s] == 0 && plan.code_lengths[s + 1] == 0 && plan.code_lengths[s + 2] == 0 &&
        (s == 0 || plan.code_lengths[s - 1] != 0)) {
      stats_.code_length_zero_runs++;
    }
  }
  header_estimate_bits_ = plan.bits + 16;

  memcpy(lengths_, lengths, sizeof lengths_);
  set_codes(lengths_);
  in_block_ = true;
  last_low_bits_ = 0;
}

void BlockWriter::set_codes(const uint8_t* lengths) {
  build_canonical_codes(lengths, lz::MAIN_SYMBOLS, codes_);
  build_canonical_codes(lengths + DIST_TABLE_OFFSET, lz::DIST_SYMBOLS, codes_ + DIST_TABLE_OFFSET);
  build_canonical_codes(lengths + LOW_DIST_TABLE_OFFSET, lz::LOW_DIST_SYMBOLS, codes_ + LOW_DIST_TABLE_OFFSET);
  build_canonical_codes(lengths + REP_LENGTH_TABLE_OFFSET, lz::REP_LENGTH_SYMBOLS, codes_ + REP_LENGTH_TABLE_OFFSET);
}

void BlockWriter::write_block_tokens(const LzToken* tokens, size_t begin, size_t end) {
  const LzSlotTables& slots = lz_slots();
  const uint16_t* main_codes = codes_;
  const uint8_t* main_lengths = lengths_;
  const uint16_t* dist_codes = codes_ + DIST_TABLE_OFFSET;
  const uint8_t* dist_lengths = lengths_ + DIST_TABLE_OFFSET;
  const uint16_t* low_codes = codes_ + LOW_DIST_TABLE_OFFSET;
  const uint8_t* low_lengths = lengths_ + LOW_DIST_TABLE_OFFSET;
  const uint16_t* rep_codes = codes_ + REP_LENGTH_TABLE_OFFSET;
  const uint8_t* rep_lengths = lengths_ + REP_LENGTH_TABLE_OFFSET;
  const uint8_t* low_plan = low_symbols_.data();
  size_t low_index = 0;
  BitWriter& out = bits_;
  for (size_t i = begin; i < end; i++) {
    const LzToken& t = tokens[i];
    uint32_t kind = t.kind;
    if (kind <= TOKEN_REPEAT_LAST) {
      out.put_bits(main_codes[kind], main_lengths[kind]);
      stats_.main[kind]++;
      if (kind == TOKEN_FILTER) {
        const uint8_t* record = filter_records_.data() + t.distance;
        const uint32_t size = record[0] | (uint32_t{record[1]} << 8);
        for (uint32_t k = 0; k < size; k++) out.put_bits(record[2 + k], 8);
      }
    } else if (kind < TOKEN_SHORT) {
      out.put_bits(main_codes[kind], main_lengths[kind]);
      uint32_t v = t.length - 2u;
      int slot = slots.length_slot[v];
      out.put_bits(rep_codes[slot], rep_lengths[slot]);
      out.put_bits(v - lz::LENGTH_BASE[slot], lz::LENGTH_BITS[slot]);
      stats_.main[kind]++;
      stats_.rep_length[slot]++;
    } else if (kind == TOKEN_SHORT) {
      uint32_t x = t.distance - 1;
      int slot = slots.short_slot[x];
      int symbol = lz::SYMBOL_SHORT_MATCH + slot;
      out.put_bits(main_codes[symbol], main_lengths[symbol]);
      out.put_bits(x - lz::SHORT_BASE[slot], lz::SHORT_BITS[slot]);
      stats_.main[symbol]++;
    } else {
      uint32_t bonus = long_distance_bonus(t.distance);
      uint32_t v = t.length - bonus - 3u;
      int slot = slots.length_slot[v];
      int symbol = lz::SYMBOL_NEW_MATCH + slot;
      out.put_bits(main_codes[symbol], main_lengths[symbol]);
      out.put_bits(v - lz::LENGTH_BASE[slot], lz::LENGTH_BITS[slot]);
      uint32_t x = t.distance - 1;
      uint32_t dslot = dist_slot(t.distance);
      out.put_bits(dist_codes[dslot], dist_lengths[dslot]);
      uint32_t extra = x - lz::DISTANCE.base[dslot];
      int bits = lz::DISTANCE.bits[dslot];
      stats_.main[symbol]++;
      stats_.dist[dslot]++;
      stats_.long_bonus[bonus]++;
      if (dslot <= lz::LAST_PLAIN_DIST_SLOT) {
        out.put_bits(extra, bits);
      } else {
        if (bits > 4) out.put_bits(extra >> 4, bits - 4);
        uint8_t low = low_plan[low_index++];
        if (low != LOW_IMPLIED) {
          out.put_bits(low_codes[low], low_lengths[low]);
          stats_.low[low]++;
          if (low != lz::LOW_DIST_REPEAT) last_low_bits_ = low;
        }
      }
    }
  }
}

void BlockWriter::leave_block() {
  if (in_block_) {
    bits_.put_bits(codes_[lz::SYMBOL_END_OF_BLOCK], lengths_[lz::SYMBOL_END_OF_BLOCK]);
    bits_.put_bits(1, 1);
    stats_.main[lz::SYMBOL_END_OF_BLOCK]++;
  }
  bits_.align_to_byte();
  in_block_ = false;
}

void BlockWriter::end_entry(bool next_needs_tables) {
  if (!in_block_) {
    // No token since the last header was due: a table with the end symbol alone.
    Counts counts;
    memset(counts.symbols, 0, sizeof counts.symbols);
    start_new_tables(counts);
  }
  bits_.put_bits(codes_[lz::SYMBOL_END_OF_BLOCK], lengths_[lz::SYMBOL_END_OF_BLOCK]);
  bits_.put_bits(next_needs_tables ? 1 : 0, 2);
  bits_.align_to_byte();
  stats_.main[lz::SYMBOL_END_OF_BLOCK]++;
  stats_.entry_ends[next_needs_tables ? 1 : 0]++;
  in_block_ = !next_needs_tables;
}
