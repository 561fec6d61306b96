// The optimizer scope and the optimizer's parallel loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include "OptTestSupport.h"
#include "model/Territory.h"
#include "optimizer/OptParallel.h"
#include "optimizer/OptScope.h"

// The first two cases pin the limit: 50 zip codes with data are too few for 10 territories and 51
// are enough, so there must be more than five per territory. With no territories the same rule
// asks for more than zero.
TEST(OptScope, EnoughZipsWithData)
{
  struct Case {
    const char* name;
    std::int32_t territories, withData, zero, negative;
    bool enough;
  } cases[] = {
      {"51 for 10 territories", 10, 51, 0, 0, true},
      {"50 for 10 territories", 10, 50, 0, 0, false},
      {"zero and negative values do not count", 10, 50, 20, 20, false},
      {"no territories: one zip code with data", 0, 1, 3, 0, true},
      {"no territories, no data", 0, 0, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scope stores bare pointers, so the owning vector is declared first and outlives it.
    std::vector<std::unique_ptr<TZipcode>> zips;
    TOptScope scope;
    const auto add = [&](double numeric, double account) {
      zips.push_back(MakeZip(QString::number(zips.size()), 0, 0, 0, 2));
      zips.back()->SetNumbericData(1, numeric);
      zips.back()->SetAccountData(1, account);
      // Every zip code has a positive value here, so a count that read the wrong column would also
      // take in the zero and negative ones.
      zips.back()->SetNumbericData(0, 100);  // another column
      scope.Zipcodes().push_back(zips.back().get());
    };
    for (std::int32_t i = 0; i < c.zero; ++i)
      add(i % 2 ? 0 : 5, i % 2 ? 0 : -5);  // numeric plus account data is 0
    // Even entries have only numeric data and odd ones only account data; either source must be
    // enough to count.
    for (std::int32_t i = 0; i < c.withData; ++i)
      add(i % 2 ? 0 : 1, i % 2 ? 2 : 0);
    for (std::int32_t i = 0; i < c.negative; ++i)
      add(-1, 0);
    scope.SetTerritoryCount(c.territories);
    EXPECT_EQ(scope.EnoughZipsWithData(1), c.enough);
    EXPECT_FALSE(scope.EnoughZipsWithData(5));  // a column no zip code has
  }
}

TEST(OptScope, AddTerritoryAndZipsKeepsTheSetOrder)
{
  std::vector<std::unique_ptr<TZipcode>> zips;
  for (int i = 0; i < 6; ++i)
    zips.push_back(MakeZip(QString::number(i), i, 0));
  TTerritory a("A", 1, 1), b("B", 1, 1);
  TTerritoryZips first, second;
  // The order is deliberately unsorted, so a scope that sorted by ID or longitude would fail the
  // comparison below.
  for (int i : {4, 1, 3})
    first.Add(zips[std::size_t(i)].get());
  for (int i : {5, 0})
    second.Add(zips[std::size_t(i)].get());
  a.AssignZips(first, false);
  b.AssignZips(second, false);
  TOptScope scope;
  // A stale count that adding territories must replace: the result is 2, neither 9 nor 11.
  scope.SetTerritoryCount(9);
  scope.AddTerritoryAndZips(&a);
  scope.AddTerritoryAndZips(&b);
  EXPECT_EQ(scope.TerritoryCount(), 2);
  EXPECT_EQ(scope.Territories(), (TSimpleTerritoryList{&a, &b}));
  std::vector<TZipcode*> expected;
  for (int i : {4, 1, 3, 5, 0})
    expected.push_back(zips[std::size_t(i)].get());
  EXPECT_EQ(scope.Zipcodes(), expected);
  a.UnassignZips(a.Zipcodes(), false);
  b.UnassignZips(b.Zipcodes(), false);
}

TEST(OptParallelFor, SingleProcessorRunsInOrderOnTheCaller)
{
  TOptCriteria criteria;
  criteria.SetMultiCore(mcSingleProcessor);
  // Neither this vector nor sameThread is locked, which holds only while all bodies run on one
  // thread.
  std::vector<std::int32_t> order;
  const auto caller = std::this_thread::get_id();
  bool sameThread = true;
  OptParallelFor(criteria, 50, [&](std::int32_t i) {
    order.push_back(i);
    sameThread = sameThread && std::this_thread::get_id() == caller;
  });
  std::vector<std::int32_t> expected(50);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(sameThread);
  // A count of zero must not call the body even once.
  OptParallelFor(criteria, 0, [&](std::int32_t) { ADD_FAILURE(); });
}

TEST(OptParallelFor, EveryBodyRunsAndTheLowestFailureReachesTheCaller)
{
  for (TMultCoreType mode : {mcSingleProcessor, mcAllProcessors, mcUserDefined}) {
    SCOPED_TRACE(int(mode));
    TOptCriteria criteria;
    criteria.SetMultiCore(mode);
    if (mode == mcUserDefined)
      criteria.SetCoreCount(2);
    std::vector<std::atomic<int>> runs(200);
    try {
      OptParallelFor(criteria, 200, [&](std::int32_t i) {
        ++runs[std::size_t(i)];
        // With several threads 150 or 90 may throw before 37, so the loop has to choose by index
        // and not by time.
        if (i == 150 || i == 37 || i == 90)
          throw std::runtime_error("failed at " + std::to_string(i));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "failed at 37");
    }
    // A failure does not cancel the rest: indices after 37 still run exactly once, on a single
    // processor too.
    for (const auto& r : runs)
      EXPECT_EQ(r.load(), 1);
  }
}

TEST(OptParallelFor, UsesAtMostTheCoreCount)
{
  // On two processors the hardware alone could keep the peak at 2, and the limit would go
  // untested.
  if (TOptCriteria::ProcessorCount() < 3)
    GTEST_SKIP() << "needs three processors";
  TOptCriteria criteria;
  criteria.SetCoreCount(2);
  ASSERT_EQ(criteria.MultiCore(), mcUserDefined);
  std::atomic<int> running{0}, most{0};
  OptParallelFor(criteria, 64, [&](std::int32_t) {
    const int now = ++running;
    // Raises the maximum without a lock. A failed exchange reloads seen, so if another thread has
    // already stored 2, a thread with now = 2 leaves the loop.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
      ;
    // Holds each body open long enough for bodies to overlap, so that a worker too many would show
    // in the peak.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
  });
  EXPECT_LE(most.load(), 2);
  // Two at once is not demanded, since scheduling may let one worker take all the work.
  EXPECT_GE(most.load(), 1);
}
