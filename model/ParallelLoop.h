#pragma once
#include <cstdint>
#include <exception>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

// Runs body(i) for every i in [0, count) on the thread pool and returns when
// all calls have ended. Every call runs even when others throw; the exception
// of the lowest failing position is rethrown on the caller's thread after the
// loop.
template <class Body> void ParallelForEach(std::int32_t count, const Body& body)
{
  if (count <= 0)
    return;
  std::mutex guard;
  std::exception_ptr first;
  std::int32_t firstAt = count;
  tbb::parallel_for(tbb::blocked_range<std::int32_t>(0, count, 1), [&](const tbb::blocked_range<std::int32_t>& range) {
    for (std::int32_t i = range.begin(); i != range.end(); ++i) {
      try {
        body(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(guard);
        if (i < firstAt) {
          firstAt = i;
          first = std::current_exception();
        }
      }
    }
  });
  if (first)
    std::rethrow_exception(first);
}
