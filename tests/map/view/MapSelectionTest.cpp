/*
 * Checks the selection on a map: the chosen zip codes, accounts, territories, districts and
 * regions, and the merged outline that highlights them. Each test gets its own small grid of cells
 * and a selection bound to that grid's alignment and zoom. Zip-level choices go through a step:
 * begin, fill the candidate set, commit, after which the selected set, the list of dropped zip
 * codes and the outline change together. Higher levels fill the sets by a cascade or take a list
 * of shapes. Scopes and longitude scans are tested on their own, as they work without a selection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "SelectionFixture.h"
#include "geometry/GeoPart.h"

namespace {

// The selection keeps pointers to the model's zoom and alignment, so fSelection must stay declared
// after fModel: it is then built later and destroyed earlier. In the numbers below, column c has
// its centre at longitude -79.5 + c, so columns 0 to 5 run from -79.5 to -74.5.
struct MapSelectionTest : ::testing::Test {
  TSelectionModel fModel;
  TMapSelection fSelection{&fModel.fZoom, &fModel.fAlignment};

  TZipcode* Cell(int r, int c) const { return fModel.Cell(r, c); }

  // One zip-level step choosing exactly the given zip codes.
  void Step(std::initializer_list<TZipcode*> zips)
  {
    // The list is the whole new choice, not an addition to the old one: after Step({A, B}), a
    // Step({B}) drops A. The candidates go in between BeginZipStep and CommitZips, as the commit
    // compares them with what was selected before.
    fSelection.BeginZipStep();
    for (TZipcode* z : zips)
      fSelection.NewSelectedZips().Add(z);
    fSelection.CommitZips();
  }
};

std::unique_ptr<TGeoShape> RectShape(double x0, double y0, double x1, double y1)
{
  auto shape = std::make_unique<TGeoShape>();
  auto part = std::make_unique<TGeoPart>();
  part->AddPoint(x0, y0);
  part->AddPoint(x0, y1);
  part->AddPoint(x1, y1);
  part->AddPoint(x1, y0);
  part->AddPoint(x0, y0);
  shape->Add(std::move(part));
  return shape;
}

TEST_F(MapSelectionTest, NewSelectionIsEmptyWithTheSelectionRed)
{
  EXPECT_TRUE(fSelection.SelectedZips().Empty());
  EXPECT_TRUE(fSelection.SelectedAccounts().empty());
  EXPECT_TRUE(fSelection.SelectedTerritories().Empty());
  EXPECT_TRUE(fSelection.SelectedDistricts().Empty());
  EXPECT_TRUE(fSelection.SelectedRegions().Empty());
  EXPECT_TRUE(fSelection.ZipsInScope().Empty());
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
  EXPECT_EQ(fSelection.Color(), RGBColor(204, 0, 0));
  EXPECT_EQ(fSelection.Color(), TColor(204));
  EXPECT_EQ(fSelection.ClickTerritory(), nullptr);
}

TEST_F(MapSelectionTest, EligibilityOfZipCodesAndAccounts)
{
  TTerritory* open = fModel.AddTerritory("open", {Cell(0, 0)});
  TTerritory* locked = fModel.AddTerritory("locked", {Cell(0, 1)});
  TTerritory* hidden = fModel.AddTerritory("hidden", {Cell(0, 2)});
  locked->SetLocked(true);
  hidden->SetVisible(false);
  TAccount* aFree = fModel.AddAccount("free", Cell(1, 0), "S0");
  TAccount* aOpen = fModel.AddAccount("open", Cell(0, 0), "S0", 1, open);
  TAccount* aLocked = fModel.AddAccount("locked", Cell(0, 1), "S0", 1, locked);
  TAccount* aHidden = fModel.AddAccount("hidden", Cell(0, 2), "S0", 1, hidden);
  TAccount* aOtherSegment = fModel.AddAccount("other", Cell(1, 0), "S1");
  // The list is indexed by segment. Entry 0 belongs to the unassigned segment, S0 is 1 and S1 is
  // 2, so this hides S1 alone, and aOtherSegment with it.
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, false});

  struct Row {
    const char* what;
    bool zip;
    bool account;
    const TZipcode* z;
    const TAccount* a;
  };
  const Row rows[] = {
      {"unassigned", true, true, Cell(1, 0), aFree},
      {"open territory", true, true, Cell(0, 0), aOpen},
      {"locked territory", false, false, Cell(0, 1), aLocked},
      {"hidden territory", false, false, Cell(0, 2), aHidden},
      {"hidden segment", true, false, Cell(1, 0), aOtherSegment},
  };
  for (const Row& row : rows) {
    // The zip-code check is static and knows nothing of segments, which is why the hidden-segment
    // row expects true for the zip code but false for the account in it.
    EXPECT_EQ(TMapSelection::IsEligibleZip(*row.z), row.zip) << row.what;
    EXPECT_EQ(fSelection.IsEligibleAccount(*row.a), row.account) << row.what;
  }
  EXPECT_TRUE(TMapSelection::IsEligibleTerritory(*open));
  EXPECT_FALSE(TMapSelection::IsEligibleTerritory(*locked));
  EXPECT_FALSE(TMapSelection::IsEligibleTerritory(*hidden));

  // A segment index without an entry in the visible-segment list.
  fSelection.SetVisibleSegments(std::vector<bool>{true, true});
  // Two entries cover indexes 0 and 1, and S1 has index 2. The lookup is range-checked and throws
  // instead of reading past the end.
  EXPECT_THROW(fSelection.IsEligibleAccount(*aOtherSegment), std::out_of_range);
}

TEST_F(MapSelectionTest, EligibilityOfDistrictsAndRegions)
{
  TTerritory* t1 = fModel.AddTerritory("t1", {Cell(0, 0)});
  TTerritory* t2 = fModel.AddTerritory("t2", {Cell(0, 1)});
  TTerritory* t3 = fModel.AddTerritory("t3", {Cell(1, 0)});
  TTerritory* t4 = fModel.AddTerritory("t4", {Cell(1, 1)});
  TTerritory* t5 = fModel.AddTerritory("t5", {Cell(2, 0)});
  TTerritory* t6 = fModel.AddTerritory("t6", {Cell(2, 1)});
  TDistrict* partlyLocked = fModel.AddDistrict("partly locked", {t1, t2});
  TDistrict* allLocked = fModel.AddDistrict("all locked", {t3, t4});
  TDistrict* partlyHidden = fModel.AddDistrict("partly hidden", {t5, t6});
  TDistrict* empty = fModel.AddDistrict("empty", {});
  t1->SetLocked(true);
  t3->SetLocked(true);
  t4->SetLocked(true);
  t5->SetVisible(false);
  TRegion* regionLocked = fModel.AddRegion("locked", {allLocked});
  TRegion* regionMixed = fModel.AddRegion("mixed", {partlyLocked, partlyHidden});
  TRegion* regionEmpty = fModel.AddRegion("empty", {empty});

  struct Row {
    const char* what;
    const TCustomDistrict* d;
    bool eligible;
  };
  const Row rows[] = {{"partly locked", partlyLocked, true},
                      {"all locked", allLocked, false},
                      {"partly hidden", partlyHidden, true},
                      {"no territories", empty, false}};
  for (const Row& row : rows)
    EXPECT_EQ(TMapSelection::IsEligibleDistrict(*row.d), row.eligible) << row.what;
  EXPECT_EQ(empty->Visible(), mltNone);
  // A region follows the same pattern one level up: regionMixed passes through its two partly
  // usable districts, while regionEmpty holds a district but no territory and fails.
  EXPECT_FALSE(TMapSelection::IsEligibleRegion(*regionLocked));
  EXPECT_TRUE(TMapSelection::IsEligibleRegion(*regionMixed));
  EXPECT_FALSE(TMapSelection::IsEligibleRegion(*regionEmpty));
}

TEST_F(MapSelectionTest, ScopeLimitsOnlyWithFilterAndOutlivesClear)
{
  TAccount* inside = fModel.AddAccount("in", Cell(0, 0), "S0");
  TAccount* outside = fModel.AddAccount("out", Cell(3, 3), "S0");
  // Covers the centres of cells (0, 0), (0, 1), (1, 0) and (1, 1).
  const auto scope = RectShape(-80, 35, -78, 37);
  fSelection.FillZipsInScope(*scope);
  fSelection.FillAccountsInScope(*scope);
  EXPECT_EQ(fSelection.ZipsInScope().Count(), 4);
  EXPECT_TRUE(fSelection.ZipsInScope().Contains(Cell(1, 1)));
  EXPECT_FALSE(fSelection.ZipsInScope().Contains(Cell(2, 0)));
  EXPECT_TRUE(fSelection.AccountsInScope().Contains(inside));
  EXPECT_FALSE(fSelection.AccountsInScope().Contains(outside));

  // The second argument is the filter switch. Cell (3, 3) lies outside the scope, so it is refused
  // with the switch on and accepted with it off.
  EXPECT_TRUE(fSelection.InZipScope(Cell(0, 1), true));
  EXPECT_FALSE(fSelection.InZipScope(Cell(3, 3), true));
  EXPECT_TRUE(fSelection.InZipScope(Cell(3, 3), false));
  EXPECT_FALSE(fSelection.InAccountScope(outside, true));

  Step({Cell(0, 0)});
  fSelection.Clear();
  EXPECT_TRUE(fSelection.SelectedZips().Empty());
  EXPECT_EQ(fSelection.ZipsInScope().Count(), 4);
  EXPECT_FALSE(fSelection.InZipScope(Cell(3, 3), true));

  // A scope holding no location: Filter changes nothing.
  const auto sea = RectShape(-100, 10, -99, 11);
  // Filling replaces the earlier scope: the four cells are gone, not kept beside the new result.
  // An empty scope then counts as no scope, or the filter would refuse the whole map.
  fSelection.FillZipsInScope(*sea);
  fSelection.FillAccountsInScope(*sea);
  EXPECT_TRUE(fSelection.ZipsInScope().Empty());
  EXPECT_TRUE(fSelection.InZipScope(Cell(3, 3), true));
  EXPECT_TRUE(fSelection.InAccountScope(outside, true));
}

TEST_F(MapSelectionTest, ScopeOfAnAlignmentWithoutZipCodesOrAccounts)
{
  TSalesForceAlignment bare;
  TMapSelection selection(&fModel.fZoom, &bare);
  const auto scope = RectShape(-80, 35, -78, 37);
  selection.FillZipsInScope(*scope);
  selection.FillAccountsInScope(*scope);
  EXPECT_TRUE(selection.ZipsInScope().Empty());
  EXPECT_TRUE(selection.AccountsInScope().Empty());
  int visits = 0;
  // Both predicates accept any longitude, so nothing but the empty list can end these scans.
  selection.ScanZips(-80, [](double) { return true; }, [&](TZipcode*) { ++visits; });
  selection.ScanAccounts(-80, [](double) { return true; }, [&](TAccount*) { ++visits; });
  EXPECT_EQ(visits, 0);
}

TEST_F(MapSelectionTest, LongitudeScanVisitsTheBandFromJustWestOfIt)
{
  // Three point zip codes on the longitude of the column-2 centres: a run of
  // equal longitudes that the scan must not skip.
  for (int i = 0; i < 3; ++i)
    fModel.AddPoint(QString("p%1").arg(i), -77.5, 35.2 + i);
  std::vector<TZipcode*> visited;
  // Both limits fall exactly on column centres, so the test also pins that the band includes its
  // two ends.
  const double west = -77.5, east = -76.5;
  fSelection.ScanZips(west, [east](double lon) { return lon <= east; }, [&](TZipcode* z) { visited.push_back(z); });
  // Columns 2 and 3 (6 cells each) and the three points, plus one item west
  // of the band where the scan starts.
  int inBand = 0, west1 = 0;
  for (TZipcode* z : visited) {
    const double lon = z->Location().Longitude();
    if (lon >= west && lon <= east)
      ++inBand;
    else if (lon < west)
      ++west1;
    else
      ADD_FAILURE() << "visited east of the band: " << z->ID().toStdString();
  }
  EXPECT_EQ(inBand, 15);
  // The extra item to the west comes from the start position, so a caller must test the items it
  // is given and not take them as inside the band.
  EXPECT_EQ(west1, 1);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(std::find(visited.begin(), visited.end(), fModel.fAlignment.Zipcode().Zipcode(QString("p%1").arg(i))),
              visited.end());

  // West of everything: the scan starts at the first item.
  visited.clear();
  // Column 0 at -79.5 passes the predicate and column 1 at -78.5 ends the scan, which leaves the
  // six cells of one column.
  fSelection.ScanZips(-200, [](double lon) { return lon < -79; }, [&](TZipcode* z) { visited.push_back(z); });
  EXPECT_EQ(visited.size(), 6u);
  // East of everything: only the last item is visited.
  visited.clear();
  // No item lies at or beyond 100, so the scan falls back to the last one, at -74.5. That is the
  // same step back to an item west of the start as above.
  fSelection.ScanZips(100, [](double lon) { return lon <= 101; }, [&](TZipcode* z) { visited.push_back(z); });
  ASSERT_EQ(visited.size(), 1u);
  EXPECT_DOUBLE_EQ(visited[0]->Location().Longitude(), -74.5);
}

TEST_F(MapSelectionTest, AccountScanUsesTheSortedAccounts)
{
  // Added from east to west, cell (0, 5) first, so a scan in insertion order would give descending
  // longitudes.
  for (int c = 0; c < 6; ++c)
    fModel.AddAccount(QString("a%1").arg(c), Cell(0, 5 - c), "S0");
  std::vector<double> lons;
  fSelection.ScanAccounts(-77.5, [](double lon) { return lon <= -76.5; },
                          [&](TAccount* a) { lons.push_back(a->Longitude()); });
  EXPECT_EQ(lons, (std::vector<double>{-78.5, -77.5, -76.5}));
}

TEST_F(MapSelectionTest, CirclePointsInMapDegrees)
{
  // The offsets 0.3 and 0.4 make a 3-4-5 triangle: the radius is 0.5 and its square 0.09 + 0.16 =
  // 0.25.
  fSelection.SetCirclePoints(fModel.Pixel(-79.5, 40.5), fModel.Pixel(-79.5 + 0.3, 40.5 - 0.4));
  ASSERT_EQ(fSelection.MousePoints().size(), 2u);
  EXPECT_NEAR(fSelection.MousePoints()[0].Longitude(), -79.5, 1e-9);
  EXPECT_NEAR(fSelection.MousePoints()[0].Latitude(), 40.5, 1e-9);
  EXPECT_NEAR(fSelection.CircleRadius2(), 0.25, 1e-9);
  // The box spans the two points, centre and rim, so it is 0.3 wide and not the 1.0 of the whole
  // circle.
  EXPECT_NEAR(fSelection.Box().Width(), 0.3, 1e-9);
  EXPECT_NEAR(fSelection.Box().Height(), 0.4, 1e-9);
  fSelection.Clear();
  EXPECT_EQ(fSelection.MousePoints().size(), 2u);
}

TEST_F(MapSelectionTest, ZipCommitDissolvesSharedEdgesAndShrinksBack)
{
  Step({Cell(0, 0)});
  ASSERT_EQ(fSelection.SelectedShape().Count(), 1);
  const double single = fSelection.SelectedShape().Area();
  const int singlePoints = fSelection.SelectedShape().Part(0).PointCount();

  Step({Cell(0, 0), Cell(0, 1)});
  EXPECT_EQ(fSelection.SelectedZips().Count(), 2);
  ASSERT_EQ(fSelection.SelectedShape().Count(), 1);  // one outline, no shared edge
  EXPECT_NEAR(fSelection.SelectedShape().Area(), 2 * single, single * 1e-6);
  EXPECT_TRUE(fSelection.NewUnselectedZips().empty());

  Step({Cell(0, 1)});
  // Cell (0, 0) was selected and is not among the candidates, so it is reported as dropped and cut
  // from the outline.
  EXPECT_EQ(fSelection.NewUnselectedZips(), std::vector<TZipcode*>{Cell(0, 0)});
  ASSERT_EQ(fSelection.SelectedShape().Count(), 1);
  EXPECT_NEAR(fSelection.SelectedShape().Area(), single, single * 1e-6);
  // As many points as a cell selected on its own: cutting back must leave no stray corners where
  // the neighbour was joined.
  EXPECT_EQ(fSelection.SelectedShape().Part(0).PointCount(), singlePoints);
  EXPECT_NEAR(fSelection.SelectedShape().Box().Minimum().Longitude(), -79, 1e-9);
  EXPECT_TRUE(fSelection.SelectedZips().Contains(Cell(0, 1)));
  EXPECT_FALSE(fSelection.SelectedZips().Contains(Cell(0, 0)));

  Step({});
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
  EXPECT_TRUE(fSelection.SelectedZips().Empty());
}

TEST_F(MapSelectionTest, PointZipCodeIsSelectedWithoutAddingToTheHighlight)
{
  // A point zip code has a location but no area, so selecting it changes the set and adds nothing
  // to the outline. Dropping it in the last step must not disturb the outline of cell (2, 2)
  // either.
  TZipcode* point = fModel.AddPoint("pt", -79.5, 35.5);
  Step({point});
  EXPECT_TRUE(fSelection.SelectedZips().Contains(point));
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
  Step({point, Cell(2, 2)});
  EXPECT_EQ(fSelection.SelectedShape().Count(), 1);
  Step({Cell(2, 2)});
  EXPECT_EQ(fSelection.SelectedShape().Count(), 1);
}

TEST_F(MapSelectionTest, BeginSelectionEmptiesAllButKeepsTheShapeObject)
{
  TTerritory* t = fModel.AddTerritory("t", {Cell(0, 0)});
  Step({Cell(0, 0)});
  fSelection.SelectedTerritories().Add(t);
  fSelection.SetColor(RGBColor(0, 0, 204));
  fSelection.SetClickTerritory(t);
  const TGeoShape* shape = &fSelection.SelectedShape();
  fSelection.BeginSelection();
  // The shape is emptied in place and keeps its address, so a reference taken earlier remains
  // valid through a reset.
  EXPECT_EQ(&fSelection.SelectedShape(), shape);
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
  EXPECT_TRUE(fSelection.SelectedZips().Empty());
  EXPECT_TRUE(fSelection.NewSelectedZips().Empty());
  EXPECT_TRUE(fSelection.SelectedTerritories().Empty());
  // The colour and the clicked territory survive, so they may be set before BeginSelection.
  EXPECT_EQ(fSelection.Color(), RGBColor(0, 0, 204));
  EXPECT_EQ(fSelection.ClickTerritory(), t);
  // After the reset a step starts from nothing: every choice is new.
  Step({Cell(0, 0)});
  // Cell (0, 0) was also selected before the reset. Had the old set survived, the step would have
  // found no difference and the outline would have stayed empty.
  EXPECT_EQ(fSelection.SelectedShape().Count(), 1);
}

TEST_F(MapSelectionTest, DuplicateMembersAreRefused)
{
  TTerritory* t = fModel.AddTerritory("t", {Cell(0, 0)});
  fSelection.SelectedTerritories().Add(t);
  EXPECT_THROW(fSelection.SelectedTerritories().Add(t), std::invalid_argument);
  fSelection.SelectedZips().Add(Cell(0, 0));
  EXPECT_THROW(fSelection.SelectedZips().Add(Cell(0, 0)), std::invalid_argument);
}

TEST_F(MapSelectionTest, LevelHighlightMergesTheChosenShapes)
{
  TTerritory* a = fModel.AddTerritory("a", {Cell(0, 0), Cell(0, 1)});
  TTerritory* b = fModel.AddTerritory("b", {Cell(0, 2)});
  TTerritory* none = fModel.AddTerritory("none", {});
  // The three cells touch, so their shapes merge into one part three degrees wide. The territory
  // without zip codes adds nothing, alone or beside others.
  fSelection.SetLevelHighlight({a->Shape(), b->Shape(), none->Shape()});
  ASSERT_EQ(fSelection.SelectedShape().Count(), 1);
  EXPECT_NEAR(fSelection.SelectedShape().Box().Width(), 3, 1e-9);
  fSelection.SetLevelHighlight({none->Shape()});
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
}

TEST_F(MapSelectionTest, CascadeBringsVisibleMembersWithAllTheirZipsAndAccounts)
{
  TTerritory* visible = fModel.AddTerritory("visible", {Cell(0, 0), Cell(0, 1)});
  TTerritory* locked = fModel.AddTerritory("locked", {Cell(1, 0)});
  TTerritory* hidden = fModel.AddTerritory("hidden", {Cell(2, 0)});
  locked->SetLocked(true);
  hidden->SetVisible(false);
  TAccount* a1 = fModel.AddAccount("a1", Cell(0, 0), "S0", 1, visible);
  TAccount* a2 = fModel.AddAccount("a2", Cell(1, 0), "S1", 1, locked);
  fModel.AddAccount("a3", Cell(2, 0), "S0", 1, hidden);
  TDistrict* district = fModel.AddDistrict("d", {visible, locked, hidden});
  TTerritory* other = fModel.AddTerritory("other", {Cell(3, 0)});
  TDistrict* hiddenDistrict = fModel.AddDistrict("hidden d", {other});
  // Hiding its sole territory makes the whole district count as hidden, so the cascade leaves
  // hiddenDistrict out.
  other->SetVisible(false);
  TRegion* region = fModel.AddRegion("r", {district, hiddenDistrict});
  // Segment S1 hidden: a zip-level gesture would refuse a2; the cascade does not.
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, false});

  fSelection.CascadeRegion(*region);
  EXPECT_EQ(fSelection.SelectedDistricts().Items(), std::vector<TDistrict*>{district});
  // The cascade asks for visibility, not for the lock: the locked territory comes along with its
  // zip code and a2, while the hidden one is passed over together with cell (2, 0) and a3.
  EXPECT_EQ(fSelection.SelectedTerritories().Items(), (std::vector<TTerritory*>{visible, locked}));
  EXPECT_EQ(fSelection.SelectedZips().Count(), 3);
  EXPECT_FALSE(fSelection.SelectedZips().Contains(Cell(2, 0)));
  EXPECT_EQ(fSelection.SelectedAccounts(), (std::vector<TAccount*>{a1, a2}));
}

}  // namespace
