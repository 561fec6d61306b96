#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "support/Parallel.h"

// The exception of the lowest failing position of a parallel loop, kept
// while the other calls go on.
class TLowestFailure {
public:
  explicit TLowestFailure(std::int32_t count) : fAt(count) {}
  template <class Body> void Run(std::int32_t i, const Body& body)
  {
    try {
      body(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(fGuard);
      if (i < fAt) {
        fAt = i;
        fFirst = std::current_exception();
      }
    }
  }
  void Rethrow() const
  {
    if (fFirst)
      std::rethrow_exception(fFirst);
  }

private:
  std::mutex fGuard;
  std::exception_ptr fFirst;
  std::int32_t fAt;
};

// Runs body(i) for every i in [0, count) on the thread pool and returns when
// all calls have ended. Every call runs even when others throw; the exception
// of the lowest failing position is rethrown on the caller's thread after the
// loop.
template <class Body> void ParallelForEach(std::int32_t count, const Body& body)
{
  if (count <= 0)
    return;
  TLowestFailure failure(count);
  par::parallel_for(par::blocked_range<std::int32_t>(0, count, 1), [&](const par::blocked_range<std::int32_t>& range) {
    for (std::int32_t i = range.begin(); i != range.end(); ++i)
      failure.Run(i, body);
  });
  failure.Rethrow();
}

// As ParallelForEach, but the calls start in order of decreasing cost(i)
// (ties in position order): a few long calls then start first instead of
// last, so the loop ends soon after the longest. Every thread of the pool
// takes the next call in that order when it is free.
template <class Cost, class Body> void ParallelForEachLongestFirst(std::int32_t count, const Cost& cost, const Body& body)
{
  if (count <= 0)
    return;
  std::vector<std::pair<double, std::int32_t>> order;
  order.reserve(std::size_t(count));
  for (std::int32_t i = 0; i < count; ++i)
    order.emplace_back(-double(cost(i)), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::atomic<std::int32_t> next{0};
  const std::int32_t lanes = std::min<std::int32_t>(count, std::int32_t(par::this_task_arena::max_concurrency()));
  TLowestFailure failure(count);
  par::parallel_for(
      par::blocked_range<std::int32_t>(0, std::max<std::int32_t>(1, lanes), 1),
      [&](const par::blocked_range<std::int32_t>&) {
        for (std::int32_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
          failure.Run(order[std::size_t(k)].second, body);
      },
      par::simple_partitioner());
  failure.Rethrow();
}
