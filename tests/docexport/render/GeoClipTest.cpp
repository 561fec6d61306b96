/*
 * Checks TGeoClip in two ways: against small rings whose clipped area can be worked out by hand,
 * and against shapely's intersection for each ring of two shapefiles. Both ways judge a result by
 * PlaneArea, whose sign follows the direction of a ring, so a hole clipped alone gives a negative
 * number. LoadShapes brings a shapefile into the plane in which the clipper works.
 * CompareWithShapely clips its rings, writes the same rings and boxes to a JSON file, runs a
 * Python script on it and compares the answers in the same flat order.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <random>

#include "PageFixture.h"
#include "TestSupport.h"
#include "docexport/render/GeoClip.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"

namespace {

std::unique_ptr<TGeoPart> Ring(std::initializer_list<std::pair<double, double>> lonLat)
{
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : lonLat)
    part->AddPoint(lon, lat);
  return part;
}

// The signed planar area of a shape in the stored plane: solid rings
// (clockwise) count positive, holes negative.
double PlaneArea(const TGeoShape& shape)
{
  double sum = 0;
  for (int i = 0; i < shape.Count(); ++i) {
    const auto v = shape.Part(i).Vertices();
    const double x0 = v[0].fLongitude, y0 = v[0].fLatitude; // relative to the first point, against cancellation
    // The usual cross-product sum is positive for counterclockwise rings, so it is subtracted. For
    // the clockwise unit square (0,0), (0,1), (1,1), (1,0) the two edges that miss the first point
    // give -1 each, so sum becomes 2 and the area 1.
    for (std::size_t k = 0; k + 1 < v.size(); ++k)
      sum -= (v[k].fLongitude - x0) * (v[k + 1].fLatitude - y0) - (v[k + 1].fLongitude - x0) * (v[k].fLatitude - y0);
  }
  return sum / 2;
}

// An empty shape passes, so the part count has to be checked beside it.
bool AllInside(const TGeoShape& shape, const TGeoBox& box)
{
  for (int i = 0; i < shape.Count(); ++i)
    for (const TGeoVertex& v : shape.Part(i).Vertices())
      if (!box.PointInBox(v.fLongitude, v.fLatitude))
        return false;
  return true;
}

TEST(GeoClip, RingsAgainstABox)
{
  const TGeoBox box = Box(0, 0, 1, 1);
  struct TCase {
    const char* fName;
    std::vector<std::unique_ptr<TGeoPart>> (*fRings)();
    int fParts;
    double fArea;
  };
  const TCase cases[] = {
      {"inside", [] { std::vector<std::unique_ptr<TGeoPart>> r; r.push_back(SquareRing(0.2, 0.2, 0.5)); return r; },
       1, 0.25},
      {"outside", [] { std::vector<std::unique_ptr<TGeoPart>> r; r.push_back(SquareRing(2, 2, 0.5)); return r; }, 0, 0},
      {"containing", [] { std::vector<std::unique_ptr<TGeoPart>> r; r.push_back(SquareRing(-1, -1, 3)); return r; }, 1,
       1},
      {"straddling the east side",
       [] { std::vector<std::unique_ptr<TGeoPart>> r; r.push_back(SquareRing(0.5, 0.25, 1)); return r; }, 1, 0.375},
      {"corner cut by an edge with both ends outside",
       [] {
         std::vector<std::unique_ptr<TGeoPart>> r;
         // The slanted edge lies on lon + lat = 1.9 and meets the box at (0.9, 1) and (1, 0.9),
         // which leaves a triangle with legs of 0.1 and an area of 0.005.
         r.push_back(Ring({{0.4, 1.5}, {1.5, 1.5}, {1.5, 0.4}, {0.4, 1.5}})); // cuts the corner (1, 1)
         return r;
       },
       1, 0.005},
      {"box inside a later ring",
       [] {
         std::vector<std::unique_ptr<TGeoPart>> r;
         r.push_back(SquareRing(10, 10, 5));
         r.push_back(SquareRing(-1, -1, 3));
         return r;
       },
       1, 1},
      {"hole crossing the box",
       [] {
         std::vector<std::unique_ptr<TGeoPart>> r;
         r.push_back(SquareRing(-1, -1, 3));
         auto hole = SquareRing(0.5, 0.5, 1);
         // SquareRing runs clockwise, so reversing makes it a hole. Clipped, it takes 0.5 x 0.5
         // from the full box: 1 - 0.25 = 0.75, in two parts.
         hole->ReversePoints();
         r.push_back(std::move(hole));
         return r;
       },
       2, 0.75},
      {"leaving and re-entering one side",
       [] {
         std::vector<std::unique_ptr<TGeoPart>> r; // a U open to the north, its arms crossing the top
         // The base still joins the arms below the top side, so one part remains: 0.6 x 0.2 for
         // the base and 0.2 x 0.6 for each arm, 0.36 together.
         r.push_back(Ring({{0.2, 0.2}, {0.2, 1.5}, {0.4, 1.5}, {0.4, 0.4}, {0.6, 0.4}, {0.6, 1.5}, {0.8, 1.5},
                           {0.8, 0.2}, {0.2, 0.2}}));
         return r;
       },
       1, 0.6 * 0.2 + 2 * 0.2 * 0.6},
      {"sliver", [] { std::vector<std::unique_ptr<TGeoPart>> r; r.push_back(SquareRing(0.99999999, 0.2, 0.5)); return r; },
       0, 0},
  };
  // State left behind by one call would show in the next case.
  TGeoClip clip; // one clipper for every case
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    TGeoShape source;
    for (auto& ring : c.fRings())
      source.Add(std::move(ring));
    const auto result = clip.Clip(source, box);
    EXPECT_EQ(result->Count(), c.fParts);
    EXPECT_NEAR(PlaneArea(*result), c.fArea, 1e-12);
    EXPECT_TRUE(AllInside(*result, box));
  }
  // A ring inside comes back with its points.
  TGeoShape inside;
  inside.Add(SquareRing(0.2, 0.2, 0.5));
  const auto same = clip.Clip(inside, box);
  ASSERT_EQ(same->Count(), 1);
  EXPECT_TRUE(same->Part(0).SameAs(inside.Part(0)));
}

// Shapes of a shapefile in the stored plane.
std::vector<std::unique_ptr<TGeoShape>> LoadShapes(const QString& file)
{
  TSHP shp;
  shp.LoadFromFile(file, -1, -1);
  std::vector<std::unique_ptr<TGeoShape>> shapes;
  for (int i = 0; i < shp.Count(); ++i) {
    auto shape = std::make_unique<TGeoShape>();
    const TSHPShape* s = shp.Shape(i);
    for (int p = 0; p < s->Count(); ++p) {
      auto part = std::make_unique<TGeoPart>();
      for (const TSHPPoint& pt : s->Part(p)->Points())
        part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
      shape->Add(std::move(part));
    }
    // Shapes without parts are left out, so the counts the tests expect are of shapes with at
    // least one part.
    if (shape->Count() > 0)
      shapes.push_back(std::move(shape));
  }
  return shapes;
}

// 17 significant digits bring a double back bit for bit, so shapely works on the same coordinates.
void AppendNumber(QByteArray& out, double v) { out += QByteArray::number(v, 'g', 17); }

// Every shape against a random box that cuts its box, compared ring by ring
// with shapely's intersection (holes count negative); a piece left out must
// be one the drop rule removes. The whole shape's result is the sum of its
// rings' results.
void CompareWithShapely(const QString& file, int expectedShapes, int& holes)
{
  // Set before the first ASSERT, which leaves the function on failure; for that the function must
  // return void, and the hole count goes out by reference.
  holes = 0;
  const auto shapes = LoadShapes(file);
  ASSERT_EQ(int(shapes.size()), expectedShapes) << file.toStdString();
  std::mt19937 random(74);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<TGeoBox> boxes;
  std::vector<double> ours;
  QByteArray json = "[";
  TGeoClip clip;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const TGeoShape& shape = *shapes[i];
    const TGeoBox& b = shape.Box();
    // The centre lies within the shape's box and each side is 15% to 115% of that box's side: with
    // a width of 2 and a draw of 0.5, hw is 0.65 and the box 1.3 wide.
    const double cx = b.Minimum().Longitude() + unit(random) * b.Width();
    const double cy = b.Minimum().Latitude() + unit(random) * b.Height();
    const double hw = (0.15 + unit(random)) * b.Width() / 2, hh = (0.15 + unit(random)) * b.Height() / 2;
    const TGeoBox box = Box(cx - hw, cy - hh, cx + hw, cy + hh);
    double sum = 0;
    for (int p = 0; p < shape.Count(); ++p) {
      TGeoShape ring;
      ring.Add(std::make_unique<TGeoPart>(shape.Part(p)));
      // Each ring is clipped alone, from a copy that the temporary shape owns. The vector gets one
      // entry per ring in shape order, the order in which the script prints.
      ours.push_back(PlaneArea(*clip.Clip(ring, box)));
      sum += ours.back();
    }
    EXPECT_NEAR(PlaneArea(*clip.Clip(shape, box)), sum, 1e-15) << i;
    json += i ? ",{\"box\":[" : "{\"box\":[";
    AppendNumber(json, cx - hw);
    json += ',';
    AppendNumber(json, cy - hh);
    json += ',';
    AppendNumber(json, cx + hw);
    json += ',';
    AppendNumber(json, cy + hh);
    json += "],\"rings\":[";
    for (int p = 0; p < shape.Count(); ++p) {
      json += p ? ",{\"hole\":" : "{\"hole\":";
      holes += shape.Part(p).IsHole();
      json += shape.Part(p).IsHole() ? "true" : "false";
      json += ",\"points\":[";
      const auto v = shape.Part(p).Vertices();
      for (std::size_t k = 0; k < v.size(); ++k) {
        json += k ? ",[" : "[";
        AppendNumber(json, v[k].fLongitude);
        json += ',';
        AppendNumber(json, v[k].fLatitude);
        json += ']';
      }
      json += "]}";
    }
    json += "]}";
  }
  json += "]";
  QTemporaryDir dir;
  const QString input = dir.filePath("cases.json");
  QFile f(input);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(json);
  f.close();
  // The area of a Polygon is never negative, so the sign comes from the hole flag. The second
  // number, the area of the whole ring, scales the tolerance.
  const char* script = R"PY(
import json, sys
from shapely.geometry import Polygon, box
cases = json.load(open(sys.argv[1]))
out = []
for c in cases:
    b = box(*c["box"])
    for r in c["rings"]:
        ring = Polygon(r["points"])
        a = ring.intersection(b).area
        out.append([-a if r["hole"] else a, ring.area])
print(json.dumps(out))
)PY";
  const TPeerResult r = RunPeerPython(script, {input}, 600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray expected = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  ASSERT_EQ(expected.size(), int(ours.size()));
  int bad = 0;
  for (int i = 0; i < expected.size(); ++i) {
    const double want = expected[i].toArray()[0].toDouble(), scale = expected[i].toArray()[1].toDouble();
    const double got = ours[std::size_t(i)];
    // 1e-6 square degrees is well above the dropped area (1e-4 square miles).
    const bool dropped = got == 0 && std::fabs(want) < 1e-6;
    // The counter rises for each mismatch but only the first ten are printed: 25 mismatches give
    // ten messages and a final count of 25.
    if (std::fabs(got - want) > 1e-9 * scale && !dropped && bad++ < 10)
      ADD_FAILURE() << file.toStdString() << " ring " << i << ": " << got << " against " << want;
  }
  EXPECT_EQ(bad, 0);
}

TEST(GeoClip, EveryZipCellAgreesWithShapely)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  int holes = 0;
  CompareWithShapely(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), 37396, holes);
}

TEST(GeoClip, HoledCountiesAgreeWithShapely)
{
  SKIP_WITHOUT_SHARED_DATA("virginia-counties-holes/virginia.shp");
  int holes = 0;
  CompareWithShapely(SharedDataPath("virginia-counties-holes/virginia.shp"), 136, holes);
  // Without a hole in the file the negative areas would go untested.
  EXPECT_GT(holes, 0);
}

} // namespace
