// ParallelJob on POSIX threads.
#include "fs/parallel_job.h"

#include <pthread.h>
#include <unistd.h>

#include <new>

namespace {

struct Call {
  ParallelJob::Function function;
  void* argument;
};

// Thread entry: runs the call, then frees the Call that start allocated.
void* run_call(void* p) {
  Call* call = static_cast<Call*>(p);
  call->function(call->argument);
  delete call;
  return nullptr;
}

}  // namespace

void ParallelJob::start(Function function, void* argument) {
  // Joins any earlier thread first.
  wait();
  Call* call = new (std::nothrow) Call{function, argument};
  pthread_t thread;
  // On allocation or thread failure the call runs synchronously here and running_ stays false, so
  // wait does nothing.
  if (call == nullptr || pthread_create(&thread, nullptr, run_call, call) != 0) {
    delete call;
    function(argument);
    return;
  }
  thread_ = static_cast<uintptr_t>(thread);
  running_ = true;
}

void ParallelJob::wait() {
  if (!running_) return;
  pthread_join(static_cast<pthread_t>(thread_), nullptr);
  running_ = false;
}

int processor_count() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // Clamps to 1..1024; sysconf's -1 error result becomes 1.
  return n < 1 ? 1 : n > 1024 ? 1024 : static_cast<int>(n);
}
