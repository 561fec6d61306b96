#pragma once
// The product's parallel constructs, under oneTBB's names: par::parallel_for,
// par::parallel_reduce, par::parallel_sort, par::task_group, par::blocked_range.
// They are oneTBB's own, except in a ThreadSanitizer build: oneTBB hands a task
// to a worker under standalone fences, which GCC's ThreadSanitizer does not
// model, so every read of a task's data on the worker would be reported. There
// the same calls run their work on plain threads, started and joined before
// the call returns, whose hand-over the sanitizer sees; what it reports is then
// the bodies' own doing.
#include <tbb/blocked_range.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#if !defined(__SANITIZE_THREAD__)

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

namespace par {
using tbb::blocked_range;
using tbb::parallel_for;
using tbb::parallel_reduce;
using tbb::parallel_sort;
using tbb::simple_partitioner;
using tbb::task_group;
namespace this_task_arena = tbb::this_task_arena;
} // namespace par

#else

#include <tbb/global_control.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace par {
using tbb::blocked_range;
using tbb::simple_partitioner;
namespace this_task_arena = tbb::this_task_arena;

namespace sanitized {

// The threads a loop may use: those of the arena it runs in, no more than a
// global_control allows (a test's one thread gives the serial order).
inline std::size_t Lanes()
{
  const std::size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::max<std::size_t>(1, std::min(std::size_t(std::max(1, this_task_arena::max_concurrency())), allowed));
}

// The first exception of several threads, rethrown after they have ended.
class TFirstFailure {
public:
  template <class F> void Run(const F& f)
  {
    try {
      f();
    } catch (...) {
      std::lock_guard<std::mutex> lock(fGuard);
      if (!fFirst)
        fFirst = std::current_exception();
    }
  }
  void Rethrow()
  {
    if (std::exception_ptr first = std::exchange(fFirst, nullptr))
      std::rethrow_exception(first);
  }

private:
  std::mutex fGuard;
  std::exception_ptr fFirst;
};

// Cuts range into at most as many shares as the loop may use threads, none
// smaller than the grain size, and runs share(k, pieces of share k) for each
// on a thread of its own (the first on the caller's); no piece is larger than
// the grain size, as with oneTBB's simple_partitioner. Returns the count of
// shares once all have ended, the first exception rethrown.
template <class Value, class Share> std::size_t RunShares(const blocked_range<Value>& range, const Share& share)
{
  const std::size_t size = range.size();
  const std::size_t grain = std::max<std::size_t>(1, range.grainsize());
  const std::size_t lanes = Lanes();
  const std::size_t shares = std::max<std::size_t>(1, std::min(lanes, (size + grain - 1) / grain));
  auto run = [&](std::size_t k) {
    const Value first = range.begin() + Value(size * k / shares);
    const Value last = range.begin() + Value(size * (k + 1) / shares);
    share(k, [&](const auto& piece) {
      for (Value at = first; at < last;) {
        const Value end = std::size_t(last - at) > grain ? at + Value(grain) : last;
        piece(blocked_range<Value>(at, end, grain));
        at = end;
      }
    });
  };
  if (shares == 1) {
    run(0);
    return 1;
  }
  TFirstFailure failure;
  std::vector<std::thread> threads;
  threads.reserve(shares - 1);
  for (std::size_t k = 1; k < shares; ++k)
    threads.emplace_back([&, k] { failure.Run([&] { run(k); }); });
  failure.Run([&] { run(0); });
  for (std::thread& thread : threads)
    thread.join();
  failure.Rethrow();
  return shares;
}

} // namespace sanitized

template <class Value, class Body> void parallel_for(const blocked_range<Value>& range, const Body& body)
{
  sanitized::RunShares(range, [&](std::size_t, const auto& pieces) { pieces([&](const blocked_range<Value>& piece) { body(piece); }); });
}

template <class Value, class Body, class Partitioner>
void parallel_for(const blocked_range<Value>& range, const Body& body, const Partitioner&)
{
  parallel_for(range, body);
}

template <class Index, class Function> void parallel_for(Index first, Index last, const Function& f)
{
  if (!(first < last))
    return;
  parallel_for(blocked_range<Index>(first, last, 1), [&](const blocked_range<Index>& range) {
    for (Index i = range.begin(); i < range.end(); ++i)
      f(i);
  });
}

// Each share folds its pieces from the identity; the shares' values are then
// joined in range order, as oneTBB joins them.
template <class Value, class Result, class RealBody, class Reduction>
Result parallel_reduce(const blocked_range<Value>& range, const Result& identity, const RealBody& realBody,
                       const Reduction& reduction)
{
  std::vector<Result> values(sanitized::Lanes(), identity);
  const std::size_t shares = sanitized::RunShares(range, [&](std::size_t k, const auto& pieces) {
    pieces([&](const blocked_range<Value>& piece) { values[k] = realBody(piece, static_cast<const Result&>(values[k])); });
  });
  Result result = std::move(values[0]);
  for (std::size_t k = 1; k < shares; ++k)
    result = reduction(static_cast<const Result&>(result), static_cast<const Result&>(values[k]));
  return result;
}

template <class Iterator> void parallel_sort(Iterator begin, Iterator end) { std::sort(begin, end); }

template <class Iterator, class Compare> void parallel_sort(Iterator begin, Iterator end, const Compare& less)
{
  std::sort(begin, end, less);
}

// Each task on a thread of its own, joined by wait() (or by the destructor,
// which drops a failure no wait() took). The group's own thread runs its
// tasks; a task does not run more tasks of its group.
class task_group {
public:
  task_group() = default;
  task_group(const task_group&) = delete;
  task_group& operator=(const task_group&) = delete;
  ~task_group() { Join(); }

  template <class F> void run(F&& f)
  {
    fThreads.emplace_back([this, task = std::function<void()>(std::forward<F>(f))] { fFailure.Run(task); });
  }

  tbb::task_group_status wait()
  {
    Join();
    fFailure.Rethrow();
    return tbb::task_group_status::complete;
  }

private:
  void Join()
  {
    for (std::thread& thread : fThreads)
      thread.join();
    fThreads.clear();
  }

  std::vector<std::thread> fThreads;
  sanitized::TFirstFailure fFailure;
};

} // namespace par

#endif
