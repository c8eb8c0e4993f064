// BlockWriter. The tokens of each write are cut into blocks at pieces of piece_tokens_ tokens, by
// the cut with the least estimated size: each block costs the entropy of its symbol counts plus
// a header (the first may instead go on with the tables in force). The exact choice between going
// on with the tables in force and a fresh header is then made with real code lengths.
#include "pack/block_writer.h"

#include <math.h>
#include <string.h>

#include "pack/huffman_lengths.h"
#include "pack/table_header.h"

namespace {

// Blocks begin and end at pieces (of piece_tokens_ tokens) and span at most this many tokens (as
// many as one write brings).
constexpr size_t MAX_BLOCK_TOKENS = size_t{1} << 16;
// A header costs the decoder a table build, about the time of decoding some hundred bytes: it is
// counted this much above its own bits. On program code the blocks then come out a little fewer
// than with the header's bits alone (decoding a little faster) at almost the same size.
constexpr double HEADER_DECODE_BITS = 500;
constexpr uint8_t LOW_IMPLIED = 0xFF;

const uint32_t TABLE_OFFSET[4] = {0, DIST_TABLE_OFFSET, LOW_DIST_TABLE_OFFSET, REP_LENGTH_TABLE_OFFSET};
const uint32_t TABLE_SIZE[4] = {lz::MAIN_SYMBOLS, lz::DIST_SYMBOLS, lz::LOW_DIST_SYMBOLS, lz::REP_LENGTH_SYMBOLS};

// Code lengths of the four tables from their counts (TABLE_LENGTHS each, in header order).
void build_table_lengths(const uint32_t* counts, uint8_t* lengths) {
  for (int t = 0; t < 4; t++) {
    build_code_lengths(counts + TABLE_OFFSET[t], static_cast<int>(TABLE_SIZE[t]), MAX_CODE_LENGTH,
                       lengths + TABLE_OFFSET[t]);
  }
}

// Which of the four tables each header position belongs to.
struct TableOf {
  uint8_t table[lz::TABLE_LENGTHS];
  TableOf() {
    for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) {
      table[i] = i >= REP_LENGTH_TABLE_OFFSET ? 3 : i >= LOW_DIST_TABLE_OFFSET ? 2 : i >= DIST_TABLE_OFFSET ? 1 : 0;
    }
  }
  int operator[](uint32_t i) const { return table[i]; }
};
const TableOf TABLE_OF;

// c * log2(c), looked up for the counts pieces usually have.
class CountLogTable {
 public:
  CountLogTable() {
    for (uint32_t c = 0; c < SIZE; c++) values_[c] = c < 2 ? 0 : c * log2(static_cast<double>(c));
  }
  double operator()(uint32_t c) const { return c < SIZE ? values_[c] : c * log2(static_cast<double>(c)); }

 private:
  static constexpr uint32_t SIZE = 1u << 15;
  double values_[SIZE];
};

const CountLogTable& count_log() {
  static const CountLogTable table;
  return table;
}

bool is_long_distance(const LzToken& t) {
  return t.kind == TOKEN_NEW && dist_slot(t.distance) > lz::LAST_PLAIN_DIST_SLOT;
}

}  // namespace

BlockWriter::BlockWriter(uint32_t piece_tokens) : piece_tokens_(piece_tokens < 1 ? 1 : piece_tokens) {}

void BlockWriter::begin_entry(bool solid) {
  if (solid) return;
  bits_.reset();  // whatever an entry given up on left behind
  filter_records_.clear();
  queued_filters_.clear();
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
  const size_t piece_tokens = piece_tokens_;
  const size_t max_block_pieces = MAX_BLOCK_TOKENS / piece_tokens > 0 ? MAX_BLOCK_TOKENS / piece_tokens : 1;
  const size_t pieces = (count + piece_tokens - 1) / piece_tokens;
  piece_counts_.resize(pieces * lz::TABLE_LENGTHS);
  for (size_t p = 0; p < pieces; p++) {
    size_t end = (p + 1) * piece_tokens < count ? (p + 1) * piece_tokens : count;
    count_token_symbols(tokens, p * piece_tokens, end, piece_counts_.data() + p * lz::TABLE_LENGTHS);
  }
  piece_counts_.data()[lz::SYMBOL_FILTER] += static_cast<uint32_t>(queued_filters_.size());
  // The symbols each piece uses, for summing pieces in time proportional to them.
  piece_used_.resize(pieces + 1);
  piece_symbols_.clear();
  for (size_t p = 0; p < pieces; p++) {
    piece_used_.data()[p] = static_cast<uint32_t>(piece_symbols_.length());
    const uint32_t* piece = piece_counts_.data() + p * lz::TABLE_LENGTHS;
    for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) {
      if (piece[i] != 0) piece_symbols_.push_back(i);
    }
  }
  piece_used_.data()[pieces] = static_cast<uint32_t>(piece_symbols_.length());

  // The cheapest cut into blocks: best[b] is the cost of pieces [0, b) with a block ending at b,
  // from the entropy of each block's counts plus a header; the first block may instead go on with
  // the tables in force at their code lengths.
  const CountLogTable& clog = count_log();
  split_cost_.resize(pieces + 1);
  split_from_.resize(pieces + 1);
  double* best = split_cost_.data();
  uint32_t* from = split_from_.data();
  const double header = static_cast<double>(header_estimate_bits_) + HEADER_DECODE_BITS;
  best[0] = 0;
  double continue_bits = 0;
  bool can_continue = in_block_;
  for (size_t b = 1; b <= pieces; b++) {
    const uint32_t* last = piece_counts_.data() + (b - 1) * lz::TABLE_LENGTHS;
    if (can_continue) {
      for (uint32_t i = 0; i < lz::TABLE_LENGTHS; i++) {
        if (last[i] == 0) continue;
        if (lengths_[i] == 0) can_continue = false;
        continue_bits += static_cast<double>(last[i]) * lengths_[i];
      }
    }
    best[b] = can_continue ? continue_bits : 1e300;
    from[b] = 0;
    uint32_t sum[lz::TABLE_LENGTHS] = {};
    double total[4] = {}, logs[4] = {};
    const size_t first = b > max_block_pieces ? b - max_block_pieces : 0;
    for (size_t a = b; a-- > first;) {
      const uint32_t* piece = piece_counts_.data() + a * lz::TABLE_LENGTHS;
      const uint32_t* used = piece_symbols_.data() + piece_used_.data()[a];
      const uint32_t* used_end = piece_symbols_.data() + piece_used_.data()[a + 1];
      for (; used < used_end; used++) {
        const uint32_t i = *used;
        const uint32_t c = piece[i];
        const int t = TABLE_OF[i];
        logs[t] += clog(sum[i] + c) - clog(sum[i]);
        sum[i] += c;
        total[t] += c;
      }
      double bits = header;
      for (int t = 0; t < 4; t++) {
        if (total[t] > 0) bits += total[t] * log2(total[t]) - logs[t];
      }
      const double cost = best[a] + bits;
      if (cost < best[b]) {
        best[b] = cost;
        from[b] = static_cast<uint32_t>(a);
      }
    }
  }
  // The cuts, from the end back, then the blocks in order.
  split_ends_.resize(pieces);
  uint32_t* ends = split_ends_.data();
  size_t n = 0;
  for (size_t b = pieces; b > 0; b = from[b]) ends[n++] = static_cast<uint32_t>(b);
  size_t begin = 0;
  for (size_t k = n; k-- > 0;) {
    const size_t end_piece = ends[k];
    const size_t end = end_piece * piece_tokens < count ? end_piece * piece_tokens : count;
    emit_block(tokens, begin, end, begin == 0);
    begin = end;
  }
}

void BlockWriter::queue_filter_record(const uint8_t* record, size_t size) {
  queued_filters_.push_back(LzToken{TOKEN_FILTER, 0, static_cast<uint32_t>(filter_records_.length())});
  const uint8_t header[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
  filter_records_.append(header, 2);
  filter_records_.append(record, size);
}

void BlockWriter::flush_queued_filters() {
  if (queued_filters_.empty()) return;
  if (!in_block_ || lengths_[lz::SYMBOL_FILTER] == 0) {
    Counts counts;
    memset(counts.symbols, 0, sizeof counts.symbols);
    counts.symbols[lz::SYMBOL_FILTER] = static_cast<uint32_t>(queued_filters_.size());
    start_new_tables(counts);
  }
  write_queued_filters();
}

void BlockWriter::write_queued_filters() {
  write_block_tokens(queued_filters_.data(), 0, queued_filters_.size());
  queued_filters_.clear();
  filter_records_.clear();
}

void BlockWriter::emit_block(const LzToken* tokens, size_t begin, size_t end, bool may_continue) {
  Counts counts;
  if (may_continue && in_block_) {
    // Going on with the tables in force: possible when every symbol has a code.
    plan_low_symbols(tokens, begin, end, last_low_bits_, lengths_[LOW_DIST_TABLE_OFFSET + lz::LOW_DIST_REPEAT] != 0);
    count_planned(tokens, begin, end, counts);
    counts.symbols[lz::SYMBOL_FILTER] += filters_in_block(begin);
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
      fresh.symbols[lz::SYMBOL_FILTER] += filters_in_block(begin);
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
        counts.symbols[lz::SYMBOL_FILTER] += filters_in_block(begin);
        stats_.blocks_continued++;
        if (begin == 0) write_queued_filters();
        write_block_tokens(tokens, begin, end);
        prices_.set_from_frequencies(counts.symbols, counts.symbols + DIST_TABLE_OFFSET,
                                     counts.symbols + LOW_DIST_TABLE_OFFSET, counts.symbols + REP_LENGTH_TABLE_OFFSET);
        return;
      }
    }
  }
  plan_low_symbols(tokens, begin, end, 0, true);
  count_planned(tokens, begin, end, counts);
  counts.symbols[lz::SYMBOL_FILTER] += filters_in_block(begin);
  start_new_tables(counts);
  if (begin == 0) write_queued_filters();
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
  flush_queued_filters();
  if (in_block_) {
    bits_.put_bits(codes_[lz::SYMBOL_END_OF_BLOCK], lengths_[lz::SYMBOL_END_OF_BLOCK]);
    bits_.put_bits(1, 1);
    stats_.main[lz::SYMBOL_END_OF_BLOCK]++;
  }
  bits_.align_to_byte();
  in_block_ = false;
}

void BlockWriter::end_entry(bool next_needs_tables) {
  flush_queued_filters();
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
