// Longitudes beyond ±180 degrees (islands kept west of the antimeridian)
// into [-180, 180], with polygons that cross the antimeridian cut along it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "ExportShapes.h"
#include "TestSupport.h"
#include "export/Antimeridian.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TopoJSONWriter.h"

namespace {

TExportRing MakeRing(std::initializer_list<std::pair<double, double>> points, bool hole = false)
{
  TExportRing ring(hole);
  for (const auto& [lon, lat] : points)
    ring.AddPoint(lon, lat);
  ring.AddPoint(points.begin()->first, points.begin()->second);
  return ring;
}

// A clockwise square, or a counter-clockwise one for a hole.
TExportRing SquareRing(double west, double south, double east, double north, bool hole = false)
{
  if (hole)
    return MakeRing({{west, south}, {east, south}, {east, north}, {west, north}}, true);
  return MakeRing({{west, south}, {west, north}, {east, north}, {east, south}});
}

TExportPolygon Polygon(TExportRing outer, std::vector<TExportRing> holes = {})
{
  TExportPolygon p;
  p.OuterRing() = std::move(outer);
  for (TExportRing& h : holes)
    p.AddHole() = std::move(h);
  return p;
}

QJsonArray Coordinates(const TExportRing& ring)
{
  QJsonArray points;
  for (const TExportCoord& c : ring.Points())
    points.append(QJsonArray{c.Longitude, c.Latitude});
  return points;
}

QJsonArray PolygonsJson(const std::vector<TExportPolygon>& polygons)
{
  QJsonArray out;
  for (const TExportPolygon& p : polygons) {
    QJsonArray rings{Coordinates(p.OuterRing())};
    for (const TExportRing& h : p.Holes())
      rings.append(Coordinates(h));
    out.append(rings);
  }
  return out;
}

// For each case: every piece valid and within [-180, 180], pieces that
// overlap in no area, and, moved back by the turn that brought them into
// range, pieces whose union is the original polygons.
const char* kPiecesPython = R"PY(
import json, sys
from shapely.geometry import Polygon, MultiPolygon
from shapely.affinity import translate
from shapely.ops import unary_union
from shapely.validation import explain_validity
out = []
for case in json.load(open(sys.argv[1])):
    original = unary_union([Polygon(p[0], p[1:]) for p in case["original"]])
    pieces = [Polygon(p[0], p[1:]) for p in case["pieces"]]
    errors = []
    for i, piece in enumerate(pieces):
        if not piece.is_valid:
            errors.append("piece %d: %s" % (i, explain_validity(piece)))
        x0, y0, x1, y1 = piece.bounds
        if x0 < -180 or x1 > 180:
            errors.append("piece %d spans %r..%r" % (i, x0, x1))
    overlap = sum(pieces[i].intersection(pieces[j]).area for i in range(len(pieces)) for j in range(i))
    home = lambda g: translate(g, xoff=-360) if g.bounds[0] >= 0 and original.bounds[2] < 0 else g
    back = unary_union([home(p) for p in pieces])
    out.append({"errors": errors, "overlap": overlap, "difference": back.symmetric_difference(original).area,
                "area": original.area})
print(json.dumps(out))
)PY";

TEST(Antimeridian, WrapLongitude)
{
  const struct {
    double in, out;
  } cases[] = {{-187.5, 172.5}, {-180, -180}, {180, 180}, {-179.9, -179.9}, {190, -170}, {-540.5, 179.5}, {0, 0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(WrapLongitude(c.in), c.out) << c.in;
}

TEST(Antimeridian, PolygonsInRangeStayAndOthersMoveWhole)
{
  std::vector<TExportPolygon> in;
  in.push_back(Polygon(SquareRing(-100, 30, -90, 40), {SquareRing(-98, 32, -96, 34, true)}));
  in.push_back(Polygon(SquareRing(-188, 51, -181, 53)));  // west of the antimeridian
  in.push_back(Polygon(SquareRing(-188, 60, -180, 62)));  // touching it from the west
  const std::vector<TExportPolygon> out = WrapPolygons(std::move(in));
  ASSERT_EQ(out.size(), 3u);
  const auto& kept = out[0].OuterRing().Points();
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[2].Longitude, -90);
  EXPECT_EQ(out[0].Holes().size(), 1u);
  for (std::size_t i = 1; i < 3; ++i) {
    double lo = 1e9, hi = -1e9;
    for (const TExportCoord& c : out[i].OuterRing().Points()) {
      lo = std::min(lo, c.Longitude);
      hi = std::max(hi, c.Longitude);
    }
    EXPECT_EQ(lo, 172) << i;
    EXPECT_EQ(hi, i == 1 ? 179 : 180) << i;
  }
}

TEST(Antimeridian, CrossingPolygonsAreCutAlongIt)
{
  struct TCase {
    const char* name;
    std::vector<TExportPolygon> polygons;
    std::size_t pieces;
  };
  std::vector<TCase> cases;
  auto add = [&](const char* name, std::size_t pieces, TExportPolygon p) {
    std::vector<TExportPolygon> v;
    v.push_back(std::move(p));
    cases.push_back({name, std::move(v), pieces});
  };
  add("square", 2, Polygon(SquareRing(-185, 50, -175, 55)));
  // The hole crosses too: each piece gets a notch of it.
  add("hole across", 2, Polygon(SquareRing(-190, 50, -170, 60), {SquareRing(-185, 53, -175, 56, true)}));
  // Holes wholly on either side go with the piece that holds them.
  add("holes beside", 2,
      Polygon(SquareRing(-190, 50, -170, 60),
              {SquareRing(-188, 52, -185, 54, true), SquareRing(-178, 55, -172, 58, true)}));
  // A U open to the east whose arms cross: the west is one piece, the arms
  // two on the east.
  add("arms", 3,
      Polygon(MakeRing({{-190, 50}, {-190, 60}, {-170, 60}, {-170, 58}, {-185, 58}, {-185, 52}, {-170, 52},
                        {-170, 50}})));
  // Points on the antimeridian: an island reassembled from its two halves.
  add("points on it", 2,
      Polygon(MakeRing({{-181, 51}, {-180, 52}, {-179, 51.5}, {-179, 50.5}, {-180, 50}, {-181, 50.5}})));
  // A coast that runs along it for a while, from the west.
  add("edge on it", 1, Polygon(MakeRing({{-185, 50}, {-185, 55}, {-180, 55}, {-180, 50}})));

  QJsonArray json;
  for (TCase& c : cases) {
    const QJsonArray original = PolygonsJson(c.polygons);
    const std::vector<TExportPolygon> pieces = WrapPolygons(std::move(c.polygons));
    EXPECT_EQ(pieces.size(), c.pieces) << c.name;
    json.append(QJsonObject{{"original", original}, {"pieces", PolygonsJson(pieces)}});
  }
  QTemporaryDir dir;
  QFile f(dir.filePath("cases.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(json).toJson());
  f.close();
  const TPeerResult r = RunPeerPython(kPiecesPython, {f.fileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray verdicts = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  ASSERT_EQ(verdicts.size(), qsizetype(cases.size()));
  for (qsizetype i = 0; i < verdicts.size(); ++i) {
    const QJsonObject v = verdicts[i].toObject();
    const char* name = cases[std::size_t(i)].name;
    EXPECT_TRUE(v["errors"].toArray().isEmpty()) << name << ": " << QJsonDocument(v["errors"].toArray()).toJson().toStdString();
    EXPECT_LT(v["overlap"].toDouble(), 1e-9) << name;
    EXPECT_LT(v["difference"].toDouble(), 1e-9 * v["area"].toDouble()) << name;
  }
}

// A territory whose outline crosses the antimeridian, and an island wholly
// west of it, through every geographic writer: GDAL reads each file as
// valid polygons within [-180, 180], the crossing one in two pieces.
TEST(Antimeridian, WrittenFilesHoldCutPolygons)
{
  TGeoShape shape;
  shape.Add(Square(-185, 51, -175, 54));
  shape.Add(Square(-187.5, 52, -186, 53));
  std::vector<TExportPolygon> polygons = ShapePolygons(shape);
  ASSERT_EQ(polygons.size(), 3u);
  TExportFeatureCollection collection(eetTerritory);
  auto feature = std::make_unique<TExportFeature>(eetTerritory);
  feature->SetID("T1");
  feature->SetName("Aleutians");
  feature->SetGeometryType(egtMultiPolygon);
  for (TExportPolygon& p : polygons)
    feature->AddPolygon() = std::move(p);
  collection.Add(std::move(feature));

  QTemporaryDir dir;
  const QString geojson = dir.filePath("a.geojson"), shp = dir.filePath("a.shp"), kml = dir.filePath("a.kml"),
                topojson = dir.filePath("a.topojson");
  auto options = [] { return std::make_unique<TExportWriterOptions>(); };
  ASSERT_EQ(TGeoJSONWriter(options()).WriteCollection(geojson, collection), QString());
  ASSERT_EQ(TShapefileWriter(options()).WriteCollection(shp, collection), QString());
  ASSERT_EQ(TKMLWriter(options()).WriteCollection(kml, collection), QString());
  ASSERT_EQ(TTopoJSONWriter(options()).WriteCollection(topojson, collection), QString());
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
from osgeo import gdal
from shapely import wkb
gdal.UseExceptions()
out = []
for path in sys.argv[1:]:
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    for f in ds.GetLayer(0):
        g = wkb.loads(bytes(f.GetGeometryRef().ExportToWkb()))
        out.append([path.split(".")[-1], g.is_valid, len(getattr(g, "geoms", [g])), g.bounds[0], g.bounds[2],
                    round(g.area, 6)])
print(json.dumps(out))
)PY",
                                      {geojson, shp, kml, topojson});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  ASSERT_EQ(rows.size(), 4) << r.fStdout.toStdString();
  for (const QJsonValue& row : rows) {
    const QJsonArray v = row.toArray();
    const std::string kind = v[0].toString().toStdString();
    EXPECT_TRUE(v[1].toBool()) << kind;
    EXPECT_EQ(v[2].toInt(), 3) << kind;
    EXPECT_GE(v[3].toDouble(), -180) << kind;
    EXPECT_LE(v[4].toDouble(), 180) << kind;
    // Planar degrees: the 10 x 3 square and the 1.5 x 1 island.
    EXPECT_NEAR(v[5].toDouble(), 31.5, kind == "topojson" ? 1e-3 : 1e-9) << kind;
  }
}

}  // namespace
