// FileBatchPacker. The threads take the next item from a shared counter, so a long file on one
// thread does not hold back the small ones behind it.
#include "pack/file_batch.h"

#include <atomic>
#include <new>

#include "fs/error_reporter.h"
#include "fs/parallel_job.h"

namespace {

// One lane's arguments, passed through the thread's void pointer; next is the counter shared by
// every lane of one pack call.
struct LaneJob {
  LzEncoder* encoder;
  PackOptions options;
  BatchItem* items;
  size_t count;
  std::atomic<size_t>* next;
};

void run_lane(void* p) {
  LaneJob* job = static_cast<LaneJob*>(p);
  for (;;) {
    // fetch_add hands each index to exactly one lane, so no two threads write the same item's
    // packed data.
    const size_t k = job->next->fetch_add(1);
    if (k >= job->count) return;
    BatchItem& item = job->items[k];
    if (item.source != nullptr) pack_to_memory(*job->encoder, item.expected_size, *item.source, job->options, item.packed);
  }
}

}  // namespace

FileBatchPacker::FileBatchPacker(LzEncoder& encoder, FilterStage* filters, int level, const PpmSettings* ppm,
                                 int threads, int stream_threads)
    : stream_threads_(stream_threads) {
  lanes_[0].encoder = &encoder;
  lanes_[0].filters = filters;
  // Clamped to 1..MAX_LANES; lane 0 borrows the caller's encoder and filters and is never deleted
  // here.
  lane_count_ = threads < 1 ? 1 : threads > MAX_LANES ? MAX_LANES : threads;
  for (int i = 1; i < lane_count_; i++) {
    Lane& lane = lanes_[i];
    lane.owned = true;
    lane.encoder = new (std::nothrow) LzEncoder(level);
    if (lane.encoder == nullptr) report_memory_error();
    // Extra lanes parse on a single thread each, and get a FilterStage only when the caller passed
    // filters.
    lane.encoder->set_threads(1);
    if (ppm != nullptr) lane.encoder->enable_ppm_blocks(*ppm);
    if (filters != nullptr) {
      lane.filters = new (std::nothrow) FilterStage(*lane.encoder);
      if (lane.filters == nullptr) report_memory_error();
    }
  }
}

FileBatchPacker::~FileBatchPacker() {
  for (Lane& lane : lanes_) {
    // Only lanes built in the constructor are deleted; lane 0's objects belong to the caller.
    if (!lane.owned) continue;
    delete lane.filters;
    delete lane.encoder;
  }
}

void FileBatchPacker::pack(BatchItem* items, size_t count, const PackOptions& options) {
  std::atomic<size_t> next{0};
  LaneJob jobs[MAX_LANES];
  for (int i = 0; i < lane_count_; i++) {
    PackOptions own = options;
    // Each lane filters through its own stage, never through another lane's.
    own.filters = lanes_[i].filters;
    jobs[i] = LaneJob{lanes_[i].encoder, own, items, count, &next};
  }
  // One thread per lane already: a small file's segments are not split further.
  lanes_[0].encoder->set_threads(1);
  ParallelJob threads[MAX_LANES];
  for (int i = 1; i < lane_count_; i++) threads[i].start(run_lane, &jobs[i]);
  // The calling thread works as lane 0; waiting for every started thread keeps next and jobs, both
  // on this stack, alive while they are used.
  run_lane(&jobs[0]);
  for (int i = 1; i < lane_count_; i++) threads[i].wait();
  // Lane 0's encoder gets back the thread count it parses one stream with.
  lanes_[0].encoder->set_threads(stream_threads_);
}
