// The first pass: its edge cases on small fixtures, and after the pass on
// the North Carolina counties and a 200 x 200 grid every zip code in one
// territory, each territory connected, values summing to the total and no
// shared centre; the line order never folded.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "OptCounties.h"
#include "OptGrid.h"
#include "geometry/Projection.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptFirstPass.h"
#include "optimizer/OptLineFit.h"

namespace {

TOptCriteria Cores(std::int32_t n)
{
  TOptCriteria c;
  c.SetCoreCount(n);
  return c;
}

void AddTerritories(TOptTerritoryList& list, int n)
{
  for (int i = 0; i < n; ++i)
    list.Add();
}

// The territories' positions as their indexes (the pass numbers them per
// cluster).
void IndexByPosition(TOptTerritoryList& list)
{
  for (int i = 0; i < list.Count(); ++i)
    list[i]->SetIndex(i);
}

// After the pass: a partition, each non-empty territory connected over the
// run's links, distinct centres, each in its territory.
void ExpectStartingAlignment(const TOptZipcodeList& zips, TOptTerritoryList& territories)
{
  IndexByPosition(territories);
  ExpectPartition(zips, territories);
  std::set<const TOptZipcode*> centers;
  for (const auto& t : territories) {
    if (t->ZipCount() == 0)
      continue;
    ASSERT_TRUE(t->Center());
    EXPECT_TRUE(centers.insert(t->Center()).second) << "shared centre";
    EXPECT_EQ(t->Center()->AssignedTo(), t->Index());
    EXPECT_EQ(Groups(t->Zipcodes()), 1) << "territory " << t->Index() << " in pieces";
  }
}

std::vector<QString> Ids(const std::vector<TOptZipcode*>& zips)
{
  std::vector<QString> out;
  for (const TOptZipcode* z : zips)
    out.push_back(z->ID());
  return out;
}

}  // namespace

TEST(OptFirstPass, EveryZipCodeOfOneClusterIndexMakesOneClusterWithEveryTerritory)
{
  TOptGrid grid(6, 4);
  for (TOptZipcode* z : grid.fList)
    z->SetClusterIndex(7);
  TOptTerritoryList territories;
  AddTerritories(territories, 3);
  TIslandList islands;
  const TOptCriteria criteria = Cores(2);
  TOptFirstPass pass(grid.fList, territories, islands, criteria);
  ASSERT_EQ(pass.Clusters().size(), 1u);
  EXPECT_EQ(pass.Clusters()[0]->FTEs(), 3);
  EXPECT_EQ(grid.Opt(3, 3)->ClusterIndex(), 0);
  pass.Execute();
  ExpectStartingAlignment(grid.fList, territories);
}

TEST(OptFirstPass, NoZipCodesNoCluster)
{
  TOptZipcodeList zips(1);
  TOptTerritoryList territories;
  AddTerritories(territories, 2);
  TIslandList islands;
  const TOptCriteria criteria;
  TOptFirstPass pass(zips, territories, islands, criteria);
  EXPECT_TRUE(pass.Clusters().empty());
  pass.Execute();
  EXPECT_EQ(territories[0]->ZipCount() + territories[1]->ZipCount(), 0);
}

TEST(OptLineFit, OrdersAndFallBacks)
{
  // An exactly east-west fit: by longitude, equal longitudes by latitude.
  {
    TOptGrid grid(3, 2, 0, 0, 1);
    std::vector<TOptZipcode*> zips(grid.fList.begin(), grid.fList.end());
    std::reverse(zips.begin(), zips.end());
    EXPECT_LT(OrderByLongitudeFit(zips), kNoLineFit);
    EXPECT_EQ(Ids(zips), (std::vector<QString>{"0", "3", "1", "4", "2", "5"}));
    EXPECT_DOUBLE_EQ(MeanSquaredStep(zips), (1 + 2 + 1 + 2 + 1) / 5.0);
  }
  // One meridian: no longitude fit, the list stays as it is.
  {
    TOptGrid grid(1, 5, -80, 35, 0.2, [](int, int r) { return 1.0 + r; });
    std::vector<TOptZipcode*> zips(grid.fList.begin(), grid.fList.end());
    std::swap(zips[0], zips[3]);
    const std::vector<QString> before = Ids(zips);
    EXPECT_EQ(OrderByLongitudeFit(zips), kNoLineFit);
    EXPECT_EQ(Ids(zips), before);
    EXPECT_LT(OrderByLatitudeFit(zips), kNoLineFit);
    EXPECT_EQ(Ids(zips), (std::vector<QString>{"0", "1", "2", "3", "4"}));
  }
}

// A weak tilt of the values makes the fitted line nearly east-west, so the
// perpendicular line through (0, 0) crosses a grid that spans the meridian:
// the order must still walk from one end to the other.
TEST(OptLineFit, TheOrderNeverFoldsWhereTheLineThroughTheOriginCrossesTheZipCodes)
{
  struct TCase {
    const char* fName;
    double fWest;
    bool fCrosses;
  };
  for (const TCase& c : {TCase{"across the meridian", -1, true}, TCase{"east of it", 1, false}}) {
    SCOPED_TRACE(c.fName);
    TOptGrid grid(21, 5, c.fWest, LatitudeToMercator(51), 0.1,
                  [](int col, int row) { return 1000.0 + 0.3 * col * row; });
    std::vector<TOptZipcode*> zips(grid.fList.begin(), grid.fList.end());
    std::reverse(zips.begin(), zips.end());
    ASSERT_LT(OrderByLongitudeFit(zips), kNoLineFit);
    bool negative = false;
    for (const TOptZipcode* z : zips)
      negative |= z->FloatTag() < 0;
    EXPECT_EQ(negative, c.fCrosses);
    bool rising = true, falling = true;
    for (std::size_t i = 1; i < zips.size(); ++i) {
      rising &= zips[i]->Longitude() >= zips[i - 1]->Longitude();
      falling &= zips[i]->Longitude() <= zips[i - 1]->Longitude();
      EXPECT_LE(zips[i - 1]->FloatTag(), zips[i]->FloatTag());
    }
    EXPECT_TRUE(rising || falling);
  }
}

TEST(OptFirstPassCluster, SplitEdgeCases)
{
  struct TCase {
    const char* fName;
    int fColumns;
    double fValue;
    int fTerritories;
    std::vector<QString> fCenters;  // "" for none
  };
  const TCase cases[] = {
      // Value 0: centres spread over the list order.
      {"all zero", 10, 0, 3, {"0", "3", "6"}},
      // As many zip codes as territories: one each, in order.
      {"one each", 4, 1, 4, {"0", "1", "2", "3"}},
      // Fewer zip codes: distinct centres, the surplus territories empty.
      {"too few", 2, 1, 5, {"0", "1", "", "", ""}},
      {"too few, no value", 2, 0, 7, {"0", "1", "", "", "", "", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    TOptGrid grid(c.fColumns, 1, 0, 0, 1, [&](int, int) { return c.fValue; });
    TOptTerritoryList territories;
    AddTerritories(territories, c.fTerritories);
    TOptFirstPassCluster cluster(0);
    for (TOptZipcode* z : grid.fList)
      cluster.AddZip(z);
    std::vector<TOptTerritory*> list;
    for (const auto& t : territories)
      list.push_back(t.get());
    cluster.SplitCluster(cluster.ZipList(), list, cluster.TotalValue());
    std::vector<QString> centers;
    for (const auto& t : territories) {
      centers.push_back(t->Center() ? t->Center()->ID() : QString());
      EXPECT_EQ(t->ZipCount(), t->Center() ? 1 : 0);
    }
    EXPECT_EQ(centers, c.fCenters);
  }
}

TEST(OptFirstPassCluster, ThreeTerritoriesSplitOneAndTwo)
{
  TOptGrid grid(30, 1, 0, 0, 1);
  TOptTerritoryList territories;
  AddTerritories(territories, 3);
  TOptFirstPassCluster cluster(0);
  for (TOptZipcode* z : grid.fList) {
    z->SetClusterIndex(0);
    cluster.AddZip(z);
  }
  for (const auto& t : territories)
    cluster.AddTerritory(t.get());
  cluster.SplitCluster(cluster.ZipList(), cluster.TerritoryList(), cluster.TotalValue());
  // Unit cells: the walk gives the first territory the first ten, the
  // second half splits the other twenty in two; each centre is the cell
  // nearest its part's mean (the first of two).
  EXPECT_EQ(territories[0]->Center()->ID(), "4");
  EXPECT_EQ(territories[1]->Center()->ID(), "14");
  EXPECT_EQ(territories[2]->Center()->ID(), "24");
}

TEST(OptFirstPassCluster, SeparateAreasGetOneBridgeAndGrowthCrossesIt)
{
  TOptGrid west(4, 4, 0, 0, 1), east(4, 4, 10, 0, 1);
  TOptFirstPassCluster cluster(0);
  std::vector<TOptZipcode*> all;
  for (TOptZipcode* z : west.fList)
    all.push_back(z);
  for (TOptZipcode* z : east.fList)
    all.push_back(z);
  for (TOptZipcode* z : all) {
    z->SetClusterIndex(0);
    cluster.AddZip(z);
  }
  std::size_t before = 0;
  for (const TOptZipcode* z : all)
    before += z->Neighbors().size();
  cluster.ConnectZipGroups();
  std::size_t after = 0;
  for (const TOptZipcode* z : all)
    after += z->Neighbors().size();
  EXPECT_EQ(after, before + 2);
  // The nearest cells of the two blocks, with drive time 0.
  const TOptNeighbor& bridge = east.Opt(0, 1)->Neighbors().back();
  EXPECT_EQ(bridge.Zip(), west.Opt(3, 1));
  EXPECT_EQ(bridge.DriveTime(), 0);
  EXPECT_EQ(Groups(all), 1);
}

TEST(OptFirstPassCluster, EachGroupIsBridgedToItsNearestGroupJoinedOrNot)
{
  struct TBlock {
    int fSize;
    double fWest, fSouth;
  };
  struct TCase {
    const char* fName;
    std::vector<TBlock> fBlocks;          // in list order: the groups' order
    std::set<std::pair<int, int>> fBridges;  // blocks joined by a bridge, lower first
  };
  const TCase cases[] = {
      // A mainland (0), a far block (1) and two small ones near the mainland
      // (2, 3): the mainland is joined by 3 before 2 comes, and 2 still goes
      // to it rather than across to the far block.
      {"nearest already joined", {{4, 0, 0}, {2, 40, 0}, {1, -3, 0}, {1, 1.5, 6}}, {{0, 3}, {0, 2}, {0, 1}}},
      // Equal distances: the higher group wins, the bridge of the next round
      // leaving from the joined group's zip code nearest to the other.
      {"tie below", {{1, 0, 0}, {1, 10, 0}, {1, 5, 0}}, {{1, 2}, {0, 2}}},
      {"tie above and below", {{1, 0, 0}, {1, 10, 1}, {1, 0, 2}}, {{0, 2}, {1, 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    std::vector<std::unique_ptr<TOptGrid>> blocks;
    std::map<const TOptZipcode*, int> blockOf;
    TOptFirstPassCluster cluster(0);
    std::vector<TOptZipcode*> all;
    for (const TBlock& b : c.fBlocks) {
      blocks.push_back(std::make_unique<TOptGrid>(b.fSize, b.fSize, b.fWest, b.fSouth, 1));
      for (TOptZipcode* z : blocks.back()->fList) {
        z->SetClusterIndex(0);
        cluster.AddZip(z);
        all.push_back(z);
        blockOf[z] = int(blocks.size()) - 1;
      }
    }
    cluster.ConnectZipGroups();
    std::set<std::pair<int, int>> bridges;
    for (const TOptZipcode* z : all)
      for (const TOptNeighbor& n : z->Neighbors())
        if (n.DriveTime() == 0) {
          const int a = blockOf.at(z), b = blockOf.at(n.Zip());
          bridges.insert({std::min(a, b), std::max(a, b)});
        }
    EXPECT_EQ(bridges, c.fBridges);
    EXPECT_EQ(Groups(all), 1);
  }
}

TEST(OptFirstPassCluster, ACentreWithoutFreeNeighbourKeepsOnlyItself)
{
  TOptGrid grid(2, 1, 0, 0, 1);
  TOptTerritoryList territories;
  AddTerritories(territories, 2);
  TOptFirstPassCluster cluster(0);
  for (TOptZipcode* z : grid.fList) {
    z->SetClusterIndex(0);
    cluster.AddZip(z);
  }
  cluster.AddTerritory(territories[0]);
  cluster.AddTerritory(territories[1]);
  cluster.FindCenters();
  EXPECT_EQ(territories[0]->ZipCount(), 1);
  EXPECT_EQ(territories[1]->ZipCount(), 1);
}

// Island clusters: dedicated territories, a cluster without territories
// joins the nearest one, too many dedicated territories are refused.
TEST(OptFirstPass, IslandClusters)
{
  struct TCase {
    const char* fName;
    int fFTEs;
    int fTerritories;
    int fIslandTerritories;  // -1: refused, -2: any
  };
  for (const TCase& c : {TCase{"dedicated", 2, 6, 2}, TCase{"none given", 0, 5, -2}, TCase{"too many", 7, 6, -1}}) {
    SCOPED_TRACE(c.fName);
    TOptGrid grid(10, 10, 0, 0, 1, [](int col, int) { return col < 8 ? 1.0 : 3.0; });
    TIslandList islands;
    islands.Add(std::make_unique<TIsland>())->SetFTEs(c.fFTEs);
    // The two east columns are the island, cut off from the mainland.
    for (int r = 0; r < 10; ++r) {
      for (int col = 8; col < 10; ++col) {
        grid.Opt(col, r)->SetIslandIndex(0);
        grid.Opt(col, r)->SetClusterIndex(0);
      }
      auto& links = grid.Opt(8, r)->Neighbors();
      links.erase(std::remove_if(links.begin(), links.end(), [&](const TOptNeighbor& n) { return n.Zip() == grid.Opt(7, r); }),
                  links.end());
      auto& back = grid.Opt(7, r)->Neighbors();
      back.erase(std::remove_if(back.begin(), back.end(), [&](const TOptNeighbor& n) { return n.Zip() == grid.Opt(8, r); }),
                 back.end());
    }
    TOptTerritoryList territories;
    AddTerritories(territories, c.fTerritories);
    const TOptCriteria criteria = Cores(4);
    if (c.fIslandTerritories == -1) {
      try {
        TOptFirstPass pass(grid.fList, territories, islands, criteria);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too many dedicated island Territories");
      }
      continue;
    }
    TOptFirstPass pass(grid.fList, territories, islands, criteria);
    pass.Execute();
    ExpectStartingAlignment(grid.fList, territories);
    int onIsland = 0;
    for (const auto& t : territories)
      onIsland += t->ZipCount() > 0 && t->Center()->IslandIndex() == 0 &&
                  std::all_of(t->Zipcodes().begin(), t->Zipcodes().end(),
                              [](const TOptZipcode* z) { return z->IslandIndex() == 0; });
    if (c.fIslandTerritories >= 0) {
      EXPECT_EQ(onIsland, c.fIslandTerritories);
    }
  }
}

TEST(OptFirstPass, GridOf200By200)
{
  TOptGrid grid(200, 200, -100, 30, 0.05, [](int c, int r) { return 1.0 + double((c * 7 + r * 13) % 11); });
  TOptTerritoryList territories;
  AddTerritories(territories, 300);
  TIslandList islands;
  const TOptCriteria criteria = Cores(8);
  TOptFirstPass pass(grid.fList, territories, islands, criteria);
  pass.Execute();
  ExpectStartingAlignment(grid.fList, territories);
  for (const auto& t : territories)
    EXPECT_GT(t->ZipCount(), 0);
}

TEST(OptFirstPass, NorthCarolinaBirths)
{
  TCountyBirths counties;
  ASSERT_NO_FATAL_FAILURE(counties.Load());
  for (std::int32_t cores : {1, 8}) {
    SCOPED_TRACE(cores);
    TOptZipcodeList zips(5);
    for (const auto& z : counties.fSet.ZipcodeList())
      zips.Add(*z)->SetValue(counties.fBirths.at(z->ID()));
    zips.LinkNeighbors();
    TOptTerritoryList territories;
    AddTerritories(territories, 10);
    TIslandList islands;
    const TOptCriteria criteria = Cores(cores);
    TOptFirstPass pass(zips, territories, islands, criteria);
    pass.Execute();
    ExpectStartingAlignment(zips, territories);
  }
}
