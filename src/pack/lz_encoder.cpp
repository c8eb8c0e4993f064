// LzEncoder. Positions start above the window size and jump by more than a window at every
// non-solid entry, so match-finder entries from before can never look like matches (the
// finders take 0, and anything farther than the window, as empty); long before the 32-bit
// positions wrap, every table is moved down.
#include "pack/lz_encoder.h"

#include <string.h>

#include <new>

#include "fs/error_reporter.h"
#include "pack/data_kind.h"

namespace {

struct LevelSettings {
  int lazy_steps;  // -1: optimal parse
  bool tree;
  int passes;
  MatchFinderSettings finder;
};

// Measured on text and on program code: from about 20-30 MB/s at level 1 to about 2 MB/s at
// level 5 (one core), each level packing smaller than the one before.
const LevelSettings LEVELS[LZ_LEVEL_BEST] = {
    {0, false, 0, {16, 4, 32}},
    {1, false, 0, {17, 8, 48}},
    {2, false, 0, {18, 24, 96}},
    {-1, true, 1, {20, 16, 48}},
    {-1, true, 2, {20, 64, 128}},
};

// Bytes kept beyond the last position parsed, so that matches found there may be full length.
constexpr uint32_t LOOKAHEAD = MAX_MATCH_LENGTH + 8;
constexpr size_t FLUSH_TOKENS = 1u << 16;
constexpr size_t TOKEN_CAPACITY = OptimalParser<BinaryTreeFinder>::RUN_LENGTH > FLUSH_TOKENS
                                      ? OptimalParser<BinaryTreeFinder>::RUN_LENGTH
                                      : FLUSH_TOKENS;
constexpr uint32_t FIRST_POSITION = LZ_WINDOW_SIZE + 1;
constexpr uint32_t LITERAL_SAMPLE = 1u << 16;
// The unit of the choice between LZ and PPM blocks: large enough that a switch and its headers
// cost little, small enough to follow the files of an archive.
constexpr uint32_t SEGMENT = 1u << 19;

template <class T, class... Args>
T* create(Args&&... args) {
  T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
  if (object == nullptr) report_memory_error();
  return object;
}

}  // namespace

LzEncoder::LzEncoder(int level, uint32_t rebase_above) : tokens_(TOKEN_CAPACITY), rebase_above_(rebase_above) {
  if (level < LZ_LEVEL_FASTEST) level = LZ_LEVEL_FASTEST;
  if (level > LZ_LEVEL_BEST) level = LZ_LEVEL_BEST;
  const LevelSettings& s = LEVELS[level - 1];
  optimal_ = s.lazy_steps < 0;
  if (optimal_) {
    tree_finder_ = create<BinaryTreeFinder>(window_, s.finder);
    optimal_parser_ = create<OptimalParser<BinaryTreeFinder>>(*tree_finder_, window_, s.passes, s.finder.nice_length);
  } else {
    chain_finder_ = create<HashChainFinder>(window_, s.finder);
    lazy_parser_ = create<LazyParser<HashChainFinder>>(*chain_finder_, window_, s.lazy_steps, s.finder.nice_length);
  }
  parse_pos_ = history_start_ = FIRST_POSITION;
  window_.restart(FIRST_POSITION);
}

LzEncoder::~LzEncoder() {
  delete ppm_;
  delete chooser_;
  delete lazy_parser_;
  delete optimal_parser_;
  delete chain_finder_;
  delete tree_finder_;
}

void LzEncoder::enable_ppm_blocks(const PpmSettings& settings) {
  if (ppm_ != nullptr) return;
  ppm_ = create<PpmBlockEncoder>(settings);
  chooser_ = create<BlockKindChooser>(settings);
}

void LzEncoder::begin_entry(bool solid) {
  fresh_literals_ = true;
  in_ppm_ = false;  // the entry before ended its PPM block, if any
  if (ppm_ != nullptr && !(solid && started_)) {
    // The decoder may begin at this entry: a model of its own, the first escape value.
    ppm_->restart_stream();
    ppm_reset_due_ = true;
  }
  if (solid && started_) {
    writer_.begin_entry(true);
    return;
  }
  uint32_t start = started_ ? window_.end() + LZ_WINDOW_SIZE + 1 : FIRST_POSITION;
  started_ = true;
  if (start > rebase_above_) {
    // Nothing of the old stream is needed any more: move every table down. By whole windows,
    // so that each position keeps its slot in the finders' cyclic tables.
    uint32_t delta = (window_.end() - FIRST_POSITION) / LZ_WINDOW_SIZE * LZ_WINDOW_SIZE;
    if (delta > 0) {
      if (chain_finder_) chain_finder_->rebase(delta);
      if (tree_finder_) tree_finder_->rebase(delta);
      start -= delta;
      rebase_count_++;
    }
  }
  window_.restart(start);
  parse_pos_ = history_start_ = start;
  if (lazy_parser_) lazy_parser_->restart(start);
  if (optimal_parser_) optimal_parser_->restart(start);
  state_.reset();
  tokens_.clear();
  writer_.begin_entry(false);
  fresh_literals_ = true;
}

void LzEncoder::rebase_if_needed() {
  if (parse_pos_ <= rebase_above_) return;
  // By whole windows (see begin_entry), keeping every position in use above the window size.
  uint32_t delta = parse_pos_ - FIRST_POSITION;
  if (window_.base() < delta) delta = window_.base();
  delta = delta / LZ_WINDOW_SIZE * LZ_WINDOW_SIZE;
  if (delta == 0) return;
  window_.rebase(delta);
  parse_pos_ -= delta;
  history_start_ = history_start_ > delta ? history_start_ - delta : 0;
  if (chain_finder_) chain_finder_->rebase(delta);
  if (tree_finder_) tree_finder_->rebase(delta);
  if (lazy_parser_) lazy_parser_->rebase(delta);
  if (optimal_parser_) optimal_parser_->rebase(delta);
  rebase_count_++;
}

void LzEncoder::write(const uint8_t* data, size_t size) {
  while (size > 0) {
    rebase_if_needed();
    size_t n = window_.append(data, size, parse_pos_ - LZ_WINDOW_SIZE);
    data += n;
    size -= n;
    parse_available(false);
  }
}

void LzEncoder::set_fresh_literals() {
  if (!fresh_literals_ || window_.end() <= parse_pos_) return;
  uint32_t counts[256] = {};
  uint32_t sample = window_.end() - parse_pos_;
  if (sample > LITERAL_SAMPLE) sample = LITERAL_SAMPLE;
  const uint8_t* p = window_.at(parse_pos_);
  for (uint32_t i = 0; i < sample; i++) counts[p[i]]++;
  writer_.prices().set_literals(counts);
  fresh_literals_ = false;
}

void LzEncoder::parse_segments(bool final) {
  // Only whole segments are coded before the end, so that the choices never depend on how
  // the input was cut into pieces.
  for (;;) {
    const uint32_t available = window_.end() - parse_pos_;
    if (available == 0 || (!final && available < SEGMENT)) return;
    const uint32_t size = available < SEGMENT ? available : SEGMENT;
    if (chooser_->prefer_ppm(window_.at(parse_pos_), size)) {
      code_ppm_segment(parse_pos_ + size);
    } else {
      code_lz_segment(parse_pos_ + size);
    }
  }
}

void LzEncoder::take_ppm_output() {
  writer_.put_block_bytes(ppm_->output_data(), ppm_->output_size());
  ppm_->take_output();
}

void LzEncoder::leave_ppm_block() {
  if (!in_ppm_) return;
  ppm_->end_block_for_next_header();
  take_ppm_output();
  in_ppm_ = false;
}

void LzEncoder::code_lz_segment(uint32_t end) {
  leave_ppm_block();
  set_fresh_literals();
  // Matches end with the segment: the next one may be coded in a PPM block.
  const ParseRange range{end, end, history_start_};
  while (parse_pos_ < end) parse_step(range);
}

void LzEncoder::parse_step(const ParseRange& range) {
  if (optimal_) {
    optimal_parser_->parse(parse_pos_, range, state_, writer_.prices(), tokens_);
    flush_tokens();
  } else {
    lazy_parser_->parse(parse_pos_, range, state_, writer_.prices(), tokens_, FLUSH_TOKENS);
    if (tokens_.count() >= FLUSH_TOKENS) flush_tokens();
  }
}

void LzEncoder::code_ppm_segment(uint32_t end) {
  if (!in_ppm_) {
    flush_tokens();
    writer_.leave_block();
    ppm_->begin_block(ppm_reset_due_);
    ppm_reset_due_ = false;
    in_ppm_ = true;
  }
  ppm_->write(window_.at(parse_pos_), end - parse_pos_);
  take_ppm_output();
  ppm_bytes_ += end - parse_pos_;
  // The match finders never see these positions: later LZ blocks find no matches in them,
  // which costs little where the kind of data changes and saves a search per byte.
  parse_pos_ = end;
  if (lazy_parser_) lazy_parser_->restart(end);
  if (optimal_parser_) optimal_parser_->restart(end);
}

void LzEncoder::parse_available(bool final) {
  if (ppm_ != nullptr) {
    parse_segments(final);
    return;
  }
  // The first parse of an entry waits for a full sample, so that its result never depends on
  // how the input was cut into pieces.
  if (fresh_literals_ && !final && window_.end() - parse_pos_ < LITERAL_SAMPLE) return;
  set_fresh_literals();
  for (;;) {
    uint32_t end = window_.end();
    if (parse_pos_ >= end) return;
    uint32_t limit = end;
    if (!final) {
      if (end - parse_pos_ <= LOOKAHEAD) return;
      limit = end - LOOKAHEAD;
      if (optimal_ && limit - parse_pos_ < OptimalParser<BinaryTreeFinder>::RUN_LENGTH) return;
    }
    parse_step(ParseRange{limit, end, history_start_});
    if (!optimal_ && !final && parse_pos_ >= limit) return;
  }
}

void LzEncoder::add_filter_record(const uint8_t* record, size_t size) {
  // Records go into LZ blocks only; a PPM block in progress ends here.
  leave_ppm_block();
  if (tokens_.room() == 0) flush_tokens();
  tokens_.push(writer_.queue_filter_record(record, size));
}

void LzEncoder::flush_tokens() {
  writer_.write_tokens(tokens_.data(), tokens_.count());
  tokens_.clear();
}

void LzEncoder::end_entry(bool next_continues) {
  parse_available(true);
  if (in_ppm_) {
    // The next entry, solid or not, starts with a block header of its own.
    ppm_->end_entry(next_continues);
    take_ppm_output();
    return;
  }
  flush_tokens();
  writer_.end_entry(!next_continues);
}
