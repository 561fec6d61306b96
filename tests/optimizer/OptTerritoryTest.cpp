// Optimizer territories: the running value, area and hash, the centre, the
// hull and compactness, neighbours and overlaps; on the North Carolina
// counties the hulls and overlaps against shapely.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <array>
#include <deque>
#include <functional>
#include <set>
#include <tuple>

#include "OptTestSupport.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "optimizer/OptParallel.h"
#include "optimizer/OptTerritory.h"
#include "tests/model/AlignmentZipcodesFixture.h"

namespace {

// Alignment zip codes and their optimizer copies.
struct TZips {
  // Declared before fList, so the source zip codes are destroyed after their optimizer copies.
  std::vector<std::unique_ptr<TZipcode>> fSource;
  TOptZipcodeList fList{11};

  // The ID is the position in fSource, which makes IDs unique within one TZips. Tests keep the
  // returned pointers while adding more zip codes, so the list must not move its elements.
  TOptZipcode* Add(double longitude, double latitude, double value = 0, double side = 0.1)
  {
    fSource.push_back(MakeZip(QString::number(fSource.size()), longitude, latitude, side));
    TOptZipcode* z = fList.Add(*fSource.back());
    z->SetValue(value);
    return z;
  }
};

// A part without points gives an empty vector. A closed ring keeps its repeated first vertex, so a
// triangle yields four entries.
std::vector<TGeoVertex> Vertices(const TGeoPart& part)
{
  std::vector<TGeoVertex> out;
  for (int i = 0; i < part.PointCount(); ++i)
    out.push_back(part.Vertex(i));
  return out;
}

}  // namespace

// Random moves change the totals step by step, and after each step they are compared with a full
// recount over the members. The fixed seed makes a failing step repeatable.
TEST(OptTerritory, RunningTotalsFollowEveryChange)
{
  TZips zips;
  TRandomSource random(8);
  // Values run from -10 to 89, so that removing a member can raise the total as well as lower it.
  for (int i = 0; i < 120; ++i)
    zips.Add(-80 + random.NextDouble(), 35 + random.NextDouble(), double(random.NextInt(100)) - 10,
             0.01 + 0.1 * random.NextDouble());
  TOptTerritoryList territories;
  for (int t = 0; t < 4; ++t)
    territories.Add()->SetIndex(t);
  for (int step = 0; step < 3000; ++step) {
    TOptZipcode* z = zips.fList[std::int32_t(random.NextInt(zips.fList.Count()))];
    // A zip code belongs to at most one territory and has to leave it before it joins another.
    // AssignedTo is used as the list position, -1 meaning none.
    if (z->AssignedTo() >= 0) {
      ASSERT_TRUE(territories[z->AssignedTo()]->RemoveZip(z));
    }
    // One draw in four leaves the zip code unassigned, so later steps meet both states.
    if (random.NextInt(4) != 0)
      territories[std::int32_t(random.NextInt(4))]->AddZip(z);
    if (step % 100 == 0) {
      TOptTerritory& t = *territories[std::int32_t(random.NextInt(4))];
      const std::int32_t at = t.Index();
      // SetIndex has to rewrite AssignedTo in every member. The old index is put back before the
      // next step, because 9 is no position in a list of four.
      t.SetIndex(9);
      for (const TOptZipcode* m : t.Zipcodes())
        ASSERT_EQ(m->AssignedTo(), 9);
      t.SetIndex(at);
    }
    for (int t = 0; t < 4; ++t) {
      const TOptTerritory& territory = *territories[t];
      std::uint64_t hash = 0;
      double value = 0, area = 0;
      for (const TOptZipcode* m : territory.Zipcodes()) {
        // XOR does not depend on order and undoes itself, so adding and removing a member restores
        // the old hash bit for bit. It is therefore compared exactly, while the running sums of
        // value and area may pick up rounding.
        hash ^= m->Hash();
        value += m->Value();
        area += m->Area();
        ASSERT_EQ(m->AssignedTo(), territory.Index());
      }
      ASSERT_EQ(territory.Hash(), hash);
      ASSERT_NEAR(territory.Value(), value, 1e-9);
      // The bound grows with the area but never falls below 1e-9, so a nearly empty territory is
      // not held to an impossible precision.
      ASSERT_NEAR(territory.Area(), area, 1e-9 * std::max(1.0, area));
    }
  }
  // Counted before Clear, to prove further down that there were members to release.
  std::int32_t members = 0;
  for (const auto& t : territories)
    members += t->ZipCount();
  territories.Clear();  // releases the members
  for (const auto& z : zips.fList)
    EXPECT_EQ(z->AssignedTo(), -1);
  EXPECT_GT(members, 0);
}

TEST(OptTerritory, HashValueAndAreaOfTwoZips)
{
  TZips zips;
  TOptZipcode* a = zips.Add(0, 0, 3, 0.2);
  TOptZipcode* b = zips.Add(1, 0, 4, 0.1);
  TOptTerritory t;
  t.SetIndex(2);
  t.AddZip(a);
  t.AddZip(b);
  EXPECT_EQ(t.Hash(), a->Hash() ^ b->Hash());
  EXPECT_EQ(b->AssignedTo(), 2);
  // Deletes by position: a was added first and sits at 0. The hash becomes a ^ b ^ a = b, and the
  // value 7 - 3 = 4.
  t.DeleteZip(0);
  EXPECT_EQ(t.Hash(), b->Hash());
  EXPECT_EQ(t.Value(), 4);
  EXPECT_NEAR(t.Area(), b->Area(), 1e-12);
  EXPECT_EQ(a->AssignedTo(), -1);
  // Removing a zip code that is not a member is an ordinary outcome reported as false, whereas a
  // position out of range throws.
  EXPECT_FALSE(t.RemoveZip(a));
  EXPECT_THROW(t.DeleteZip(5), std::out_of_range);
}

TEST(OptTerritory, Center)
{
  // In the first case the weighted mean longitude is (0 x 1 + 10 x 3 + 7 x 0) / 4 = 7.5 at
  // latitude 0. The zip code at (7, 1) is about 1.12 away and the one at (10, 0) 2.5, so the
  // centre is index 2 although its value is 0. A value sum of 0 leaves no mean to divide out, and
  // the first member is taken.
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> zips;  // longitude, latitude, value
    int center;
  } cases[] = {
      {"nearest to the weighted mean", {{0, 0, 1}, {10, 0, 3}, {7, 1, 0}}, 2},
      {"two equally near: the earlier", {{0, 0, 1}, {2, 0, 1}}, 0},
      {"two equally near, other order", {{2, 0, 1}, {0, 0, 1}}, 0},
      {"all values 0: the first", {{5, 5, 0}, {0, 0, 0}, {1, 1, 0}}, 0},
      {"values summing to 0: the first", {{5, 5, 2}, {0, 0, -2}, {1, 1, 0}}, 0},
      {"one zip code", {{3, 3, 1}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZips zips;
    TOptTerritory t;
    // Maps the expected position in the case to the pointer; ties go by this order of adding.
    std::vector<TOptZipcode*> added;
    for (const auto& z : c.zips) {
      added.push_back(zips.Add(z[0], z[1], z[2]));
      t.AddZip(added.back());
    }
    t.CalcCenter();
    EXPECT_EQ(t.Center(), added[std::size_t(c.center)]);
  }
  TOptTerritory empty;
  // There is no member to return, so an empty territory throws and leaves no null centre behind.
  EXPECT_THROW(empty.CalcCenter(), std::out_of_range);
}

TEST(OptTerritory, HullAndCompactness)
{
  TZips zips;
  TOptTerritory t;
  t.AddZip(zips.Add(0, 0));
  t.AddZip(zips.Add(1, 0));
  // Two locations enclose nothing: the hull stays empty, and compactness must be 0 and not a
  // division by a zero perimeter.
  EXPECT_EQ(t.GetConvexHull().PointCount(), 0);
  EXPECT_EQ(t.GetCompactness(), 0);
  t.AddZip(zips.Add(0.5, 1));
  t.AddZip(zips.Add(0.5, 0.5));  // inside
  // Three corners plus the repeated first one; the inner location must not appear.
  EXPECT_TRUE((Vertices(t.GetConvexHull()).size() == 4));
  const double p = t.GetConvexHull().Perimiter();
  EXPECT_GT(p, 0);
  // The area is the sum of the zip code areas and not that of the hull, so the ratio can exceed 1
  // and needs the cap.
  EXPECT_NEAR(t.GetCompactness(), std::min(1.0, 4 * M_PI * t.Area() / (p * p)), 1e-12);
  // A large area on a small hull is capped at 1.
  TOptTerritory dense;
  // Squaring x bends the three locations off a straight line; in a line they would span no hull
  // and the cap would not be reached.
  for (double x : {0.0, 0.01, 0.02})
    dense.AddZip(zips.Add(x, x * x, 0, 1.0));
  EXPECT_EQ(dense.GetCompactness(), 1);
  // Removing down to two zip codes empties the cached hull.
  t.DeleteZip(3);
  // Deleting from the back keeps the positions valid: after 3 is gone, 2 is still the corner at
  // (0.5, 1). The hull was read earlier, so a result that was not discarded would show up here.
  t.DeleteZip(2);
  EXPECT_EQ(t.GetConvexHull().PointCount(), 0);
  EXPECT_EQ(t.GetConvexHull().Perimiter(), 0);
  EXPECT_EQ(t.GetCompactness(), 0);
}

TEST(OptTerritory, NeighborsCountTheLinksAcross)
{
  // a0 links to three zip codes of B and one of C; a1 links to one of B,
  // to a zip code of its own territory and to one that no territory holds.
  TZips zips;
  std::vector<TOptZipcode*> z;
  for (int i = 0; i < 9; ++i)
    z.push_back(zips.Add(i, 0));
  // Enters the link at one end only; FindNeighbors follows links from a territory's own members
  // outwards.
  const auto link = [&](int from, int to) { z[std::size_t(from)]->Neighbors().emplace_back(z[std::size_t(to)], 5); };
  link(0, 2), link(0, 3), link(0, 5), link(0, 4), link(1, 6), link(1, 0), link(1, 8);
  TOptTerritoryList list;
  TOptTerritory* a = list.Add();
  TOptTerritory* b = list.Add();
  TOptTerritory* c = list.Add();
  // The index equals the list position, which lets a linked zip code's AssignedTo lead to its
  // territory.
  for (int i = 0; i < 3; ++i)
    list[i]->SetIndex(i);
  a->AddZip(z[0]), a->AddZip(z[1]);
  b->AddZip(z[2]), b->AddZip(z[3]), b->AddZip(z[4]), b->AddZip(z[6]);
  c->AddZip(z[5]), c->AddZip(z[7]);
  a->FindNeighbors(list);
  ASSERT_EQ(a->Neighbors().size(), 2u);
  EXPECT_EQ(a->Neighbors()[0].Territory(), b);
  // Links are counted, not distinct border zip codes: 0 to 2, 0 to 3, 0 to 4 and 1 to 6 make 4,
  // although only two members of a are involved. The links 1 to 0 and 1 to 8 count nowhere.
  EXPECT_EQ(a->Neighbors()[0].BorderZipCount(), 4);
  EXPECT_EQ(a->Neighbors()[1].Territory(), c);
  EXPECT_EQ(a->Neighbors()[1].BorderZipCount(), 1);
  // The result points into the neighbour vector itself, so it should not be kept across a
  // FindNeighbors, which rebuilds that vector. A territory that is no neighbour gives null.
  EXPECT_EQ(a->Neighbor(c), &a->Neighbors()[1]);
  EXPECT_EQ(a->Neighbor(a), nullptr);
  try {
    a->AddNeighbor(b);
    ADD_FAILURE() << "a neighbour entered twice";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed");
  }
  a->FindNeighbors(list);  // rebuilt, not added to
  // Adding to the old entries would give 8, or throw for the duplicate.
  EXPECT_EQ(a->Neighbors()[0].BorderZipCount(), 4);
  b->FindNeighbors(list);
  EXPECT_TRUE(b->Neighbors().empty());  // links are one way here
}

TEST(OptTerritory, OverlapIsTheShareInsideTheNeighborsHull)
{
  TZips zips;
  TOptTerritoryList list;
  TOptTerritory* a = list.Add();
  TOptTerritory* b = list.Add();
  a->SetIndex(0);
  b->SetIndex(1);
  // These four corners make b's hull a 4 by 4 square.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {4, 4}, {0, 4}})
    b->AddZip(zips.Add(x, y));
  TOptZipcode* inside1 = zips.Add(1, 1, 0, 0.2);
  TOptZipcode* inside2 = zips.Add(3, 2, 0, 0.1);
  TOptZipcode* outside = zips.Add(6, 2, 0, 0.3);
  a->AddZip(inside1), a->AddZip(inside2);
  // One link is enough to make b a neighbour. The overlap then goes by location: inside2 has no
  // link and still counts.
  inside1->Neighbors().emplace_back(b->Zipcodes()[0], 1);
  a->FindNeighbors(list);
  a->CalculateOverlap();
  ASSERT_EQ(a->Neighbors().size(), 1u);
  EXPECT_NEAR(a->Neighbors()[0].Overlap(), 1, 1e-12);
  // The neighbour list is not rebuilt here; CalculateOverlap works on the entries already found
  // and refreshes their shares.
  a->AddZip(outside);
  a->CalculateOverlap();
  // The new zip code lies at longitude 6, beyond the square, so it enlarges only the denominator.
  EXPECT_NEAR(a->Neighbors()[0].Overlap(), (inside1->Area() + inside2->Area()) / a->Area(), 1e-12);
  // Without area nothing is shared.
  TZips points;
  TOptTerritory* p = list.Add();
  p->SetIndex(2);
  // The location is inside b's hull but the side is 0, so the expected 0 comes from the missing
  // area and not from the position. Plain division would give 0 / 0, which is not a number.
  TOptZipcode* point = points.Add(2, 2, 0, 0);
  p->AddZip(point);
  point->Neighbors().emplace_back(b->Zipcodes()[1], 1);
  p->FindNeighbors(list);
  p->CalculateOverlap();
  ASSERT_EQ(p->Neighbors().size(), 1u);
  EXPECT_EQ(p->Neighbors()[0].Overlap(), 0);
}

namespace {

// For each territory: shapely's hull of its locations against ours, and for
// each of its neighbours the share of its area whose locations shapely
// finds inside that neighbour's hull.
const char* kOverlapPeer = R"PY(
import json, sys
from shapely.geometry import MultiPoint, Point, Polygon
cases = json.load(open(sys.argv[1]))
hulls = [Polygon(c["hull"]) if len(c["hull"]) >= 4 else None for c in cases]
out = []
for c in cases:
    hull = MultiPoint([tuple(p) for p in c["locations"]]).convex_hull
    ours = set(tuple(p) for p in c["hull"])
    theirs = set(hull.exterior.coords) if hull.geom_type == "Polygon" else set()
    area = sum(c["areas"])
    overlaps = []
    for n in c["neighbors"]:
        h = hulls[n]
        inside = sum(a for p, a in zip(c["locations"], c["areas"]) if h is not None and h.contains(Point(p)))
        overlaps.append(inside / area if area > 1e-6 else 0.0)
    out.append({"sameVertices": ours == theirs, "area": hull.area if hull.geom_type == "Polygon" else 0.0,
                "ourArea": hulls[len(out)].area if hulls[len(out)] is not None else 0.0, "overlaps": overlaps})
json.dump(out, open(sys.argv[2], "w"))
)PY";

TBaseGeography Entry(const QString& fileName)
{
  TBaseGeography g;
  g.SetFileName(fileName);
  return g;
}

// Both vectors go by list position. A neighbour entry holds the other territory's index, the
// border count and the overlap.
struct TRunResult {
  std::vector<std::vector<TGeoVertex>> fHulls;
  std::vector<std::vector<std::tuple<std::int32_t, std::int32_t, double>>> fNeighbors;
};

// Hulls, then neighbours and overlaps of every territory, each step one
// parallel loop.
TRunResult RunPasses(TOptTerritoryList& list, const TOptCriteria& criteria)
{
  // The loops must stay separate and in this order. An overlap needs the hulls of other
  // territories as well as the neighbour list, so all of these have to be finished before the
  // third loop starts.
  OptParallelFor(criteria, list.Count(), [&](std::int32_t i) { list[i]->GetConvexHull(); });
  OptParallelFor(criteria, list.Count(), [&](std::int32_t i) { list[i]->FindNeighbors(list); });
  OptParallelFor(criteria, list.Count(), [&](std::int32_t i) { list[i]->CalculateOverlap(); });
  TRunResult r;
  for (const auto& t : list) {
    r.fHulls.push_back(Vertices(t->GetConvexHull()));
    r.fNeighbors.emplace_back();
    for (const TOptTerritoryNeighbor& n : t->Neighbors())
      r.fNeighbors.back().emplace_back(n.Territory()->Index(), n.BorderZipCount(), n.Overlap());
  }
  return r;
}

}  // namespace

TEST(OptTerritoryCounties, HullsAndOverlapsMatchShapely)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteCountyBaseFile(dir.path());
  TAlignmentZipcodes set;
  set.LoadBaseFile(Entry(dir.filePath("nc.gbf")), true);
  ASSERT_EQ(set.Count(), 100);
  TOptZipcodeList zips(3);
  for (const auto& z : set.ZipcodeList())
    zips.Add(*z);
  // Linking comes after all counties are in the list, because a link can only point to a copy that
  // already exists.
  zips.LinkNeighbors();

  // Territories grown from random seeds along the links; a few counties stay
  // in no territory.
  TRandomSource random(17);
  TOptTerritoryList list;
  const int count = 7;
  std::deque<std::pair<TOptZipcode*, int>> frontier;
  std::set<const TOptZipcode*> left;
  // The set drops repeated draws, so the loop runs until six different counties are held back.
  while (left.size() < 6)
    left.insert(zips[std::int32_t(random.NextInt(zips.Count()))]);
  for (int t = 0; t < count; ++t) {
    list.Add()->SetIndex(t);
    // A seed that is held back or already taken leaves its territory empty, since nothing else is
    // queued for it.
    frontier.emplace_back(zips[std::int32_t(random.NextInt(zips.Count()))], t);
  }
  // Breadth first: the shared queue lets the territories grow in turn. A county may be queued
  // several times, and the first entry taken from the queue decides its territory.
  while (!frontier.empty()) {
    auto [z, t] = frontier.front();
    frontier.pop_front();
    if (z->AssignedTo() >= 0 || left.count(z))
      continue;
    list[t]->AddZip(z);
    for (const TOptNeighbor& n : z->Neighbors())
      frontier.emplace_back(n.Zip(), t);
  }
  std::int32_t unassigned = 0;
  for (const auto& z : zips)
    unassigned += z->AssignedTo() < 0;
  EXPECT_GT(unassigned, 0);

  TOptCriteria single;
  single.SetMultiCore(mcSingleProcessor);
  const TRunResult one = RunPasses(list, single);
  TOptCriteria all;
  all.SetMultiCore(mcAllProcessors);
  // The same list is used again, so this also shows that a second pass replaces neighbours and
  // overlaps and does not pile them up. Overlaps are compared exactly, as the thread count must
  // not change even the last bit.
  const TRunResult many = RunPasses(list, all);
  for (int t = 0; t < count; ++t) {
    EXPECT_EQ(one.fNeighbors[std::size_t(t)], many.fNeighbors[std::size_t(t)]);
    ASSERT_EQ(one.fHulls[std::size_t(t)].size(), many.fHulls[std::size_t(t)].size());
  }

  QJsonArray cases;
  // The position in this array must equal the territory index, because the peer uses the neighbour
  // numbers to look up hulls in it.
  for (int t = 0; t < count; ++t) {
    QJsonArray locations, areas, hull, neighbors;
    for (const TOptZipcode* z : list[t]->Zipcodes()) {
      locations.append(QJsonArray{z->Longitude(), z->Latitude()});
      areas.append(z->Area());
    }
    // The peer compares vertices as exact sets of pairs, so a hull vertex has to be an unchanged
    // copy of a location, longitude first.
    for (const TGeoVertex& v : one.fHulls[std::size_t(t)])
      hull.append(QJsonArray{v.fLongitude, v.fLatitude});
    // The peer answers in this order, which lets overlap k below be matched to neighbour k.
    for (const auto& n : one.fNeighbors[std::size_t(t)])
      neighbors.append(std::get<0>(n));
    cases.append(QJsonObject{{"locations", locations}, {"areas", areas}, {"hull", hull}, {"neighbors", neighbors}});
  }
  const QString in = dir.filePath("territories.json"), out = dir.filePath("peer.json");
  QFile f(in);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  // The peer reads the file by name, so the data must be written out first.
  f.close();
  const TPeerResult r = RunPeerPython(kOverlapPeer, {in, out});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile g(out);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  const QJsonArray results = QJsonDocument::fromJson(g.readAll()).array();
  ASSERT_EQ(results.size(), count);
  bool someOverlap = false;
  for (int t = 0; t < count; ++t) {
    SCOPED_TRACE("territory " + std::to_string(t));
    const QJsonObject o = results[t].toObject();
    // With two or fewer zip codes there is no polygon to compare.
    if (list[t]->ZipCount() > 2) {
      EXPECT_TRUE(o["sameVertices"].toBool());
      // The set comparison ignores order; the area catches a ring with the right vertices in the
      // wrong sequence.
      EXPECT_NEAR(o["ourArea"].toDouble(), o["area"].toDouble(), 1e-9);
    }
    const QJsonArray overlaps = o["overlaps"].toArray();
    ASSERT_EQ(overlaps.size(), qsizetype(one.fNeighbors[std::size_t(t)].size()));
    for (qsizetype k = 0; k < overlaps.size(); ++k) {
      EXPECT_NEAR(std::get<2>(one.fNeighbors[std::size_t(t)][std::size_t(k)]), overlaps[k].toDouble(), 1e-12);
      // Remembers whether the peer found a real overlap, since matching zeros alone would prove
      // little.
      someOverlap = someOverlap || overlaps[k].toDouble() > 0;
    }
    // Border counts by brute force over the links.
    for (const auto& [other, border, overlap] : one.fNeighbors[std::size_t(t)]) {
      // Recounts from the members' links and their AssignedTo, which have not changed since the
      // passes ran.
      std::int32_t links = 0;
      for (const TOptZipcode* z : list[t]->Zipcodes())
        for (const TOptNeighbor& n : z->Neighbors())
          links += n.Zip()->AssignedTo() == other;
      EXPECT_EQ(border, links);
    }
  }
  EXPECT_TRUE(someOverlap);
}
