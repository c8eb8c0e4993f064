// ParallelJob on Windows threads.
#include "fs/parallel_job.h"

#include <windows.h>

#include <new>

namespace {

struct Call {
  ParallelJob::Function function;
  void* argument;
};

DWORD WINAPI run_call(void* p) {
  Call* call = static_cast<Call*>(p);
  call->function(call->argument);
  delete call;
  return 0;
}

}  // namespace

void ParallelJob::start(Function function, void* argument) {
  // Joins and closes any earlier thread first.
  wait();
  Call* call = new (std::nothrow) Call{function, argument};
  // CreateThread is tried only when allocation succeeded; either failure leaves a null handle and
  // runs the call synchronously.
  HANDLE thread = call == nullptr ? nullptr : CreateThread(nullptr, 0, run_call, call, 0, nullptr);
  if (thread == nullptr) {
    delete call;
    function(argument);
    return;
  }
  thread_ = reinterpret_cast<uintptr_t>(thread);
  running_ = true;
}

void ParallelJob::wait() {
  if (!running_) return;
  HANDLE thread = reinterpret_cast<HANDLE>(thread_);
  WaitForSingleObject(thread, INFINITE);
  // Closes the handle after the join; clearing running_ makes repeat waits no-ops.
  CloseHandle(thread);
  running_ = false;
}

int processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Reports at least 1, with no upper clamp.
  return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}
