#pragma once
#include <algorithm>
#include <cstdint>

#include <tbb/task_arena.h>

#include "model/ParallelLoop.h"
#include "optimizer/OptCriteria.h"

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
  tbb::task_arena arena(std::max(1, criteria.CoreCount()));
  arena.execute([&] { ParallelForEach(n, body); });
}
