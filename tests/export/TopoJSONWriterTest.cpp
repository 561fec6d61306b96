/*
 * Checks TTopoJSONWriter from hand-made features up to whole alignments. The small tests build
 * collections with Box and Point and compare the parsed topology, or its raw text, with exact grid
 * numbers. The larger ones write the same collection as GeoJSON and TopoJSON and let GDAL read
 * both, so that the plain file serves as the measure for the quantised one. WriteCollection
 * returns an empty string on success, and the error text otherwise.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "ExportPeer.h"
#include "ExportShapes.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/TopoJSONWriter.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

// A clockwise rectangle feature, as the model keeps solid rings.
std::unique_ptr<TExportFeature> Box(const QString& name, double west, double south, double east, double north)
{
  auto f = std::make_unique<TExportFeature>(eetTerritory);
  f->SetName(name);
  TExportRing& ring = f->AddPolygon().OuterRing();
  // Five points, the last equal to the first, because the ring must be closed. From the south-west
  // corner it runs north, east and south, which is clockwise.
  for (auto [x, y] : {std::pair{west, south}, {west, north}, {east, north}, {east, south}, {west, south}})
    ring.AddPoint(x, y);
  return f;
}

std::unique_ptr<TExportFeature> Point(double lon, double lat)
{
  auto f = std::make_unique<TExportFeature>(eetAccount);
  // An account feature must be switched to a point explicitly; its place is then the longitude and
  // latitude, in degrees, and not a ring.
  f->SetGeometryType(egtPoint);
  f->SetName("P");
  f->SetLongitude(lon);
  f->SetLatitude(lat);
  return f;
}

std::unique_ptr<TExportWriterOptions> Options(bool indent)
{
  // A fresh object for each writer, since the writer's constructor takes the pointer over.
  auto o = std::make_unique<TExportWriterOptions>();
  o->SetIndent(indent);
  return o;
}

QJsonArray Geometries(const QJsonObject& doc, const QString& object)
{
  // A missing member gives an empty array at each step instead of an error, so a wrong object name
  // shows up as missing geometries.
  return doc["objects"].toObject()[object].toObject()["geometries"].toArray();
}

TEST(TopoJSONWriter, ClassLevelNames)
{
  EXPECT_EQ(TTopoJSONWriter::FormatName(), "TopoJSON");
  EXPECT_EQ(TTopoJSONWriter::FileExtension(), ".topojson");
  EXPECT_EQ(TTopoJSONWriter::FileFilter(), "TopoJSON Files (*.topojson)|*.topojson|JSON Files (*.json)|*.json");
}

TEST(TopoJSONWriter, EdgeCases)
{
  // One row of the table: fBuild fills a collection of type fType, the loop at the end of the test
  // writes and parses it, and fCheck gets both the raw text and the parsed document. The text is
  // for layout and member order, which parsing loses.
  struct TCase {
    const char* fName;
    TExportEntityType fType;
    std::function<void(TExportFeatureCollection&)> fBuild;
    bool fIndent;
    std::function<void(const QByteArray& text, const QJsonObject& doc)> fCheck;
  };
  const std::vector<TCase> cases = {
      {"two squares share their side once, the second time reversed", eetTerritory,
       [](TExportFeatureCollection& c) {
         c.Add(Box("A", 0, 0, 1, 1));
         c.Add(Box("B", 1, 0, 2, 1));
       },
       false,
       [](const QByteArray&, const QJsonObject& doc) {
         const QJsonArray g = Geometries(doc, "territories");
         // The extra parentheses keep the commas inside one macro argument. A's ring starts at the
         // junction (1, 1): arc 0 is the shared side down to (1, 0), and arc 1 goes round the
         // other three sides.
         EXPECT_EQ(g[0].toObject()["arcs"].toArray(), (QJsonArray{QJsonArray{0, 1}}));
         // A negative index i stands for arc -1 - i run backwards, so -1 is arc 0 from (1, 0) up
         // to (1, 1), the way B's clockwise ring passes it.
         EXPECT_EQ(g[1].toObject()["arcs"].toArray(), (QJsonArray{QJsonArray{-1, 2}}));
         const QJsonArray arcs = doc["arcs"].toArray();
         // ASSERT leaves only this lambda, so the loop still runs the remaining cases.
         ASSERT_EQ(arcs.size(), 3);
         // The shared side from (1, 1) down to (1, 0), delta-encoded.
         EXPECT_EQ(arcs[0].toArray(), (QJsonArray{QJsonArray{500000, 999999}, QJsonArray{0, -999999}}));
       }},
      {"an isolated ring is one arc from its first point to its closing point", eetTerritory,
       [](TExportFeatureCollection& c) { c.Add(Box("A", 10, 20, 12, 21)); }, false,
       [](const QByteArray&, const QJsonObject& doc) {
         EXPECT_EQ(Geometries(doc, "territories")[0].toObject()["arcs"].toArray(), (QJsonArray{QJsonArray{0}}));
         // The first point is absolute and the others are steps from the one before. The four
         // steps add up to zero, which brings the arc back to its start.
         EXPECT_EQ(doc["arcs"].toArray(),
                   (QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{0, 999999}, QJsonArray{999999, 0},
                                          QJsonArray{0, -999999}, QJsonArray{-999999, 0}}}));
         EXPECT_EQ(doc["bbox"].toArray(), (QJsonArray{10, 20, 12, 21}));
       }},
      {"a collection on one point has scale 1/999999", eetAccount,
       [](TExportFeatureCollection& c) {
         // Both points are equal, so the box has no extent on either axis.
         c.Add(Point(-80.25, 35.5));
         c.Add(Point(-80.25, 35.5));
       },
       false,
       [](const QByteArray&, const QJsonObject& doc) {
         const QJsonArray scale = doc["transform"].toObject()["scale"].toArray();
         // An extent of zero would give a scale of zero; the expected value is that of an extent
         // of 1, and the translation still holds the exact place.
         EXPECT_DOUBLE_EQ(scale[0].toDouble(), 1.0 / 999999);
         EXPECT_DOUBLE_EQ(scale[1].toDouble(), 1.0 / 999999);
         EXPECT_EQ(doc["transform"].toObject()["translate"].toArray(), (QJsonArray{-80.25, 35.5}));
       }},
      {"accounts give points in the object accounts and no arcs", eetAccount,
       [](TExportFeatureCollection& c) {
         c.Add(Point(-80, 35));
         c.Add(Point(-79, 36));
       },
       false,
       [](const QByteArray&, const QJsonObject& doc) {
         EXPECT_EQ(doc["objects"].toObject().keys(), QStringList{"accounts"});
         const QJsonArray g = Geometries(doc, "accounts");
         EXPECT_EQ(g[0].toObject()["type"].toString(), "Point");
         // Quantised, not delta-encoded.
         EXPECT_EQ(g[0].toObject()["coordinates"].toArray(), (QJsonArray{0, 0}));
         // The second point is the north-east corner of the box and so lies at the top of the grid
         // on both axes. As a delta-encoded value it would be the same, but the first point at 0,
         // 0 is the origin for both.
         EXPECT_EQ(g[1].toObject()["coordinates"].toArray(), (QJsonArray{999999, 999999}));
         EXPECT_EQ(doc["arcs"].toArray(), QJsonArray());
       }},
      {"compact output is one line, with the simplestyle members and a numbered data field", eetTerritory,
       [](TExportFeatureCollection& c) {
         auto f = Box("A", 0, 0, 1, 1);
         // The data field has the name of a style member and must get the number, while the style
         // member keeps its plain name.
         f->AddProperty("fill", 7);
         f->SetFillColor(RGBColor(255, 0, 16));
         c.Add(std::move(f));
       },
       false,
       [](const QByteArray& text, const QJsonObject&) {
         EXPECT_FALSE(text.contains('\n'));
         EXPECT_TRUE(text.contains("\"properties\":{\"fill (2)\":7,\"fill\":\"#FF0010\",\"fill-opacity\":0.4,"
                                   "\"stroke\":\"#000000\"}}"))
             << text.toStdString();
         EXPECT_TRUE(text.startsWith("{\"type\":\"Topology\",\"bbox\":[0,0,1,1],\"transform\":{\"scale\":["));
       }},
      {"rings that collapse on the grid are dropped, a polygon with its outer ring", eetTerritory,
       [](TExportFeatureCollection& c) {
         // Big stretches the box to 100 degrees, which makes a grid step about 0.0001 degrees. The
         // rings of 1e-9 degrees below then shrink to a single grid point.
         c.Add(Box("Big", 0, 0, 100, 100));
         // An islet far below one grid step.
         c.Add(Box("Islet", 50, 50, 50 + 1e-9, 50 + 1e-9));
         auto m = Box("Two", 10, 10, 20, 20);
         TExportPolygon& tiny = m->AddPolygon();
         for (auto [x, y] : {std::pair{30.0, 30.0}, {30.0, 30 + 1e-9}, {30 + 1e-9, 30 + 1e-9}, {30.0, 30.0}})
           tiny.OuterRing().AddPoint(x, y);
         // The hole belongs to the tiny polygon and must go with its outer ring, without leaving
         // an arc of its own.
         TExportRing& hole = tiny.AddHole();
         hole.AddPoint(30, 30);
         hole.AddPoint(30, 30);
         // Box leaves the type as a single polygon, so a feature with a second polygon has to be
         // told that it is a multipolygon.
         m->SetGeometryType(egtMultiPolygon);
         c.Add(std::move(m));
       },
       false,
       [](const QByteArray&, const QJsonObject& doc) {
         const QJsonArray g = Geometries(doc, "territories");
         EXPECT_EQ(g[1].toObject()["type"].toString(), "Polygon");
         // The feature itself stays, with no arcs, so the positions of the geometries still match
         // those of the source features.
         EXPECT_EQ(g[1].toObject()["arcs"].toArray(), QJsonArray());
         EXPECT_EQ(g[2].toObject()["type"].toString(), "MultiPolygon");
         // Only the square of 10 degrees is left of the two polygons, but the type, and with it
         // the depth of the nesting, stays that of a multipolygon. Its ring is arc 1, since Big's
         // ring is arc 0.
         EXPECT_EQ(g[2].toObject()["arcs"].toArray(), (QJsonArray{QJsonArray{QJsonArray{1}}}));
         EXPECT_EQ(doc["arcs"].toArray().size(), 2);
       }},
      {"indented output, four blanks a level", eetTerritory,
       [](TExportFeatureCollection& c) { c.Add(Box("A", 0, 0, 1, 1)); }, true,
       [](const QByteArray& text, const QJsonObject&) {
         EXPECT_TRUE(text.startsWith("{\n    \"type\": \"Topology\",\n    \"bbox\": [\n        0,\n"))
             << text.left(80).toStdString();
       }},
  };
  QTemporaryDir dir;
  const QString file = dir.filePath("edge.topojson");
  // All cases write to the same path, so each run also has to replace the longer or shorter file
  // of the case before.
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.fName);
    TExportFeatureCollection c(tc.fType);
    tc.fBuild(c);
    TTopoJSONWriter writer(Options(tc.fIndent));
    // ASSERT, because after a failed write the file of the case before would be read in place of
    // this one.
    ASSERT_TRUE(writer.WriteCollection(file, c).isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    tc.fCheck(text, doc);
  }
}

TEST(TopoJSONWriter, ProgressAndFailure)
{
  QTemporaryDir dir;
  TExportFeatureCollection c(eetTerritory);
  c.Add(Box("One", 0, 0, 1, 1));
  TTopoJSONWriter writer(Options(true));
  std::vector<std::pair<QString, double>> reports;
  // The lambda fills a local vector by reference, so the writer must not report after this test
  // has ended.
  writer.SetOnProgress([&](const void* sender, const QString& caption, double fraction) {
    EXPECT_EQ(sender, nullptr);
    reports.emplace_back(caption, fraction);
  });
  ASSERT_TRUE(writer.WriteCollection(dir.filePath("one.topojson"), c).isEmpty());
  // One feature gives one report with the fraction 0. This has to be compared before the further
  // writes, which use the same callback and could add to the list.
  EXPECT_EQ(reports, (std::vector<std::pair<QString, double>>{{"Writing One", 0.0}}));
  TExportFeatureCollection empty(eetTerritory);
  // An empty collection is no error, but it leaves no file.
  EXPECT_TRUE(writer.WriteCollection(dir.filePath("none.topojson"), empty).isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath("none.topojson")));
  // A plain file takes the place of a directory, so that the path below it cannot be created.
  QFile blocker(dir.filePath("plain"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString blocked = dir.filePath("plain/x.topojson");
  EXPECT_EQ(writer.WriteCollection(blocked, c), "Error saving " + blocked);
}

TEST(TopoJSONWriter, SyntheticShapesReadBackByGdal)
{
  QTemporaryDir dir;
  TSalesForceAlignment alignment;
  std::vector<TTerritory*> list;
  auto add = [&](const QString& id) {
    auto t = std::make_unique<TTerritory>(id, 0, 1);
    // The pointer is stored before the move, which leaves t empty. The list keeps the order of the
    // calls, and the accounts further down pick West as list[1] and Alone as list[3].
    list.push_back(t.get());
    alignment.Territory().Add(std::move(t), false);
    return list.back();
  };
  AddIslandInLake(*add("Lakes")->Shape(), -80, 35);
  // West ends and East begins at longitude -59 with the same latitudes, so they have one whole
  // side in common.
  add("West")->Shape()->Add(Square(-60, 35, -59, 36));
  add("East")->Shape()->Add(Square(-59, 35, -58, 36));
  add("Alone")->Shape()->Add(Square(-65, 30, -64, 31));
  TExportFeatureCollector collector(alignment);
  const auto c = collector.CollectTerritories(list);
  ASSERT_EQ(c->Count(), 4);
  const QString geojson = dir.filePath("shapes.geojson"), topojson = dir.filePath("shapes.topojson");
  ASSERT_TRUE(TGeoJSONWriter(Options(true)).WriteCollection(geojson, *c).isEmpty());
  ASSERT_TRUE(TTopoJSONWriter(Options(false)).WriteCollection(topojson, *c).isEmpty());
  // The peer compares both files with values worked out from the collection itself, so neither
  // writer is measured only against the other.
  const TPeerVerdict v = RunExportPeer(dir.path(), ExpectedCollection(*c, 0.4, 2), geojson, topojson);
  EXPECT_TRUE(v.fErrors.isEmpty()) << v.fErrors.join("\n").toStdString();
  // The default of -1 turns a missing statistic into a failure, where plain toInt would read it as
  // the 0 that is hoped for.
  EXPECT_EQ(v.fStats["geojson_invalid"].toInt(-1), 0);
  // The side of West and East is one arc; the lake's and the island's
  // rings touch nothing.
  EXPECT_EQ(v.fStats["shared_arcs"].toInt(), 1);

  // Accounts of those territories and one without: points in both files.
  std::vector<TAccount*> accounts;
  for (auto [id, lon, lat, territory] : {std::tuple{"C1", -59.5, 35.5, list[1]}, {"C2", -64.5, 30.5, list[3]},
                                         {"C3", -70.0, 20.0, static_cast<TTerritory*>(nullptr)}}) {
    auto a = std::make_unique<TAccount>(id, 0, 0);
    // The ampersand checks that names come through both writers unchanged.
    a->SetName(QString(id) + " & Co");
    a->SetLongitude(lon);
    // The model takes Mercator latitudes, unlike the export features built by Point, which hold
    // degrees. The collector has to turn them back.
    a->SetLatitude(LatitudeToMercator(lat));
    accounts.push_back(alignment.Account().Add(std::move(a)));
    if (territory)
      territory->AssignAccounts(accounts.back());
  }
  // The account without a territory is passed along with the others and must come out as a point
  // too.
  const auto points = collector.CollectAccounts(accounts);
  ASSERT_TRUE(TGeoJSONWriter(Options(true)).WriteCollection(geojson, *points).isEmpty());
  // The topology is indented this time, so that both layouts get read by GDAL.
  ASSERT_TRUE(TTopoJSONWriter(Options(true)).WriteCollection(topojson, *points).isEmpty());
  const TPeerVerdict p = RunExportPeer(dir.path(), ExpectedCollection(*points, 0.4, 2), geojson, topojson);
  EXPECT_TRUE(p.fErrors.isEmpty()) << p.fErrors.join("\n").toStdString();
  EXPECT_EQ(p.fStats["arcs"].toInt(-1), 0);
}

// Combs whose teeth and gaps are about one grid step wide, beside a square
// at the antimeridian that makes the box span most of the globe (a step of
// about 33 m): rounding alone would make walls of neighbouring teeth touch,
// overlap and cross. Every comb stays valid in GEOS, and its area is the
// source's within the teeth it lost.
TEST(TopoJSONWriter, RingsTheGridWouldMakeCrossStayValid)
{
  QTemporaryDir dir;
  TExportFeatureCollection c(eetTerritory);
  c.Add(Box("Far", 179.5, 50, 180, 51));
  // The x step of the writer's grid: the first comb starts at exactly -120 and Far ends at 180, so
  // the box is 300 degrees wide. In latitude it spans only about 11 degrees, which makes that grid
  // some 27 times finer; the crowding is all in x.
  const double step = (180.0 - -120.0) / 999999;
  // A fixed seed gives the same combs on each run.
  std::uint64_t seed = 12345;
  const auto random = [&seed] {
    // Unsigned overflow wraps, which the generator needs. The upper 53 bits, divided by 2 to the
    // 53rd, give a value from 0 up to but not including 1 that a double holds exactly.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / double(1ull << 53);
  };
  constexpr int kCombs = 20, kTeeth = 40;
  std::vector<double> areas;
  for (int k = 0; k < kCombs; ++k) {
    auto f = std::make_unique<TExportFeature>(eetTerritory);
    f->SetID(QStringLiteral("Comb%1").arg(k));
    f->SetName(f->ID());
    TExportRing& ring = f->AddPolygon().OuterRing();
    // Combs start 0.1 degrees apart, some 333 steps. A comb is at most about 122 steps wide, so
    // neighbours do not meet.
    const double west = -120 + k * 0.1, south = 40;
    // Bottom and top of each wall, left to right, in steps.
    double bottom = 0, top = random();
    std::vector<std::pair<double, double>> walls;
    for (int w = 0; w < 2 * kTeeth; ++w) {
      // Both ends move right by 0.1 to 1.5 steps for each wall. As neither end ever falls back,
      // two walls cannot cross in the source, but many ends land on the same grid column once
      // rounded.
      bottom += 0.1 + 1.4 * random();
      top += 0.1 + 1.4 * random();
      walls.emplace_back(bottom, top);
    }
    ring.AddPoint(west, south - 10 * step);
    for (int t = 0; t < kTeeth; ++t) {
      // Walls 2t and 2t + 1 are the left and right side of tooth t; the space between 2t + 1 and
      // 2t + 2 is the gap. The ring goes up the left wall, across the top and down the right one,
      // which keeps it clockwise.
      const auto& [b0, t0] = walls[std::size_t(2 * t)];
      const auto& [b1, t1] = walls[std::size_t(2 * t + 1)];
      ring.AddPoint(west + b0 * step, south);
      ring.AddPoint(west + t0 * step, south + 60 * step);
      ring.AddPoint(west + t1 * step, south + 60 * step);
      ring.AddPoint(west + b1 * step, south);
    }
    // Closes the comb along a strip 10 steps deep, one step past the last wall, which joins all
    // the teeth into one polygon.
    ring.AddPoint(west + (walls.back().first + 1) * step, south - 10 * step);
    ring.AddPoint(west, south - 10 * step);
    c.Add(std::move(f));
  }
  const QString topojson = dir.filePath("combs.topojson"), geojson = dir.filePath("combs.geojson");
  TTopoJSONWriter writer(Options(false));
  ASSERT_EQ(writer.WriteCollection(topojson, c), QString());
  // Without a mended point the validity checks below would say nothing about mending.
  EXPECT_GT(writer.MendedPoints(), 0u) << "the combs are meant to need mending";
  ASSERT_EQ(TGeoJSONWriter(Options(false)).WriteCollection(geojson, c), QString());
  const char* script = R"PY(
import json, sys
from osgeo import gdal, ogr
gdal.UseExceptions()
out = {}
for path, driver in ((sys.argv[1], "TopoJSON"), (sys.argv[2], "GeoJSON")):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[driver])
    layer = ds.GetLayer(0)
    out[driver] = [[f.GetGeometryRef().IsValid(), f.GetGeometryRef().GetArea()] for f in layer]
print(json.dumps(out))
)PY";
  const TPeerResult r = RunPeerPython(script, {topojson, geojson});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject read = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  const QJsonArray topo = read["TopoJSON"].toArray(), geo = read["GeoJSON"].toArray();
  ASSERT_EQ(topo.size(), kCombs + 1);
  ASSERT_EQ(geo.size(), kCombs + 1);
  // Feature 0 is the square Far and the combs follow as 1 to 20, hence the inclusive end.
  for (int k = 0; k <= kCombs; ++k) {
    // The source is checked first, so that an invalid topology can be put down to the writer and
    // not to the generated comb.
    EXPECT_TRUE(geo[k].toArray()[0].toBool()) << "source " << k;
    EXPECT_TRUE(topo[k].toArray()[0].toBool()) << "feature " << k;
    // A tooth is about 60 x 0.8 steps; the comb is some 80 such.
    const double area = geo[k].toArray()[1].toDouble();
    // Narrow teeth may vanish and others change by a step in width, so the areas can only agree
    // roughly.
    EXPECT_NEAR(topo[k].toArray()[1].toDouble(), area, 0.25 * area) << "feature " << k;
  }
}

} // namespace
