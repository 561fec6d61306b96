// QuickHull: the vertex order on the small cases, then random, collinear and
// duplicate point sets against shapely's convex_hull.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "geometry/ConvexHull.h"
#include "geometry/GeoShape.h"
#include "support/Random.h"

namespace {

std::unique_ptr<TGeoPart> HullRing(std::initializer_list<TGeoVertex> points)
{
  auto part = std::make_unique<TGeoPart>();
  for (const TGeoVertex& v : points)
    part->AddPoint(v);
  return part;
}

std::vector<TGeoVertex> Vertices(const TGeoPart& part)
{
  std::vector<TGeoVertex> out;
  for (int i = 0; i < part.PointCount(); ++i)
    out.push_back(part.Vertex(i));
  return out;
}

bool Same(const std::vector<TGeoVertex>& a, const std::vector<TGeoVertex>& b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].fLongitude != b[i].fLongitude || a[i].fLatitude != b[i].fLatitude)
      return false;
  return true;
}

// A counterclockwise square: a hole once closed.
std::unique_ptr<TGeoPart> HoleSquare(double x, double y)
{
  return HullRing({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}});
}

// For each case the hull of the points by shapely and a comparison with
// ours: shapely's vertices missing from ours, our vertices that are no
// vertices of shapely's (and of those, any off its boundary), both areas.
const char* kHullPeer = R"PY(
import json, sys
from shapely.geometry import MultiPoint, Point, Polygon
out = []
for case in json.load(open(sys.argv[1])):
    hull = MultiPoint([tuple(p) for p in case["points"]]).convex_hull
    coords = list(hull.exterior.coords) if hull.geom_type == "Polygon" else list(hull.coords)
    theirs = set(coords)
    ours = [tuple(p) for p in case["hull"]]
    extra = [p for p in set(ours) if p not in theirs]
    boundary = hull.boundary if hull.geom_type == "Polygon" else hull
    out.append({"missing": len([p for p in theirs if p not in set(ours)]),
                "extra": len(extra),
                "offBoundary": len([p for p in extra if boundary.distance(Point(p)) > 1e-9]),
                "area": hull.area,
                "ourArea": Polygon(ours).area if len(ours) >= 4 else 0.0,
                "closed": ours[0] == ours[-1] if ours else True})
json.dump(out, open(sys.argv[2], "w"))
)PY";

}  // namespace

TEST(ConvexHull, VertexOrder)
{
  TConvexHull hull;
  struct Case {
    const char* name;
    std::unique_ptr<TGeoPart> result;
    std::vector<TGeoVertex> expected;
  };
  std::vector<Case> cases;
  // The square with its closing point: west end first (the first met with
  // the smallest longitude), then the northern side.
  cases.push_back({"square", hull.CreateConvexHull(*HullRing({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}})),
                   {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  cases.push_back({"square from its east side",
                   hull.CreateConvexHull(*HullRing({{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}})),
                   {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  // A line that is not north-south: its ends and the closing copy.
  cases.push_back({"line", hull.CreateConvexHull(*HullRing({{1, 1}, {0, 0}, {3, 3}, {2, 2}, {5, 5}})),
                   {{0, 0}, {3, 3}, {0, 0}}});
  // One longitude: west and east end are the first point.
  cases.push_back({"one longitude", hull.CreateConvexHull(*HullRing({{5, 1}, {5, 3}, {5, 2}, {5, 9}})),
                   {{5, 1}, {5, 1}, {5, 1}}});
  // Points on an edge are no vertices; duplicates of a corner count once.
  cases.push_back({"edge points and duplicates",
                   hull.CreateConvexHull(*HullRing({{0, 0}, {0, 2}, {1, 2}, {2, 2}, {2, 2}, {2, 0}, {1, 0}, {1, 1}, {0, 0}})),
                   {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}});
  TGeoShape holes;
  holes.Add(HoleSquare(0, 0));
  holes.Add(HoleSquare(3, 3));
  ASSERT_EQ(holes.Count(), 2);
  ASSERT_TRUE(holes.Part(0).IsHole());
  cases.push_back({"only holes", hull.CreateConvexHull(holes), {}});
  const std::vector<const TGeoPart*> holeList{&holes.Part(0), &holes.Part(1)};
  cases.push_back({"a list of holes", hull.CreateConvexHull(holeList), {}});
  cases.push_back({"one hole on its own", hull.CreateConvexHull(*HoleSquare(0, 0)),
                   {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}});
  cases.push_back({"one point", hull.CreateConvexHull(*HullRing({{4, 4}})), {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Same(Vertices(*c.result), c.expected));
  }
  EXPECT_GT(cases[0].result->Area(), 0);
  EXPECT_FALSE(cases[0].result->IsHole());
  EXPECT_EQ(cases[2].result->Area(), 0);
  EXPECT_EQ(cases[3].result->Area(), 0);
}

TEST(ConvexHull, ShapesAndListsCollectTheirOuterRings)
{
  TGeoShape a, b;
  a.Add(HullRing({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  a.Add(HoleSquare(10, 10));  // far away, but a hole
  b.Add(HullRing({{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}}));
  TConvexHull hull;
  const std::vector<TGeoVertex> both{{0, 0}, {0, 1}, {4, 6}, {6, 6}, {6, 4}, {1, 0}, {0, 0}};
  EXPECT_TRUE(Same(Vertices(*hull.CreateConvexHull(TGeoShapeList{&a, &b})), both));
  EXPECT_TRUE(Same(Vertices(*hull.CreateConvexHull(a)), Vertices(*hull.CreateConvexHull(a.Part(0)))));
  const std::vector<const TGeoPart*> parts{&a.Part(0), &b.Part(0)};
  EXPECT_TRUE(Same(Vertices(*hull.CreateConvexHull(parts)), both));
  EXPECT_EQ(hull.CreateConvexHull(TGeoShapeList{})->PointCount(), 0);
}

TEST(ConvexHull, MatchesShapely)
{
  TRandomSource random(314);
  QJsonArray cases;
  std::vector<bool> general;  // no three points on a line (almost surely)
  const auto add = [&](const std::vector<TGeoVertex>& points, bool inGeneralPosition) {
    std::vector<TGeoVertex> ours;
    AppendConvexHull(points, ours);
    QJsonArray p, h;
    for (const TGeoVertex& v : points)
      p.append(QJsonArray{v.fLongitude, v.fLatitude});
    for (const TGeoVertex& v : ours)
      h.append(QJsonArray{v.fLongitude, v.fLatitude});
    cases.append(QJsonObject{{"points", p}, {"hull", h}});
    general.push_back(inGeneralPosition);
  };
  for (int k = 0; k < 30; ++k) {
    const std::size_t n = 3 + std::size_t(random.NextInt(k < 20 ? 60 : 3000));
    std::vector<TGeoVertex> points;
    for (std::size_t i = 0; i < n; ++i) {
      if (k % 3 == 0) {  // a disk: many hull vertices
        const double a = random.NextDouble() * 6.283185307179586, r = std::sqrt(random.NextDouble());
        points.push_back({-90 + 5 * r * std::cos(a), 40 + 5 * r * std::sin(a)});
      } else {
        points.push_back({-120 + 40 * random.NextDouble(), 25 + 20 * random.NextDouble()});
      }
    }
    add(points, true);
  }
  // Grid points: collinear runs along the hull edges, and repeats.
  for (int k = 0; k < 20; ++k) {
    std::vector<TGeoVertex> points;
    const std::size_t n = 3 + std::size_t(random.NextInt(200));
    const std::int64_t side = 2 + random.NextInt(8);
    for (std::size_t i = 0; i < n; ++i)
      points.push_back({double(random.NextInt(side)), double(random.NextInt(side))});
    add(points, false);
  }
  // Points exactly on one slanted line (dyadic steps, so the cross
  // products are exact), and one point many times.
  std::vector<TGeoVertex> line, same(7, TGeoVertex{3, 4});
  for (int i = 0; i < 50; ++i) {
    const double t = double(random.NextInt(1000)) / 1024;
    line.push_back({1 + 2 * t, 5 + 3 * t});
  }
  add(line, false);
  add(same, false);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString in = dir.filePath("cases.json"), out = dir.filePath("out.json");
  QFile f(in);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
  f.close();
  const TPeerResult r = RunPeerPython(kHullPeer, {in, out});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile g(out);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  const QJsonArray results = QJsonDocument::fromJson(g.readAll()).array();
  ASSERT_EQ(results.size(), cases.size());
  for (qsizetype i = 0; i < results.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const QJsonObject o = results[i].toObject();
    EXPECT_EQ(o["missing"].toInt(), 0);
    EXPECT_EQ(o["offBoundary"].toInt(), 0);
    if (general[std::size_t(i)]) {
      EXPECT_EQ(o["extra"].toInt(), 0);
    }
    EXPECT_TRUE(o["closed"].toBool());
    EXPECT_NEAR(o["ourArea"].toDouble(), o["area"].toDouble(), 1e-9 * std::max(1.0, o["area"].toDouble()));
  }
}

namespace {

// The search as a plain recursion over every point for every edge; false
// when it runs past the step limit (rounding on nearly collinear points can
// make it cycle).
bool PlainHull(const std::vector<TGeoVertex>& points, const TGeoVertex& p, const TGeoVertex& q,
               std::vector<TGeoVertex>& out, int& steps)
{
  if (++steps > 100000)
    return false;
  double best = 0;
  const TGeoVertex* farthest = nullptr;
  for (const TGeoVertex& r : points) {
    const double c = (r.fLatitude - p.fLatitude) * (q.fLongitude - p.fLongitude) -
                     (q.fLatitude - p.fLatitude) * (r.fLongitude - p.fLongitude);
    if (c > 0 && std::fabs(c) > best) {
      best = std::fabs(c);
      farthest = &r;
    }
  }
  if (!farthest) {
    out.push_back(q);
    return true;
  }
  const TGeoVertex c = *farthest;
  return PlainHull(points, p, c, out, steps) && PlainHull(points, c, q, out, steps);
}

}  // namespace

TEST(ConvexHull, SameVerticesInTheSameOrderAsASearchOfEveryPoint)
{
  TRandomSource random(2718);
  int compared = 0;
  for (int k = 0; k < 300; ++k) {
    std::vector<TGeoVertex> points;
    const std::size_t n = 1 + std::size_t(random.NextInt(k % 2 ? 40 : 400));
    const std::int64_t side = 1 + random.NextInt(12);
    for (std::size_t i = 0; i < n; ++i) {
      if (k % 3 == 0)
        points.push_back({double(random.NextInt(side)), double(random.NextInt(side))});
      else
        points.push_back({-80 + random.NextDouble(), 35 + random.NextDouble()});
    }
    std::size_t w = 0, e = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (points[i].fLongitude < points[w].fLongitude)
        w = i;
      if (points[i].fLongitude > points[e].fLongitude)
        e = i;
    }
    std::vector<TGeoVertex> plain{points[w]};
    int steps = 0;
    if (!PlainHull(points, points[w], points[e], plain, steps) || !PlainHull(points, points[e], points[w], plain, steps))
      continue;
    std::vector<TGeoVertex> ours;
    AppendConvexHull(points, ours);
    EXPECT_TRUE(Same(ours, plain)) << "set " << k;
    ++compared;
  }
  EXPECT_EQ(compared, 300);
}
