// SegmentWorker: one segment's parse, and the finder kept level with the stream.
#include "pack/segment_worker.h"

#include <new>

#include "fs/error_reporter.h"

namespace {

// Allocates without throwing; on failure report_memory_error is called and null is returned.
template <class T, class... Args>
T* create(Args&&... args) {
  T* object = new (std::nothrow) T(static_cast<Args&&>(args)...);
  if (object == nullptr) report_memory_error();
  return object;
}

}  // namespace

// With s.tree the worker owns a binary tree finder and an optimal parser over it; otherwise it
// owns only a lazy parser over the shared hash chains, which it never deletes.
SegmentWorker::SegmentWorker(const InputWindow& window, const ParserSettings& s, size_t token_capacity,
                             const HashChainFinder* chains)
    : tokens_(token_capacity) {
  if (s.tree) {
    tree_finder_ = create<BinaryTreeFinder>(window, s.finder);
    optimal_parser_ = create<OptimalParser<BinaryTreeFinder>>(*tree_finder_, window, s.passes, s.finder.nice_length);
  } else {
    lazy_parser_ = create<LazyParser<HashChainFinder>>(*chains, window, s.lazy_steps, s.finder.nice_length);
  }
}

// The optimal parser holds a reference to the tree finder, so the finder goes last; the pointers
// never created are null.
SegmentWorker::~SegmentWorker() {
  delete lazy_parser_;
  delete optimal_parser_;
  delete tree_finder_;
}

// Feeds positions into the tree finder without parsing them, so later matches can reach back into
// them; lazy parsing needs nothing here.
void SegmentWorker::insert(uint32_t from, uint32_t end) {
  if (tree_finder_) {
    for (uint32_t p = from; p < end; p++) tree_finder_->skip(p, max_length_at(p, end));
  }
}

// A segment this worker does not parse: only LZ segments are inserted, from whichever of seen_ and
// begin is later, so no position goes in twice. With seen_ 100 and a segment 80..200, positions
// 100..199 are inserted.
void SegmentWorker::pass(const Segment& segment) {
  if (segment.end <= seen_) return;
  if (segment.lz) insert(seen_ > segment.begin ? seen_ : segment.begin, segment.end);
  seen_ = segment.end;
}

void SegmentWorker::parse(const Segment& segment, uint32_t history_start, const LzPrices& prices) {
  tokens_.clear();
  LzState state;
  uint32_t pos = segment.begin;
  // Matches end with the segment: the next one is parsed apart and may be a PPM block.
  const ParseRange range{segment.end, segment.end, history_start};
  if (optimal_parser_) {
    optimal_parser_->restart(pos);
    while (pos < segment.end) optimal_parser_->parse(pos, range, state, prices, tokens_);
  } else {
    lazy_parser_->restart();
    while (pos < segment.end) lazy_parser_->parse(pos, range, state, prices, tokens_, tokens_.room() + tokens_.count());
  }
  seen_ = segment.end;
}

void SegmentWorker::restart(uint32_t pos) { seen_ = pos; }

// Window positions move down by delta, so seen_ moves with them.
void SegmentWorker::rebase(uint32_t delta) {
  if (tree_finder_) tree_finder_->rebase(delta);
  seen_ -= delta;
}
