/*
 * Checks the dissolve against Shapely, run as a separate Python process on the same input. One
 * test merges random grid cells, hands cells, probes and the finished outline over as JSON, and
 * compares area, part and hole counts, point tests and the outline's own validity; it then takes
 * cells out again. The other merges real counties from a shapefile that the script parses for
 * itself, so an error in the reader here would show up as a difference.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "GeometryTestSupport.h"
#include "PolygonFileReader.h"
#include "TestSupport.h"
#include "geometry/GeoShape.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"

namespace {

// Shapely's planar area is the ring-area formula in x = R lambda,
// y = R sin(phi) (R = 3956.547 miles).
const char* const kEqualArea = R"(
import json, math, sys
from shapely.geometry import MultiPolygon, Polygon, Point
from shapely.ops import unary_union
from shapely.validation import explain_validity
R = 3956.547
def ea(lon, y):
    return (R * math.radians(lon), R * math.tanh(math.radians(y)))
)";

// Random cell sets on a grid, unless pinches are asked for with every pinch
// (two cells meeting only at a corner) filled.
std::set<std::pair<int, int>> RandomCells(TRandomSource& random, int n, double density, bool pinches)
{
  // A set keeps the cells unique and in a fixed order, so one seed gives the same input each time.
  std::set<std::pair<int, int>> cells;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (random.NextDouble() < density)
        cells.insert({i, j});
  // Filling one pinch can make another beside it, so passes repeat until one adds nothing. Each
  // pass that goes on has added a cell to a finite grid, so the loop ends. When pinches are wanted
  // it doesn't run at all.
  for (bool changed = !pinches; changed;) {
    changed = false;
    for (int i = -1; i < n; ++i)
      for (int j = -1; j < n; ++j) {
        const bool a = cells.count({i, j}), b = cells.count({i + 1, j}), c = cells.count({i, j + 1}),
                   d = cells.count({i + 1, j + 1});
        // Of the four cells around a corner, exactly one diagonal pair is present. Filling the row
        // j + 1 settles both cases: with (0, 0) and (1, 1) present, (0, 1) is added and all three
        // now join along edges.
        if ((a && d && !b && !c) || (b && c && !a && !d)) {
          cells.insert({std::clamp(i, 0, n - 1), std::clamp(j + 1, 0, n - 1)});
          cells.insert({std::clamp(i + 1, 0, n - 1), std::clamp(j + 1, 0, n - 1)});
          changed = true;
        }
      }
  }
  return cells;
}

} // namespace

TEST(GeoShapePeer, GridMergeAgainstUnaryUnion)
{
  TRandomSource random(42);
  const double lon0 = -100, lat0 = LatitudeToMercator(35), step = 0.25;
  for (int round = 0; round < 8; ++round) {
    // The grid is 12, 18, 24 and 30 cells wide as the density rises from 0.45 to 0.75, and rounds
    // 4 to 7 repeat those sizes with pinches left in.
    const int n = 12 + 6 * (round % 4);
    // Pinches in the later rounds: outlines that touch themselves at a corner.
    const auto cells = RandomCells(random, n, 0.45 + 0.1 * (round % 4), round >= 4);
    std::vector<std::unique_ptr<TGeoShape>> shapes;
    TGeoShapeList list;
    TJsonWriter w(false);
    w.StartObject();
    w.Key("cells");
    w.StartArray();
    for (const auto& [i, j] : cells) {
      auto s = std::make_unique<TGeoShape>();
      s->Add(Square(lon0 + i * step, lat0 + j * step, step));
      const TGeoPart& p = s->Part(0);
      w.StartArray();
      for (const TGeoVertex& v : p.Vertices()) {
        w.StartArray();
        w.Double(v.fLongitude);
        w.Double(v.fLatitude);
        w.EndArray();
      }
      w.EndArray();
      // The list takes plain pointers while the vector keeps ownership, so the shapes must outlive
      // the lists, including the two built at the end of the round. The pointer has to be taken
      // before the move empties s.
      list.Add(s.get());
      shapes.push_back(std::move(s));
    }
    w.EndArray();
    // Random probes off every cell boundary.
    w.Key("probes");
    w.StartArray();
    std::vector<TGeoVertex> probes;
    for (int k = 0; k < 300; ++k) {
      // The fractions stay between 0.05 and 0.95 of a cell, because on an edge the two libraries
      // may rightly disagree about what is inside.
      const double fx = 0.05 + 0.9 * random.NextDouble(), fy = 0.05 + 0.9 * random.NextDouble();
      // The cell index runs from -1 to n, one beyond the grid on every side, so some probes must
      // come out as outside.
      const TGeoVertex v{lon0 + (double(random.NextInt(n + 2)) - 1 + fx) * step,
                         lat0 + (double(random.NextInt(n + 2)) - 1 + fy) * step};
      probes.push_back(v);
      w.StartArray();
      w.Double(v.fLongitude);
      w.Double(v.fLatitude);
      w.EndArray();
    }
    w.EndArray();

    // The outline: each hole with the last solid before it that holds its
    // first point, as the exports place it.
    auto merged = TGeoShape::Merge(list);
    w.Key("outline");
    w.StartArray();
    for (int i = 0; i < merged->Count(); ++i) {
      w.StartObject();
      w.Key("hole");
      w.Bool(merged->Part(i).IsHole());
      w.Key("points");
      w.StartArray();
      for (const TGeoVertex& v : merged->Part(i).Vertices()) {
        w.StartArray();
        w.Double(v.fLongitude);
        w.Double(v.fLatitude);
        w.EndArray();
      }
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    QTemporaryDir dir;
    WriteFile(dir.filePath("cells.json"), w.Text());
    // The area is taken from the cells projected by ea, and the point tests and the outline's
    // comparison from the stored coordinates. Both are sound because the cells' sides follow
    // meridians and parallels, which stay straight and parallel to the axes in either plane.
    const auto peer = RunPeerPython(QString(kEqualArea) + R"(
d = json.load(open(sys.argv[1]))
u = unary_union([Polygon([ea(x, y) for x, y in c]) for c in d['cells']])
plain = unary_union([Polygon(c) for c in d['cells']])
geoms = list(getattr(u, 'geoms', [u]))
polygons = []
for p in d['outline']:
    ring = Polygon(p['points'])
    if not p['hole']:
        polygons.append([ring, []])
    else:
        holders = [q for q in polygons if q[0].contains(Point(p['points'][0]))]
        if holders:
            holders[-1][1].append(p['points'])
ours = MultiPolygon([Polygon(q[0].exterior.coords, q[1]) for q in polygons])
print(json.dumps({'area': u.area, 'parts': len(geoms), 'holes': sum(len(g.interiors) for g in geoms),
                  'inside': [plain.contains(Point(x, y)) for x, y in d['probes']],
                  'valid': explain_validity(ours), 'simple': all(Polygon(p['points']).exterior.is_simple for p in d['outline']),
                  'difference': ours.symmetric_difference(plain).area}))
)", {dir.filePath("cells.json")});
    ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
    const auto doc = JsonParse(peer.fStdout.toUtf8());
    EXPECT_NEAR(merged->Area(), doc["area"].GetDouble(), 1e-9 * doc["area"].GetDouble()) << "round " << round;
    int holes = 0;
    for (int i = 0; i < merged->Count(); ++i)
      holes += merged->Part(i).IsHole();
    // Shapely counts solids that meet only at a corner as separate parts, so the dissolve must
    // split them at a pinch in the same way.
    EXPECT_EQ(merged->SolidCount(), doc["parts"].GetInt()) << "round " << round;
    EXPECT_EQ(holes, doc["holes"].GetInt()) << "round " << round;
    const auto& inside = doc["inside"];
    int mismatches = 0;
    // IsPointInShape takes the latitude first, the reverse of the order in which a vertex is
    // built.
    for (rapidjson::SizeType k = 0; k < inside.Size(); ++k)
      mismatches += merged->IsPointInShape(probes[k].fLatitude, probes[k].fLongitude) != inside[k].GetBool();
    EXPECT_EQ(mismatches, 0) << "round " << round;
    EXPECT_STREQ(doc["valid"].GetString(), "Valid Geometry") << "round " << round;
    EXPECT_TRUE(doc["simple"].GetBool()) << "round " << round;
    // Equal areas could still hide a shifted border; the area covered by just one of the two
    // outlines can't.
    EXPECT_LT(doc["difference"].GetDouble(), 1e-9) << "round " << round;

    // Taking a third of the cells back out leaves the union of the others.
    TGeoShapeList removed, kept;
    // Every third cell, starting with the first, goes to the removed list and the others to the
    // kept one. The check compares areas only, so the order of parts and vertices may differ.
    for (std::size_t k = 0; k < shapes.size(); ++k)
      (k % 3 == 0 ? removed : kept).Add(shapes[k].get());
    merged->DeMerge(removed);
    EXPECT_NEAR(merged->Area(), TGeoShape::Merge(kept)->Area(), 1e-6) << "round " << round;
  }
}

TEST(GeoShapePeer, NorthCarolinaCountiesDissolve)
{
  const QString file = TestDataPath("nc-counties/nc.shp");
  const auto counties = ReadPolygonFile(file);
  ASSERT_EQ(counties.size(), 100u);
  TGeoShapeList list;
  for (const auto& c : counties)
    list.Add(c.get());
  auto state = TGeoShape::Merge(list);
  // Counts every segment left in the outline, to be compared with the number of county edges used
  // once. Joining two colinear segments would lower it, so the dissolve must also keep the outer
  // vertices.
  int segments = 0;
  for (int i = 0; i < state->Count(); ++i)
    segments += state->Part(i).LineCount();

  // The script walks the records after the 100-byte header, with lengths given in 16-bit words and
  // therefore doubled. Each edge is keyed by its unordered pair of ends, so neighbours that trace
  // a border in opposite directions count it twice and an outer edge is counted once. Latitudes
  // here are true degrees, so the projection uses the sine where ea needs tanh.
  const auto peer = RunPeerPython(QString(kEqualArea) + R"(
import struct
from collections import Counter
data = open(sys.argv[1], 'rb').read()
polys, edges, at = [], Counter(), 100
while at + 8 <= len(data):
    length = struct.unpack('>i', data[at + 4:at + 8])[0] * 2
    rec = at + 8
    if struct.unpack('<i', data[rec:rec + 4])[0] == 5:
        nparts, npoints = struct.unpack('<2i', data[rec + 36:rec + 44])
        starts = list(struct.unpack('<%di' % nparts, data[rec + 44:rec + 44 + 4 * nparts])) + [npoints]
        base = rec + 44 + 4 * nparts
        for i in range(nparts):
            pts = [struct.unpack('<2d', data[base + 16 * k:base + 16 * k + 16]) for k in range(starts[i], starts[i + 1])]
            for a, b in zip(pts, pts[1:]):
                edges[frozenset([a, b])] += 1
            polys.append(Polygon([(R * math.radians(x), R * math.sin(math.radians(y))) for x, y in pts]))
    at = rec + length
u = unary_union(polys)
print(json.dumps({'area': u.area, 'outer': sum(1 for n in edges.values() if n == 1)}))
)", {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const auto doc = JsonParse(peer.fStdout.toUtf8());
  // The tolerance is relative, one part in ten million of the state's area.
  EXPECT_NEAR(state->Area(), doc["area"].GetDouble(), 1e-7 * doc["area"].GetDouble());
  // Every shared county border cancelled: only the unshared edges remain.
  EXPECT_EQ(segments, doc["outer"].GetInt());
}
