/*
 * Checks the bookkeeping of TTerritory while zip codes and accounts move between territories or
 * become unassigned. A move must update the data totals, segment counts and shape on both sides,
 * and mark the districts and regions whose outline changes. Accounts can follow their host zip
 * code or be assigned on their own, and later value changes must still reach the owner's totals.
 * Most scenarios build a small grid, make a few moves and let ExpectTerritoryConsistent compare
 * the result. Update mode and the fast single-zip form are the cases where the shape may lag
 * behind the totals.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TerritoryGrid.h"
#include "TerritoryLevels.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/ManagementLevel.h"


TEST(Territory, Defaults)
{
  TTerritory t("North 1", 3, 2);
  EXPECT_EQ(t.ID(), QStringLiteral("North 1"));
  EXPECT_EQ(t.Name(), QStringLiteral("North 1"));
  EXPECT_EQ(t.Color(), clWhite);
  EXPECT_EQ(t.TextColor(), clBlack);
  EXPECT_EQ(t.Index(), -1);
  EXPECT_TRUE(t.Dirty());
  EXPECT_TRUE(t.Visible());
  EXPECT_FALSE(t.Locked());
  EXPECT_FALSE(t.Updating());
  EXPECT_EQ(t.Data(), (TDataArray{0, 0, 0}));
  EXPECT_EQ(t.SegmentCounts(), (std::vector<std::int32_t>{0, 0}));
  ASSERT_NE(t.Shape(), nullptr);
  EXPECT_EQ(t.Shape()->Count(), 0);
  EXPECT_EQ(t.CenterType(), ctArea);
  EXPECT_EQ(t.CenterIndex(), -1);
  EXPECT_EQ(t.District(), nullptr);
  // "Open" is the answer when no representative is linked.
  EXPECT_EQ(t.RepID(), QStringLiteral("Open"));
  EXPECT_EQ(t.RepName(), QStringLiteral("Open"));
  EXPECT_EQ(t.StoredRepID(), QStringLiteral("Open"));
  EXPECT_THROW(t.GetData(3), std::out_of_range);
  EXPECT_THROW(t.GetSegmentCount(2), std::out_of_range);
  EXPECT_THROW(t.SetSegmentCount(-1, 0), std::out_of_range);
  // Resizing keeps the values that still fit and fills new places with 0: the 5 survives going
  // from 4 to 2 to 3 values.
  t.SetDataCount(4);
  t.SetData(0, 5);
  t.SetDataCount(2);
  t.SetDataCount(3);
  EXPECT_EQ(t.Data(), (TDataArray{5, 0, 0}));
  EXPECT_THROW(t.Integrity(), std::runtime_error);
}

TEST(Territory, AssignMovesTotalsShapesAndFollowingAccounts)
{
  TTerritoryGrid g(3, 3);
  TTerritory a("A", 2, 2), b("B", 2, 2);
  // After the host cell come the segment and then the data values, so X1 is in segment 1 with the
  // values 10 and 1.
  TAccount* follows = g.AddAccount("X1", g.Cell(0, 0), 1, 10, 1);
  TAccount* override = g.AddAccount("X2", g.Cell(0, 1), 0, 20, 2);

  TTerritoryZips first;
  for (TZipcode* z : g.All())
    first.Add(z);
  // The second argument decides whether accounts move along with their host zip codes.
  a.AssignZips(first, true);
  EXPECT_EQ(a.Zipcodes().Count(), 9);
  EXPECT_EQ(follows->Territory(), &a);  // unassigned accounts follow from unassigned ground
  EXPECT_EQ(override->Territory(), &a);
  // Makes X2 an override: it belongs to B while its host cell stays in A.
  b.AssignAccounts(override);
  EXPECT_NEAR(a.Area(), a.Shape()->Area(), 0);
  const double fullArea = a.Area();
  EXPECT_GT(fullArea, 0);
  ExpectTerritoryConsistent(a, 2);
  ExpectTerritoryConsistent(b, 2);

  // Column 0 of the left column moves with X1 (which follows its host);
  // X2 stays with B although its host moves to B too.
  b.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(1, 0), g.Cell(2, 0)}), true);
  EXPECT_EQ(follows->Territory(), &b);
  EXPECT_EQ(override->Territory(), &b);
  ExpectTerritoryConsistent(a, 2);
  ExpectTerritoryConsistent(b, 2);
  EXPECT_EQ(b.GetSegmentCount(1), 1);
  EXPECT_EQ(a.GetSegmentCount(1), 0);
  EXPECT_NEAR(a.Area() + b.Area(), fullArea, 1e-6 * fullArea);
  // B now holds one column of three, so a third of the area.
  EXPECT_NEAR(b.Area(), fullArea / 3, 1e-3 * fullArea);

  // Unassigning leaves zip codes and their following accounts unassigned.
  b.UnassignZips(ZipSet({g.Cell(0, 0)}), true);
  EXPECT_EQ(g.Cell(0, 0)->Territory(), nullptr);
  EXPECT_EQ(follows->Territory(), nullptr);
  ExpectTerritoryConsistent(b, 2);
  // The last cell left is (2,0): three were taken, one was unassigned above and one here.
  b.UnassignZip(g.Cell(1, 0), false);
  ExpectTerritoryConsistent(b, 2);
  EXPECT_EQ(b.Zipcodes().Count(), 1);
}

TEST(Territory, MixedSetMovesOneSourceAtATime)
{
  TTerritoryGrid g(2, 3);
  TTerritory a("A", 2, 1), b("B", 2, 1), t("T", 2, 1);
  a.AssignZips(ZipSet({g.Cell(0, 1), g.Cell(0, 2)}), false);
  b.AssignZips(ZipSet({g.Cell(1, 2)}), false);
  t.AssignZips(ZipSet({g.Cell(1, 1)}), false);
  // Unassigned, A, T (skipped), B, A.
  const TTerritoryZips mixed = ZipSet({g.Cell(0, 0), g.Cell(0, 1), g.Cell(1, 1), g.Cell(1, 2), g.Cell(0, 2)});
  EXPECT_FALSE(mixed.AllSameTerritory());
  t.AssignZips(mixed, false);
  EXPECT_EQ(t.Zipcodes().Count(), 5);
  EXPECT_EQ(a.Zipcodes().Count(), 0);
  EXPECT_EQ(b.Zipcodes().Count(), 0);
  // A's zip codes came first, the target's own one stayed in place.
  const std::vector<TZipcode*> order = t.Zipcodes().Items();
  EXPECT_EQ(order[0], g.Cell(1, 1));
  EXPECT_EQ(order[1], g.Cell(0, 1));
  EXPECT_EQ(order[2], g.Cell(0, 2));
  for (TTerritory* x : {&a, &b, &t})
    ExpectTerritoryConsistent(*x, 1);
  // Compared with a tolerance, because removing cells from a shape can leave tiny rounding
  // remainders.
  EXPECT_NEAR(a.Area(), 0, 1e-9);
  double expected = 0;
  for (TZipcode* z : t.Zipcodes())
    expected += z->Area();
  EXPECT_NEAR(t.Area(), expected, 1e-6 * expected);
}

TEST(Territory, ReassigningOwnZipsKeepsTotalsAndInvalidatesCaches)
{
  TTerritoryGrid g(2, 2);
  TTerritory t("T", 2, 1);
  TTerritoryZips all;
  for (TZipcode* z : g.All())
    all.Add(z);
  t.AssignZips(all, false);
  const TDataArray before = t.Data();
  const double area = t.Area();
  // Called for its side effect: it calculates the centre and so fills the cache that ValidCenter
  // reports on.
  t.CenterLatitude();
  EXPECT_TRUE(t.ValidCenter());
  EXPECT_TRUE(t.IsContiguous());
  // Taking its own zip codes again must not count them twice, yet it still drops the cached
  // centre.
  t.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(1, 1)}), false);
  EXPECT_EQ(t.Data(), before);
  EXPECT_FALSE(t.ValidCenter());
  EXPECT_NEAR(t.Area(), area, 1e-6 * area);
  ExpectTerritoryConsistent(t, 1);

  // Assigning an empty set changes nothing, the centre cache included.
  t.CenterLatitude();
  t.AssignZips(TTerritoryZips(), true);
  EXPECT_TRUE(t.ValidCenter());
}

TEST(Territory, DistrictMarks)
{
  // The last three fields are the expected marks. A move within one district leaves its outline
  // alone, while a move between districts changes both. The region is marked only when ground
  // enters it from another region or from unassigned land.
  struct TCase {
    const char* name;
    bool sameDistrict, sameRegion, fromUnassigned;
    bool oldMarked, newMarked, regionMarked;
  };
  const TCase cases[] = {
      {"same district", true, true, false, false, false, false},
      {"districts of one region", false, true, false, true, true, false},
      {"districts of two regions", false, false, false, true, true, true},
      {"from unassigned ground", false, false, true, false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTerritoryGrid g(1, 2);
    TTestRegion r1("R1"), r2("R2");
    TTestDistrict d1("D1"), d2("D2");
    d1.SetRegion(&r1);
    d2.SetRegion(c.sameRegion ? &r1 : &r2);
    TTerritory from("From", 2, 1), to("To", 2, 1);
    from.SetDistrict(&d1);
    to.SetDistrict(c.sameDistrict ? &d1 : &d2);
    if (!c.fromUnassigned)
      from.AssignZips(ZipSet({g.Cell(0, 0)}), false);
    // The setup may have set marks of its own, so they are cleared to leave just those made by the
    // move under test.
    for (TCustomDistrict* d : {static_cast<TCustomDistrict*>(&d1), static_cast<TCustomDistrict*>(&d2)})
      d->SetDirtyShape(false);
    r1.SetDirtyShape(false);
    r2.SetDirtyShape(false);
    to.AssignZips(ZipSet({g.Cell(0, 0)}), false);
    TCustomDistrict& newDistrict = c.sameDistrict ? static_cast<TCustomDistrict&>(d1) : d2;
    EXPECT_EQ(newDistrict.DirtyShape(), c.newMarked);
    // With a shared district, d1 is the new district and has already been checked against
    // newMarked.
    if (!c.sameDistrict) {
      EXPECT_EQ(d1.DirtyShape(), c.oldMarked);
    }
    EXPECT_EQ(newDistrict.Region()->DirtyShape(), c.regionMarked);
  }
}

TEST(Territory, PointZipsMoveValuesButNoShape)
{
  TTerritoryGrid g(1, 1);
  // A unit with the value 7 but no polygon: its value counts in the totals, but there is nothing
  // to add to the shape.
  TZipcode* p = g.AddPoint("P", -79.5, 35.5, 7);
  TTestDistrict d("D");
  TTerritory t("T", 2, 1);
  t.SetDistrict(&d);
  t.AssignZips(ZipSet({p}), false);
  EXPECT_EQ(t.GetData(0), 7);
  EXPECT_EQ(t.Shape()->Count(), 0);
  d.SetDirtyShape(false);
  t.UnassignZips(ZipSet({p}), false);
  // Losing a point does not change the outline, so no mark is set. The same steps with a grid cell
  // below do set it.
  EXPECT_FALSE(d.DirtyShape());
  EXPECT_EQ(t.GetData(0), 0);
  EXPECT_EQ(p->Territory(), nullptr);
  t.AssignZips(ZipSet({g.Cell(0, 0)}), false);
  d.SetDirtyShape(false);
  t.UnassignZips(ZipSet({g.Cell(0, 0)}), false);
  EXPECT_TRUE(d.DirtyShape());
}

TEST(Territory, UpdateModeDefersTheShapeOfThatSideOnly)
{
  TTerritoryGrid g(1, 4);
  TTerritory old("Old", 2, 1), t("T", 2, 1);
  TTestDistrict d("D");
  old.SetDistrict(&d);
  old.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1), g.Cell(0, 2), g.Cell(0, 3)}), false);
  const double full = old.Area();
  // Update mode is switched on for the losing side alone, so T's shape must follow at once while
  // this one waits.
  old.SetUpdating(true);
  EXPECT_TRUE(old.Dirty());
  t.AssignZips(ZipSet({g.Cell(0, 3)}), false);
  EXPECT_NEAR(t.Area(), full / 4, 1e-3 * full);
  EXPECT_NEAR(old.Area(), full, 1e-9);  // untouched until update mode ends
  d.SetDirtyShape(false);
  // Leaving update mode brings the shape up to date, down to three of four cells, and marks the
  // district, which had been cleared just before.
  old.SetUpdating(false);
  EXPECT_NEAR(old.Area(), 3 * full / 4, 1e-3 * full);
  EXPECT_TRUE(d.DirtyShape());
  ExpectTerritoryConsistent(old, 1);

  // The fast single-zip form moves no shape, even outside update mode.
  t.AssignZips(g.Cell(0, 2), false, nullptr, false);
  EXPECT_EQ(g.Cell(0, 2)->Territory(), &t);
  EXPECT_NEAR(t.Area(), full / 4, 1e-3 * full);
  EXPECT_NEAR(old.Area(), 3 * full / 4, 1e-3 * full);
  ExpectTerritoryConsistent(t, 1);
  ExpectTerritoryConsistent(old, 1);
}

TEST(Territory, CollectionListForm)
{
  TTerritoryGrid g(1, 3);
  TTerritory t("T", 2, 1);
  TTerritoryZips stroke;
  // The list collects the zip codes taken by successive calls, and with the last argument true the
  // shape follows too.
  t.AssignZips(g.Cell(0, 0), false, &stroke, true);
  t.AssignZips(g.Cell(0, 1), false, &stroke, true);
  EXPECT_EQ(stroke.Count(), 2);
  EXPECT_EQ(t.Zipcodes().Count(), 2);
  EXPECT_NEAR(t.Area(), 2 * g.Cell(0, 0)->Area(), 1e-3 * t.Area());
  // The cell is already in the list, so adding it again raises an error. FAIL ends the test if the
  // call returns normally.
  try {
    t.AssignZips(g.Cell(0, 1), false, &stroke, true);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  // The list is optional: null moves the zip code without recording it.
  t.AssignZips(g.Cell(0, 2), false, nullptr, true);
  EXPECT_EQ(t.Zipcodes().Count(), 3);
  ExpectTerritoryConsistent(t, 1);
}

TEST(Territory, AccountsKeepTotalsAndSegmentCounts)
{
  TTerritoryGrid g(1, 1);
  TTerritory a("A", 2, 3), b("B", 2, 3);
  TAccount* x = g.AddAccount("X", g.Cell(0, 0), 2, 4, 5);
  a.AssignAccounts(x);
  // Assigning an account to its present owner must leave the totals at 4 and 5 and the count at 1,
  // not double them.
  a.AssignAccounts(x);  // subtracted and added again
  EXPECT_EQ(a.Data(), (TDataArray{4, 5}));
  EXPECT_EQ(a.GetSegmentCount(2), 1);
  b.AssignAccounts(x);
  ExpectTerritoryConsistent(a, 3);
  ExpectTerritoryConsistent(b, 3);

  // An account of another territory is not taken out of this one.
  a.UnassignAccounts(x);
  EXPECT_EQ(x->Territory(), &b);
  ExpectTerritoryConsistent(b, 3);

  // A segment outside the counts raises before anything changes.
  TAccount* bad = g.AddAccount("Bad", nullptr, 5, 1);
  EXPECT_THROW(b.AssignAccounts(bad), std::out_of_range);
  EXPECT_EQ(bad->Territory(), nullptr);
  ExpectTerritoryConsistent(b, 3);

  TTerritoryAccounts both;
  both.TryAdd(x);
  both.TryAdd(g.AddAccount("Y", nullptr, 0, 1));
  // The set mixes an account of B with an unassigned one; both must end up in A.
  a.AssignAccounts(both);
  EXPECT_EQ(a.Accounts().Count(), 2);
  // Passes the territory's own set, which shrinks while the call works through it.
  a.UnassignAccounts(a.Accounts());
  EXPECT_EQ(a.Accounts().Count(), 0);
  EXPECT_EQ(a.Data(), (TDataArray{0, 0}));
  EXPECT_EQ(a.SegmentCounts(), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(Territory, UnassignSkipsZipsOfOtherTerritories)
{
  TTerritoryGrid g(1, 2);
  TTerritory a("A", 2, 1), b("B", 2, 1);
  a.AssignZips(ZipSet({g.Cell(0, 0)}), false);
  b.AssignZips(ZipSet({g.Cell(0, 1)}), false);
  const double areaB = b.Area();
  a.UnassignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1)}), false);
  EXPECT_EQ(g.Cell(0, 1)->Territory(), &b);
  EXPECT_NEAR(b.Area(), areaB, 0);
  ExpectTerritoryConsistent(a, 1);
  ExpectTerritoryConsistent(b, 1);
  // Unassigning the territory's own set works on a copy.
  b.UnassignZips(b.Zipcodes(), false);
  EXPECT_TRUE(b.Zipcodes().Empty());
  EXPECT_NEAR(b.Area(), 0, 1e-9);
}

TEST(Territory, AllSameTerritory)
{
  TTerritoryGrid g(1, 3);
  TTerritory a("A", 2, 1), b("B", 2, 1);
  a.AssignZips(ZipSet({g.Cell(0, 1)}), false);
  b.AssignZips(ZipSet({g.Cell(0, 2)}), false);
  struct TCase {
    std::vector<TZipcode*> zips;
    bool same;
  };
  const TCase cases[] = {
      {{}, true},
      {{g.Cell(0, 0)}, true},
      {{g.Cell(0, 0), g.Cell(0, 1)}, false},  // unassigned beside A
      {{g.Cell(0, 1), g.Cell(0, 0)}, false},
      {{g.Cell(0, 1), g.Cell(0, 2)}, false},
  };
  for (const TCase& c : cases) {
    TTerritoryZips s;
    for (TZipcode* z : c.zips)
      s.Add(z);
    EXPECT_EQ(s.AllSameTerritory(), c.same) << c.zips.size();
  }
  // Filled in two steps around the unassignment: the second cell belonged to A until just before
  // it is added, so both are unassigned when compared.
  TTerritoryZips unassigned;
  unassigned.Add(g.Cell(0, 0));
  a.UnassignZips(a.Zipcodes(), false);
  unassigned.Add(g.Cell(0, 1));
  EXPECT_TRUE(unassigned.AllSameTerritory());

  TAccount* x = g.AddAccount("X", nullptr, 0, 0);
  TAccount* y = g.AddAccount("Y", nullptr, 0, 0);
  TTerritoryAccounts accounts;
  accounts.TryAdd(x);
  accounts.TryAdd(y);
  EXPECT_TRUE(accounts.AllSameTerritory());
  b.AssignAccounts(y);
  // One account is in B and the other has no owner, and having none counts as different from B.
  EXPECT_FALSE(accounts.AllSameTerritory());
  b.AssignAccounts(x);
  EXPECT_TRUE(accounts.AllSameTerritory());
}

TEST(Territory, SettersAndLinks)
{
  TTerritory t("T", 2, 1);
  t.SetDirty(false);
  // White is already the colour, so nothing changes and the flag stays clear.
  t.SetColor(clWhite);
  EXPECT_FALSE(t.Dirty());
  t.SetColor(RGBColor(20, 30, 40));
  EXPECT_TRUE(t.Dirty());
  EXPECT_EQ(t.TextColor(), TextColorForFill(RGBColor(20, 30, 40)));
  t.SetDirty(false);
  // Visibility behaves differently from the colour: setting the value it already has still marks
  // the territory dirty.
  t.SetVisible(true);
  EXPECT_TRUE(t.Dirty());

  TTestDistrict d1("D1"), d2("D2");
  t.SetDistrict(&d1);
  // A territory is in the list of one district at a time, so moving it to d2 must also take it out
  // of d1.
  EXPECT_EQ(d1.fTerritories, (std::vector<TTerritory*>{&t}));
  t.SetDistrict(&d2);
  EXPECT_TRUE(d1.fTerritories.empty());
  EXPECT_EQ(d2.fTerritories, (std::vector<TTerritory*>{&t}));
  const int before = d2.fCenterInvalidations;
  TTerritoryGrid g(1, 1);
  t.AssignZips(ZipSet({g.Cell(0, 0)}), false);
  // Only an increase is required, because one assignment may invalidate the centre several times.
  EXPECT_GT(d2.fCenterInvalidations, before);
  t.SetDistrict(nullptr);
  EXPECT_TRUE(d2.fTerritories.empty());

  t.SetCenterType(ctZipCentroids);
  t.CenterLatitude();
  // Choosing the same centre type again keeps the cached centre; turning on the largest-area
  // option below discards it.
  t.SetCenterType(ctZipCentroids);
  EXPECT_TRUE(t.ValidCenter());
  t.SetCenterLargestArea(true);
  EXPECT_FALSE(t.ValidCenter());
}

TEST(Territory, LaterValueChangesReachTheTotals)
{
  TTerritoryGrid g(1, 1);
  TTerritory t("T", 2, 1);
  TAccount* x = g.AddAccount("X", g.Cell(0, 0), 0, 3, 0);
  t.AssignZips(ZipSet({g.Cell(0, 0)}), false);
  t.AssignAccounts(x);
  // The zip code and the account are already assigned, so a later change must be passed on to the
  // owner: 11 + 3 gives 14, and the cell's 2 plus 8 gives 10.
  g.Cell(0, 0)->SetNumbericData(0, 11);
  x->SetData(1, 8);
  ExpectTerritoryConsistent(t, 1);
  EXPECT_EQ(t.GetData(0), 11 + 3);
  EXPECT_EQ(t.GetData(1), 2 + 8);
}

TEST(Territory, ConfigureDataAndSegments)
{
  TTerritory t("T", 3, 3);
  t.SetData(0, 1);
  t.SetData(1, 2);
  t.SetData(2, 3);
  // Each entry names the old position to copy from, and -1 gives 0. From 1, 2, 3 the first place
  // takes old position 2 (3), the second becomes 0 and the third takes old position 0 (1).
  t.ConfigureData({2, -1, 0});
  EXPECT_EQ(t.Data(), (TDataArray{3, 0, 1}));
  // Position 5 does not exist, and the error must leave both the values and their number
  // unchanged.
  EXPECT_THROW(t.ConfigureData({5}), std::out_of_range);
  EXPECT_EQ(t.Data(), (TDataArray{3, 0, 1}));
  t.SetSegmentCount(0, 4);
  t.SetSegmentCount(2, 6);
  // The counts go from 4, 0, 6 to 6, 0, 4. Deleting the middle one closes the gap, and the added
  // one starts at 0 at the end.
  t.ExchangeSegments(0, 2);
  EXPECT_EQ(t.SegmentCounts(), (std::vector<std::int32_t>{6, 0, 4}));
  t.DeleteSegment(1);
  t.AddSegment();
  EXPECT_EQ(t.SegmentCounts(), (std::vector<std::int32_t>{6, 4, 0}));
}

TEST(Territory, HooksOfTheZipcodeAndAccountSets)
{
  // The brush leaves out zip codes of locked or hidden territories.
  TAlignmentZipcodes set;
  TTerritoryGrid g(1, 3);
  std::vector<TZipcode*> cells;
  for (int c = 0; c < 3; ++c)
    cells.push_back(set.Add(std::move(g.fZips[std::size_t(c)]), true));
  // The cells have been moved out of the grid into the set, so from here on they are reached
  // through the saved pointers, not through g.Cell.
  TTerritory locked("L", 2, 1), hidden("H", 2, 1), open("O", 2, 1);
  locked.AssignZips(ZipSet({cells[0]}), false);
  hidden.AssignZips(ZipSet({cells[1]}), false);
  open.AssignZips(ZipSet({cells[2]}), false);
  locked.SetLocked(true);
  hidden.SetVisible(false);
  TZipcodeSet found;
  // The fifth argument turns the filter on. The radius reaches the three cells, as the unfiltered
  // call below shows, so what is missing here is due to the lock and the hidden state.
  set.FindSelected(cells[1]->Location(), 5, TZipcodeSet(), false, true, found);
  EXPECT_EQ(found.Items(), (std::vector<TZipcode*>{cells[2]}));
  set.FindSelected(cells[1]->Location(), 5, TZipcodeSet(), false, false, found);
  EXPECT_EQ(found.Count(), 3);

  // A segment change of an account moves the count between its territory's
  // segments; deleting the account takes it out of the territory.
  TAlignmentAccounts accounts;
  auto make = [&](const char* id, const char* segment) {
    auto a = std::make_unique<TAccount>(QString::fromLatin1(id), 1, 0);
    a->SegmentNameChange(QString::fromLatin1(segment));
    return accounts.Add(std::move(a));
  };
  TAccount* a = make("1", "A");
  make("2", "B");
  // Created after both accounts were added, so that it has a count for each segment known by then.
  TTerritory t("T", 1, accounts.Segment().Count());
  a->SetData(0, 4);
  t.AssignAccounts(a);
  // Remembered before the change, because the account afterwards reports its new segment and the
  // old count could no longer be found through it.
  const std::int32_t from = a->SegmentIndex();
  a->SetSegment(QStringLiteral("B"));
  EXPECT_NE(a->SegmentIndex(), from);
  EXPECT_EQ(t.GetSegmentCount(from), 0);
  EXPECT_EQ(t.GetSegmentCount(a->SegmentIndex()), 1);
  // The pointer must not be used after this; the territory is checked through its own totals
  // instead.
  accounts.Delete(a);
  EXPECT_EQ(t.Accounts().Count(), 0);
  EXPECT_EQ(t.GetData(0), 0);
  EXPECT_EQ(t.SegmentCounts(), std::vector<std::int32_t>(std::size_t(accounts.Segment().Count()), 0));
  for (TTerritory* x : {&locked, &hidden, &open})
    x->UnassignZips(x->Zipcodes(), false);
}
