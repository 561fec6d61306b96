// Territory pairs and the pair search: the edge cases on small grids, the
// checks after every iteration of a 200 x 200 run, one assignment on 1 and
// on 8 cores.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "OptGrid.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptFirstPass.h"
#include "optimizer/OptPair.h"
#include "optimizer/OptSearch.h"
#include "support/Random.h"

namespace {

TOptCriteria SearchCriteria(std::int32_t cores, TDepthOfOptimization depth = dooExhancedShapeAndBalance)
{
  TOptCriteria c;
  c.SetDepthOfOptimization(depth);
  c.SetCoreCount(cores);
  c.SetLowerTolerance(-0.1);
  c.SetUpperTolerance(0.1);
  return c;
}

// Territories of the given cells (column, row) of the grid, indexed by
// position.
void Assign(TOptTerritoryList& list, const TOptGrid& grid, const std::vector<std::vector<std::pair<int, int>>>& cells)
{
  for (const auto& territory : cells) {
    TOptTerritory* t = list.Add();
    t->SetIndex(list.Count() - 1);
    for (const auto& [c, r] : territory)
      t->AddZip(grid.Opt(c, r));
  }
}

std::vector<QString> Members(const TOptTerritory& t)
{
  std::vector<QString> out;
  for (const TOptZipcode* z : t.Zipcodes())
    out.push_back(z->ID());
  std::sort(out.begin(), out.end());
  return out;
}

// The first pass on a grid, then the search.
struct TRun {
  TOptGrid fGrid;
  TOptTerritoryList fTerritories;
  TIslandList fIslands;

  TRun(int side, int territories, const std::function<double(int, int)>& value)
      : fGrid(side, side, -100, 30, 0.05, value)
  {
    for (int i = 0; i < territories; ++i)
      fTerritories.Add();
  }
  void FirstPass(const TOptCriteria& criteria)
  {
    TOptFirstPass pass(fGrid.fList, fTerritories, fIslands, criteria);
    pass.Execute();
  }
};

double CityValue(int c, int r)
{
  const double dx = c - 60, dy = r - 130;
  return 1 + 40 * std::exp(-(dx * dx + dy * dy) / 200) + double((c * 31 + r * 17) % 5);
}

}  // namespace

TEST(OptPair, SecondExecuteIsAHistoryHit)
{
  TOptGrid grid(4, 2, 0, 0, 1, [](int c, int) { return 1.0 + c; });
  TOptTerritoryList list;
  Assign(list, grid, {{{0, 0}, {0, 1}, {1, 0}}, {{1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}});
  TOptPair pair(list[0], list[1]);
  EXPECT_FALSE(pair.InHistory());
  pair.Execute(true);
  EXPECT_TRUE(pair.Processed());
  EXPECT_TRUE(pair.InHistory());
  const auto a = Members(*list[0]), b = Members(*list[1]);
  const std::uint64_t h1 = list[0]->Hash(), h2 = list[1]->Hash();
  pair.Execute(true);
  EXPECT_EQ(Members(*list[0]), a);
  EXPECT_EQ(Members(*list[1]), b);
  EXPECT_EQ(list[0]->Hash(), h1);
  EXPECT_EQ(list[1]->Hash(), h2);
  ExpectPartition(grid.fList, list);
}

TEST(OptPair, SplitCases)
{
  struct TCase {
    const char* fName;
    int fColumns;
    std::vector<double> fValues;
    std::vector<std::vector<std::pair<int, int>>> fBefore;
    std::vector<std::vector<std::pair<int, int>>> fAfter;  // by Territory1, Territory2
    bool fExchanged;
  };
  const TCase cases[] = {
      // One zip code each: the one territory 2 takes is a border zip code
      // and goes back to the lighter side.
      {"one each", 2, {1, 1}, {{{0, 0}}, {{1, 0}}}, {{{0, 0}}, {{1, 0}}}, false},
      // No line: the union order (territory 1's, then territory 2's); on
      // equal values territory 1 steps, the last cell is a border cell.
      {"values zero", 4, {0, 0, 0, 0}, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}}, {{{0, 0}, {1, 0}, {2, 0}}, {{3, 0}}}, false},
      // The order starts in territory 2: the two exchange.
      {"exchange", 4, {1, 1, 1, 1}, {{{2, 0}, {3, 0}}, {{0, 0}, {1, 0}}}, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}}, true},
      // A cell no end reaches would drop out: the split is undone.
      {"unreachable", 3, {1, 1, 1}, {{{0, 0}, {1, 0}}, {{2, 0}}}, {{{0, 0}, {1, 0}}, {{2, 0}}}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    TOptGrid grid(c.fColumns, 1, 0, 0, 1, [&](int col, int) { return c.fValues[std::size_t(col)]; });
    if (std::string(c.fName) == "unreachable")
      for (TOptZipcode* z : grid.fList)
        z->Neighbors().clear();
    TOptTerritoryList list;
    Assign(list, grid, c.fBefore);
    TOptPair pair(list[0], list[1]);
    pair.Execute(true);
    EXPECT_EQ(pair.Territory1() == list[1], c.fExchanged);
    TOptTerritoryList expected;
    TOptGrid shadow(c.fColumns, 1, 0, 0, 1);
    for (std::size_t side = 0; side < 2; ++side) {
      std::vector<QString> want, got;
      for (const auto& [col, row] : c.fAfter[side])
        want.push_back(grid.Opt(col, row)->ID());
      for (const TOptZipcode* z : (side == 0 ? pair.Territory1() : pair.Territory2())->Zipcodes())
        got.push_back(z->ID());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "side " << side;
    }
    ExpectPartition(grid.fList, list);
  }
}

// Random unions on small grids: a split that widens the value difference is
// undone, one that keeps it exactly stays, and none cuts a territory.
TEST(OptPair, WorseSplitsAreUndoneEqualOnesStay)
{
  TRandomSource random(4);
  int undone = 0, kept = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<double> values;
    for (int i = 0; i < 12; ++i) {
      const double v = double(random.NextInt(12));
      values.push_back(v * v);
    }
    std::vector<std::vector<std::pair<int, int>>> before(2);
    for (int i = 0; i < 12; ++i)
      before[i == 0 ? 0 : i == 11 ? 1 : std::size_t(random.NextInt(2))].push_back({i % 6, i / 6});
    const auto value = [&](int c, int r) { return values[std::size_t(r * 6 + c)]; };
    TOptGrid free(6, 2, 0, 0, 1, value), guarded(6, 2, 0, 0, 1, value);
    TOptTerritoryList freeList, guardedList;
    Assign(freeList, free, before);
    Assign(guardedList, guarded, before);
    const double oldDelta = std::fabs(guardedList[0]->Value() - guardedList[1]->Value());
    const auto oldA = Members(*guardedList[0]);
    TOptPair raw(freeList[0], freeList[1]), pair(guardedList[0], guardedList[1]);
    raw.Execute(false);
    pair.Execute(true);
    ExpectPartition(guarded.fList, guardedList);
    const double rawDelta = raw.ValueDifference();
    const bool restored = Members(*guardedList[0]) == oldA;
    if (rawDelta > oldDelta) {
      EXPECT_TRUE(restored) << trial << " raw " << rawDelta << " old " << oldDelta << " now " << pair.ValueDifference();
      ++undone;
    } else if (rawDelta == oldDelta && Members(*freeList[0]) != Members(*guardedList[0])) {
      // Equal: the same split as without the guard (unless it broke a
      // territory, which both undo).
      const bool sameAsRaw = (Members(*freeList[0]) == Members(*guardedList[0]));
      EXPECT_TRUE(sameAsRaw || restored) << trial;
    }
    kept += !restored;
    EXPECT_LE(pair.ValueDifference(), oldDelta) << trial;
  }
  EXPECT_GT(undone, 5);
  EXPECT_GT(kept, 50);
}

TEST(OptSearch, EndsAfterTheFirstIterationWhenTheCriteriaAreMet)
{
  TOptGrid grid(4, 2, 0, 0, 1);
  TOptTerritoryList list;
  Assign(list, grid, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{2, 0}, {2, 1}, {3, 0}, {3, 1}}});
  TOptCriteria criteria = SearchCriteria(2);
  criteria.SetCompactnessTarget(0);
  criteria.SetOverlapThreshold(1);
  TOptSearch search(list, criteria);
  search.Execute();
  EXPECT_EQ(search.Iterations(), 1);
  EXPECT_EQ(search.Splits(), 0);
  EXPECT_TRUE(search.CriteriaMet());
}

TEST(OptSearch, SimpleBalanceListsOnlyRangeAndNeverProcessedPairs)
{
  TRun run(30, 12, CityValue);
  TOptCriteria criteria = SearchCriteria(4, dooSimpleBalance);
  criteria.SetCompactnessTarget(1);
  criteria.SetOverlapThreshold(0);
  run.FirstPass(criteria);
  TOptSearch search(run.fTerritories, criteria);
  search.fOnIteration = [&](std::int32_t) {
    for (const TOptPair* p : search.ActivePairList())
      EXPECT_TRUE(p->OptimizationPriority() == olNotInRange || p->OptimizationPriority() == olNeverProcessed);
  };
  search.Execute();
  EXPECT_LT(search.Iterations(), TOptSearch::kMaximumIterations);
  EXPECT_TRUE(search.ProcessPairList().empty());
  ExpectPartition(run.fGrid.fList, run.fTerritories);
}

TEST(OptSearch, PairsSharingATerritoryTakeTheLargerDifferenceFirst)
{
  // Three territories in a row: 10, 1 and 4 per cell column.
  TOptGrid grid(6, 1, 0, 0, 1, [](int c, int) { return c < 2 ? 5.0 : c < 4 ? 0.5 : 2.0; });
  TOptTerritoryList list;
  Assign(list, grid, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, {{4, 0}, {5, 0}}});
  const TOptCriteria criteria = SearchCriteria(2);
  TOptSearch search(list, criteria);
  std::vector<std::pair<int, int>> first;
  search.fOnIteration = [&](std::int32_t iteration) {
    if (iteration == 1)
      for (const TOptPair* p : search.ProcessPairList())
        first.push_back(std::minmax(p->Territory1()->Index(), p->Territory2()->Index()));
  };
  search.Execute();
  EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{0, 1}}));
  ExpectPartition(grid.fList, list);
}

TEST(OptSearch, AFixtureThatAlwaysHasWorkStopsAfter1000Iterations)
{
  // One cell outweighs the rest, so a territory is always out of range; the
  // histories are forgotten after every iteration.
  TOptGrid grid(4, 1, 0, 0, 1, [](int c, int) { return c == 0 ? 100.0 : 1.0; });
  TOptTerritoryList list;
  Assign(list, grid, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}});
  const TOptCriteria criteria = SearchCriteria(1, dooSimpleBalance);
  TOptSearch search(list, criteria);
  search.fOnIteration = [&](std::int32_t) {
    if (TOptPair* p = search.FindPair(list[0], list[1]))
      p->ClearHistory();
  };
  search.Execute();
  EXPECT_EQ(search.Iterations(), 1000);
  EXPECT_EQ(search.Splits(), 1000);
  ExpectPartition(grid.fList, list);
}

TEST(OptSearch, StopEndsTheSearchAfterTheIterationWithConsistentTerritories)
{
  {
    TOptGrid grid(4, 1, 0, 0, 1, [](int c, int) { return c == 0 ? 100.0 : 1.0; });
    TOptTerritoryList list;
    Assign(list, grid, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}});
    const TOptCriteria criteria = SearchCriteria(2, dooSimpleBalance);
    TOptSearch search(list, criteria);
    search.fOnIteration = [&](std::int32_t iteration) {
      if (TOptPair* p = search.FindPair(list[0], list[1]))
        p->ClearHistory();
      if (iteration == 2)
        search.SetStop(true);
    };
    search.Execute();
    EXPECT_EQ(search.Iterations(), 2);
    ExpectPartition(grid.fList, list);
  }
  // From another thread while the pairs are being split.
  TOptGrid grid(4, 1, 0, 0, 1, [](int c, int) { return c == 0 ? 100.0 : 1.0; });
  TOptTerritoryList list;
  Assign(list, grid, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}});
  const TOptCriteria criteria = SearchCriteria(2, dooSimpleBalance);
  TOptSearch search(list, criteria);
  std::atomic<int> seen{0};
  search.fOnIteration = [&](std::int32_t) {
    ++seen;
    if (TOptPair* p = search.FindPair(list[0], list[1]))
      p->ClearHistory();
  };
  std::thread stopper([&] {
    while (seen.load() < 3)
      std::this_thread::yield();
    search.SetStop(true);
  });
  search.Execute();
  stopper.join();
  EXPECT_LT(search.Iterations(), 1000);
  ExpectPartition(grid.fList, list);
}

// After every iteration: a partition, totals equal to a recount, no
// territory in more pieces than before; the same result on 1 and 8 cores.
TEST(OptSearch, GridOf200By200)
{
  std::vector<std::vector<int>> results;
  for (std::int32_t cores : {8, 1}) {
    SCOPED_TRACE(cores);
    TRun run(200, 300, CityValue);
    const TOptCriteria criteria = SearchCriteria(cores);
    run.FirstPass(criteria);
    std::vector<int> pieces;
    for (const auto& t : run.fTerritories)
      pieces.push_back(Groups(t->Zipcodes()));
    TOptSearch search(run.fTerritories, criteria);
    search.fOnIteration = [&](std::int32_t) {
      ExpectPartition(run.fGrid.fList, run.fTerritories);
      for (int i = 0; i < run.fTerritories.Count(); ++i) {
        const int now = Groups(run.fTerritories[i]->Zipcodes());
        EXPECT_LE(now, pieces[std::size_t(i)]) << "territory " << i;
        pieces[std::size_t(i)] = now;
      }
    };
    search.Execute();
    EXPECT_LT(search.Iterations(), TOptSearch::kMaximumIterations);
    int inRange = 0;
    for (const auto& t : run.fTerritories)
      inRange += search.InRange(t->Value());
    EXPECT_GE(inRange, 285);
    results.push_back(Assignment(run.fGrid.fList, run.fTerritories));
  }
  EXPECT_EQ(results[0], results[1]);
}
