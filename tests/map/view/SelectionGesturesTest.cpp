// The circle, lasso and single-object operations of the map selection on the
// grid alignment: the exact edges of the circle and the lasso, the short
// gestures, eligibility, the cascade and the single objects.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "SelectionFixture.h"
#include "map/view/MouseData.h"

namespace {

// A gesture of pixels: the first is the press point, the last the current
// pointer position.
void SetSelectionGesture(TMouseData& mouse, std::initializer_list<QPoint> points)
{
  // Drops the previous gesture first, since the tests reuse one mouse object for several gestures.
  mouse.Clear();
  for (const QPoint& p : points)
    mouse.AddClick(p);
  // The last point is added as a click and also set as the pointer position. The list must hold at
  // least one point.
  mouse.SetCurrentClick(*(points.end() - 1));
}

// The IDs of a set's members.
template <class TSet> std::set<std::string> Members(const TSet& set)
{
  std::set<std::string> out;
  for (auto* item : set)
    out.insert(item->ID().toStdString());
  return out;
}

// The summed areas of the zip codes' shapes.
double AreaOf(const TZipcodeSet& zips)
{
  // The sum equals the area of the union only because grid cells do not overlap; that is what lets
  // the tests compare it with the highlight's area.
  double area = 0;
  for (const TZipcode* zip : zips)
    area += zip->Shape()->Area();
  return area;
}

// fModel comes first because fSelection keeps pointers to its zoom and alignment. Each test gets a
// fresh grid, selection and mouse.
struct SelectionGesturesTest : ::testing::Test {
  TSelectionModel fModel;
  TMapSelection fSelection{&fModel.fZoom, &fModel.fAlignment};
  TMouseData fMouse;

  TZipcode* Cell(int r, int c) const { return fModel.Cell(r, c); }
  // The degrees of a pixel, as the selection turns it.
  TGeoPoint Degrees(const QPoint& p) const
  {
    return TGeoPoint(fModel.fZoom.CalcLongitude(p.x()), fModel.fZoom.CalcLatitude(p.y()));
  }
  // Places a zip code at exactly the coordinates the selection computes for that pixel, so tests
  // can put one precisely on a circle or a box edge and compare doubles for equality.
  TZipcode* PointAt(const QString& code, const QPoint& pixel)
  {
    const TGeoPoint p = Degrees(pixel);
    return fModel.AddPoint(code, p.Longitude(), p.Latitude());
  }
  // Rows count north from latitude 35 and columns east from longitude -80, while pixel y runs
  // downward. On the grid of side 6, cell (2, 2) has its centre at (-77.5, 37.5), about pixel
  // (250, 350).
  QPoint CellPixel(int r, int c) const { return fModel.Pixel(-79.5 + c, 35.5 + r); }

  // Sets the gesture and passes it to the given operation. fMouse keeps the gesture afterwards,
  // and some tests run further operations on it directly.
  void Circle(const QPoint& centre, const QPoint& rim, const std::function<void(TMouseData&)>& op)
  {
    SetSelectionGesture(fMouse, {centre, rim});
    op(fMouse);
  }
  // A lasso around the whole grid.
  void SetWholeGridLasso()
  {
    // The corners lie 5 pixels outside the grid, from -5 to 605 at side 6, so the centre of each
    // cell is well inside.
    const int side = fModel.fSide * 100;
    SetSelectionGesture(fMouse, {{-5, -5}, {side + 5, -5}, {side + 5, side + 5}, {-5, side + 5}});
  }
};

// The IDs of the objects.
template <class T> std::set<std::string> Ids(std::initializer_list<T*> items)
{
  std::set<std::string> out;
  for (T* item : items)
    out.insert(item->ID().toStdString());
  return out;
}

TEST_F(SelectionGesturesTest, CircleBoundaryCountsButTheEastTestIsStrict)
{
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, true});
  // Centre inside cell (2, 2), off the cell centres.
  const QPoint centre = CellPixel(2, 2) + QPoint(20, -30);
  // From the centre, cell (2, 2) is about 36 pixels away, cell (3, 2) about 73, cell (2, 3) about
  // 85 and cell (3, 3) about 106. A radius of 100 therefore takes the first three.
  const QPoint east = centre + QPoint(100, 0), north = centre + QPoint(0, -70);
  TZipcode* dueEast = PointAt("E", east);
  TZipcode* dueNorth = PointAt("N", north);
  TZipcode* atCentre = PointAt("C", centre);

  Circle(centre, east, [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, false, false); });
  // At exactly the radius, but met after the cells of its band.
  EXPECT_EQ(dueEast->Location().Distance2(fSelection.MousePoints()[0]), fSelection.CircleRadius2());
  EXPECT_EQ(Members(fSelection.SelectedZips()),
            Ids({Cell(2, 2), Cell(2, 3), Cell(3, 2), dueNorth, atCentre}));

  // With a radius of 70, cell (3, 2) at about 73 pixels drops out, while the zip code due north at
  // exactly 70 stays in.
  Circle(centre, north, [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, false, false); });
  EXPECT_EQ(dueNorth->Location().Distance2(fSelection.MousePoints()[0]), fSelection.CircleRadius2());
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(2, 2), dueNorth, atCentre}));

  // Radius 0: even the zip code on the press point fails the strict east
  // test once the scan has met the one before it.
  Circle(centre, centre, [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, false, false); });
  EXPECT_TRUE(fSelection.SelectedZips().Empty());
}

TEST_F(SelectionGesturesTest, LassoBoxEdgesAndHalfOpenLatitudes)
{
  // An axis-parallel rectangle over cells (1..2, 1..2): a zip code on its
  // west side is inside, one on its east side (the box's east edge) is
  // visited and outside, as the even-odd rule with the half-open latitude
  // test gives.
  const QPoint nw = CellPixel(2, 1) + QPoint(-30, -30), se = CellPixel(1, 2) + QPoint(30, 30);
  const QPoint ne(se.x(), nw.y()), sw(nw.x(), se.y());
  const int midY = (nw.y() + se.y()) / 2;
  TZipcode* west = PointAt("W", QPoint(nw.x(), midY));
  TZipcode* eastEdge = PointAt("E", QPoint(se.x(), midY));
  // The corners go round the rectangle in order; another order would make the outline cross
  // itself.
  SetSelectionGesture(fMouse, {nw, ne, se, sw});
  fSelection.PolygonSelectedZips(fMouse, false, false, false);
  // Four corners plus the first one repeated to close the outline.
  ASSERT_EQ(fSelection.MousePoints().size(), 5u);
  // Equal to the last bit, so the zip code lies on the box edge itself and its absence is decided
  // by the polygon test.
  EXPECT_EQ(eastEdge->Location().Longitude(), fSelection.Box().Maximum().Longitude());
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(1, 1), Cell(1, 2), Cell(2, 1), Cell(2, 2), west}));
}

TEST_F(SelectionGesturesTest, AccountScanReachesTheBoxEastEdgeAndNoFurther)
{
  // An account whose segment has no visible-segment entry raises when it is
  // tested: that tells which accounts the scan visits.
  const QPoint a = CellPixel(1, 1), b = CellPixel(2, 3), c = CellPixel(0, 4);
  // Only segment indexes 0 and 1 have an entry, so S1 with index 2 is the one that raises.
  fSelection.SetVisibleSegments(std::vector<bool>{true, true});
  // Lies west of the box in S0, which has an entry, so it can neither raise nor be selected.
  fModel.AddAccount("west", Cell(1, 0), "S0");
  // Sits on the box's north-east corner, outside the triangle, so only the scan of the box can
  // reach it.
  fModel.AddAccount("probe", PointAt("edge", QPoint(c.x(), b.y())), "S1");
  SetSelectionGesture(fMouse, {a, b, c});
  EXPECT_THROW(fSelection.PolygonSelectedAccounts(fMouse, false), std::out_of_range);
  // Moving the east corner one pixel west leaves the probe outside the box, and the scan must end
  // before testing it.
  SetSelectionGesture(fMouse, {a, b, c - QPoint(1, 0)});
  EXPECT_NO_THROW(fSelection.PolygonSelectedAccounts(fMouse, false));
  EXPECT_TRUE(fSelection.SelectedAccounts().empty());
}

// What a short gesture empties; the rest stays as it was.
enum : unsigned { kZips = 1, kAccounts = 2, kTerritories = 4, kDistricts = 8, kRegions = 16, kHighlight = 32 };
// The flags name the parts of the selection that a case expects to find empty, so that one table
// can describe both gesture lengths.
constexpr unsigned kAll = kZips | kAccounts | kTerritories | kDistricts | kRegions | kHighlight;

// Runs six lasso operations with gestures too short to enclose anything. Each starts from a full
// selection, so the test shows both what is emptied and what is left alone.
TEST_F(SelectionGesturesTest, ShortLassoGestures)
{
  TTerritory* t = fModel.AddTerritory("t", {Cell(0, 0), Cell(0, 1)});
  TDistrict* d = fModel.AddDistrict("d", {t});
  TRegion* region = fModel.AddRegion("r", {d});
  fModel.AddAccount("a", Cell(0, 0), "S0", 1, t);
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, true});

  using Op = std::function<void(TMapSelection&, const TMouseData&)>;
  // One operation with its two expected results. A mask of 0 means that the gesture must leave the
  // whole selection as it was.
  struct Row {
    const char* what;
    Op op;
    unsigned twoPoints;    // emptied by a gesture of two points
    unsigned threePoints;  // emptied by three points whose third is the first
  };
  // The account and region lassos empty the same parts for both gestures. The others empty
  // something only for two points and ignore three points that return to the start.
  const Row rows[] = {
      {"zips", [](TMapSelection& s, const TMouseData& m) { s.PolygonSelectedZips(m, false, true, false); },
       kZips | kAccounts | kHighlight, 0},
      {"accounts", [](TMapSelection& s, const TMouseData& m) { s.PolygonSelectedAccounts(m, false); }, kAccounts,
       kAccounts},
      {"territory lasso", [](TMapSelection& s, const TMouseData& m) { s.PolygonSelectedTerritories(m); },
       kZips | kAccounts | kHighlight, 0},
      {"territories", [](TMapSelection& s, const TMouseData& m) { s.PolygonSelectTerritories(m); },
       kZips | kAccounts | kTerritories | kHighlight, 0},
      {"districts", [](TMapSelection& s, const TMouseData& m) { s.PolygonSelectDistricts(m); },
       kZips | kAccounts | kTerritories | kDistricts | kHighlight, 0},
      {"regions", [](TMapSelection& s, const TMouseData& m) { s.PolygonSelectRegions(m); }, kAll, kAll},
  };
  // Both points are over unassigned cells, away from the region's cells (0, 0) and (0, 1).
  const QPoint p0 = CellPixel(3, 3), p1 = CellPixel(4, 4);
  for (const Row& row : rows)
    for (const int points : {2, 3}) {
      SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(points) + " points");
      // Fills each part again before every case: two zip codes, one account, one territory, one
      // district, one region and a highlight. Without this, a part emptied by an earlier case
      // would hide a mistake in the next.
      fSelection.SelectSingleRegion(region);
      const int highlightParts = fSelection.SelectedShape().Count();
      ASSERT_GT(highlightParts, 0);
      if (points == 2)
        SetSelectionGesture(fMouse, {p0, p1});
      else
        SetSelectionGesture(fMouse, {p0, p1, p0});
      row.op(fSelection, fMouse);
      const unsigned emptied = points == 2 ? row.twoPoints : row.threePoints;
      // The mask picks between empty and the starting count. For the zip code lasso with two
      // points the mask is 1 + 2 + 32 = 35, so zip codes, accounts and highlight go while the
      // territory, district and region stay.
      EXPECT_EQ(fSelection.SelectedZips().Count(), emptied & kZips ? 0 : 2);
      EXPECT_EQ(fSelection.SelectedAccounts().size(), emptied & kAccounts ? 0u : 1u);
      EXPECT_EQ(fSelection.SelectedTerritories().Count(), emptied & kTerritories ? 0 : 1);
      EXPECT_EQ(fSelection.SelectedDistricts().Count(), emptied & kDistricts ? 0 : 1);
      EXPECT_EQ(fSelection.SelectedRegions().Count(), emptied & kRegions ? 0 : 1);
      EXPECT_EQ(fSelection.SelectedShape().Count(), emptied & kHighlight ? 0 : highlightParts);
      // Both change lists must be empty in each case, even where the selection itself was kept.
      EXPECT_TRUE(fSelection.NewSelectedZips().Empty());
      EXPECT_TRUE(fSelection.NewUnselectedZips().empty());
      // Two points are never turned; three are, and not closed.
      EXPECT_EQ(fSelection.MousePoints().size(), points == 2 ? 0u : 3u);
    }
}

// Eligibility is tested on the zip code's territory for zip code gestures and on the account's own
// territory for account gestures. The account named override tells them apart: it belongs to the
// locked territory but lies in an open cell.
TEST_F(SelectionGesturesTest, LockedAndHiddenTerritoriesAreNeverTaken)
{
  TTerritory* open = fModel.AddTerritory("open", {Cell(0, 0), Cell(0, 1)});
  TTerritory* locked = fModel.AddTerritory("locked", {Cell(1, 0), Cell(1, 1)});
  TTerritory* hidden = fModel.AddTerritory("hidden", {Cell(2, 0), Cell(2, 1)});
  locked->SetLocked(true);
  hidden->SetVisible(false);
  // An account of the locked territory located in an open zip code, and one
  // of a hidden segment.
  TAccount* override = fModel.AddAccount("override", Cell(0, 0), "S0", 1, locked);
  TAccount* own = fModel.AddAccount("own", Cell(0, 1), "S0", 1, open);
  TAccount* hiddenSegment = fModel.AddAccount("hidden segment", Cell(0, 1), "S1", 1, open);
  TAccount* free = fModel.AddAccount("free", Cell(3, 0), "S0");
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, false});

  // A radius of 180 pixels reaches the direct neighbours at 100 and the diagonal ones at about
  // 141, but not the cells two steps away at 200.
  const QPoint centre = CellPixel(1, 1), rim = CellPixel(1, 1) + QPoint(180, 0);
  Circle(centre, rim, [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, true, false); });
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(1, 2), Cell(2, 2)}));
  // Accounts come with their zip code here, so neither the locked owner nor the hidden segment
  // keeps them out.
  EXPECT_EQ((std::set<TAccount*>(fSelection.SelectedAccounts().begin(), fSelection.SelectedAccounts().end())),
            (std::set<TAccount*>{override, own, hiddenSegment}));
  EXPECT_TRUE(fSelection.SelectedTerritories().Empty());

  // With the last argument true, the account of the hidden segment is dropped. The one owned by
  // the locked territory stays.
  Circle(centre, rim, [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, true, true); });
  EXPECT_EQ((std::set<TAccount*>(fSelection.SelectedAccounts().begin(), fSelection.SelectedAccounts().end())),
            (std::set<TAccount*>{override, own}));

  // The larger radius is needed for the account at cell (3, 0), about 224 pixels away. Comparing
  // vectors checks the order as well: free in column 0 comes before own in column 1.
  Circle(centre, centre + QPoint(0, -250), [&](TMouseData& m) { fSelection.CircleSelectedAccounts(m, false); });
  EXPECT_EQ(fSelection.SelectedAccounts(), (std::vector<TAccount*>{free, own}));

  Circle(centre, rim, [&](TMouseData& m) { fSelection.CircleSelectTerritories(m); });
  EXPECT_EQ(Members(fSelection.SelectedTerritories()), Ids({open}));
  // The unassigned cells inside the circle are not kept; the zip codes are exactly those of the
  // territory taken.
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(0, 0), Cell(0, 1)}));

  // The territory lasso: any eligible zip code inside brings its whole
  // territory, with every account located in it, hidden segments too.
  SetSelectionGesture(fMouse, {CellPixel(0, 1) + QPoint(-10, 10), CellPixel(0, 1) + QPoint(10, 10),
                      CellPixel(2, 1) + QPoint(10, -10), CellPixel(2, 1) + QPoint(-10, -10)});
  fSelection.PolygonSelectedTerritories(fMouse);
  EXPECT_EQ(Members(fSelection.SelectedTerritories()), Ids({open}));
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(0, 0), Cell(0, 1)}));
  EXPECT_EQ(fSelection.SelectedAccounts().size(), 3u);

  SetWholeGridLasso();
  fSelection.PolygonSelectedZips(fMouse, false, false, false);
  // Two cells are locked and two hidden, which leaves 32.
  EXPECT_EQ(fSelection.SelectedZips().Count(), 36 - 4);
  EXPECT_FALSE(fSelection.SelectedZips().Contains(Cell(1, 0)));
  EXPECT_FALSE(fSelection.SelectedZips().Contains(Cell(2, 1)));
  fSelection.PolygonSelectedAccounts(fMouse, false);
  EXPECT_EQ(fSelection.SelectedAccounts(), (std::vector<TAccount*>{free, own}));
}

TEST_F(SelectionGesturesTest, DistrictsGoByTheirShapeCentreAndBringVisibleTerritories)
{
  // Sixteen cells from longitude -80 to -76 and latitude 35 to 39, so the middle of the block is
  // (-78, 37).
  TTerritoryZips block;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      block.TryAdd(Cell(r, c));
  TTerritory* big = fModel.AddTerritoryOf("big", block);
  TTerritory* far = fModel.AddTerritory("far", {Cell(5, 5)});
  TTerritory* hidden = fModel.AddTerritory("hidden", {Cell(5, 0)});
  TTerritory* locked = fModel.AddTerritory("locked", {Cell(5, 2)});
  hidden->SetVisible(false);
  locked->SetLocked(true);
  TDistrict* d = fModel.AddDistrict("d", {big, far, hidden, locked});
  TDistrict* other = fModel.AddDistrict("other", {fModel.AddTerritory("o", {Cell(4, 5)})});
  TRegion* region = fModel.AddRegion("r", {d, other});
  const TGeoPoint centre = d->Shape()->Center();
  // The centre is that of the large block, although the district has other members far from it.
  // The gestures below are placed around this point.
  ASSERT_NEAR(centre.Longitude(), -78, 1e-9);
  ASSERT_NEAR(centre.Latitude(), 37, 1e-9);

  // Most of the block, but not its centre.
  const QPoint over = fModel.Pixel(-77.1, 37.9);
  Circle(over, over + QPoint(120, 0), [&](TMouseData& m) { fSelection.CircleSelectDistricts(m); });
  EXPECT_TRUE(fSelection.SelectedDistricts().Empty());
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);

  // The centre is now about 0.14 degrees away, within the radius of 0.3.
  const QPoint near = fModel.Pixel(-78.1, 37.1);
  Circle(near, near + QPoint(30, 0), [&](TMouseData& m) { fSelection.CircleSelectDistricts(m); });
  EXPECT_EQ(Members(fSelection.SelectedDistricts()), Ids({d}));
  // The hidden territory is left out, but the locked one comes with its district, unlike in the
  // zip code gestures.
  EXPECT_EQ(Members(fSelection.SelectedTerritories()), Ids({big, far, locked}));
  // 16 cells of the block and one each for far and locked.
  EXPECT_EQ(fSelection.SelectedZips().Count(), 18);
  EXPECT_NEAR(fSelection.SelectedShape().Area(), d->Shape()->Area(), 1e-9);
  EXPECT_TRUE(fSelection.SelectedRegions().Empty());

  SetSelectionGesture(fMouse, {near + QPoint(-15, -15), near + QPoint(15, -15), near + QPoint(15, 15), near + QPoint(-15, 15)});
  fSelection.PolygonSelectDistricts(fMouse);
  EXPECT_EQ(Members(fSelection.SelectedDistricts()), Ids({d}));
  // The square reaches only 0.15 degrees from its middle and holds no cell centre, so the big
  // territory is not found through a zip code inside the lasso, as PolygonSelectedTerritories
  // would need.
  fSelection.PolygonSelectTerritories(fMouse);
  EXPECT_EQ(Members(fSelection.SelectedTerritories()), Ids({big}));
  EXPECT_EQ(fSelection.SelectedZips().Count(), 16);
  fSelection.PolygonSelectRegions(fMouse);
  EXPECT_EQ(Members(fSelection.SelectedRegions()), Ids({region}));
  EXPECT_EQ(Members(fSelection.SelectedDistricts()), Ids({d, other}));
  // The three visible territories of d and the one of the other district; the hidden one is again
  // left out.
  EXPECT_EQ(fSelection.SelectedTerritories().Count(), 4);
  Circle(near, near + QPoint(30, 0), [&](TMouseData& m) { fSelection.CircleSelectRegions(m); });
  EXPECT_EQ(Members(fSelection.SelectedRegions()), Ids({region}));
  EXPECT_EQ(fSelection.SelectedZips().Count(), 19);

  // One object: hidden and locked members too.
  fSelection.SelectSingleDistrict(d);
  EXPECT_EQ(Members(fSelection.SelectedTerritories()), Ids({big, far, hidden, locked}));
  EXPECT_EQ(fSelection.SelectedZips().Count(), 19);
  EXPECT_NEAR(fSelection.SelectedShape().Area(), AreaOf(fSelection.SelectedZips()), 1e-6);
  fSelection.SelectSingleRegion(region);
  // Four territories from d, with the hidden one this time, and one from the other district: 16 +
  // 1 + 1 + 1 + 1 = 20 zip codes.
  EXPECT_EQ(fSelection.SelectedTerritories().Count(), 5);
  EXPECT_EQ(fSelection.SelectedZips().Count(), 20);
}

TEST_F(SelectionGesturesTest, FilterLimitsZipAndAccountGesturesToANonEmptyScope)
{
  TAccount* in = fModel.AddAccount("in", Cell(0, 0), "S0");
  fModel.AddAccount("out", Cell(3, 3), "S0");
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, true});
  // The scope: the outline of cells (0, 0) and (0, 1).
  fSelection.SelectSingleTerritory(fModel.AddTerritory("scope", {Cell(0, 0), Cell(0, 1)}));
  fSelection.FillZipsInScope(fSelection.SelectedShape());
  fSelection.FillAccountsInScope(fSelection.SelectedShape());
  SetWholeGridLasso();
  fSelection.PolygonSelectedZips(fMouse, true, false, false);
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(0, 0), Cell(0, 1)}));
  // The scope is still filled, and the same lasso without the filter takes the whole grid.
  fSelection.PolygonSelectedZips(fMouse, false, false, false);
  EXPECT_EQ(fSelection.SelectedZips().Count(), 36);
  fSelection.PolygonSelectedAccounts(fMouse, true);
  EXPECT_EQ(fSelection.SelectedAccounts(), (std::vector<TAccount*>{in}));
  // The radius of 500 pixels reaches cell (0, 0), about 424 away, and many cells outside the
  // scope, so the result is limited by the filter and not by the circle.
  Circle(CellPixel(3, 3), CellPixel(3, 3) + QPoint(500, 0),
         [&](TMouseData& m) { fSelection.CircleSelectedZips(m, true, false, false); });
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(0, 0), Cell(0, 1)}));
  // Level gestures ignore the scope.
  fSelection.CircleSelectTerritories(fMouse);
  EXPECT_EQ(fSelection.SelectedTerritories().Count(), 1);
}

TEST_F(SelectionGesturesTest, GrowingAndShrinkingRestoresTheSelectionAndHighlight)
{
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, true});
  const QPoint centre = CellPixel(2, 2);
  // It lies 60 pixels from the centre, so radius 10 misses it and radius 70 takes it.
  TZipcode* point = PointAt("P", centre + QPoint(60, 0));
  std::vector<std::set<std::string>> selected;
  std::vector<double> areas;
  // Radius 70 adds only the point zip code; 110 adds the four neighbours at 100 pixels and leaves
  // out the diagonal ones at about 141. That makes six zip codes at the peak, and the way back
  // must undo each step.
  const int radii[] = {10, 70, 110, 70, 10};
  for (int r : radii) {
    Circle(centre, centre + QPoint(r, 0), [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, false, false); });
    selected.push_back(Members(fSelection.SelectedZips()));
    areas.push_back(fSelection.SelectedShape().Area());
    // The point zip code adds no area, so the highlight covers the same area with it or without
    // it.
    EXPECT_NEAR(areas.back(), AreaOf(fSelection.SelectedZips()), 1e-6);
    EXPECT_EQ(Members(fSelection.NewSelectedZips()), selected.back());
  }
  EXPECT_EQ(selected[0], Ids({Cell(2, 2)}));
  EXPECT_EQ(selected[1], Ids({Cell(2, 2), point}));
  EXPECT_EQ(selected[2].size(), 6u);
  EXPECT_EQ(selected[3], selected[1]);
  EXPECT_EQ(selected[4], selected[0]);
  EXPECT_NEAR(areas[3], areas[1], 1e-6);
  EXPECT_NEAR(areas[4], areas[0], 1e-6);
  // After shrinking, the highlight is the single outline of cell (2, 2), with no leftover pieces
  // of the dropped neighbours.
  EXPECT_EQ(fSelection.SelectedShape().Count(), 1);
  // The last step dropped the point zip code.
  EXPECT_EQ(fSelection.NewUnselectedZips(), (std::vector<TZipcode*>{point}));
}

TEST_F(SelectionGesturesTest, AccountGesturesOnAnAlignmentWithoutAccounts)
{
  // Gives the selection zip codes and turned mouse points first, so the checks below can tell what
  // an account gesture clears and what it leaves.
  Circle(CellPixel(1, 1), CellPixel(1, 3), [&](TMouseData& m) { fSelection.CircleSelectedZips(m, false, true, false); });
  const int zips = fSelection.SelectedZips().Count();
  ASSERT_GT(zips, 0);
  fSelection.CircleSelectedAccounts(fMouse, false);
  EXPECT_TRUE(fSelection.SelectedAccounts().empty());
  // With no accounts to test, the gesture is not turned into points, and those of the circle
  // before it are gone.
  EXPECT_TRUE(fSelection.MousePoints().empty());
  SetWholeGridLasso();
  fSelection.PolygonSelectedAccounts(fMouse, false);
  EXPECT_TRUE(fSelection.SelectedAccounts().empty());
  EXPECT_TRUE(fSelection.MousePoints().empty());
  // Neither account gesture may touch the selected zip codes.
  EXPECT_EQ(fSelection.SelectedZips().Count(), zips);
}

// Picking one object directly works on locked and hidden territories. The steps share one
// selection, so each also shows that it replaces the result of the one before.
TEST_F(SelectionGesturesTest, SingleObjects)
{
  TTerritory* locked = fModel.AddTerritory("locked", {Cell(0, 0), Cell(0, 1)});
  locked->SetLocked(true);
  TZipcode* p1 = fModel.AddPoint("p1", -75.2, 40.2);
  TZipcode* p2 = fModel.AddPoint("p2", -75.4, 40.4);
  TTerritory* points = fModel.AddTerritory("points", {p1, p2});
  points->SetVisible(false);
  TAccount* shown = fModel.AddAccount("shown", Cell(0, 0), "S0", 1, locked);
  fModel.AddAccount("not shown", Cell(0, 0), "S1", 1, locked);
  fSelection.SetVisibleSegments(std::vector<bool>{true, true, false});

  fSelection.SelectSingleZip(Cell(0, 0), true);
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({Cell(0, 0)}));
  // The flag brings the zip code's accounts, but only those of visible segments, so the S1 account
  // is missing.
  EXPECT_EQ(fSelection.SelectedAccounts(), (std::vector<TAccount*>{shown}));
  // A single zip code gets no highlight, although it has an outline of its own.
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
  fSelection.SelectSingleZip(Cell(0, 0), false);
  EXPECT_TRUE(fSelection.SelectedAccounts().empty());

  fSelection.SelectSingleTerritory(locked);
  EXPECT_EQ(Members(fSelection.SelectedTerritories()), Ids({locked}));
  // Unlike the single zip code, a territory brings its accounts of hidden segments too.
  EXPECT_EQ(fSelection.SelectedAccounts().size(), 2u);
  EXPECT_NEAR(fSelection.SelectedShape().Area(), AreaOf(fSelection.SelectedZips()), 1e-6);
  // The two neighbouring cells are joined into one outline without their shared edge.
  EXPECT_EQ(fSelection.SelectedShape().Count(), 1);

  fSelection.SelectSingleTerritory(points);
  EXPECT_EQ(Members(fSelection.SelectedZips()), Ids({p1, p2}));
  // A territory of point zip codes alone has nothing to outline, and the highlight of the previous
  // territory must not remain.
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);

  // A territory without zip codes is accepted and leaves an empty selection instead of the two
  // points selected before.
  fSelection.SelectSingleTerritory(fModel.AddTerritory("empty", {}));
  EXPECT_TRUE(fSelection.SelectedZips().Empty());
  EXPECT_EQ(fSelection.SelectedShape().Count(), 0);
  EXPECT_TRUE(fSelection.NewSelectedZips().Empty());
}

} // namespace
