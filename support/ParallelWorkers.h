#pragma once
#include <new>

#include <oneapi/tbb/global_control.h>

// Held by main for the life of the program: on leaving it waits for the
// parallel loops' worker threads to end while the libraries they used are
// still loaded, so no worker's thread-local clean-up runs during exit.
// The executable links oneTBB.
class TParallelWorkersScope {
public:
  TParallelWorkersScope() : fHandle(tbb::attach{}) {}
  ~TParallelWorkersScope() { (void)tbb::finalize(fHandle, std::nothrow); }
  TParallelWorkersScope(const TParallelWorkersScope&) = delete;
  TParallelWorkersScope& operator=(const TParallelWorkersScope&) = delete;

private:
  tbb::task_scheduler_handle fHandle;
};
