#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <algorithm>
#include <limits>
#include <random>

#include "GeometryTestSupport.h"
#include "geometry/GeoShape.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {
std::unique_ptr<TGeoShape> Shape(std::unique_ptr<TGeoPart> a, std::unique_ptr<TGeoPart> b = nullptr)
{
  auto s = std::make_unique<TGeoShape>();
  s->Add(std::move(a));
  if (b)
    s->Add(std::move(b));
  return s;
}
double ShapeCellArea(double lon0, double lon1, double y0, double y1)
{
  return kAreaRadiusSquared * (lon1 - lon0) * kDegToRad * (SinOfMercator(y1) - SinOfMercator(y0));
}
} // namespace

TEST(GeoShape, AddOrdersByAreaAndTracksTotals)
{
  TGeoShape s;
  s.Add(Ring({{0, 0}, {0, 1}, {1, 1}}, false)); // 3 points: dropped
  EXPECT_EQ(s.Count(), 0);
  s.Add(Square(0, 0, 1));
  s.Add(Square(5, 0, 2));
  EXPECT_EQ(s.Count(), 2);
  EXPECT_GT(s.Part(0).Area(), s.Part(1).Area());
  EXPECT_NEAR(s.Center().Longitude(), 6, 1e-12); // the largest part's centre
  s.Add(Square(0.25, 0.25, 0.5, false));          // a hole
  EXPECT_NEAR(s.Area(), s.Part(0).Area() + s.Part(1).Area() - s.Part(2).Area(), 1e-9);
  EXPECT_EQ(s.SolidCount(), 2);
  EXPECT_NEAR(s.Perimiter(), s.Part(0).Perimiter() + s.Part(1).Perimiter() + s.Part(2).Perimiter(), 1e-9);
  EXPECT_EQ(s.Box().Minimum().Longitude(), 0);
  EXPECT_EQ(s.Box().Maximum().Longitude(), 7);

  // Equal areas: second with one part; in front of the match with more.
  TGeoShape eq;
  eq.Add(Square(0, 0, 1));
  auto twin = Square(10, 0, 1);
  twin->SetTag(2);
  eq.Add(std::move(twin));
  EXPECT_EQ(eq.Part(1).Tag(), 2);
  eq.Add(Square(20, 0, 3));
  auto third = Square(30, 0, 1);
  third->SetTag(3);
  eq.Add(std::move(third));
  EXPECT_EQ(eq.Part(1).Tag(), 3);

  int events = 0;
  eq.SetOnCenterAreaChanged([&](TGeoShape&, const TGeoPoint&, double) { ++events; });
  eq.Add(Square(40, 0, 5));
  eq.Add(Square(50, 0, 0.5));
  EXPECT_EQ(events, 1);
  eq.Delete(0);
  EXPECT_EQ(eq.Count(), 5);
  EXPECT_THROW(eq.Delete(9), std::out_of_range);
}

// A large list is read in memory order, not in list order; the outline is
// the same wherever its shapes lie. Cells listed twice and cells lying on
// others give runs of equal midpoints, decided by the order of the list.
TEST(GeoShape, DissolveDoesNotDependOnWhereTheShapesLie)
{
  const int n = 40;  // 1,600 cells and the extras: read in memory order
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if ((i * 7 + j * 13) % 11 != 0)
        cells.push_back({i, j});
  std::mt19937 random(5);
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    order.push_back(k);
    if (k % 17 == 0)
      order.push_back(k);  // listed twice
  }
  std::shuffle(order.begin(), order.end(), random);
  // Cells on others: the same square again, its own shape.
  for (std::size_t k = 0; k < cells.size(); k += 23)
    order.push_back(cells.size() + k);
  const auto cell = [&](std::size_t k) {
    auto shape = std::make_unique<TGeoShape>();
    const auto [i, j] = cells[k % cells.size()];
    shape->Add(Square(-100 + 0.5 * i, 30 + 0.5 * j, 0.5));
    return shape;
  };
  // The shapes allocated in the order of the cells, in the order of the
  // list and against it.
  const auto outline = [&](const std::vector<std::size_t>& allocation) {
    std::vector<std::unique_ptr<TGeoShape>> shapes(2 * cells.size());
    for (const std::size_t k : allocation)
      if (!shapes[k])
        shapes[k] = cell(k);
    TGeoShapeList list;
    for (const std::size_t k : order)
      list.Add(shapes[k].get());
    return TGeoShape::Merge(list);
  };
  std::vector<std::size_t> byCell(2 * cells.size());
  for (std::size_t k = 0; k < byCell.size(); ++k)
    byCell[k] = k;
  std::vector<std::size_t> backwards(order.rbegin(), order.rend());
  const auto expected = outline(order);
  ASSERT_GT(expected->Count(), 1);
  for (const auto& allocation : {byCell, backwards}) {
    const auto got = outline(allocation);
    ASSERT_EQ(got->Count(), expected->Count());
    for (int p = 0; p < got->Count(); ++p) {
      const TGeoPart &a = got->Part(p), &b = expected->Part(p);
      EXPECT_EQ(a.IsHole(), b.IsHole()) << "part " << p;
      ASSERT_EQ(a.PointCount(), b.PointCount()) << "part " << p;
      EXPECT_EQ(0, std::memcmp(a.Vertices().data(), b.Vertices().data(), a.Vertices().size_bytes())) << "part " << p;
      EXPECT_EQ(0, std::memcmp(a.Lengths().data(), b.Lengths().data(), a.Lengths().size_bytes())) << "part " << p;
    }
  }
}

TEST(GeoShape, DissolveCases)
{
  struct Case {
    const char* name;
    std::vector<std::unique_ptr<TGeoShape>> shapes;
    int parts;
    int firstPoints;
    int holes;
    double area;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, int parts, int firstPoints, int holes, double area,
                 std::vector<std::unique_ptr<TGeoPart>> rings) {
    Case c{name, {}, parts, firstPoints, holes, area};
    for (auto& r : rings)
      c.shapes.push_back(Shape(std::move(r)));
    cases.push_back(std::move(c));
  };
  auto list = [](auto... rings) {
    std::vector<std::unique_ptr<TGeoPart>> v;
    (v.push_back(std::move(rings)), ...);
    return v;
  };
  add("shared side", 1, 7, 0, ShapeCellArea(0, 2, 0, 1), list(Square(0, 0, 1), Square(1, 0, 1)));
  add("corner only", 2, 5, 0, ShapeCellArea(0, 1, 0, 1) + ShapeCellArea(1, 2, 1, 2), list(Square(0, 0, 1), Square(1, 1, 1)));
  add("disjoint", 2, 5, 0, ShapeCellArea(0, 1, 0, 1) + ShapeCellArea(5, 7, 0, 2), list(Square(0, 0, 1), Square(5, 0, 2)));
  add("itself", 2, 5, 0, 2 * ShapeCellArea(0, 1, 0, 1), list(Square(0, 0, 1), Square(0, 0, 1)));
  // A ring of eight cells around an empty middle: an outer ring and a hole.
  add("ring of cells", 2, 13, 1, ShapeCellArea(0, 3, 0, 3) - ShapeCellArea(1, 2, 1, 2),
      list(Square(0, 0, 1), Square(1, 0, 1), Square(2, 0, 1), Square(0, 1, 1), Square(2, 1, 1), Square(0, 2, 1),
           Square(1, 2, 1), Square(2, 2, 1)));
  // The ring without its north-east cell: the empty middle reaches the
  // outside at one corner, a lake touching the shore there: an outer ring
  // and a hole, each passing that corner once.
  add("lake touching the shore", 2, -1, 1, ShapeCellArea(0, 3, 0, 3) - ShapeCellArea(1, 2, 1, 2) - ShapeCellArea(2, 3, 2, 3),
      list(Square(0, 0, 1), Square(1, 0, 1), Square(2, 0, 1), Square(0, 1, 1), Square(2, 1, 1), Square(0, 2, 1),
           Square(1, 2, 1)));
  // Without the south-west cell too: two pieces that touch at two corners.
  add("pieces touching twice", 2, 9, 0,
      ShapeCellArea(0, 3, 0, 3) - ShapeCellArea(0, 1, 0, 1) - ShapeCellArea(1, 2, 1, 2) - ShapeCellArea(2, 3, 2, 3),
      list(Square(1, 0, 1), Square(2, 0, 1), Square(0, 1, 1), Square(2, 1, 1), Square(0, 2, 1), Square(1, 2, 1)));
  // A side split in two on one neighbour only: nothing is snapped.
  add("different digitising", 2, -1, 0, 2 * ShapeCellArea(0, 1, 0, 1),
      list(Square(0, 0, 1), Ring({{1, 0}, {1, 0.5}, {1, 1}, {2, 1}, {2, 0}})));
  for (auto& c : cases) {
    TGeoShapeList l;
    for (auto& s : c.shapes)
      l.Add(s.get());
    auto m = TGeoShape::Merge(l);
    EXPECT_EQ(m->Count(), c.parts) << c.name;
    if (m->Count() > 0 && c.firstPoints > 0) {
      EXPECT_EQ(m->Part(0).PointCount(), c.firstPoints) << c.name;
    }
    int holes = 0;
    for (int i = 0; i < m->Count(); ++i)
      holes += m->Part(i).IsHole();
    EXPECT_EQ(holes, c.holes) << c.name;
    EXPECT_NEAR(m->Area(), c.area, 1e-6) << c.name;
    // Every ring passes each of its points once, and a hole's first point
    // lies inside a solid ring (off its outline).
    for (int i = 0; i < m->Count(); ++i) {
      const std::span<const TGeoVertex> v = m->Part(i).Vertices();
      for (std::size_t a = 1; a + 1 < v.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
          EXPECT_FALSE(v[a].Agrees(v[b])) << c.name << " part " << i << " passes a point twice";
      if (m->Part(i).IsHole()) {
        bool held = false;
        for (int k = 0; k < m->Count(); ++k)
          held = held || (!m->Part(k).IsHole() && m->Part(k).IsPointInPart(v[0].fLongitude, v[0].fLatitude));
        EXPECT_TRUE(held) << c.name << " part " << i;
      }
    }
    // The inputs are unchanged.
    EXPECT_EQ(c.shapes[0]->Part(0).PointCount(), 5) << c.name;
  }
}

TEST(GeoShape, ManyPartsComeLargestFirstAndReusedArraysKeepThem)
{
  // Disjoint squares of distinct sizes, or with some equal areas among them.
  for (const bool ties : {false, true}) {
    std::vector<std::unique_ptr<TGeoShape>> inputs;
    TGeoShapeList list;
    for (int i = 0; i < 60; ++i) {
      const double size = ties && i % 7 == 0 ? 0.5 : 0.2 + 0.001 * i;
      inputs.push_back(Shape(Square(3.0 * i, ties ? 0.0 : (i % 5) * 3.0, size)));
      list.Add(inputs.back().get());
    }
    auto merged = TGeoShape::Merge(list);
    ASSERT_EQ(merged->Count(), 60) << ties;
    double sum = 0;
    for (int i = 0; i < merged->Count(); ++i) {
      sum += merged->Part(i).Area();
      if (i > 0) {
        EXPECT_GE(merged->Part(i - 1).Area(), merged->Part(i).Area()) << ties << " " << i;
      }
    }
    EXPECT_NEAR(merged->Area(), sum, 1e-9) << ties;
    EXPECT_EQ(merged->Center().Longitude(), merged->Part(0).Center().Longitude()) << ties;
    EXPECT_EQ(merged->Box().Minimum().Longitude(), 0) << ties;

    // Merged into a shape whose parts' arrays are reused: the same parts in
    // the same order as merging copies (equal areas in either order).
    TGeoShape into;
    for (int i = 0; i < 20; ++i)
      into.Add(Square(500.0 + 3 * i, 0, 0.1 + 0.02 * i));
    const auto before = TGeoShape::Merge(TGeoShapeList{&into});
    into.MergeShapeList(list);
    auto all = TGeoShape::Merge(TGeoShapeList{before.get(), merged.get()});
    ASSERT_EQ(into.Count(), all->Count()) << ties;
    for (int i = 0; i < into.Count(); ++i) {
      EXPECT_EQ(into.Part(i).Area(), all->Part(i).Area()) << ties << " " << i;
      bool found = false;
      for (int j = 0; j < all->Count() && !found; ++j)
        found = all->Part(j).Area() == into.Part(i).Area() && into.Part(i).SameAs(all->Part(j));
      EXPECT_TRUE(found) << ties << " " << i;
    }
    EXPECT_NEAR(into.Area(), all->Area(), 1e-9) << ties;
  }
}

TEST(GeoShape, ThreeEqualMidpointsCancelOnlyOnePair)
{
  auto a = Shape(Square(0, 0, 1));
  auto b = Shape(Square(1, 0, 1));
  auto c = Shape(Square(1, 0, 1));
  auto m = TGeoShape::Merge(TGeoShapeList{a.get(), b.get(), c.get()});
  // One copy of the right square joins the left one, the other stays alone.
  EXPECT_EQ(m->Count(), 2);
  EXPECT_NEAR(m->Area(), ShapeCellArea(0, 2, 0, 1) + ShapeCellArea(1, 2, 0, 1), 1e-6);
}

TEST(GeoShape, MergeShapeAndDeMerge)
{
  TGeoShape outline;
  outline.Add(Square(0, 0, 1));
  auto right = Shape(Square(1, 0, 1));
  outline.MergeShape(*right);
  EXPECT_EQ(outline.Count(), 1);
  EXPECT_NEAR(outline.Area(), ShapeCellArea(0, 2, 0, 1), 1e-6);
  EXPECT_NEAR(outline.Center().Longitude(), 1, 1e-9);

  outline.DeMerge(*right);
  EXPECT_EQ(outline.Count(), 1);
  EXPECT_NEAR(outline.Area(), ShapeCellArea(0, 1, 0, 1), 1e-6);
  EXPECT_TRUE(outline.Part(0).SameAs(*Square(0, 0, 1)));

  // An inner square touching no side becomes a hole.
  TGeoShape big;
  big.Add(Square(0, 0, 4));
  auto inner = Shape(Square(1, 1, 1));
  big.DeMerge(*inner);
  EXPECT_EQ(big.Count(), 2);
  EXPECT_TRUE(big.Part(1).IsHole());
  EXPECT_NEAR(big.Area(), ShapeCellArea(0, 4, 0, 4) - ShapeCellArea(1, 2, 1, 2), 1e-6);
  EXPECT_FALSE(big.IsPointInShape(1.5, 1.5));
  EXPECT_FALSE(big.IsPointInShape(1.5, 1)); // on the lake's west side
  EXPECT_TRUE(big.IsPointInShape(0.5, 0.5));
  EXPECT_TRUE(big.ContainsBigHole(1));
  EXPECT_FALSE(big.ContainsBigHole(1.5));

  TGeoShape piece;
  piece.MergePart(*Square(0, 0, 1), Square(0.25, 0.25, 0.5, false).get());
  EXPECT_EQ(piece.Count(), 2);
  const TGeoPart *solid = nullptr, *hole = nullptr;
  EXPECT_TRUE(piece.GetPartWithHole(solid, hole));
  EXPECT_EQ(solid, &piece.Part(0));
}

TEST(GeoShape, HoleCheckFollowsNesting)
{
  // Both rings clockwise: without the check both are solid.
  auto s = std::make_unique<TGeoShape>();
  s->Add(Square(0, 0, 4));
  auto inner = Shape(Square(1, 1, 1));
  EXPECT_EQ(TGeoShape::Merge(TGeoShapeList{s.get(), inner.get()}, false)->SolidCount(), 2);
  auto checked = TGeoShape::Merge(TGeoShapeList{s.get(), inner.get()}, true);
  EXPECT_EQ(checked->SolidCount(), 1);
  EXPECT_TRUE(checked->Part(1).IsHole());
}

TEST(GeoShape, MeasuresAndQueries)
{
  TGeoShape empty;
  EXPECT_EQ(empty.Compactness(), 0);
  EXPECT_TRUE(empty.IsPoint());
  EXPECT_EQ(empty.MilesToShape(0, 0), 1e40);
  auto a = Shape(Square(0, 0, 1));
  auto b = Shape(Square(1, 0, 1));
  EXPECT_LE(a->Compactness(), 1);
  EXPECT_GT(a->Compactness(), 0.7);
  EXPECT_TRUE(a->IsNeighbor(*b));
  EXPECT_FALSE(a->IsNeighbor(*Shape(Square(1, 1, 1))));
  EXPECT_NEAR(a->CommonBorder(b->Part(0)), StoredMiles(0, 1, 1, 1), 1e-9);
  EXPECT_EQ(a->MilesToShape(0.5, 0.5), 0);
  EXPECT_NEAR(a->MilesToShape(0.5, 2), a->Part(0).MilesToBorder(0.5, 2), 1e-12);
  TGeoShape at(10, 20);
  EXPECT_EQ(at.Center().Latitude(), 10);
  EXPECT_EQ(at.Box().Minimum().Longitude(), 20);
  EXPECT_THROW(at.Integrity(), std::runtime_error);
  TGeoShapeList none;
  EXPECT_TRUE(none.Integrity());

  // Reverse turns every ring into a hole.
  b->Reverse();
  EXPECT_TRUE(b->Part(0).IsHole());
}

TEST(GeoShape, RemoveArtifacts)
{
  TGeoShape one;
  one.Add(Square(0, 0, 0.0001));
  one.RemoveArtifacts();
  EXPECT_EQ(one.Count(), 1);
  TGeoShape two;
  two.Add(Square(0, 0, 0.05));        // about 12 square miles
  two.Add(Square(1, 1, 0.0001));      // far below 0.01
  two.RemoveArtifacts();
  EXPECT_EQ(two.Count(), 1);
  EXPECT_NEAR(two.Area(), two.Part(0).Area(), 1e-12);
  EXPECT_EQ(two.Box().Maximum().Longitude(), 0.05);
}

TEST(GeoShape, BinaryJsonAndTextForms)
{
  TGeoShape s;
  s.Add(Square(-80, 40, 1));
  s.Add(Square(-79.75, 40.25, 0.5, false));
  s.Add(Square(-70, 40, 0.5));
  QByteArray buf;
  TBinaryWriter w(buf);
  s.Put(w);
  std::int32_t n;
  std::memcpy(&n, buf.constData() + 56, 4);
  EXPECT_EQ(n, 3);
  TGeoShape back;
  TBinaryReader r(buf);
  back.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.Count(), 3);
  EXPECT_NEAR(back.Area(), s.Area(), 1e-6);
  EXPECT_NEAR(back.Perimiter(), s.Perimiter(), 1e-6);
  QByteArray bad = buf;
  const std::int32_t big = 1 << 30;
  std::memcpy(bad.data() + 56, &big, 4);
  TBinaryReader rb(bad);
  try {
    back.Get(rb);
    ADD_FAILURE();
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("shape part count"), std::string::npos);
  }
  TBinaryReader rt(buf.left(buf.size() - 1));
  EXPECT_THROW(back.Get(rt), EStreamError);

  TJsonWriter jw(false);
  s.WriteProperties(jw);
  EXPECT_TRUE(jw.Text().startsWith("{\"Parts\":[{\"Latitudes\":"));
  TGeoShape fromJson;
  fromJson.ReadProperties(JsonParse(jw.Text()));
  EXPECT_EQ(fromJson.Count(), 3);
  EXPECT_NEAR(fromJson.Area(), s.Area(), 1e-6);
  fromJson.ReadProperties(JsonParse(R"({"Parts":[1,"x",{"Latitudes":[0,1,1,0],"Longitudes":[0,0,1,0]}]})"));
  EXPECT_EQ(fromJson.Count(), 1); // elements that are no objects are skipped

  QTemporaryDir dir;
  s.ExportCSV(dir.filePath("Country.csv"));
  QFile f(dir.filePath("Country.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines[0], "\"Latitude\",\"Longitude\",\"Area\",\"Points\",\"Hole\"");
  EXPECT_EQ(lines[1].split(',').size(), 5 + 10);
  EXPECT_EQ(lines[1].split(',')[4], "0");
  EXPECT_TRUE(lines[2].split(',')[4] == "1" || lines[3].split(',')[4] == "1");
}

TEST(GeoShape, WideRangesSortTheSameWay)
{
  // A 7 x 7 grid of 196 segments dissolves alone through the comparison sort
  // (too few segments for the radix sort) and together with a second grid
  // across the nation, at the far corner of the globe, through the radix sort
  // of a wide midpoint range (more than one word): the same outlines.
  std::vector<std::unique_ptr<TGeoShape>> cells;
  auto grid = [&cells](double lon, double lat) {
    TGeoShapeList list;
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 7; ++j) {
        cells.push_back(Shape(Square(lon + i * 0.1, lat + j * 0.1, 0.1)));
        list.Add(cells.back().get());
      }
    return list;
  };
  const TGeoShapeList west = grid(-179, 10), east = grid(179, LatitudeToMercator(85));
  auto westAlone = TGeoShape::Merge(west), eastAlone = TGeoShape::Merge(east);
  ASSERT_EQ(westAlone->Count(), 1);
  ASSERT_EQ(eastAlone->Count(), 1);
  EXPECT_EQ(westAlone->Part(0).LineCount(), 28);
  TGeoShapeList wide = west;
  for (const TGeoShape* s : east)
    wide.Add(s);
  auto both = TGeoShape::Merge(wide);
  ASSERT_EQ(both->Count(), 2);
  const bool inOrder = both->Part(0).SameAs(westAlone->Part(0)) && both->Part(1).SameAs(eastAlone->Part(0));
  const bool swapped = both->Part(1).SameAs(westAlone->Part(0)) && both->Part(0).SameAs(eastAlone->Part(0));
  EXPECT_TRUE(inOrder || swapped);
  EXPECT_NEAR(both->Area(), westAlone->Area() + eastAlone->Area(), 1e-6);
}

// Every coordinate and area of the binary form must be finite: NaN or
// infinity anywhere (centre, box, part centre, area, point) is refused.
TEST(GeoShape, BinaryFormRefusesNonFiniteNumbers)
{
  TGeoShape s;
  s.Add(Square(-80, 40, 1));
  QByteArray buf;
  TBinaryWriter w(buf);
  s.Put(w);
  // Offsets of doubles in the record: shape centre 0, box 24, part area 61,
  // part centre 101, first point 121.
  for (const int offset : {0, 8, 24, 61, 101, 121, 129, int(buf.size()) - 8})
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
      QByteArray damaged = buf;
      std::memcpy(damaged.data() + offset, &bad, 8);
      TBinaryReader r(damaged);
      TGeoShape back;
      try {
        back.Get(r);
        ADD_FAILURE() << "offset " << offset << " accepted " << bad;
      } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a finite number"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(offset)), std::string::npos) << e.what();
      }
    }
}
