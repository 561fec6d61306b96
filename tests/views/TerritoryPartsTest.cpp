// The contiguous parts of a territory: small grids for each rule, and the
// North Carolina counties against a graph search in python on the shapes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <set>

#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "support/Random.h"
#include "tests/model/AlignmentZipcodesFixture.h"
#include "tests/model/TerritoryGrid.h"
#include "views/TerritoryParts.h"

namespace {

// Adds the areas in the order given, as an independent total to hold against a part's own Area().
double AreaOf(std::initializer_list<TZipcode*> zips)
{
  double a = 0;
  for (TZipcode* z : zips)
    a += z->Area();
  return a;
}

// Drops the order, so that a test can check which zip codes a part holds without fixing how the
// search reached them.
std::set<TZipcode*> SetOf(const std::vector<TZipcode*>& v) { return {v.begin(), v.end()}; }

// One row of nine cells: an island of three, a gap, an island of five.
struct TIslands {
  // The grid is declared before the territory, so it is destroyed after it and the cells outlive
  // the territory that refers to them.
  TTerritoryGrid g{1, 9};
  TTerritory t{"T", 2, 1};
  TIslands()
  {
    // The three-cell island is met first.
    t.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1), g.Cell(0, 2), g.Cell(0, 4), g.Cell(0, 5), g.Cell(0, 6),
                         g.Cell(0, 7), g.Cell(0, 8)}),
                 false);
  }
  // Unassigns while both members still exist, so no cell is left pointing at a destroyed
  // territory. The other tests do the same by hand before they end.
  ~TIslands() { t.UnassignZips(t.Zipcodes(), false); }
};

}  // namespace

TEST(TerritoryParts, IslandsComeLargestFirstWithTheirDiscoveryNumbers)
{
  TIslands s;
  TTerritoryPartsList list;
  for (int run = 0; run < 2; ++run) {  // a second run gives the same parts
    // The arguments after the territory are the singular and plural unit names for captions, then
    // miles or kilometres, then whether parts take their names from their zip codes.
    list.Execute(&s.t, "Zip Code", "Zip Codes", true, false);
    ASSERT_EQ(list.Count(), 2);
    TTerritoryPart* big = list.GetPart(0);
    TTerritoryPart* small = list.GetPart(1);
    EXPECT_EQ(big->ZipCount(), 5);
    EXPECT_EQ(small->ZipCount(), 3);
    // Index() is the place after sorting by area and Name() is that place plus one, so the
    // five-cell island is 0 and "1" although it was found second.
    EXPECT_EQ(big->Index(), 0);
    EXPECT_EQ(small->Index(), 1);
    EXPECT_EQ(big->Name(), "1");
    EXPECT_EQ(small->Name(), "2");
    EXPECT_EQ(big->Territory(), &s.t);
    EXPECT_DOUBLE_EQ(big->Area(), AreaOf({s.g.Cell(0, 4), s.g.Cell(0, 5), s.g.Cell(0, 6), s.g.Cell(0, 7), s.g.Cell(0, 8)}));
    EXPECT_DOUBLE_EQ(small->Area(), AreaOf({s.g.Cell(0, 0), s.g.Cell(0, 1), s.g.Cell(0, 2)}));
    EXPECT_EQ(SetOf(small->Zipcodes()), (std::set<TZipcode*>{s.g.Cell(0, 0), s.g.Cell(0, 1), s.g.Cell(0, 2)}));
    // Discovery numbers stay in the Tags: the small island was found first.
    for (int c : {0, 1, 2})
      EXPECT_EQ(s.g.Cell(0, c)->Tag(), 1);
    for (int c : {4, 5, 6, 7, 8})
      EXPECT_EQ(s.g.Cell(0, c)->Tag(), 2);
    // Cells are one degree wide and start at longitude -80, so columns 4 to 8 reach from -80 + 4 =
    // -76 to -80 + 9 = -71.
    EXPECT_NEAR(big->Box().Minimum().Longitude(), -76, 1e-12);
    EXPECT_NEAR(big->Box().Maximum().Longitude(), -71, 1e-12);
    // The gap cell at column 3 belongs to no territory, so it contributes no neighbor.
    EXPECT_TRUE(big->AdjacentTerritories().empty());
  }
  EXPECT_EQ(list.Count(), s.t.PartsCount());
  // Both ends of the range are checked: the index equal to the count and a negative one throw
  // rather than return null.
  EXPECT_THROW(list.GetPart(list.Count()), std::out_of_range);
  EXPECT_THROW(list.GetPart(-1), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // A territory without zip codes gives an empty list, not one empty part.
  TTerritory empty("E", 2, 1);
  list.Execute(&empty, "", "", true, false);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TerritoryParts, Names)
{
  struct TCase {
    const char* what;
    std::vector<QString> names;  // of a row of contiguous cells
    bool nameMode;
    QString expected;
  };
  // In the first case the trimmed "  Alpha \t" counts together with "Alpha", so Alpha has two
  // votes against one for Beta. In the tie both have two and Beta was met first.
  const std::vector<TCase> cases = {
      {"the name borne twice wins, blanks trimmed", {"Beta", "  Alpha \t", "Alpha"}, true, "Alpha"},
      {"a tie goes to the name met first", {"Beta", "Alpha", "Alpha", "Beta"}, true, "Beta"},
      {"empty names leave the number", {"", "  ", ""}, true, "1"},
      {"name mode off gives the number", {"Alpha", "Alpha"}, false, "1"},
  };
  for (const TCase& c : cases) {
    // One row with a cell per name makes all cells contiguous, so a single part holds every name
    // and its number is 1.
    TTerritoryGrid g(1, int(c.names.size()));
    TTerritory t("T", 2, 1);
    TTerritoryZips zips;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      g.Cell(0, int(i))->SetName(c.names[i]);
      zips.Add(g.Cell(0, int(i)));
    }
    t.AssignZips(zips, false);
    TTerritoryPartsList list;
    list.Execute(&t, "", "", true, c.nameMode);
    ASSERT_EQ(list.Count(), 1) << c.what;
    EXPECT_EQ(list.GetPart(0)->Name(), c.expected) << c.what;
    t.UnassignZips(t.Zipcodes(), false);
  }
}

TEST(TerritoryParts, AdjacentTerritoriesOnceInOrderOfDiscovery)
{
  // Row 0: A A B .   (the last cell unassigned)
  // Row 1: C B B .
  TTerritoryGrid g(2, 4);
  TTerritory a("A", 2, 1), b("B", 2, 1), c("C", 2, 1);
  a.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1)}), false);
  b.AssignZips(ZipSet({g.Cell(0, 2), g.Cell(1, 1), g.Cell(1, 2)}), false);
  c.AssignZips(ZipSet({g.Cell(1, 0)}), false);
  TTerritoryPartsList list;
  list.Execute(&a, "", "", true, false);
  ASSERT_EQ(list.Count(), 1);
  // Cell (0,0) links up-less: right (0,1), then down (1,0) = C; (0,1): left,
  // right (0,2) = B, down (1,1) = B again.
  EXPECT_EQ(list.GetPart(0)->AdjacentTerritories(), (TSimpleTerritoryList{&c, &b}));
  list.Execute(&b, "", "", true, false);
  ASSERT_EQ(list.Count(), 1);
  // The unassigned cells (0,3), (1,3) add nothing.
  const TSimpleTerritoryList& adj = list.GetPart(0)->AdjacentTerritories();
  // Compared as a set, because only the neighbors of A have a stated order above.
  EXPECT_EQ(std::set<TTerritory*>(adj.begin(), adj.end()), (std::set<TTerritory*>{&a, &c}));
  // The set would hide a territory listed twice, so the length of the list is checked as well.
  EXPECT_EQ(adj.size(), 2u);
  for (TTerritory* t : {&a, &b, &c})
    t->UnassignZips(t->Zipcodes(), false);
}

TEST(TerritoryParts, Centres)
{
  // Point units without links: parts of area 0, each its own location; a part
  // of two linked points has their plain mean.
  TTerritoryGrid g(2, 1);
  TZipcode* p1 = g.AddPoint("P1", -80, 35, 0);
  TZipcode* p2 = g.AddPoint("P2", -78, 36, 0);
  TZipcode* p3 = g.AddPoint("P3", -60, 30, 0);
  p1->Neighbors().Add(p2, 0);
  TTerritory t("T", 2, 1);
  // P3 comes first in the set and has no link, so it is discovered first and forms a part of its
  // own.
  t.AssignZips(ZipSet({p3, p1, p2}), false);
  TTerritoryPartsList list;
  list.Execute(&t, "", "", true, false);
  ASSERT_EQ(list.Count(), 2);
  // Equal areas keep the order of discovery.
  EXPECT_EQ(list.GetPart(0)->Zipcodes(), (std::vector<TZipcode*>{p3}));
  TTerritoryPart* pair = list.GetPart(1);
  EXPECT_EQ(pair->Area(), 0);
  // An area-weighted mean would divide by zero here, so the plain mean applies: (-80 + -78) / 2 =
  // -79 and (35 + 36) / 2 = 35.5.
  EXPECT_DOUBLE_EQ(pair->Center().Longitude(), -79);
  EXPECT_DOUBLE_EQ(pair->Center().Latitude(), 35.5);
  EXPECT_DOUBLE_EQ(pair->Box().Minimum().Longitude(), -80);
  EXPECT_DOUBLE_EQ(pair->Box().Maximum().Latitude(), 36);

  // Two cells of different size (different latitudes): the area-weighted mean.
  TTerritory u("U", 2, 1);
  u.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(1, 0)}), false);
  list.Execute(&u, "", "", true, false);
  ASSERT_EQ(list.Count(), 1);
  TZipcode* lo = g.Cell(0, 0);
  TZipcode* hi = g.Cell(1, 0);
  // With equal areas the weighted mean would equal the plain one, 36, and the check below could
  // not tell them apart.
  ASSERT_NE(lo->Area(), hi->Area());
  const double w = lo->Area() / (lo->Area() + hi->Area());
  // The rows have their centres at latitudes 35.5 and 36.5. Both share longitude -79.5, which
  // therefore comes out the same for any weights.
  EXPECT_NEAR(list.GetPart(0)->Center().Latitude(), w * 35.5 + (1 - w) * 36.5, 1e-12);
  EXPECT_NEAR(list.GetPart(0)->Center().Longitude(), -79.5, 1e-12);

  // A part without zip codes sits at (0, 0).
  TTerritoryPart none(&u, "", "", true, false);
  EXPECT_EQ(none.Center().Latitude(), 0);
  EXPECT_EQ(none.Center().Longitude(), 0);
  t.UnassignZips(t.Zipcodes(), false);
  u.UnassignZips(u.Zipcodes(), false);
}

TEST(TerritoryParts, MenuCaption)
{
  TIslands s;
  TTerritoryPartsList list;
  // The groups are the part's number, its count of zip codes, the area with grouped digits and one
  // decimal, and the unit.
  const QRegularExpression form(R"(^(\d+): \(Zip Codes: (\d+), Area: ([\d,]+\.\d) (miles²|km²)\)$)");
  for (bool miles : {true, false}) {
    // The unit is passed to Execute, so the list is built again for each one.
    list.Execute(&s.t, "Zip Code", "Zip Codes", miles, false);
    ASSERT_EQ(list.Count(), 2);
    // Part 1 is the three-cell island, so the caption starts with 2 and counts 3, which calls for
    // the plural name.
    const QString caption = list.GetPart(1)->MenuCaption();
    const QRegularExpressionMatch m = form.match(caption);
    ASSERT_TRUE(m.hasMatch()) << caption.toStdString();
    EXPECT_EQ(m.captured(1), "2");
    EXPECT_EQ(m.captured(2), "3");
    EXPECT_EQ(m.captured(4), miles ? "miles²" : "km²");
    // Grouped thousands with one decimal.
    EXPECT_TRUE(m.captured(3).contains(',')) << caption.toStdString();
    const double shown = m.captured(3).remove(',').toDouble();
    // Area() is in square miles, and the caption converts it only when kilometres are asked for.
    const double expected = list.GetPart(1)->Area() * (miles ? 1 : 2.5899881103360003);
    // One shown decimal may be off by half a step, 0.05. The tiny extra allows for floating point
    // error at exactly that limit.
    EXPECT_NEAR(shown, expected, 0.05 + 1e-9) << caption.toStdString();
  }
}

namespace {

// Connected groups of each territory's counties by shared borders of the
// shapes, breadth first, and the groups in the order the program reports
// them compared as sets.
const char* kPartsPeer = R"PY(
import json, sys
from collections import deque
from shapely.geometry import shape
feats = json.load(open(sys.argv[1]))["features"]
geoms = {str(f["properties"]["FIPS"]): shape(f["geometry"]) for f in feats}
out = []
for members in json.load(open(sys.argv[2])):
    left = set(members)
    groups = []
    for start in members:
        if start not in left:
            continue
        left.discard(start)
        group, queue = [], deque([start])
        while queue:
            z = queue.popleft()
            group.append(z)
            for n in list(left):
                if geoms[z].touches(geoms[n]) and geoms[z].intersection(geoms[n]).length > 0:
                    left.discard(n)
                    queue.append(n)
        groups.append(sorted(group))
    out.append(sorted(groups))
json.dump(out, open(sys.argv[3], "w"))
)PY";

}  // namespace

// Splits randomly scattered territories into parts and compares them with groups found from the
// county shapes alone. The peer joins two counties only where their common border has a length, so
// counties that meet at a corner stay apart, and the program's links must follow the same rule.
TEST(TerritoryParts, CountyPartsAgreeWithAGraphSearch)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteCountyBaseFile(dir.path());
  // A fatal assertion inside a called function leaves only that function, so the test has to stop
  // itself here.
  if (HasFatalFailure())
    return;
  TAlignmentZipcodes set;
  TBaseGeography entry;
  entry.SetFileName(dir.filePath("nc.gbf"));
  set.LoadBaseFile(entry, true);
  ASSERT_EQ(set.Count(), 100);
  std::vector<std::unique_ptr<TTerritory>> territories;
  for (int i = 0; i < 6; ++i)
    territories.push_back(std::make_unique<TTerritory>(QString("T%1").arg(i), 0, 1));
  // Scattered assignment: every county to a random territory, about a tenth
  // left unassigned, so territories fall into many parts.
  TRandomSource random(11);
  // The fixed seed repeats the same scattering on each run. Draws below 6 pick a territory and the
  // rest leave the county unassigned.
  for (const auto& z : set.ZipcodeList()) {
    const auto k = random.NextInt(7);
    if (k < 6)
      territories[std::size_t(k)]->AssignZips(ZipSet({z.get()}), false);
  }
  QJsonArray members;
  // Nested as territory, part, then county ids, the same shape as the peer's output.
  std::vector<std::vector<std::vector<QString>>> ours;
  TTerritoryPartsList list;
  int multi = 0;
  // Members are written in the order of the territories, so entry t of the peer's answer belongs
  // to territory t.
  for (auto& t : territories) {
    QJsonArray ids;
    for (TZipcode* z : t->Zipcodes())
      ids.append(z->ID());
    members.append(ids);
    list.Execute(t.get(), "", "", true, false);
    std::vector<std::vector<QString>> groups;
    std::set<TZipcode*> seen;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
      TTerritoryPart* p = list.GetPart(i);
      if (i > 0) {
        EXPECT_GE(list.GetPart(i - 1)->Area(), p->Area());
      }
      std::vector<QString> g;
      for (TZipcode* z : p->Zipcodes()) {
        // insert() reports false for a county already seen, so no county may appear in two parts.
        // Together with the count after the loop, the parts cover the territory exactly once.
        EXPECT_TRUE(seen.insert(z).second);
        g.push_back(z->ID());
      }
      std::sort(g.begin(), g.end());
      groups.push_back(g);
    }
    EXPECT_EQ(std::int32_t(seen.size()), t->Zipcodes().Count());
    // Ids within a part and the parts themselves are sorted, as the peer does, so that the order
    // by area does not affect the comparison.
    std::sort(groups.begin(), groups.end());
    ours.push_back(groups);
    if (list.Count() > 1)
      ++multi;
  }
  // Guards the test's worth: if the scattering left most territories in one piece, agreement would
  // prove little about splitting.
  EXPECT_GE(multi, 4);
  QFile f(dir.filePath("members.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(members).toJson(QJsonDocument::Compact));
  // Closing flushes the file before the peer process reads it.
  f.close();
  const TPeerResult r =
      RunPeerPython(kPartsPeer, {dir.filePath("nc.geojson"), dir.filePath("members.json"), dir.filePath("out.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile o(dir.filePath("out.json"));
  ASSERT_TRUE(o.open(QIODevice::ReadOnly));
  const QJsonArray out = QJsonDocument::fromJson(o.readAll()).array();
  // The sizes must agree before the loop uses the peer's positions to index ours.
  ASSERT_EQ(out.size(), qsizetype(ours.size()));
  for (qsizetype t = 0; t < out.size(); ++t) {
    std::vector<std::vector<QString>> theirs;
    for (const auto& g : out[t].toArray()) {
      std::vector<QString> ids;
      for (const auto& id : g.toArray())
        ids.push_back(id.toString());
      theirs.push_back(ids);
    }
    EXPECT_EQ(ours[std::size_t(t)], theirs) << "territory " << t;
  }
  // The territories let go of their counties while the set that owns those counties still exists.
  for (auto& t : territories)
    t->UnassignZips(t->Zipcodes(), false);
}
