// The natural-boundaries search: autonomy and initial link table, sampling,
// cluster building with its repairs, learning, the stop per depth, island
// clusters and the rewrite of the zip codes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "OptGrid.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCluster.h"
#include "optimizer/OptConurbations.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "support/Random.h"

namespace {

// Conurbations C0 ... Cn-1 without shapes.
std::unique_ptr<TOptConurbations> Conurbations(int n)
{
  // Conurbation i sits at position i of ConurbationList, and the tests use that number both as the
  // zip codes' conurbation index and as the ends passed to Link. The caller owns the returned
  // object and must keep it alive while it uses link or cluster pointers taken from it.
  auto con = std::make_unique<TOptConurbations>();
  for (int i = 0; i < n; ++i)
    con->AddConurbation(std::make_unique<TOptConurbation>(QString("C%1").arg(i)));
  return con;
}

// Takes positions in ConurbationList, not names, without a bounds check, so both conurbations must
// exist already. The order of a and b matters where the initial probability is looked up, because
// that table is not symmetric.
TOptLink* Link(TOptConurbations& con, int a, int b, int value = 1)
{
  return con.AddLink(con.ConurbationList()[std::size_t(a)].get(), con.ConurbationList()[std::size_t(b)].get(), value);
}

// Sets only depth and core use; learning rates, population and mutation keep the defaults of
// TOptCriteria unless a test overrides them before the search.
TOptCriteria Criteria(TDepthOfOptimization depth = dooSimpleBalance, TMultCoreType cores = mcSingleProcessor)
{
  TOptCriteria c;
  c.SetDepthOfOptimization(depth);
  c.SetMultiCore(cores);
  return c;
}

TOptScope Scope(int territories)
{
  TOptScope s;
  s.SetTerritoryCount(territories);
  return s;
}

// A grid whose zip codes fall into square blocks of `block` cells, one
// conurbation per block (row by row), linked to the blocks east and north.
struct TBlockGrid {
  // Built first, so the zip codes already exist with their values and neighbour links when the
  // constructor body gives them conurbation indexes.
  TOptGrid fGrid;
  std::unique_ptr<TOptConurbations> fCon;
  int fBlocksAcross;

  // The value function receives cell coordinates, not block coordinates. A test that wants one
  // value per block has to divide by the block size itself.
  TBlockGrid(int blocksAcross, int blocksUp, int block, const std::function<double(int, int)>& value)
      : fGrid(blocksAcross * block, blocksUp * block, -100, 30, 0.1, value), fBlocksAcross(blocksAcross)
  {
    fCon = Conurbations(blocksAcross * blocksUp);
    // Integer division maps a cell to its block. With blocks of 3 cells and 4 blocks across, cell
    // (7, 4) lies in block column 2 and block row 1, which gives conurbation 1 * 4 + 2 = 6.
    for (int r = 0; r < fGrid.fRows; ++r)
      for (int c = 0; c < fGrid.fColumns; ++c)
        fGrid.Opt(c, r)->SetConurbationIndex((r / block) * blocksAcross + c / block);
    for (int by = 0; by < blocksUp; ++by)
      for (int bx = 0; bx < blocksAcross; ++bx) {
        // Link values vary with the block number, so a fitness that counted links instead of
        // adding their values would show. Block 4 of a 3 x 3 layout gets 1 + 4 % 3 = 2 to the east
        // and 1 + 4 % 2 = 1 to the north.
        const int i = by * blocksAcross + bx;
        if (bx + 1 < blocksAcross)
          Link(*fCon, i, i + 1, 1 + (i % 3));
        if (by + 1 < blocksUp)
          Link(*fCon, i, i + blocksAcross, 1 + (i % 2));
      }
  }
};

// Every zip code's neighbours lie in its cluster.
void ExpectNoCrossClusterNeighbour(const TOptZipcodeList& zips)
{
  // The grid links neighbours across block borders, so with several clusters this holds only after
  // the search has removed those links from the zip codes. A failing ASSERT leaves just this
  // helper; the calling test goes on.
  for (const TOptZipcode* z : zips)
    for (const TOptNeighbor& n : z->Neighbors())
      ASSERT_EQ(n.Zip()->ClusterIndex(), z->ClusterIndex()) << z->ID().toStdString();
}

}  // namespace

// Six territories share 770, so one is worth about 128.3. The values 0, 110, 30, 220, 260 and 150
// are then about 0, 0.86, 0.23, 1.71, 2.03 and 1.17 territories, and the distance to a whole
// number decides the class.
TEST(OptNaturalBoundaries, AutonomyAndTheInitialTable)
{
  // Values chosen to meet every class once, in order, with six territories.
  const std::vector<double> values{0, 110, 30, 220, 260, 150};
  TOptGrid grid(6, 1, -100, 30, 0.1, [&](int c, int) { return values[std::size_t(c)]; });
  auto con = Conurbations(6);
  for (int c = 0; c < 6; ++c)
    grid.Opt(c, 0)->SetConurbationIndex(c);
  struct TCase {
    int fFrom, fTo;
    double fProbability;
  };
  // Row by conurbation 1: (one balanced, low balanced) is 0.65 and (low
  // balanced, high balanced) 0.5, where the transposed entries are 0.6.
  const std::vector<TCase> cases{{0, 1, 0.7}, {1, 3, 0.65}, {3, 4, 0.5}, {5, 2, 0.25},
                                 {4, 1, 0.65}, {2, 4, 0.4}, {4, 5, 0.5}, {3, 0, 0.6}};
  // LinkList must keep the order of insertion, since the loop below compares link i with case i.
  for (const TCase& c : cases)
    Link(*con, c.fFrom, c.fTo);
  const TOptCriteria criteria = Criteria();
  const TOptScope scope = Scope(6);
  TIslandList islands;
  // Derives value, zip count and autonomy of each conurbation from the zip codes, then the
  // starting probability of each link from the classes at its two ends. The conurbation indexes
  // must be set before this call.
  con->PrepareSearch(grid.fList, criteria, scope, islands);
  std::vector<TAutonomy> got;
  for (const auto& c : con->ConurbationList())
    got.push_back(c->Autonomous());
  EXPECT_EQ(got, (std::vector<TAutonomy>{autNoValue, autOneFTEBalanced, autLow, autLowBalanced, autHighBalanced,
                                         autHigh}));
  EXPECT_DOUBLE_EQ(con->TotalValue(), 770);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_DOUBLE_EQ(con->LinkList()[i]->ClosedProbability(), cases[i].fProbability) << i;
    EXPECT_FALSE(con->LinkList()[i]->BestClosed());
  }
  EXPECT_EQ(con->ConurbationList()[3]->ZipCount(), 1);
  EXPECT_DOUBLE_EQ(con->ConurbationList()[3]->Value(), 220);
}

// Link 0-1 touches a conurbation of value 0 and must close even at probability 0. Link 1-2 has
// value at both ends and obeys its probability, including the limits: 0 never closes it in 200
// draws and 1 closes it.
TEST(OptNaturalBoundaries, ZeroValueLinksAreAlwaysSampledClosed)
{
  auto con = Conurbations(3);
  TOptLink* zero = Link(*con, 0, 1);
  TOptLink* valued = Link(*con, 1, 2);
  con->ConurbationList()[0]->SetValue(0);
  con->ConurbationList()[1]->SetValue(5);
  con->ConurbationList()[2]->SetValue(7);
  zero->SetClosedProbability(0);
  valued->SetClosedProbability(0);
  TRandomSource random(3);
  for (int i = 0; i < 200; ++i) {
    zero->Wobble(random);
    valued->Wobble(random);
    ASSERT_TRUE(zero->Closed());
    ASSERT_FALSE(valued->Closed());
  }
  valued->SetClosedProbability(1);
  valued->Wobble(random);
  EXPECT_TRUE(valued->Closed());
}

// Learn moves the probability towards 1 if the best sample had the link closed, otherwise towards
// 0. The step is the learn rate 0.1, or 0.1 + 0.05 = 0.15 when best and worst sample disagree
// about the link.
TEST(OptNaturalBoundaries, LearnHalvesAndQuartersOpenLinksAndMutates)
{
  auto con = Conurbations(2);
  TOptLink* link = Link(*con, 0, 1);
  TOptCriteria criteria = Criteria();
  criteria.SetLearnRate(0.1);
  criteria.SetNegativeLearnRate(0.05);
  criteria.SetMutationRate(0);
  struct TCase {
    bool fClosed, fBest, fWorst;
    TAutonomy fA1, fA2;
    double fExpected;
  };
  const TAutonomy bal = autLowBalanced;
  // An open link learns more slowly the more its ends can stand alone: a quarter of the step if
  // both are balanced (0.025), half if one is (0.05), the full step if neither is (0.1). A
  // conurbation without value counts as balanced here, as the last case shows.
  for (const TCase& c : {TCase{true, true, true, bal, bal, 0.5 * 0.9 + 0.1},
                         TCase{true, true, false, bal, bal, 0.5 * 0.85 + 0.15},
                         TCase{true, false, true, bal, bal, 0.5 * 0.85},
                         TCase{false, true, true, bal, bal, 0.5 * 0.975 + 0.025},
                         TCase{false, true, true, autLow, bal, 0.5 * 0.95 + 0.05},
                         TCase{false, true, false, bal, autHigh, 0.5 * 0.925 + 0.075},
                         TCase{false, true, true, autHigh, autLow, 0.5 * 0.9 + 0.1},
                         TCase{false, false, false, autNoValue, autOneFTEBalanced, 0.5 * 0.975}}) {
    con->ConurbationList()[0]->SetAutonomous(c.fA1);
    con->ConurbationList()[1]->SetAutonomous(c.fA2);
    // Each expectation starts from 0.5, so Reset has to put the probability back there; without it
    // the cases would build on one another.
    link->Reset();
    link->SetClosed(c.fClosed);
    link->SetBestClosed(c.fBest);
    link->SetWorstClosed(c.fWorst);
    TRandomSource random(1);
    link->Learn(criteria, random);
    EXPECT_NEAR(link->ClosedProbability(), c.fExpected, 1e-15) << c.fClosed << c.fBest << c.fWorst;
  }
  // Mutation: always with rate 1, towards b, the second draw rounded.
  criteria.SetMutationRate(1);
  criteria.SetMutationShift(0.5);
  // Learning first gives 0.5 * 0.9 + 0.1 = 0.55. The mutation with shift 0.5 then halves that and
  // adds half of b, so the result is 0.275 for b = 0 and 0.775 for b = 1.
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    con->ConurbationList()[0]->SetAutonomous(bal);
    link->Reset();
    link->SetClosed(true);
    link->SetBestClosed(true);
    link->SetWorstClosed(true);
    TRandomSource random(seed), replay(seed);
    link->Learn(criteria, random);
    // The replay must consume draws in the same order as Learn: the first decides whether to
    // mutate, the second gives b. An extra or missing draw in Learn would shift the sequence and
    // break the comparison.
    replay.NextDouble();
    const double b = replay.NextDouble() > 0.5 ? 1 : 0;
    EXPECT_NEAR(link->ClosedProbability(), 0.55 * 0.5 + b * 0.5, 1e-15);
  }
  // Ties round to even, so a draw of exactly 0.5 gives 0, in agreement with the strict comparison
  // used for b above.
  EXPECT_DOUBLE_EQ(std::nearbyint(0.5), 0);
  // Convergence is the distance from 0.5 scaled to 0..1: 0.9 gives 2 * 0.9 - 1 = 0.8. At exactly
  // 0.5 the link still counts as closed.
  link->SetClosedProbability(0.9);
  EXPECT_NEAR(link->Convergence(), 0.8, 1e-15);
  EXPECT_TRUE(link->OptClosed());
  link->SetClosedProbability(0.5);
  EXPECT_TRUE(link->OptClosed());
}

TEST(OptNaturalBoundaries, BuildClustersCases)
{
  TIslandList islands;
  const TOptCriteria criteria = Criteria();
  TRandomSource random(2);
  {
    SCOPED_TRACE("a closed link inside one cluster is opened and does not count");
    TOptGrid grid(3, 1, -100, 30, 0.1);
    auto con = Conurbations(3);
    for (int c = 0; c < 3; ++c)
      grid.Opt(c, 0)->SetConurbationIndex(c);
    TOptLink* ab = Link(*con, 0, 1, 5);
    TOptLink* bc = Link(*con, 1, 2, 5);
    TOptLink* ac = Link(*con, 0, 2, 9);
    const TOptScope scope = Scope(1);
    // Closed flags are set by hand after PrepareSearch, in place of a random sample, so that
    // BuildClusters works on a known pattern.
    con->PrepareSearch(grid.fList, criteria, scope, islands);
    ab->SetClosed(false);
    bc->SetClosed(false);
    ac->SetClosed(true);
    // The open links 0-1 and 1-2 already join all three conurbations, so the closed link 0-2
    // separates nothing. Its value 9 must not enter the fitness, and the flag itself is corrected
    // to open.
    EXPECT_EQ(con->BuildClusters(random), 0);
    EXPECT_FALSE(ac->Closed());
    ASSERT_EQ(con->ClusterList().size(), 1u);
    EXPECT_EQ(con->ClusterList()[0]->Conurbations().size(), 3u);
    EXPECT_EQ(con->ClusterList()[0]->FTEs(), 1);
    EXPECT_TRUE(con->ClusterList()[0]->inRange());
  }
  {
    SCOPED_TRACE("a cluster asking for more territories than zip codes is repaired");
    // C0: one zip code holding nearly all the value; C1: eight light ones.
    TOptGrid grid(9, 1, -100, 30, 0.1, [](int c, int) { return c == 0 ? 300.0 : 12.5; });
    auto con = Conurbations(2);
    for (int c = 0; c < 9; ++c)
      grid.Opt(c, 0)->SetConurbationIndex(c == 0 ? 0 : 1);
    TOptLink* link = Link(*con, 0, 1, 4);
    const TOptScope scope = Scope(4);
    // The total is 400 for four territories, so each is worth 100. C0 would need three territories
    // but has one zip code; joined with C1, the cluster has nine zip codes for four territories
    // and fits.
    con->PrepareSearch(grid.fList, criteria, scope, islands);
    link->SetClosed(true);
    EXPECT_EQ(con->BuildClusters(random), 0);
    EXPECT_FALSE(link->Closed());
    ASSERT_EQ(con->ClusterList().size(), 1u);
    EXPECT_EQ(con->ClusterList()[0]->FTEs(), 4);
    EXPECT_TRUE(con->ClusterList()[0]->inRange());
  }
  {
    SCOPED_TRACE("balanced clusters keep their closed link; an unrepairable one stays out of range");
    TOptGrid grid(4, 1, -100, 30, 0.1, [](int c, int) { return c < 2 ? 50.0 : 10.0; });
    auto con = Conurbations(2);
    for (int c = 0; c < 4; ++c)
      grid.Opt(c, 0)->SetConurbationIndex(c / 2);
    TOptLink* link = Link(*con, 0, 1, 3);
    TOptScope scope = Scope(2);
    con->PrepareSearch(grid.fList, criteria, scope, islands);
    link->SetClosed(true);
    // 100 against 20 for two territories: C1 gets none though it has value;
    // opened, the one cluster fits.
    EXPECT_EQ(con->BuildClusters(random), 0);
    // Now each conurbation is worth 20 out of 40, exactly one of the two territories. Nothing
    // needs repair, so the link stays closed and its value 3 is the fitness.
    TOptGrid even(4, 1, -100, 30, 0.1, [](int, int) { return 10.0; });
    for (int c = 0; c < 4; ++c)
      even.Opt(c, 0)->SetConurbationIndex(c / 2);
    // The same conurbations and link serve a second grid, so PrepareSearch must replace the values
    // and counts of the first one rather than add to them.
    con->PrepareSearch(even.fList, criteria, scope, islands);
    link->SetClosed(true);
    EXPECT_EQ(con->BuildClusters(random), 3);
    EXPECT_TRUE(link->Closed());
    ASSERT_EQ(con->ClusterList().size(), 2u);
    EXPECT_EQ(con->ClusterList()[1]->FTEs(), 1);
    // Five territories on four zip codes in two conurbations without a
    // link: nothing to open, out of range after the repairs.
    auto apart = Conurbations(2);
    scope.SetTerritoryCount(5);
    apart->PrepareSearch(even.fList, criteria, scope, islands);
    EXPECT_EQ(apart->BuildClusters(random), 0);
    ASSERT_EQ(apart->ClusterList().size(), 2u);
    EXPECT_FALSE(apart->ClusterList()[0]->inRange());
  }
}

TEST(OptNaturalBoundaries, WithoutLinksEveryConurbationIsItsOwnCluster)
{
  // Each 3 x 3 block holds the values 1, 2 and 3 three times and so is worth 18. Six blocks for
  // six territories give one territory each, so no cluster needs a repair.
  TBlockGrid blocks(3, 2, 3, [](int c, int r) { return 1.0 + (c + r) % 3; });
  // No links at all.
  auto con = Conurbations(6);
  TOptCriteria criteria = Criteria();
  criteria.SetPopulation(5);
  const TOptScope scope = Scope(6);
  TIslandList islands;
  con->Optimize(blocks.fGrid.fList, criteria, scope, islands);
  // The simple balance depth runs its fixed number of generations even when there is no link to
  // learn.
  EXPECT_EQ(con->Generations(), 500);
  EXPECT_EQ(con->BestFitness(), 0);
  ASSERT_EQ(con->ClusterList().size(), 6u);
  for (const TOptZipcode* z : blocks.fGrid.fList)
    EXPECT_EQ(z->ClusterIndex(), z->ConurbationIndex());
  ExpectNoCrossClusterNeighbour(blocks.fGrid.fList);
}

TEST(OptNaturalBoundaries, SimpleBalanceRunsExactly500GenerationsDeeperStopsOnConvergence)
{
  // The grid is built anew for each depth, because Optimize rewrites the zip codes' neighbours and
  // the link probabilities.
  for (TDepthOfOptimization depth : {dooSimpleBalance, dooSimpleShapeAndBalance}) {
    TBlockGrid blocks(3, 3, 4, [](int, int) { return 1.0; });
    TOptCriteria criteria = Criteria(depth);
    criteria.SetPopulation(8);
    // Fast learning without mutation converges long before the cap.
    criteria.SetLearnRate(0.3);
    criteria.SetNegativeLearnRate(0.1);
    criteria.SetMutationRate(0);
    const TOptScope scope = Scope(9);
    TIslandList islands;
    blocks.fCon->Optimize(blocks.fGrid.fList, criteria, scope, islands);
    if (depth == dooSimpleBalance)
      EXPECT_EQ(blocks.fCon->Generations(), 500);
    else
      EXPECT_LT(blocks.fCon->Generations(), 1000);
    // Nine blocks of equal value for nine territories: every boundary holds.
    std::int64_t all = 0;
    // The twelve links add up to 18, 9 for those going east and 9 for those going north. Reaching
    // that sum means that no link was opened.
    for (const auto& link : blocks.fCon->LinkList())
      all += link->LinkValue();
    EXPECT_EQ(blocks.fCon->BestFitness(), all);
    EXPECT_EQ(blocks.fCon->ClusterList().size(), 9u);
    ExpectNoCrossClusterNeighbour(blocks.fGrid.fList);
  }
}

TEST(OptNaturalBoundaries, ClustersFitAndNoZipCodeKeepsANeighbourInAnotherCluster)
{
  // Uneven blocks: some must join to hold whole territories.
  TBlockGrid blocks(4, 4, 3, [](int c, int r) { return 1.0 + ((c / 3) * 7 + (r / 3) * 3) % 5; });
  TOptCriteria criteria = Criteria();
  criteria.SetPopulation(20);
  const TOptScope scope = Scope(12);
  TIslandList islands;
  blocks.fCon->Optimize(blocks.fGrid.fList, criteria, scope, islands);
  ExpectNoCrossClusterNeighbour(blocks.fGrid.fList);
  std::int32_t ftes = 0;
  for (const TOptCluster* cluster : blocks.fCon->ClusterList()) {
    EXPECT_TRUE(cluster->inRange()) << cluster->Index();
    ftes += cluster->FTEs();
    // The tag of a conurbation holds the index of its cluster after the search; the check of the
    // closed links below relies on it.
    for (const TOptConurbation* c : cluster->Conurbations())
      EXPECT_EQ(c->Tag(), cluster->Index());
  }
  // Sharing out whole territories must neither lose nor invent one, however the clusters were
  // joined.
  EXPECT_EQ(ftes, 12);
  // The fitness is what the final links keep closed.
  std::int64_t closed = 0;
  // A closed link inside one cluster would count a boundary that does not exist, so each link left
  // closed must have different clusters at its ends.
  for (const auto& link : blocks.fCon->LinkList())
    if (link->Closed()) {
      closed += link->LinkValue();
      EXPECT_NE(link->Conurbation1()->Tag(), link->Conurbation2()->Tag());
    }
  EXPECT_EQ(closed, blocks.fCon->BestFitness());
}

TEST(OptNaturalBoundaries, AnIslandOfThreeConurbationsReservesItsTerritoriesOnce)
{
  // Columns 0-5 mainland (two conurbations), 6-8 an island of three.
  TOptGrid grid(9, 3, -100, 30, 0.1, [](int, int) { return 1.0; });
  auto con = Conurbations(5);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 9; ++c) {
      TOptZipcode* z = grid.Opt(c, r);
      // Columns 6, 7 and 8 become conurbations 2, 3 and 4, three zip codes each, all on island 0.
      // An island index of -1 marks the mainland.
      z->SetConurbationIndex(c < 6 ? c / 3 : 2 + (c - 6));
      z->SetIslandIndex(c < 6 ? -1 : 0);
    }
  Link(*con, 0, 1, 2);
  Link(*con, 2, 3);
  Link(*con, 3, 4);
  TIslandList islands;
  auto island = std::make_unique<TIsland>();
  // Status and territories are set before the move, since the local pointer is empty afterwards.
  // The island takes position 0 in the list, the index given to its zip codes.
  island->SetStatus(isDedicated);
  island->SetFTEs(2);
  islands.Add(std::move(island));
  TOptCriteria criteria = Criteria();
  criteria.SetPopulation(6);
  const TOptScope scope = Scope(4);
  con->Optimize(grid.fList, criteria, scope, islands);
  // Two territories belong to the island as a whole. Adding them for each of its three
  // conurbations would give 6 and leave nothing of the four for the mainland.
  EXPECT_EQ(con->IslandFTEs(), 2);
  ASSERT_EQ(con->IslandClusterList().size(), 1u);
  const TOptCluster* cluster = con->IslandClusterList()[0];
  EXPECT_EQ(cluster->Conurbations().size(), 3u);
  EXPECT_EQ(cluster->FTEs(), 2);
  // The mainland's two territories go to its two conurbations.
  std::set<std::int32_t> mainland, onIsland;
  for (const TOptZipcode* z : grid.fList)
    (z->IslandIndex() < 0 ? mainland : onIsland).insert(z->ClusterIndex());
  EXPECT_EQ(onIsland, (std::set<std::int32_t>{cluster->Index()}));
  EXPECT_EQ(mainland.size(), 2u);
  // Island clusters are numbered after the mainland ones, which take 0 and 1 here.
  EXPECT_EQ(cluster->Index(), 2);
  std::int32_t mainlandFTEs = 0;
  // The island cluster is left out by its pointer, so the sum covers only the 4 - 2 = 2
  // territories left to the mainland.
  for (const TOptCluster* c : con->ClusterList())
    if (c != cluster)
      mainlandFTEs += c->FTEs();
  EXPECT_EQ(mainlandFTEs, 2);
  ExpectNoCrossClusterNeighbour(grid.fList);
}

// Neither run sets a seed, so both start from the same default. The result may then depend neither
// on the number of threads nor on the order in which they finish.
TEST(OptNaturalBoundaries, OneSeedGivesTheSameClustersOnOneAndEightCores)
{
  std::vector<std::vector<std::int32_t>> results;
  std::vector<std::vector<double>> probabilities;
  for (TMultCoreType cores : {mcSingleProcessor, mcAllProcessors}) {
    TBlockGrid blocks(5, 4, 2, [](int c, int r) { return 1.0 + ((c * 5 + r * 3) % 7); });
    TOptCriteria criteria = Criteria(dooSimpleBalance, cores);
    criteria.SetCoreCount(cores == mcSingleProcessor ? 1 : 8);
    criteria.SetPopulation(24);
    const TOptScope scope = Scope(7);
    TIslandList islands;
    blocks.fCon->Optimize(blocks.fGrid.fList, criteria, scope, islands);
    std::vector<std::int32_t> clusters;
    for (const TOptZipcode* z : blocks.fGrid.fList)
      clusters.push_back(z->ClusterIndex());
    // The fitness travels as the last entry of the cluster list, so one comparison covers both.
    // With 31 links worth at most 3 each it fits easily in 32 bits.
    clusters.push_back(std::int32_t(blocks.fCon->BestFitness()));
    results.push_back(clusters);
    std::vector<double> p;
    for (const auto& link : blocks.fCon->LinkList())
      p.push_back(link->ClosedProbability());
    probabilities.push_back(p);
  }
  EXPECT_EQ(results[0], results[1]);
  // Compares the doubles exactly, without tolerance. Even a different order of floating-point
  // operations between one and eight cores could make this fail.
  EXPECT_EQ(probabilities[0], probabilities[1]);
}
