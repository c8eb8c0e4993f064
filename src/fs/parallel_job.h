// ParallelJob: one function run on a thread of its own while the caller does other work; wait
// returns once it has finished. Where no thread can be made, start runs the function at once,
// so callers get the same result either way, only later.
#pragma once

#include <stdint.h>

class ParallelJob {
 public:
  using Function = void (*)(void* argument);

  ParallelJob() = default;
  ~ParallelJob() { wait(); }
  ParallelJob(const ParallelJob&) = delete;
  ParallelJob& operator=(const ParallelJob&) = delete;

  void start(Function function, void* argument);
  void wait();

 private:
  uintptr_t thread_ = 0;
  bool running_ = false;
};

// Processors the system lets this process use; at least 1.
int processor_count();
