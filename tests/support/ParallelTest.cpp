/*
 * Checks the par wrappers by running small bodies and comparing what they leave behind: visit
 * counts, collected order, joined vectors, thrown exceptions. Bodies may run on several threads at
 * once, so they share only atomics or elements of their own, except where one thread is allowed.
 * Results are read after the call or wait() has returned.
 */
#include "support/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/global_control.h>

// The constructs keep oneTBB's contract in every build, the sanitizer's
// included: each position once, a body's
// exception on the caller, a reduction joined in range order, a group's
// tasks ended by wait().

TEST(Parallel, ForVisitsEveryPositionOnce)
{
  for (const std::size_t grain : {std::size_t(1), std::size_t(7), std::size_t(1024)}) {
    std::vector<std::atomic<int>> visits(5000);
    std::atomic<bool> empty{false};
    par::parallel_for(par::blocked_range<std::size_t>(0, visits.size(), grain),
                      [&](const par::blocked_range<std::size_t>& range) {
                        if (range.empty())
                          empty = true;
                        for (std::size_t i = range.begin(); i != range.end(); ++i)
                          visits[i]++;
                      });
    EXPECT_FALSE(empty) << grain;
    for (std::size_t i = 0; i < visits.size(); ++i)
      ASSERT_EQ(visits[i], 1) << grain << " at " << i;
  }
  // The range starts at 10, so the first ten counters have to stay 0.
  std::vector<std::atomic<int>> visits(300);
  par::parallel_for(std::int32_t(10), std::int32_t(300), [&](std::int32_t i) { visits[std::size_t(i)]++; });
  par::parallel_for(5, 5, [&](int) { ADD_FAILURE() << "an empty range has no positions"; });
  for (std::size_t i = 0; i < visits.size(); ++i)
    ASSERT_EQ(visits[i], i < 10 ? 0 : 1) << i;
}

TEST(Parallel, OneThreadAllowedRunsThePositionsInOrder)
{
  // The limit holds while this object lives. It is what lets the body push into a plain vector.
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  std::vector<int> order;
  par::parallel_for(par::blocked_range<int>(0, 9, 1), [&](const par::blocked_range<int>& range) {
    for (int i = range.begin(); i != range.end(); ++i)
      order.push_back(i);
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Parallel, BodyExceptionReachesTheCaller)
{
  EXPECT_THROW(par::parallel_for(0, 100, [](int i) {
    if (i == 50)
      throw std::runtime_error("at 50");
  }), std::runtime_error);
  par::task_group group;
  // The exception is kept in the group until wait() throws it again.
  group.run([] { throw std::runtime_error("task"); });
  EXPECT_THROW(group.wait(), std::runtime_error);
}

TEST(Parallel, ReduceJoinsInRangeOrder)
{
  // The body appends to the vector it is handed, and the join puts the right part after the left.
  // Exchanging a and b would break the order, since joining is not commutative.
  const auto all = par::parallel_reduce(
      par::blocked_range<int>(0, 20000, 512), std::vector<int>(),
      [](const par::blocked_range<int>& range, std::vector<int> values) {
        for (int i = range.begin(); i != range.end(); ++i)
          values.push_back(i);
        return values;
      },
      [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
      });
  std::vector<int> expected(20000);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(all, expected);
}

TEST(Parallel, SortOrdersByTheComparison)
{
  std::vector<int> values(10000);
  // 10007 is prime and larger than the count, so the values are distinct and out of order: 0,
  // 7919, 5831.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = int((i * 7919) % 10007);
  par::parallel_sort(values.begin(), values.end(), std::greater<int>());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end(), std::greater<int>()));
  par::parallel_sort(values.begin(), values.end());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(Parallel, GroupWaitEndsEveryTask)
{
  par::task_group group;
  std::vector<int> done(8, 0);
  // i is copied because the loop changes it while tasks may still run.
  for (int i = 0; i < 8; ++i)
    group.run([&, i] { done[std::size_t(i)] = i + 1; });
  group.wait();
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A group can be filled again after wait().
  group.run([&] { done[0] = 0; });
  group.wait();
  EXPECT_EQ(done[0], 0);
}
