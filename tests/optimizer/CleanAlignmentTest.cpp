// The clean-up passes on the county alignment and on the grid with point
// units.
#include <gtest/gtest.h>

#include "CleanCounties.h"
#include "optimizer/CleanAlignment.h"
#include "tests/commands/AlignmentJson.h"
#include "views/TerritoryParts.h"

namespace {

// Runs the clean-up passes on deliberately disordered alignments and checks which territory each
// zip code and account ends up in. Cleaner binds a TCleanAlignment to a command center and selects
// its passes; a test then sets the segment, radius or area the pass needs, before Execute receives
// the territories in scope, the zip codes and the accounts. The disorder is made directly on the
// territories, past the command center, so that undo covers the clean-up alone. The county tests
// share the bands W, C1, C2 and E of the fixture, while the last test builds a grid of its own
// with point units.
TCleanAlignment Cleaner(TCommandCenter& center, TCleanModeSet mode)
{
  TCleanAlignment c(center);
  c.SetMode(mode);
  return c;
}

}  // namespace

TEST_F(TCleanCounties, ZipSegmentMajority)
{
  struct TCase {
    const char* what;
    std::vector<std::pair<int, int>> accounts;  // (territory index, segment)
    // -1 counts the accounts of every segment; any other value counts those of that segment alone.
    std::int32_t segment;
    int expected;  // territory index, -1 none
  };
  // In the first case C1 has three accounts against two of W, whatever their segments. The two
  // ties hold the same accounts in another order, which shows that the territory met first wins.
  // In the fourth, the three accounts of W are in segment 0 and do not count, so a single one of
  // C2 is enough.
  const std::vector<TCase> cases = {
      {"3 to 2", {{1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 2}}, -1, 1},
      {"2 to 2: the first counted", {{3, 0}, {2, 0}, {2, 1}, {3, 1}}, -1, 3},
      {"2 to 2 the other way", {{2, 0}, {3, 0}, {2, 1}, {3, 1}}, -1, 2},
      {"segment 1 only", {{0, 0}, {0, 0}, {0, 0}, {2, 1}}, 1, 2},
      {"no counted account", {{0, 0}, {1, 2}}, 1, -1},
  };
  TZipcode* z = InteriorCounty(C1());
  ASSERT_NE(z, nullptr);
  // Its own account goes with nobody.
  for (TAccount* a : AccountsOf(z))
    C1()->UnassignAccounts(a);
  Move(z, nullptr);
  // Runs on through all cases: the accounts made for a case lose their territory at its end but
  // stay on the county, so their ids may not come back.
  int n = 0;
  for (const TCase& c : cases) {
    std::vector<TAccount*> made;
    for (auto [t, s] : c.accounts)
      made.push_back(AddAccount(QString("X%1").arg(n++), z, s, fTerritories[std::size_t(t)]));
    TCleanAlignment clean = Cleaner(fCenter, {cmZipSegment});
    clean.SetSegment(c.segment);
    // No accounts are passed, and the pass reads them from the county itself.
    clean.Execute(fTerritories, AllZips(), {});
    EXPECT_EQ(z->Territory(), c.expected < 0 ? nullptr : fTerritories[std::size_t(c.expected)]) << c.what;
    // The accounts stay where they were.
    for (std::size_t i = 0; i < made.size(); ++i)
      EXPECT_EQ(made[i]->Territory(), fTerritories[std::size_t(c.accounts[i].first)]) << c.what;
    Move(z, nullptr);
    // Without a territory they have no say in the cases that follow.
    for (TAccount* a : made)
      a->Territory()->UnassignAccounts(a);
  }
}

TEST_F(TCleanCounties, ZipSegmentOnlyGivesToTheScope)
{
  TZipcode* z = InteriorCounty(C1());
  Move(z, nullptr);
  for (int i = 0; i < 3; ++i)
    AddAccount(QString("X%1").arg(i), z, 0, E());
  TCleanAlignment clean = Cleaner(fCenter, {cmZipSegment});
  // E has the majority but is outside the scope. The county's own account is still with C1, which
  // is in the scope, yet the county goes to nobody rather than to the runner-up.
  clean.Execute({W(), C1(), C2()}, AllZips(), {});
  EXPECT_EQ(z->Territory(), nullptr);
}

TEST_F(TCleanCounties, ClosestTerritoryWithinTheRadius)
{
  // An unassigned county and the two nearest territory centres.
  TZipcode* z = InteriorCounty(C2());
  ASSERT_NE(z, nullptr);
  Move(z, nullptr);
  std::vector<std::pair<double, TTerritory*>> byDistance;
  for (TTerritory* t : fTerritories)
    byDistance.emplace_back(t->Center()->Location().Miles(z->Location()), t);
  std::sort(byDistance.begin(), byDistance.end());
  const auto [d1, nearest] = byDistance[0];
  const auto [d2, second] = byDistance[1];
  // Leaves a gap of 5 percent, so that a radius of 1.01 times d1 reaches the nearest centre and
  // not the second.
  ASSERT_LT(d1 * 1.05, d2);
  struct TCase {
    const char* what;
    double radius;
    bool nearestInScope;
    TTerritory* expected;
  };
  // The third case has both centres within its radius, 1.5 times d2, but the nearest territory is
  // out of scope. The county then stays unassigned: the nearest is sought among all territories
  // and not replaced by the next one in the scope.
  const std::vector<TCase> cases = {
      {"beyond the radius", d1 * 0.67, true, nullptr},
      {"within the radius", d1 * 1.01, true, nearest},
      {"the nearest outside the scope", d2 * 1.5, false, nullptr},
      {"a negative radius is 0", -d2, true, nullptr},
  };
  for (const TCase& c : cases) {
    TSimpleTerritoryList scope;
    for (TTerritory* t : fTerritories)
      if (c.nearestInScope || t != nearest)
        scope.push_back(t);
    TCleanAlignment clean = Cleaner(fCenter, {cmClosestTerritory});
    clean.SetRadius(c.radius);
    // A negative radius must be stored as 0, not as its absolute value: -d2 taken as d2 would
    // reach the nearest centre.
    EXPECT_GE(clean.Radius(), 0);
    clean.Execute(scope, {z}, {});
    EXPECT_EQ(z->Territory(), c.expected) << c.what;
    Move(z, nullptr);
  }
}

TEST_F(TCleanCounties, AutomaticTwoPass)
{
  // One county with accounts in E goes there; its neighbour without counted
  // accounts goes to the nearest centre.
  TZipcode* a = InteriorCounty(C1());
  ASSERT_NE(a, nullptr);
  // a is an interior county, so this neighbour lies in C1 too and has a territory when its
  // accounts are released below.
  TZipcode* b = nullptr;
  for (std::int32_t i = 0; i < a->Neighbors().Count() && !b; ++i)
    b = a->Neighbors()[i]->Zipcode();
  // The accounts go first, because after the Move the county has no territory left through which
  // to release them.
  for (TZipcode* z : {a, b}) {
    for (TAccount* x : AccountsOf(z))
      z->Territory()->UnassignAccounts(x);
    Move(z, nullptr);
  }
  // The one account left on a decides the first pass. Nothing requires E to be the nearest
  // territory, so the two passes can give different answers.
  AddAccount("XE", a, 0, E());
  TTerritory* nearest = nullptr;
  double best = 1e9;
  for (TTerritory* t : fTerritories)
    if (const double d = t->Center()->Location().Miles(b->Location()); d < best) {
      best = d;
      nearest = t;
    }
  TCleanAlignment clean = Cleaner(fCenter, {cmZipSegment, cmClosestTerritory});
  // Has to be at least best, or the second pass would leave b unassigned.
  clean.SetRadius(200);
  clean.Execute(fTerritories, AllZips(), {});
  EXPECT_EQ(a->Territory(), E());
  EXPECT_EQ(b->Territory(), nearest);
}

TEST_F(TCleanCounties, UnassignedAccountsGoToTheirHostsTerritoryInTheScope)
{
  TZipcode* inW = InteriorCounty(W());
  TZipcode* inE = InteriorCounty(E());
  TAccount* a = AddAccount("XW", inW, 0, nullptr);
  TAccount* b = AddAccount("XE", inE, 0, nullptr);
  TZipcode* loose = InteriorCounty(C1());
  // The county's own account stays with C1, so the one added next is the only unassigned account
  // on it.
  Move(loose, nullptr);
  TAccount* c = AddAccount("XL", loose, 0, nullptr);
  TCleanAlignment clean = Cleaner(fCenter, {cmAccounts});
  // The list holds just the three accounts made here, since the fixture gives each of its own a
  // territory.
  clean.Execute({W(), C1(), C2()}, {}, UnassignedAccounts());
  EXPECT_EQ(a->Territory(), W());
  EXPECT_EQ(b->Territory(), nullptr);  // hosted outside the scope
  EXPECT_EQ(c->Territory(), nullptr);  // host unassigned
}

TEST_F(TCleanCounties, Overrides)
{
  struct TCase {
    TCleanMode mode;
    bool assignedBack;   // the override of an assigned county
    bool orphanUnassigned;  // the override of an unassigned county
  };
  // Both modes return the account held by E to W, the territory of its county. They differ where
  // the county has no territory: cmOverrideGain takes the account away from C1, cmOverrideLoss
  // leaves it there.
  for (const TCase& c : {TCase{cmOverrideGain, true, true}, TCase{cmOverrideLoss, true, false}}) {
    TZipcode* z = InteriorCounty(W());
    TZipcode* loose = InteriorCounty(C1());
    Move(loose, nullptr);
    TAccount* a = AccountsOf(z).front();
    E()->AssignAccounts(a);
    TAccount* o = AccountsOf(loose).front();
    ASSERT_EQ(o->Territory(), C1());
    TCleanAlignment clean = Cleaner(fCenter, {c.mode});
    // The overrides' territories are outside the scope: no matter.
    clean.Execute({W()}, {z, loose}, {});
    EXPECT_EQ(a->Territory(), c.assignedBack ? W() : E()) << int(c.mode);
    EXPECT_EQ(o->Territory(), c.orphanUnassigned ? nullptr : C1()) << int(c.mode);
    // Restores C1 for the second mode, which looks for an interior county again. The account comes
    // back separately, as a Move leaves accounts where they are.
    Move(loose, C1());
    if (!o->Territory())
      C1()->AssignAccounts(o);
  }
}

TEST_F(TCleanCounties, IncontiguousPartsBelowTheThreshold)
{
  // W gains two detached counties inside C2, one larger than the other;
  // C2 keeps the rest.
  TZipcode* big = nullptr;
  TZipcode* small = nullptr;
  {
    std::vector<TZipcode*> interior;
    std::set<TZipcode*> excluded;
    // Each pick excludes itself and its neighbours, and InteriorCounty rejects a county with an
    // excluded neighbour. No two picks touch, so each one moved to W becomes a part of its own,
    // surrounded by C2.
    while (TZipcode* z = InteriorCounty(C2(), excluded)) {
      interior.push_back(z);
      excluded.insert(z);
      for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i)
        excluded.insert(z->Neighbors()[i]->Zipcode());
    }
    ASSERT_GE(interior.size(), 2u);
    std::sort(interior.begin(), interior.end(), [](auto* a, auto* b) { return a->Area() > b->Area(); });
    big = interior.front();
    small = interior.back();
    // With equal areas no threshold could separate the two in the second case.
    ASSERT_GT(big->Area(), small->Area());
  }
  const double bigArea = big->Area(), smallArea = small->Area();
  double wArea = 0;
  for (TZipcode* z : W()->Zipcodes())
    wArea += z->Area();
  struct TCase {
    const char* what;
    double threshold;
    bool bigMoves, smallMoves;
  };
  // A part moves if its area is strictly below the threshold: the mean of both areas catches the
  // smaller one, and smallArea itself catches neither. In the last case even the main part of W is
  // far below the threshold, but the count of W shows that it stays.
  const std::vector<TCase> cases = {
      {"both below", bigArea * 1.01, true, true},
      {"only the smaller below", (bigArea + smallArea) / 2, false, true},
      {"a part of exactly the threshold stays", smallArea, false, false},
      {"the largest part never moves", wArea * 10, true, true},
  };
  for (const TCase& c : cases) {
    Move(big, W());
    Move(small, W());
    // Their accounts were with them in W; one more stays with C1.
    for (TZipcode* z : {big, small})
      for (TAccount* a : AccountsOf(z))
        W()->AssignAccounts(a);
    TAccount* elsewhere = AddAccount(QString("X%1").arg(c.what), small, 0, C1());
    // Taken after both counties have joined W, so each part that moves lowers it by one.
    const std::int32_t wCount = W()->Zipcodes().Count();
    TCleanAlignment clean = Cleaner(fCenter, {cmIncontiguous});
    clean.SetArea(c.threshold);
    // Neither zip codes nor accounts are passed: this pass finds the parts from the territories in
    // the scope.
    clean.Execute(fTerritories, {}, {});
    EXPECT_EQ(big->Territory(), c.bigMoves ? C2() : W()) << c.what;
    EXPECT_EQ(small->Territory(), c.smallMoves ? C2() : W()) << c.what;
    EXPECT_EQ(W()->Zipcodes().Count(), wCount - int(c.bigMoves) - int(c.smallMoves)) << c.what;
    const TIncontiguousResult& result = clean.IncontiguousResult();
    EXPECT_EQ(result.fMoved, int(c.bigMoves) + int(c.smallMoves)) << c.what;
    EXPECT_GE(result.fKeptLarge, int(!c.bigMoves) + int(!c.smallMoves)) << c.what;
    EXPECT_EQ(result.fKeptIsolated, 0) << c.what;
    // The accounts that were in W follow their county; the other stays.
    for (TZipcode* z : {big, small})
      for (TAccount* a : AccountsOf(z))
        if (a != elsewhere) {
          EXPECT_EQ(a->Territory(), z->Territory()) << c.what;
        }
    EXPECT_EQ(elsewhere->Territory(), C1()) << c.what;
    // Stays on the county without a territory. The next case hands it to W with the others, and
    // from then on it has to follow its county.
    C1()->UnassignAccounts(elsewhere);
  }
}

TEST_F(TCleanCounties, AnIslandPartStays)
{
  // A county of E with every neighbour unassigned is a part without
  // adjacent territories.
  TZipcode* z = MakeIslandPartOfE();
  ASSERT_NE(z, nullptr);
  TTerritoryPartsList parts;
  // Confirms the set-up: E must consist of two parts, the second without an adjacent territory, or
  // the result below would have another cause.
  parts.Execute(E(), "", "", true, false);
  ASSERT_EQ(parts.Count(), 2);
  ASSERT_TRUE(parts.GetPart(1)->AdjacentTerritories().empty());
  TCleanAlignment clean = Cleaner(fCenter, {cmIncontiguous});
  // So large that size cannot be what keeps the part; this is why it must be counted as isolated
  // and not as large.
  clean.SetArea(1e9);
  clean.Execute({E()}, {}, {});
  EXPECT_EQ(z->Territory(), E());
  EXPECT_FALSE(fCenter.CanUndo());  // nothing recorded
  const TIncontiguousResult& result = clean.IncontiguousResult();
  EXPECT_EQ(result.fMoved, 0);
  EXPECT_EQ(result.fKeptLarge, 0);
  EXPECT_EQ(result.fKeptIsolated, 1);
}

TEST(CleanAlignmentResult, TheTextSaysWhatMovedAndWhyTheRestStayed)
{
  struct TCase {
    TIncontiguousResult fResult;
    const char* fText;
  };
  // The numbers are the parts moved, kept as large and kept as isolated. All zero gives the
  // sentence that nothing needs moving. Otherwise the line on moved parts appears even for 0,
  // while a kept line is left out when its number is 0; 1 takes the singular.
  const TCase cases[] = {
      {{0, 0, 0}, "Fix Incontiguous Regions\nEvery Region is in one part: nothing to move."},
      {{1, 0, 0}, "Fix Incontiguous Regions\n1 part moved to the closest adjacent Region."},
      {{0, 12, 1},
       "Fix Incontiguous Regions\n0 parts moved to the closest adjacent Region.\n"
       "12 parts kept: 5.00 miles² or larger, at or above the threshold.\n"
       "1 part kept: no adjacent Region to move to (an island or a gap in the geography)."},
  };
  // The threshold arrives as finished text and the names of a territory as parameters. fromUtf8 is
  // needed because the expected text contains the ² character.
  for (const TCase& c : cases)
    EXPECT_EQ(IncontiguousResultText(c.fResult, QStringLiteral("5.00 miles²"), "Region", "Regions"),
              QString::fromUtf8(c.fText));
}

TEST_F(TCleanCounties, AllPassesAreOneUndoStepAndDuplicatesAreRefused)
{
  // A mixed mess: unassigned counties, overrides, unassigned accounts, a
  // detached county.
  TZipcode* hole = InteriorCounty(C1());
  Move(hole, nullptr);
  TZipcode* detached = InteriorCounty(C2());
  // Its account stays with C2, so this one move makes both a detached part and an override.
  Move(detached, W());
  TAccount* moved = AccountsOf(InteriorCounty(E())).front();
  W()->AssignAccounts(moved);
  AddAccount("XU", InteriorCounty(W()), 1, nullptr);
  // Taken after the disorder is made: undo has to bring back exactly this state, not the tidy one
  // of the fixture.
  const QByteArray before = AlignmentJson(fAlignment);
  TCleanAlignment clean = Cleaner(fCenter, {cmZipSegment, cmClosestTerritory, cmPointZips, cmAccounts,
                                            cmOverrideGain, cmOverrideLoss, cmIncontiguous});
  clean.SetArea(1e5);
  // The action is opened here, so the scope inside joins it and does not close it; EndAction
  // remains this test's task.
  ASSERT_TRUE(fCenter.BeginAction());
  {
    TActionScope scope(fCenter);
    EXPECT_FALSE(scope.Opened());  // joins the open action
    clean.Execute(fTerritories, AllZips(), UnassignedAccounts());
  }
  fCenter.EndAction(false);
  EXPECT_EQ(hole->Territory(), C1());  // its account is C1's
  EXPECT_EQ(detached->Territory(), C2());
  EXPECT_EQ(moved->Territory(), E());
  EXPECT_TRUE(UnassignedAccounts().empty());
  EXPECT_NE(AlignmentJson(fAlignment), before);
  ASSERT_TRUE(fCenter.CanUndo());
  // A single undo must take back all seven passes and leave nothing more to undo.
  fCenter.Undo();
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_EQ(AlignmentJson(fAlignment), before);

  // A zip code given twice: refused, and what was done stays one step.
  Move(hole, nullptr);
  std::vector<TZipcode*> twice{hole, hole};
  AddAccount("XH", hole, 0, C1());
  TCleanAlignment dup = Cleaner(fCenter, {cmZipSegment});
  try {
    // No action is open now, so this scope opens its own. When Execute throws, the scope is
    // destroyed before the handler runs, and that must end the action, as the check on LiveAction
    // confirms.
    TActionScope scope(fCenter);
    dup.Execute(fTerritories, twice, {});
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  EXPECT_FALSE(fCenter.LiveAction());
}

TEST(CleanAlignmentGrid, PointZipsFollowTheirHost)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A fatal assertion in a helper ends that helper only, hence the check for a failure before the
  // file is loaded.
  WriteGridBaseFile(dir.path());
  if (::testing::Test::HasFatalFailure())
    return;
  TSalesForceAlignment alignment;
  TBaseGeography entry;
  entry.SetFileName(dir.filePath("grid.gbf"));
  alignment.LoadBaseGeography(entry);
  TCommandCenter center(&alignment, nullptr, {});
  TAlignmentZipcodes& zips = alignment.Zipcode();
  TZipcode* p1 = zips.Zipcode(QString("28001"));  // linked to its host cell
  TZipcode* p2 = zips.Zipcode(QString("28002"));  // no link
  TZipcode* host = zips.Zipcode(QString("27012"));
  ASSERT_TRUE(p1 && p2 && host);
  ASSERT_TRUE(p1->IsPoint());
  TTerritory* a = nullptr;
  TTerritory* b = nullptr;
  // Goes through the addresses of a and b to fill both. The raw pointer is taken before the move,
  // since x is empty once the list owns the territory.
  for (TTerritory** t : {&a, &b}) {
    auto x = std::make_unique<TTerritory>(t == &a ? "A" : "B", 0, 1);
    *t = x.get();
    alignment.Territory().Add(std::move(x), false);
  }
  struct TCase {
    const char* what;
    bool hostAssigned;
    bool bInScope;
    TTerritory* expected;
  };
  // The linked point follows its host only if the host's territory is in the scope. In the second
  // case it stays in A, because B is left out; in the third it loses its territory as the host has
  // none.
  const std::vector<TCase> cases = {
      {"to the host's territory", true, true, b},
      {"the host's territory outside the scope", true, false, a},
      {"the host unassigned", false, true, nullptr},
  };
  for (const TCase& c : cases) {
    // Both points start every case in A, whatever the case before did to them.
    a->AssignZips(p1, false, nullptr, false);
    a->AssignZips(p2, false, nullptr, false);
    if (c.hostAssigned)
      b->AssignZips(host, false, nullptr, false);
    else if (host->Territory())
      host->Territory()->UnassignZip(host, false);
    TCleanAlignment clean(center);
    clean.SetMode({cmPointZips});
    TSimpleTerritoryList scope{a};
    if (c.bInScope)
      scope.push_back(b);
    clean.Execute(scope, {p1, p2, host}, {});
    EXPECT_EQ(p1->Territory(), c.expected) << c.what;
    // Without a link there is no host to follow, so this point stays in A in every case.
    EXPECT_EQ(p2->Territory(), a) << c.what;
  }
}
