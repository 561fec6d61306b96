// Territories on the North Carolina counties: random assignment sequences
// checked against shapely's union of the members, the convex hull against
// shapely's, and the connected groups against a graph search.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <set>

#include "AlignmentZipcodesFixture.h"
#include "TerritoryGrid.h"
#include "TerritoryUnionPeer.h"
#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "support/Random.h"

namespace {

// For each case: the symmetric difference between the union of the member
// counties and the territory's rings (holes subtracted), in a cylindrical
// equal-area transform, and the same between the hull of the locations and
// the territory's hull (planar, in the stored coordinates).
const QString kTerritoryPeer = QString(kTerritoryUnionPeerStart) + R"PY(
out = []
for case in json.load(open(sys.argv[3])):
    expected = unary_union([geoms[c] for c in case["codes"]]) if case["codes"] else Polygon()
    ours = rings(case["rings"])
    e, o = ea(expected), ea(ours)
    item = {"sym": e.symmetric_difference(o).area, "area": e.area, "ourArea": case["area"]}
    hull = MultiPoint(case["locations"]).convex_hull if case["locations"] else Polygon()
    ourHull = Polygon(case["hull"]) if len(case["hull"]) >= 4 else Polygon()
    item["hullArea"] = hull.area if hull.geom_type == "Polygon" else 0.0
    item["hullSym"] = hull.symmetric_difference(ourHull).area if item["hullArea"] > 0 else ourHull.area
    out.append(item)
json.dump(out, open(sys.argv[4], "w"))
)PY";

// A base geography with nothing set but its file name, which is how SetUp hands the written county
// file to LoadBaseFile.
TBaseGeography Entry(const QString& fileName)
{
  TBaseGeography g;
  g.SetFileName(fileName);
  return g;
}

// Builds one input record for kTerritoryPeer, so the keys must stay the ones the script reads:
// codes, locations, rings, area and hull. The script rebuilds the union and the hull from codes
// and locations and compares them with rings and hull; it only passes area through, as ourArea,
// for the C++ side to judge.
QJsonObject Case(TTerritory& t)
{
  QJsonArray codes, locations;
  for (TZipcode* z : t.Zipcodes()) {
    codes.append(z->ID());
    locations.append(QJsonArray{z->Location().Longitude(), z->Location().Latitude()});
  }
  return QJsonObject{{"codes", codes},
                     {"locations", locations},
                     {"rings", ShapeRings(t.Shape())},
                     {"area", t.Area()},
                     {"hull", PartPoints(t.ConvexHull(), false)}};
}

// Connected groups of the territory's zip codes through links in either
// direction.
std::vector<std::set<TZipcode*>> Components(const TTerritory& t)
{
  // Each link is entered at both ends, because the test counts two zip codes as connected even if
  // only one of them lists the other. Only members of t are walked and neighbours in other
  // territories are skipped, so no path runs outside the territory. A link listed on both sides is
  // entered twice, which the seen set below absorbs.
  std::map<TZipcode*, std::vector<TZipcode*>> adjacent;
  for (TZipcode* z : t.Zipcodes())
    for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i) {
      TZipcode* n = z->Neighbors()[i]->Zipcode();
      if (n->Territory() == &t) {
        adjacent[z].push_back(n);
        adjacent[n].push_back(z);
      }
    }
  std::set<TZipcode*> seen;
  std::vector<std::set<TZipcode*>> groups;
  // Each member not yet seen starts a breadth-first search that collects its whole group. A member
  // with no neighbour in the territory becomes a group of one, and an empty territory gives no
  // groups.
  for (TZipcode* z : t.Zipcodes()) {
    if (seen.count(z))
      continue;
    std::set<TZipcode*> group;
    std::deque<TZipcode*> queue{z};
    seen.insert(z);
    while (!queue.empty()) {
      TZipcode* s = queue.front();
      queue.pop_front();
      group.insert(s);
      for (TZipcode* n : adjacent[s])
        if (seen.insert(n).second)
          queue.push_back(n);
    }
    groups.push_back(group);
  }
  return groups;
}

// Loads the 100 counties, gives them and 150 accounts random data, and sets up five empty
// territories that the tests fill. The territories and accounts hold plain pointers into fSet, so
// fSet is declared before them and is destroyed after them.
class TerritoryCounties : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    WriteCountyBaseFile(fDir.path());
    fSet.LoadBaseFile(Entry(fDir.filePath("nc.gbf")), true);
    ASSERT_EQ(fSet.Count(), 100);
    // The seed is fixed and separate from those of the tests, so a change to a test's random
    // sequence leaves the data of the zip codes and accounts as it was.
    TRandomSource random(99);
    for (const auto& z : fSet.ZipcodeList()) {
      // Two data columns here, in the accounts and in the territories must match:
      // ExpectTerritoryConsistent adds up DataCount() columns of each member.
      z->SetNumericDataCount(2);
      z->SetNumbericData(0, double(random.NextInt(1000)));
      z->SetNumbericData(1, random.NextDouble());
    }
    for (int i = 0; i < 150; ++i) {
      auto a = std::make_unique<TAccount>(QString("A%1").arg(i), 2, 0);
      TZipcode* host = fSet.Zipcode(std::int32_t(random.NextInt(fSet.Count())));
      a->SetData(0, double(random.NextInt(50)));
      a->SetData(1, random.NextDouble());
      // Segments 0 to 2 fit the three segments the territories are created with. CheckAll uses the
      // index on a vector of three counts, so a larger one would write past its end.
      a->SetSegmentIndex(std::int32_t(random.NextInt(3)));
      a->SetLatitude(host->Location().Latitude());
      a->SetLongitude(host->Location().Longitude());
      a->SetHostZip(host);
      fAccounts.push_back(std::move(a));
    }
    for (int i = 0; i < 5; ++i)
      fTerritories.push_back(std::make_unique<TTerritory>(QString("T%1").arg(i), 2, 3));
  }

  void TearDown() override
  {
    // Unassign before the zip codes go.
    for (auto& t : fTerritories) {
      // Each territory is handed its own member set as the set to remove, so the calls have to
      // cope with an argument that shrinks while they work.
      t->UnassignAccounts(t->Accounts());
      t->UnassignZips(t->Zipcodes(), false);
    }
  }

  // The zip code and up to n - 1 of its neighbourhood (a brush stroke).
  TTerritoryZips Stroke(TRandomSource& random, std::int64_t n)
  {
    // Grows breadth-first from a random zip code and follows each link with a chance of one half.
    // The result can be smaller than n when the queue runs dry: with n = 10 and no link followed
    // from the start, it is the start alone.
    TTerritoryZips s;
    std::deque<TZipcode*> queue{fSet.Zipcode(std::int32_t(random.NextInt(fSet.Count())))};
    while (!queue.empty() && s.Count() < n) {
      TZipcode* z = queue.front();
      queue.pop_front();
      // Several neighbours can queue the same zip code. The repeat is refused here and its links
      // are not followed a second time.
      if (!s.TryAdd(z))
        continue;
      for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i)
        if (random.NextInt(2) == 0)
          queue.push_back(z->Neighbors()[i]->Zipcode());
    }
    return s;
  }

  void CheckAll()
  {
    for (auto& t : fTerritories)
      ExpectTerritoryConsistent(*t, 3);
    // ExpectTerritoryConsistent has shown that each member points back to its territory, so no zip
    // code sits in two of them. Equal totals then rule out the opposite error, a zip code that
    // names a territory which does not hold it.
    std::int32_t assigned = 0;
    for (const auto& z : fSet.ZipcodeList())
      if (z->Territory())
        ++assigned;
    std::int32_t members = 0;
    for (auto& t : fTerritories)
      members += t->Zipcodes().Count();
    EXPECT_EQ(assigned, members);
  }

  QTemporaryDir fDir;
  TAlignmentZipcodes fSet;
  std::vector<std::unique_ptr<TAccount>> fAccounts;
  std::vector<std::unique_ptr<TTerritory>> fTerritories;
};

}  // namespace

TEST_F(TerritoryCounties, RandomSequencesMatchShapely)
{
  // Runs 3 rounds of 150 random steps with a check of totals and membership after each step, and
  // leaves the slower shape comparison to one Python run at the end. It gets 20 cases: five
  // territories after each round, then the same five after a full rebuild.
  TRandomSource random(2024);
  QJsonArray cases;
  for (int round = 0; round < 3; ++round) {
    for (int step = 0; step < 150; ++step) {
      TTerritory& t = *fTerritories[std::size_t(random.NextInt(5))];
      // The draw out of 100 sets the mix: 50 assign a stroke, 15 unassign, 10 toggle update mode,
      // 10 move an account, 7 use the fast form and 8 assign zip by zip as a brush does.
      const std::int64_t op = random.NextInt(100);
      if (op < 50) {
        t.AssignZips(Stroke(random, 1 + random.NextInt(10)), random.NextInt(2) == 0);
      } else if (op < 65) {
        // Some members and a few zip codes of other territories.
        TTerritoryZips s;
        // The members are gathered in a set of their own first, since unassigning while walking
        // t.Zipcodes() would change the set being walked.
        for (TZipcode* z : t.Zipcodes())
          if (random.NextInt(3) == 0)
            s.TryAdd(z);
        for (TZipcode* z : Stroke(random, 3))
          s.TryAdd(z);
        t.UnassignZips(s, random.NextInt(2) == 0);
      } else if (op < 75) {
        // The mode stays on for the following steps, so the other operations meet territories in
        // both modes and in mixed pairs.
        t.SetUpdating(!t.Updating());
      } else if (op < 85) {
        TAccount* a = fAccounts[std::size_t(random.NextInt(std::int64_t(fAccounts.size())))].get();
        if (random.NextInt(3) == 0)
          t.UnassignAccounts(a);
        else
          t.AssignAccounts(a);
      } else if (op < 92) {
        // The fast form, only where both sides defer their shapes.
        TZipcode* z = fSet.Zipcode(std::int32_t(random.NextInt(fSet.Count())));
        // An unassigned zip code has no losing side, so only t must be in update mode then. Zip
        // codes t already holds are left out.
        if (t.Updating() && (!z->Territory() || z->Territory()->Updating()) && z->Territory() != &t)
          t.AssignZips(z, random.NextInt(2) == 0, nullptr, false);
      } else {
        // Nothing in this loop adds to the set itself; it is filled, if at all, by AssignZips
        // through the pointer. The Contains test skips zip codes that an earlier call of the same
        // stroke has already dealt with.
        TTerritoryZips stroke;
        for (TZipcode* z : Stroke(random, 1 + random.NextInt(5)))
          if (!stroke.Contains(z))
            t.AssignZips(z, true, &stroke, true);
      }
      CheckAll();
      // Stops at the first step that breaks a rule, so the report shows that step and not the
      // errors that follow from it.
      if (HasFailure())
        return;
    }
    for (auto& t : fTerritories) {
      // Update mode defers shape work, so it has to end before Case reads the shape, the area and
      // the hull.
      t->SetUpdating(false);
      cases.append(Case(*t));
    }
  }
  // A rebuild from scratch agrees with the patched shape too.
  for (auto& t : fTerritories) {
    // No members change between the last round and here, so cases 15 to 19 hold the same zip codes
    // as cases 10 to 14. If case 12 fails and case 17 passes, the fault lies in the patching of
    // T2's shape and not in its rebuild.
    t->CreateShape();
    cases.append(Case(*t));
  }

  QFile f(fDir.filePath("cases.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  // Closed before the script starts, so that all buffered bytes are in the file it opens.
  f.close();
  const TPeerResult r = RunPeerPython(kTerritoryPeer, {"check", fDir.filePath("nc.geojson"),
                                                       fDir.filePath("cases.json"), fDir.filePath("out.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile o(fDir.filePath("out.json"));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  const QJsonArray out = QJsonDocument::fromJson(o.readAll()).array();
  ASSERT_EQ(out.size(), cases.size());
  int nonEmpty = 0;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QJsonObject item = out[i].toObject();
    const double area = item["area"].toDouble();
    if (area > 0)
      ++nonEmpty;
    // The relative part allows one millionth of the area; the absolute part leaves an empty
    // territory, with area 0, a bound above zero.
    EXPECT_LE(item["sym"].toDouble(), 1e-6 * area + 1e-9) << "case " << i;
    // Our own area (square miles) agrees with the equal-area transform.
    EXPECT_NEAR(item["ourArea"].toDouble(), area, 5e-3 * area + 1e-9) << "case " << i;
    // When the expected hull has no area, the script reports the area of our hull here, so a
    // territory without locations must have an empty hull too.
    EXPECT_LE(item["hullSym"].toDouble(), 1e-9 * (1 + item["hullArea"].toDouble())) << "case " << i;
  }
  // Empty territories pass the checks above with zeros. More than half of the 20 cases must have
  // an area for the comparison to mean anything.
  EXPECT_GT(nonEmpty, 10);
}

TEST_F(TerritoryCounties, GroupsAgreeWithAGraphSearch)
{
  // A stroke often takes zip codes from other territories and can split them, so each round checks
  // all five and not just the one that was assigned to.
  TRandomSource random(7);
  for (int round = 0; round < 40; ++round) {
    TTerritory& t = *fTerritories[std::size_t(random.NextInt(5))];
    t.AssignZips(Stroke(random, 1 + random.NextInt(6)), false);
    for (auto& x : fTerritories) {
      const auto groups = Components(*x);
      EXPECT_EQ(x->PartsCount(), std::int32_t(groups.size()));
      TGeoBox box;
      // An empty territory has no groups and counts as contiguous, hence <= 1 and not == 1.
      EXPECT_EQ(x->IsContiguous(&box), groups.size() <= 1);
      // One Tag per group, different Tags for different groups.
      std::set<std::int32_t> tags;
      for (const auto& g : groups) {
        const std::int32_t tag = (*g.begin())->Tag();
        for (TZipcode* z : g)
          EXPECT_EQ(z->Tag(), tag);
        // The insert fails when an earlier group of this territory has the same Tag. The set
        // starts anew for each territory, so two territories may use equal Tags.
        EXPECT_TRUE(tags.insert(tag).second);
      }
      if (groups.size() > 1) {
        // The box frames the group of smallest area.
        const std::set<TZipcode*>* smallest = nullptr;
        double least = 1e40;
        for (const auto& g : groups) {
          double a = 0;
          for (TZipcode* z : g)
            a += z->Area();
          // The strict comparison keeps the first group on a tie.
          if (a < least) {
            least = a;
            smallest = &g;
          }
        }
        for (TZipcode* z : *smallest)
          EXPECT_TRUE(box.Contains(z->Shape()->Box()));
      }
    }
  }
}
