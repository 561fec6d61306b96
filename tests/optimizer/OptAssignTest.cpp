// Matching new territories with existing ones: by shared value, then by
// distance.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OptTestSupport.h"
#include "geometry/Projection.h"
#include "model/Person.h"
#include "model/Territory.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptDistanceAssign.h"
#include "optimizer/OptOverlapAssign.h"
#include "optimizer/OptScope.h"
#include "optimizer/OptTerritory.h"
#include "optimizer/OptZipcode.h"

namespace {

// Alignment zip codes, existing territories holding some of them, their
// optimizer zip codes and the new territories of a run.
class TAssignWorld {
public:
  // Undoes the links between the objects while all of them are still alive: the new territories
  // are cleared first, then each existing territory gives up its zip codes.
  ~TAssignWorld()
  {
    fNew.Clear();
    for (auto& t : fExisting)
      t->UnassignZips(t->Zipcodes(), false);
  }
  // fZips and fOpt grow together, so one number addresses the same zip code in both. AddExisting
  // and AddNew take these numbers, counted from 0 in the order of the calls.
  TZipcode* AddZip(double longitude, double latitude, double value)
  {
    fZips.push_back(MakeZip(QString::number(fZips.size()), longitude, latitude, 0.01));
    fOpt.Add(*fZips.back())->SetValue(value);
    return fZips.back().get();
  }
  // Also enters the territory in fScope. The order of the calls gives the index that Mapping
  // reports.
  TTerritory* AddExisting(const std::vector<int>& zips)
  {
    fExisting.push_back(std::make_unique<TTerritory>(QString("E%1").arg(fExisting.size()), 1, 1));
    TTerritoryZips set;
    for (int z : zips)
      set.Add(fZips[std::size_t(z)].get());
    fExisting.back()->AssignZips(set, false);
    fScope.AddTerritoryAndZips(fExisting.back().get());
    return fExisting.back().get();
  }
  // The territory is owned by fNew and filled with the optimizer's zip codes, not with the plain
  // ones that AddExisting uses.
  TOptTerritory* AddNew(const std::vector<int>& zips)
  {
    TOptTerritory* t = fNew.Add();
    for (int z : zips)
      t->AddZip(fOpt[z]);
    return t;
  }
  // For each new territory the index of its existing territory, -1 for none.
  std::vector<int> Mapping() const
  {
    // Compares by pointer. A new territory without a partner has a null Territory, which equals no
    // entry of fExisting, so k stays -1.
    std::vector<int> out;
    for (const auto& t : fNew) {
      int k = -1;
      for (std::size_t i = 0; i < fExisting.size(); ++i)
        if (fExisting[i].get() == t->Territory())
          k = int(i);
      out.push_back(k);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the zip codes, declared first, outlive the lists
  // that point to them.
  std::vector<std::unique_ptr<TZipcode>> fZips;
  TOptZipcodeList fOpt{7};
  std::vector<std::unique_ptr<TTerritory>> fExisting;
  TOptScope fScope;
  TOptTerritoryList fNew;
  TOptCriteria fCriteria;
};

}  // namespace

TEST(OptOverlapAssign, Cases)
{
  struct Case {
    const char* name;
    std::vector<double> values;  // one zip code each
    std::vector<std::vector<int>> existing, fresh;
    // One existing index per new territory. In "the whole sum counts", new {0, 3} shares 90 with
    // E0 and 60 with E1, new {1, 2} shares 10 and 80; 90 + 80 = 170 beats 60 + 10 = 70, giving {0,
    // 1}. In "a zip code of no new territory", the 100 belongs to E0 alone and is not counted, so
    // new {0, 2} goes to E1 with 20 against 10.
    std::vector<int> expected;
  } cases[] = {
      {"clean sheet: nothing mapped", {5, 5}, {}, {{0}, {1}}, {-1, -1}},
      {"1 x 1 mapped though nothing is shared", {5, 5}, {{0}}, {{1}}, {0}},
      {"every value 0: nothing mapped", {0, 0, 0, 0}, {{0, 1}, {2, 3}}, {{0, 2}, {1, 3}}, {-1, -1}},
      {"greatest shared value", {90, 10, 5, 60}, {{0, 1}, {2, 3}}, {{0, 2}, {1, 3}}, {0, 1}},
      {"the whole sum counts, not the first zip code", {90, 10, 80, 60}, {{0, 1}, {2, 3}}, {{0, 3}, {1, 2}}, {0, 1}},
      {"a pair sharing nothing is left", {50, 7, 7}, {{0}, {1}}, {{0}, {2}}, {0, -1}},
      {"more new than existing", {1, 8, 2, 3}, {{0, 1, 2}}, {{0}, {1}, {2, 3}}, {-1, 0, -1}},
      {"a zip code of no new territory adds nothing", {10, 100, 20}, {{0, 1}, {2}}, {{0, 2}, {}}, {1, -1}},
      {"an empty new territory is not mapped", {4, 4}, {{0}, {1}}, {{}, {0, 1}}, {-1, 0}},
  };
  for (const Case& c : cases)
    for (TMultCoreType cores : {mcSingleProcessor, mcAllProcessors}) {
      SCOPED_TRACE(testing::Message() << c.name << (cores == mcSingleProcessor ? " (1 core)" : " (all cores)"));
      // Built afresh for each run, because Execute writes its result into the new territories.
      TAssignWorld w;
      w.fCriteria.SetMultiCore(cores);
      for (double v : c.values)
        w.AddZip(0, 0, v);
      for (const auto& e : c.existing)
        w.AddExisting(e);
      for (const auto& n : c.fresh)
        w.AddNew(n);
      TOptOverlapAssign assign(w.fScope, w.fCriteria, w.fNew);
      assign.Execute();
      EXPECT_EQ(w.Mapping(), c.expected);
    }
}

TEST(OptOverlapAssign, SharedValuesSumTheOptimizerValues)
{
  TAssignWorld w;
  for (double v : {1.5, 2.5, 4.0, 8.0})
    w.AddZip(0, 0, v);
  w.AddExisting({0, 1, 2});
  w.AddExisting({3});
  w.AddNew({0, 2});
  w.AddNew({1, 3});
  TOptOverlapAssign assign(w.fScope, w.fCriteria, w.fNew);
  assign.Execute();
  // The first argument is the existing territory, the second the new one. E0 holds zip codes 0, 1
  // and 2, so it shares 1.5 + 4.0 = 5.5 with new {0, 2} and 2.5 with new {1, 3}.
  EXPECT_EQ(assign.SharedValue(0, 0), 5.5);
  EXPECT_EQ(assign.SharedValue(0, 1), 2.5);
  EXPECT_EQ(assign.SharedValue(1, 0), 0.0);
  EXPECT_EQ(assign.SharedValue(1, 1), 8.0);
  EXPECT_EQ(w.Mapping(), (std::vector<int>{0, 1}));
}

TEST(OptOverlapAssign, ZipCodeInTwoNewTerritoriesRefused)
{
  TAssignWorld w;
  w.AddZip(0, 0, 1);
  w.AddExisting({0});
  w.AddNew({0});
  TOptTerritory* second = w.fNew.Add();
  second->AddZip(w.fOpt[0]);
  try {
    // The constructor alone has to refuse; Execute is not reached.
    TOptOverlapAssign assign(w.fScope, w.fCriteria, w.fNew);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  // Takes the shared zip code out again, so that the destructor's fNew.Clear meets it in one
  // territory only.
  second->ClearZips();
}

namespace {

constexpr double kLatitude = 35;  // stored

// Longitude of a point the given miles east of longitude 0 on kLatitude.
double East(double miles) { return miles / StoredMiles(kLatitude, 0, kLatitude, 1); }

}  // namespace

TEST(OptDistanceAssign, AnchorsByLocationAffinity)
{
  // New territory X is centred at 0 miles, Y at 45; existing territory A
  // lies at 44 and its representative lives at X's centre, B lies at 40.
  struct Case {
    const char* name;
    TLocationAffinity affinity;
    bool withRep, repHasHome;
    // With A measured from the home at 0, X-A and Y-B cost 0 + 5 = 5 against 40 + 45 = 85, giving
    // {0, 1}. With A measured from its centre at 44, they cost 44 + 5 = 49, while X-B and Y-A cost
    // 40 + 1 = 41, giving {1, 0}.
    std::vector<int> expected;  // X, Y
  } cases[] = {
      {"representative's home", laRepLocation, true, true, {0, 1}},
      {"disruption and home", laDisruptionRepLocation, true, true, {0, 1}},
      {"disruption ignores the representative", laDisruption, true, true, {1, 0}},
      {"representative without a home: the centre", laRepLocation, true, false, {1, 0}},
      {"no representative: the centre", laRepLocation, false, false, {1, 0}},
  };
  for (const Case& c : cases)
    for (TMultCoreType cores : {mcSingleProcessor, mcAllProcessors}) {
      SCOPED_TRACE(c.name);
      TAssignWorld w;
      w.fCriteria.SetMultiCore(cores);
      w.fCriteria.SetLocationAffinity(c.affinity);
      TZipcode* xCentre = w.AddZip(East(0), kLatitude, 1);
      w.AddZip(East(45), kLatitude, 1);
      w.AddZip(East(44), kLatitude, 1);
      w.AddZip(East(40), kLatitude, 1);
      TTerritory* a = w.AddExisting({2});
      w.AddExisting({3});
      TSalesRep rep("R1", c.repHasHome ? xCentre : nullptr);
      if (c.withRep)
        a->SetRep(&rep);
      w.AddNew({0});
      w.AddNew({1});
      TOptDistanceAssign assign(w.fScope, w.fCriteria, w.fNew);
      assign.Execute();
      EXPECT_EQ(w.Mapping(), c.expected);
      // rep is declared after w and so is destroyed before it; the territory must not keep the
      // pointer.
      a->SetRep(nullptr);
    }
}

TEST(OptDistanceAssign, UnmatchedListsAndEdgeCases)
{
  struct Case {
    const char* name;
    std::vector<std::vector<int>> existing, fresh;
    std::vector<int> taken;  // existing index per new territory, -1 unmatched
    // In "only the unmatched are paired", E1 is taken by the third new territory. E0 at 0 and E2
    // at 30 are left for the new ones at 10 and 30, which gives 0 and 2. In "more new than
    // existing", E0 at 30 takes the new one at 20, not those at 0 and 10.
    std::vector<int> expected;
  } cases[] = {
      // zip codes at 0, 10, 20, 30 miles
      {"every existing territory matched before: nothing", {{0}, {1}}, {{0}, {1}, {2}}, {1, 0, -1}, {1, 0, -1}},
      {"only the unmatched are paired", {{0}, {1}, {3}}, {{1}, {3}, {0}}, {-1, -1, 1}, {0, 2, 1}},
      {"more new than existing: the nearest is taken", {{3}}, {{0}, {2}, {1}}, {-1, -1, -1}, {-1, 0, -1}},
      {"1 x 1 paired at any distance", {{0}}, {{3}}, {-1}, {0}},
      {"an empty new territory stays unmatched", {{0}, {2}}, {{}, {3}, {0}}, {-1, -1, -1}, {-1, 1, 0}},
      {"an empty new territory beside a 1 x 1", {{0}}, {{}, {3}}, {-1, -1}, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAssignWorld w;
    for (double miles : {0, 10, 20, 30})
      w.AddZip(East(miles), kLatitude, 1);
    for (const auto& e : c.existing)
      w.AddExisting(e);
    for (const auto& n : c.fresh)
      w.AddNew(n);
    // Sets the partners that count as found earlier. It must come before the constructor, which
    // already looks at them, as the test of a territory named twice shows.
    for (std::size_t j = 0; j < c.taken.size(); ++j)
      if (c.taken[j] >= 0)
        w.fNew[std::int32_t(j)]->SetTerritory(w.fExisting[std::size_t(c.taken[j])].get());
    TOptDistanceAssign assign(w.fScope, w.fCriteria, w.fNew);
    assign.Execute();
    EXPECT_EQ(w.Mapping(), c.expected);
  }
}

TEST(OptDistanceAssign, WithoutCentreTheAccountCentreOrOrigin)
{
  // Territory C has no zip codes and no accounts: it is measured from
  // (0, 0) and takes the new territory nearer the origin.
  TAssignWorld w;
  // East converts at kLatitude, so here the point is only roughly ten miles out; it just has to be
  // far nearer the origin than the other two.
  w.AddZip(East(10), 1, 1);
  w.AddZip(East(3000), kLatitude, 1);
  w.AddZip(East(3010), kLatitude, 1);
  w.AddExisting({});
  w.AddExisting({2});
  w.AddNew({1});
  w.AddNew({0});
  TOptDistanceAssign assign(w.fScope, w.fCriteria, w.fNew);
  assign.Execute();
  EXPECT_EQ(w.Mapping(), (std::vector<int>{1, 0}));
}

TEST(OptDistanceAssign, TerritoryNamedTwiceRefused)
{
  TAssignWorld w;
  w.AddZip(0, kLatitude, 1);
  w.AddZip(1, kLatitude, 1);
  TTerritory* e = w.AddExisting({0});
  w.AddNew({0})->SetTerritory(e);
  w.AddNew({1})->SetTerritory(e);
  try {
    // Both new territories already name the same existing one, and the constructor refuses that
    // before any pairing.
    TOptDistanceAssign assign(w.fScope, w.fCriteria, w.fNew);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& ex) {
    EXPECT_STREQ(ex.what(), "Duplicates not allowed");
  }
}
