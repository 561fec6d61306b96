#pragma once
#include <algorithm>
#include <cstdint>

#include <tbb/task_arena.h>

#include "model/ParallelLoop.h"
#include "optimizer/OptCriteria.h"

#if defined(__SANITIZE_THREAD__)
#include <atomic>
#include <thread>
#include <vector>
#endif

// The optimizer's one parallel loop: body(i) for every i in [0, n), on
// CoreCount threads, or in index order on the calling thread when the
// criteria ask for a single processor. Every call runs even when others
// throw; the exception of the lowest failing index reaches the caller.
template <class Body> void OptParallelFor(const TOptCriteria& criteria, std::int32_t n, const Body& body)
{
  if (n <= 0)
    return;
  if (criteria.MultiCore() == mcSingleProcessor) {
    TLowestFailure failure(n);
    for (std::int32_t i = 0; i < n; ++i)
      failure.Run(i, body);
    failure.Rethrow();
    return;
  }
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer does not see the synchronisation inside oneTBB (built
  // without it), so its builds run the bodies on plain threads, whose start
  // and join it does see: what it reports is then the bodies' own doing.
  TLowestFailure failure(n);
  std::atomic<std::int32_t> next{0};
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < std::min(std::max(1, criteria.CoreCount()), n); ++t)
    threads.emplace_back([&] {
      for (std::int32_t i = next++; i < n; i = next++)
        failure.Run(i, body);
    });
  for (std::thread& thread : threads)
    thread.join();
  failure.Rethrow();
#else
  tbb::task_arena arena(std::max(1, criteria.CoreCount()));
  arena.execute([&] { ParallelForEach(n, body); });
#endif
}
