// LzEncoder. Positions start above the window size and jump by more than a window at every
// non-solid entry, so match-finder entries from before can never look like matches (the
// finders take 0, and anything farther than the window, as empty); long before the 32-bit
// positions wrap, every table is moved down.
#include "pack/lz_encoder.h"

#include <string.h>

#include <new>

#include "fs/error_reporter.h"
#include "fs/parallel_job.h"
#include "pack/data_kind.h"
#include "pack/token_forms.h"

namespace {

// Measured on text and on program code: from about 20-30 MB/s at level 1 to about 2 MB/s at
// level 5 (one core), each level packing smaller than the one before. Level 3 looks one
// position ahead over deep chains: on both kinds of data smaller and faster than two positions
// over shallower ones. Wide hash heads keep the chains short on program code (a third less time
// than 18 bits at level 3). Chains of 5-byte hashes 20 deep at level 3, against 4-byte ones 32
// deep: text 0.8 % and program code 0.4 % smaller in about a third less time (6 bytes 16 deep:
// text 1.5 % smaller in 45 % less, but program code and folders of small files 0.4-0.9 % larger);
// 5 bytes at level 2: 1-4 % smaller, 10 % slower; level 1 keeps 4 (longer ones cost it time).
// Level 5 parses each run four times (program code 0.19 % smaller than with two passes, in a
// fifth more time; six passes gain nothing more, deeper trees and longer nice lengths 0.02 %).
const ParserSettings LEVELS[LZ_LEVEL_BEST] = {
    {0, false, 0, {20, 4, 32}},
    {1, false, 0, {20, 8, 48, 5}},
    {1, false, 0, {20, 20, 128, 5}},
    {-1, true, 1, {20, 16, 48}},
    {-1, true, 4, {20, 64, 128}},
};

// Tokens per piece of the block writer's cut into blocks, by level: the fast levels take coarser
// pieces, which cost them 0.05-0.1 % in size and save a fifth of the time of level 1 on program
// code (the finest pieces cost the writer more than the parse).
const uint32_t SPLIT_PIECE_TOKENS[LZ_LEVEL_BEST] = {1024, 1024, 512, 256, 256};

int clamp_level(int level) {
  return level < LZ_LEVEL_FASTEST ? LZ_LEVEL_FASTEST : level > LZ_LEVEL_BEST ? LZ_LEVEL_BEST : level;
}

constexpr uint32_t FIRST_POSITION = LZ_WINDOW_SIZE + 1;
constexpr uint32_t LITERAL_SAMPLE = 1u << 16;
// The unit of the parse on its own and of the choice between LZ and PPM blocks: large enough
// that a fresh start and a switch cost little, small enough to follow the files of an archive.
constexpr uint32_t SEGMENT = 1u << 19;
// Prices come from the blocks this many segments back: as many segments as are parsed at once.
constexpr uint64_t PRICE_LAG = 2;
constexpr size_t WRITE_BATCH = size_t{1} << 16;

template <class T, class... Args>
T* create(Args&&... args) {
  T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
  if (object == nullptr) report_memory_error();
  return object;
}

struct ParseJob {
  SegmentWorker* worker;
  const Segment* segment;
  uint32_t history_start;
  const LzPrices* prices;
};

void run_parse_job(void* p) {
  const ParseJob* job = static_cast<const ParseJob*>(p);
  job->worker->parse(*job->segment, job->history_start, *job->prices);
}

}  // namespace

LzEncoder::LzEncoder(int level, uint32_t rebase_above, uint32_t window_size)
    : window_(window_size), writer_(SPLIT_PIECE_TOKENS[clamp_level(level) - 1]), rebase_above_(rebase_above) {
  settings_ = LEVELS[clamp_level(level) - 1];
  settings_.finder.window_size = window_size;
  if (!settings_.tree) chains_ = create<HashChainFinder>(window_, settings_.finder);
  parse_pos_ = history_start_ = FIRST_POSITION;
  window_.restart(FIRST_POSITION);
  worker(0).restart(FIRST_POSITION);
}

LzEncoder::~LzEncoder() {
  delete ppm_;
  delete chooser_;
  for (SegmentWorker* w : workers_) delete w;
  for (FormedSegment& formed : formed_) delete formed.tokens;
  delete chains_;
}

void LzEncoder::set_threads(int threads) {
  workers_used_ = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
}

SegmentWorker& LzEncoder::worker(int i) {
  if (workers_[i] == nullptr) {
    // Made when first needed: a stream of PPM segments never pays for a second finder.
    workers_[i] = create<SegmentWorker>(window_, settings_, SEGMENT, chains_);
    workers_[i]->restart(history_start_);
  }
  return *workers_[i];
}

bool LzEncoder::can_use(int k) const {
  // A chain worker passes nothing; an existing tree worker is level with the stream.
  if (!settings_.tree || workers_[k] != nullptr) return true;
  // A new tree worker passes every LZ segment since the stream began, comparing each position
  // with the bytes up to a window back: the input window must still hold them.
  if (!late_workers_ok_) return false;
  for (const Segment& segment : passed_) {
    if (segment.lz) return history_start_ >= window_.base() || segment.begin - (settings_.finder.window_size - 1) >= window_.base();
  }
  return true;
}

uint32_t LzEncoder::seen_by(int i) const {
  return workers_[i] != nullptr ? workers_[i]->seen() : history_start_;
}

void LzEncoder::enable_ppm_blocks(const PpmSettings& settings) {
  if (ppm_ != nullptr) return;
  ppm_ = create<PpmBlockEncoder>(settings);
  chooser_ = create<BlockKindChooser>(settings);
}

void LzEncoder::begin_entry(bool solid) {
  fresh_literals_ = true;
  entry_first_segment_ = segment_index_;
  in_ppm_ = false;  // the entry before ended its PPM block, if any
  if (ppm_ != nullptr && !(solid && started_)) {
    // The decoder may begin at this entry: a model of its own, the first escape value, and a
    // choice of blocks that owes nothing to the entries before.
    ppm_->restart_stream();
    ppm_reset_due_ = true;
    chooser_->restart();
  }
  if (solid && started_) {
    write_formed();
    writer_.begin_entry(true);
    return;
  }
  // Whatever an entry given up on left unwritten.
  for (FormedSegment& formed : formed_) formed.records.clear();
  formed_count_ = 0;
  uint32_t start = started_ ? window_.end() + LZ_WINDOW_SIZE + 1 : FIRST_POSITION;
  started_ = true;
  if (start > rebase_above_) {
    // Nothing of the old stream is needed any more: move every table down. By whole windows,
    // so that each position keeps its slot in the finders' cyclic tables.
    uint32_t delta = (window_.end() - FIRST_POSITION) / LZ_WINDOW_SIZE * LZ_WINDOW_SIZE;
    if (delta > 0) {
      for (SegmentWorker* w : workers_) {
        if (w != nullptr) w->rebase(delta);
      }
      if (chains_ != nullptr) chains_->rebase(delta);
      start -= delta;
      rebase_count_++;
    }
  }
  window_.restart(start);
  parse_pos_ = history_start_ = start;
  for (SegmentWorker* w : workers_) {
    if (w != nullptr) w->restart(start);
  }
  passed_.clear();
  late_workers_ok_ = true;
  records_.clear();
  state_.reset();
  writer_.begin_entry(false);
}

void LzEncoder::rebase_if_needed() {
  if (parse_pos_ <= rebase_above_) return;
  // By whole windows (see begin_entry), keeping every position in use above the window size.
  uint32_t delta = parse_pos_ - FIRST_POSITION;
  if (window_.base() < delta) delta = window_.base();
  delta = delta / LZ_WINDOW_SIZE * LZ_WINDOW_SIZE;
  if (delta == 0) return;
  // Every worker catches up first: segments behind it would move below position 0. One not made
  // yet could not pass them any more.
  for (int k = 0; k < workers_used_; k++) {
    if (workers_[k] == nullptr) late_workers_ok_ = false;
  }
  for (SegmentWorker* w : workers_) {
    if (w == nullptr) continue;
    for (const Segment& segment : passed_) w->pass(segment);
  }
  passed_.clear();
  window_.rebase(delta);
  parse_pos_ -= delta;
  history_start_ = history_start_ > delta ? history_start_ - delta : 0;
  for (SegmentWorker* w : workers_) {
    if (w != nullptr) w->rebase(delta);
  }
  if (chains_ != nullptr) chains_->rebase(delta);
  for (PendingRecord& record : records_) record.segment_begin -= delta;
  rebase_count_++;
}

void LzEncoder::write(const uint8_t* data, size_t size) {
  while (size > 0) {
    rebase_if_needed();
    // A window back from the segments of the round before, which the workers that did not
    // parse them pass after the round.
    const uint32_t history = settings_.finder.window_size + SEGMENT * MAX_WORKERS;
    size_t n = window_.append(data, size, parse_pos_ > history ? parse_pos_ - history : 0);
    data += n;
    size -= n;
    code_segments(false);
  }
}

void LzEncoder::set_entry_prices() {
  if (!fresh_literals_) return;
  write_formed();  // the writer's prices are those after every segment before
  uint32_t counts[256] = {};
  uint32_t sample = window_.end() - parse_pos_;
  if (sample > LITERAL_SAMPLE) sample = LITERAL_SAMPLE;
  const uint8_t* p = window_.at(parse_pos_);
  for (uint32_t i = 0; i < sample; i++) counts[p[i]]++;
  entry_prices_ = writer_.prices();
  entry_prices_.set_literals(counts);
  fresh_literals_ = false;
}

const LzPrices& LzEncoder::prices_for(uint64_t index) {
  if (index < entry_first_segment_ + PRICE_LAG) return entry_prices_;
  return prices_after_[index % PRICE_LAG];
}

uint32_t LzEncoder::unparsed_bytes() const {
  const uint32_t ahead = window_.end() - parse_pos_;
  return ahead % SEGMENT;
}

bool LzEncoder::has_records(uint32_t segment_begin) const {
  for (const PendingRecord& record : records_) {
    if (record.segment_begin == segment_begin) return true;
  }
  return false;
}

void LzEncoder::add_filter_record(const uint8_t* record, size_t size) {
  records_.push_back(PendingRecord{window_.end() - unparsed_bytes(), std::vector<uint8_t>(record, record + size)});
}

void LzEncoder::code_segments(bool final) {
  for (;;) {
    // A round waits for one full segment per worker, so that both threads have work; which
    // segments go together never changes the bytes.
    const uint32_t ahead = window_.end() - parse_pos_;
    if (ahead == 0 || (!final && ahead < SEGMENT * static_cast<uint32_t>(workers_used_))) return;
    set_entry_prices();
    Segment round[MAX_WORKERS];
    int count = 0;
    for (uint32_t at = parse_pos_; count < workers_used_ && at < window_.end(); count++) {
      const uint32_t available = window_.end() - at;
      if (!final && available < SEGMENT) break;
      const uint32_t size = available < SEGMENT ? available : SEGMENT;
      // Filter records go into LZ blocks only.
      const bool lz = chooser_ == nullptr || has_records(at) || !chooser_->prefer_ppm(window_.at(at), size);
      round[count] = Segment{at, at + size, lz};
      at += size;
    }
    parse_round(round, count);
  }
}

void LzEncoder::parse_round(const Segment* round, int count) {
  ParseJob jobs[MAX_WORKERS];
  int job_count = 0;
  bool busy[MAX_WORKERS] = {};
  for (int i = 0; i < count; i++) {
    if (!round[i].lz) continue;
    // Any worker gives the same tokens; the one furthest along has the least to catch up.
    int pick = -1;
    for (int k = 0; k < workers_used_; k++) {
      if (!busy[k] && can_use(k) && (pick < 0 || seen_by(k) > seen_by(pick))) pick = k;
    }
    if (pick < 0) {
      // No other worker can take this segment: the round goes on as two.
      parse_round(round, i);
      parse_round(round + i, count - i);
      return;
    }
    busy[pick] = true;
    SegmentWorker& w = worker(pick);
    for (const Segment& before : passed_) w.pass(before);
    for (int k = 0; k < i; k++) w.pass(round[k]);
    jobs[job_count++] = ParseJob{&w, &round[i], history_start_, &prices_for(segment_index_ + static_cast<uint64_t>(i))};
  }
  static_assert(SEGMENT * MAX_WORKERS <= HashChainFinder::MAX_LEAD, "a round indexes further ahead than the chains keep");
  static_assert(2 * SEGMENT * MAX_WORKERS <= InputWindow::ROOM, "the input window holds no round beyond its history");
  // The segments of the round before are coded meanwhile: they need nothing of this round.
  ParallelJob writing;
  if (formed_count_ > 0) writing.start(run_write_job, this);
  if (chains_ != nullptr) {
    // Indexed ahead of the round, in stream order, so that the workers only read the chains.
    for (int i = 0; i < count; i++) {
      if (round[i].lz) chains_->index(round[i].begin, round[i].end);
    }
  }
  ParallelJob threads[MAX_WORKERS];
  for (int j = 1; j < job_count; j++) threads[j].start(run_parse_job, &jobs[j]);
  if (job_count > 0) run_parse_job(&jobs[0]);
  for (int j = 1; j < job_count; j++) threads[j].wait();
  writing.wait();

  int job = 0;
  for (int i = 0; i < count; i++) {
    LzPrices& after = prices_after_[segment_index_ % PRICE_LAG];
    if (round[i].lz) {
      const FormedSegment& formed = form_lz_segment(round[i], jobs[job++].worker->tokens());
      // Priced by the whole segment rather than by its last block: steadier, and on program code
      // 0.1 % smaller.
      uint32_t counts[lz::TABLE_LENGTHS];
      count_token_symbols(formed.tokens->data(), 0, formed.count, counts);
      after.set_from_frequencies(counts, counts + DIST_TABLE_OFFSET, counts + LOW_DIST_TABLE_OFFSET,
                                 counts + REP_LENGTH_TABLE_OFFSET);
      // One thread has no other to code on while it parses.
      if (workers_used_ == 1) write_formed();
    } else {
      write_formed();
      code_ppm_segment(round[i]);
      after = writer_.prices();
    }
    segment_index_++;
    parse_pos_ = round[i].end;
    passed_.push_back(round[i]);
  }
  // The workers that did not parse a segment pass it now, while the input window still holds
  // the bytes a tree compares with, a window back from it (it keeps one round more than a window
  // for this): a run of one-segment rounds, as small solid entries make, would otherwise leave
  // all workers but one behind by more than the window.
  for (SegmentWorker* w : workers_) {
    if (w == nullptr) continue;
    for (const Segment& segment : passed_) w->pass(segment);
  }
  // Forget the segments every worker has passed.
  uint32_t oldest = parse_pos_;
  for (int k = 0; k < workers_used_; k++) {
    if (seen_by(k) < oldest) oldest = seen_by(k);
  }
  size_t keep = 0;
  for (const Segment& segment : passed_) {
    if (segment.end > oldest) passed_[keep++] = segment;
  }
  passed_.resize(keep);
}

const LzEncoder::FormedSegment& LzEncoder::form_lz_segment(const Segment& segment, const TokenBuffer& tokens) {
  leave_ppm_block();
  FormedSegment& formed = formed_[formed_count_++];
  if (formed.tokens == nullptr) formed.tokens = create<TokenBuffer>(SEGMENT);
  size_t keep = 0;
  for (size_t i = 0; i < records_.size(); i++) {
    PendingRecord& record = records_[i];
    if (record.segment_begin == segment.begin) {
      formed.records.push_back(static_cast<std::vector<uint8_t>&&>(record.bytes));
    } else {
      // Moving a record onto itself would empty its bytes.
      if (keep != i) records_[keep] = static_cast<PendingRecord&&>(record);
      keep++;
    }
  }
  records_.resize(keep);
  formed.count = reform_tokens(tokens.data(), tokens.count(), window_.at(segment.begin), state_, formed.tokens->data());
  return formed;
}

void LzEncoder::write_formed() {
  for (int i = 0; i < formed_count_; i++) {
    FormedSegment& formed = formed_[i];
    for (const std::vector<uint8_t>& record : formed.records) writer_.queue_filter_record(record.data(), record.size());
    formed.records.clear();
    // In batches of the size the writer weighs fresh tables against going on with those in force.
    const LzToken* tokens = formed.tokens->data();
    for (size_t at = 0; at < formed.count; at += WRITE_BATCH) {
      writer_.write_tokens(tokens + at, formed.count - at < WRITE_BATCH ? formed.count - at : WRITE_BATCH);
    }
  }
  formed_count_ = 0;
}

void LzEncoder::run_write_job(void* encoder) { static_cast<LzEncoder*>(encoder)->write_formed(); }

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

void LzEncoder::code_ppm_segment(const Segment& segment) {
  if (!in_ppm_) {
    writer_.leave_block();
    ppm_->begin_block(ppm_reset_due_);
    ppm_reset_due_ = false;
    in_ppm_ = true;
  }
  ppm_->write(window_.at(segment.begin), segment.end - segment.begin);
  take_ppm_output();
  ppm_bytes_ += segment.end - segment.begin;
}

void LzEncoder::end_entry(bool next_continues) {
  code_segments(true);
  write_formed();
  if (in_ppm_) {
    // The next entry, solid or not, starts with a block header of its own.
    ppm_->end_entry(next_continues);
    take_ppm_output();
    return;
  }
  writer_.end_entry(!next_continues);
}
