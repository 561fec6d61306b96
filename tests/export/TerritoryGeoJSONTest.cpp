/*
 * Checks the GeoJSON that TGeoJSON makes from territories, in memory through Qt's JSON parser and
 * on disk through Python and GDAL. Each test puts territories into the fixture's alignment, gives
 * them shapes and, where needed, data and names, and builds the exporter on that same alignment.
 * Results are read either as parsed objects, where the order of members is lost, or as raw bytes,
 * where it counts. Success shows as an empty returned string, so the failure cases compare that
 * string and look for files left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <limits>

#include "ExportShapes.h"
#include "TestSupport.h"
#include "export/TerritoryGeoJSON.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

namespace {

class TerritoryGeoJSON : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Level names unlike the class names, so that a property such as "Area ID" shows that the
    // exporter takes its names from the alignment.
    fAlignment.Territory().SetTerritoryName("Area");
    fAlignment.District().SetDistrictName("Zone");
    fAlignment.Rep().SetRepsCalled("Agent");
    // The second field has the same name as the style member "fill", which gives the exporter two
    // members to keep apart.
    for (const char* name : {"Sales", "fill"}) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(name);
      fAlignment.DataDefinition().AddNumeric(std::move(e), false);
    }
  }

  TTerritory* AddTerritory(const QString& id)
  {
    // The value count comes from the data definition, so the fields must be added before the first
    // territory; SetData with index 0 and 1 relies on it.
    auto t = std::make_unique<TTerritory>(id, fAlignment.DataDefinition().NumericCount(), 1);
    TTerritory* raw = t.get();
    // Ownership moves into the list, so callers get a plain pointer that they must not delete.
    fAlignment.Territory().Add(std::move(t), false);
    return raw;
  }

  QJsonObject Parse(const QByteArray& text)
  {
    QJsonParseError error;
    const QJsonDocument d = QJsonDocument::fromJson(text, &error);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a parse
    // error the caller goes on with an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return d.object();
  }

  TSalesForceAlignment fAlignment;
};

TEST_F(TerritoryGeoJSON, GeometryOfIslandsLakesAndShapesWithoutSolidParts)
{
  // Two solid squares that do not touch: two polygons, hence a MultiPolygon.
  TTerritory* islands = AddTerritory("I");
  islands->Shape()->Add(Square(-80, 35, -79, 36));
  islands->Shape()->Add(Square(-78, 35, -77, 36));
  // The last argument makes the inner square a hole, so this is one Polygon with two rings, the
  // exterior first.
  TTerritory* lake = AddTerritory("L");
  lake->Shape()->Add(Square(-80, 35, -70, 45));
  lake->Shape()->Add(Square(-78, 37, -72, 43, true));
  TTerritory* nested = AddTerritory("N");
  AddIslandInLake(*nested->Shape());
  // A hole with no solid ring around it gives no polygon, yet the geometry must still be a valid
  // object: a MultiPolygon with an empty list.
  TTerritory* holes = AddTerritory("H");
  holes->Shape()->Add(Square(-80, 35, -79, 36, true));
  TGeoJSON json(fAlignment);
  const auto geometry = [&](TTerritory* t) { return Parse(json.TerritoryText(fAlignment, *t))["geometry"].toObject(); };

  const QJsonObject two = geometry(islands);
  EXPECT_EQ(two["type"], "MultiPolygon");
  EXPECT_EQ(two["coordinates"].toArray().size(), 2);
  const QJsonObject one = geometry(lake);
  EXPECT_EQ(one["type"], "Polygon");
  ASSERT_EQ(one["coordinates"].toArray().size(), 2);
  // RFC 7946: the exterior counter-clockwise; 6 decimals of true latitude.
  const QJsonArray outer = one["coordinates"].toArray()[0].toArray();
  // Twice the signed area by the shoelace sum: the 10 by 10 degree square gives 200 when it runs
  // counter-clockwise and -200 when clockwise. The last point repeats the first, so the loop ends
  // one short and needs no wrap-around.
  double area2 = 0;
  for (qsizetype i = 0; i + 1 < outer.size(); ++i) {
    const QJsonArray a = outer[i].toArray(), b = outer[i + 1].toArray();
    area2 += a[0].toDouble() * b[1].toDouble() - b[0].toDouble() * a[1].toDouble();
  }
  EXPECT_GT(area2, 0);
  EXPECT_EQ(outer[0].toArray()[1].toDouble(), 35.0);
  // The pond belongs to the island only.
  const QJsonArray polygons = geometry(nested)["coordinates"].toArray();
  ASSERT_EQ(polygons.size(), 2);
  EXPECT_EQ(polygons[0].toArray().size(), 2);
  EXPECT_EQ(polygons[1].toArray().size(), 2);
  const QJsonObject none = geometry(holes);
  EXPECT_EQ(none["type"], "MultiPolygon");
  EXPECT_TRUE(none["coordinates"].toArray().isEmpty());
}

TEST_F(TerritoryGeoJSON, FixedPropertiesInOrderAndNamedApart)
{
  // One district only: the district members are still written.
  auto d = std::make_unique<TDistrict>("D1");
  d->SetName("North Zone");
  TDistrict* district = d.get();
  fAlignment.District().Add(std::move(d), false);
  TTerritory* t = AddTerritory("A1");
  t->SetName("First");
  t->SetColor(RGBColor(200, 100, 50));
  t->Shape()->Add(Square(-80, 35, -79, 36));
  t->SetDistrict(district);
  t->SetData(0, 12.5);
  t->SetData(1, 7);
  TSalesRep* same = fAlignment.Rep().Add(std::make_unique<TSalesRep>("Kim", nullptr));
  t->SetRep(same);
  TGeoJSON json(fAlignment);
  json.SetIndent(false);
  const QByteArray text = json.TerritoryText(fAlignment, *t);
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_TRUE(text.startsWith("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\""));
  // The bytes are compared, not a parsed object, because QJsonObject sorts its keys and would hide
  // a wrong order.
  const qsizetype at = text.indexOf("\"properties\":");
  ASSERT_GT(at, 0);
  // The data field "fill" becomes "fill (2)" and the style member keeps the plain name. The fill
  // is 200, 100, 50 in hex, and the stroke is 160, 80, 40, which is 0.8 of each channel.
  EXPECT_EQ(text.mid(at),
            "\"properties\":{\"Area ID\":\"A1\",\"Area Name\":\"First\",\"Zone ID\":\"D1\",\"Zone Name\":\"North Zone\","
            "\"Agent Name\":\"Kim\",\"Sales\":12.5,\"fill (2)\":7,\"fill-opacity\":0.5,\"fill\":\"#C86432\","
            "\"stroke\":\"#A05028\",\"stroke-width\":1,\"stroke-opacity\":1,"
            "\"Source\":\"https://velnar.example/terivane\"}}");
}

TEST_F(TerritoryGeoJSON, FilesReadByGdalAndPython)
{
  QTemporaryDir dir;
  TTerritory* empty = AddTerritory("E");
  TGeoJSON json(fAlignment);
  // A territory without a shape leaves nothing to write, which counts as success and creates no
  // file, for the list as for the single export.
  EXPECT_EQ(json.ExportTerritories(dir.filePath("none.geojson"), fAlignment, {empty}), "");
  EXPECT_EQ(json.ExportTerritory(dir.filePath("none.geojson"), fAlignment, *empty), "");
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  TTerritory* a = AddTerritory("A");
  AddIslandInLake(*a->Shape());
  TTerritory* b = AddTerritory("B");
  b->Shape()->Add(Square(-60, 35, -59, 36));
  json.SetIndent(false);
  const QString all = dir.filePath("all.geojson"), one = dir.filePath("one.geojson");
  ASSERT_EQ(json.ExportTerritories(all, fAlignment, {empty, a, b}), "");
  ASSERT_EQ(json.ExportTerritory(one, fAlignment, *b), "");
  // The script reads its paths from argv[2] on, so "check" only fills the first place. A failed
  // assert in it ends Python with a non-zero code and its message on stderr.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
from osgeo import gdal, ogr
gdal.UseExceptions()
def area2(r):
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(r, r[1:]))
out = []
for path in sys.argv[2:]:
    raw = open(path, "rb").read()
    assert not raw.startswith(b"\xef\xbb\xbf")
    doc = json.loads(raw)
    feats = doc["features"] if doc["type"] == "FeatureCollection" else [doc]
    for f in feats:
        assert list(f.keys()) == ["type", "geometry", "properties"], list(f.keys())
        polys = [f["geometry"]["coordinates"]] if f["geometry"]["type"] == "Polygon" else f["geometry"]["coordinates"]
        for p in polys:
            assert area2(p[0]) > 0 and all(area2(h) < 0 for h in p[1:]), "orientation"
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=["GeoJSON"])
    layer = ds.GetLayer(0)
    valid = [g.GetGeometryRef().IsValid() for g in layer]
    out.append([len(feats), layer.GetFeatureCount(), all(valid), [f["properties"]["Area ID"] for f in feats]])
print(json.dumps(out))
)PY",
                                      {"check", all, one});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Per file: features counted by json, features counted by GDAL, whether all geometries are
  // valid, and the IDs. The empty territory is left out of the first file, and the second is a
  // bare Feature, not a collection.
  EXPECT_EQ(r.fStdout.trimmed(), R"([[2, 2, true, ["A", "B"]], [1, 1, true, ["B"]]])");

  // A target that cannot be written: the failure text, nothing else.
  EXPECT_EQ(json.ExportTerritory(dir.filePath("all.geojson/x.geojson"), fAlignment, *b),
            "Error saving " + dir.filePath("all.geojson/x.geojson"));
}

TEST_F(TerritoryGeoJSON, AMissingValueIsNullAndAMissingCoordinateNamesItsTerritory)
{
  QTemporaryDir dir;
  TTerritory* a = AddTerritory("A");
  a->SetName("Alpha");
  a->Shape()->Add(Square(-80, 35, -79, 36));
  // JSON has no notation for NaN, so the value has to become null.
  a->SetData(0, std::numeric_limits<double>::quiet_NaN());
  a->SetData(1, 3);
  TTerritory* b = AddTerritory("B");
  b->Shape()->Add(Square(-70, 35, -69, 36));
  b->SetData(0, 5);
  TGeoJSON json(fAlignment);
  const QString file = dir.filePath("missing.geojson");
  ASSERT_EQ(json.ExportTerritories(file, fAlignment, {a, b}), "");
  const TPeerResult r = RunPeerPython(R"PY(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
layer = ds.GetLayer(0)
for f in layer:
    i = f.GetFieldIndex("Sales")
    print(f.GetField("Area ID"), "null" if not f.IsFieldSetAndNotNull(i) else f.GetField(i))
)PY",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // B prints as 5 and not 5.0, so the reader took the field as an integer even with a null beside
  // it.
  EXPECT_EQ(r.fStdout.trimmed(), "A null\nB 5");

  // A vertex that is not a number: nothing written, the territory named.
  TTerritory* bad = AddTerritory("C");
  bad->SetName("Gamma");
  bad->Shape()->Add(RingOf({{-60, 35}, {std::numeric_limits<double>::quiet_NaN(), 36}, {-59, 36}}));
  // The good territory comes first, so the error arises with a valid feature already at hand, and
  // still no file may remain.
  const QString error = json.ExportTerritories(dir.filePath("bad.geojson"), fAlignment, {a, bad});
  EXPECT_TRUE(error.startsWith("Error saving " + dir.filePath("bad.geojson") + ": the feature \"C\" (Gamma)"))
      << error.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("bad.geojson")));
}

} // namespace
