// Exported outlines of whole alignments, read back by GDAL and checked by
// GEOS: every territory a valid geometry with its longitudes in [-180, 180].
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "TestSupport.h"
#include "commands/CommandCenter.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TopoJSONWriter.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "tests/common/VoronoiBaseFile.h"
#include "tools/GeographyBuild.h"

namespace {

// For each file: its features, those GEOS finds invalid (with the reason),
// and the least and greatest longitude. The shapefile is also asked through
// GDAL's SQLite dialect.
const char* kValidityPython = R"PY(
import json, sys
from osgeo import gdal, ogr
from shapely import wkb
from shapely.validation import explain_validity
gdal.UseExceptions()
out = {}
for path in sys.argv[1:]:
    ds = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = ds.GetLayer(0)
    entry = {"features": 0, "invalid": [], "minx": 1e9, "maxx": -1e9}
    for f in layer:
        g = wkb.loads(bytes(f.GetGeometryRef().ExportToWkb()))
        entry["features"] += 1
        if not g.is_valid and len(entry["invalid"]) < 10:
            entry["invalid"].append("feature %d: %s" % (f.GetFID(), explain_validity(g)))
        x0, y0, x1, y1 = g.bounds
        entry["minx"] = min(entry["minx"], x0)
        entry["maxx"] = max(entry["maxx"], x1)
    if path.endswith(".shp"):
        name = layer.GetName()
        sql = ds.ExecuteSQL('SELECT count(*) FROM "%s" WHERE NOT ST_IsValid(geometry)' % name, dialect="SQLite")
        entry["sqlite_invalid"] = sql.GetNextFeature().GetField(0)
        ds.ReleaseResultSet(sql)
    out[path.split("/")[-1]] = entry
print(json.dumps(out))
)PY";

// Writes the territories in every geographic format and checks each file.
void CheckExportedOutlines(TSalesForceAlignment& alignment, const QString& folder, int expected)
{
  TExportFeatureCollector collector(alignment);
  const auto c = collector.CollectTerritories(alignment.Territory().List());
  // A fatal assertion leaves only this function, not the test that called it, so the callers make
  // this their last step.
  ASSERT_EQ(c->Count(), expected);
  // The compressed file needs a stem of its own. The script keys its results by the last part of
  // each path, so an entry called t.kml inside the archive would overwrite the plain file's result
  // and leave four entries instead of five.
  const QString geojson = folder + "/t.geojson", shp = folder + "/t.shp", kml = folder + "/t.kml",
                topojson = folder + "/t.topojson", kmz = folder + "/z.kml";
  // Each writer takes ownership of its options, hence a new object per call.
  auto options = [] { return std::make_unique<TExportWriterOptions>(); };
  ASSERT_EQ(TGeoJSONWriter(options()).WriteCollection(geojson, *c), QString());
  ASSERT_EQ(TShapefileWriter(options()).WriteCollection(shp, *c), QString());
  ASSERT_EQ(TKMLWriter(options()).WriteCollection(kml, *c), QString());
  ASSERT_EQ(TTopoJSONWriter(options()).WriteCollection(topojson, *c), QString());
  // With compression on, the name z.kml yields z.kmz holding an entry z.kml, which is the path
  // given to GDAL through its zip file system below.
  auto compressed = options();
  compressed->SetCompress(true);
  ASSERT_EQ(TKMLWriter(std::move(compressed)).WriteCollection(kmz, *c), QString());
  const TPeerResult r =
      RunPeerPython(kValidityPython, {geojson, shp, kml, topojson, "/vsizip/" + folder + "/z.kmz/z.kml"}, 600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject files = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  // One result per file; fewer would mean that two paths ended in the same name.
  ASSERT_EQ(files.size(), 5) << r.fStdout.toStdString();
  for (auto it = files.begin(); it != files.end(); ++it) {
    const QJsonObject f = it.value().toObject();
    const std::string name = it.key().toStdString();
    // This count also guards the longitude checks below. With no features the script's starting
    // values of 1e9 and -1e9 would pass both of them.
    EXPECT_EQ(f["features"].toInt(), expected) << name;
    // The script lists at most ten invalid features per file, so the message can be shorter than
    // the real number.
    EXPECT_TRUE(f["invalid"].toArray().isEmpty())
        << name << ": " << QJsonDocument(f["invalid"].toArray()).toJson().toStdString();
    EXPECT_GE(f["minx"].toDouble(), -180) << name;
    EXPECT_LE(f["maxx"].toDouble(), 180) << name;
    // Only the shapefile entry has this key. The default of -1 makes a value that is not a number
    // fail instead of counting as zero.
    if (f.contains("sqlite_invalid")) {
      EXPECT_EQ(f["sqlite_invalid"].toInt(-1), 0) << name;
    }
  }
}

// The default geography (counties, the Aleutians west of the antimeridian
// kept beside Alaska) balanced into 50 and 300 territories by the optimizer.
class OptimizedCountyTerritories : public ::testing::TestWithParam<int> {};

TEST_P(OptimizedCountyTerritories, AreValidInEveryFormat)
{
  const int count = GetParam();
  QTemporaryDir dir;
  // The geography goes through a file because the alignment is given its base by file name, so
  // saving has to succeed before anything is loaded.
  auto set = BuildCountyGeography(DefaultSourceDataFolder());
  const QString base = dir.filePath("counties.gbf");
  ASSERT_TRUE(set->SaveBaseFile(base));
  TSalesForceAlignment alignment;
  TBaseGeography entry;
  entry.SetFileName(base);
  alignment.LoadBaseGeography(entry);
  // Balanced on the number of counties.
  auto column = std::make_unique<TDataDefinitionElement>();
  // The column must exist before values are stored under index 0. With 1 for every county, a
  // territory's total is simply its number of counties.
  column->SetName("Counties");
  alignment.DataDefinition().AddNumeric(std::move(column), true);
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    z->SetNumbericData(0, 1);
  // The center receives a pointer to the alignment and the optimizer is built on the center, so
  // the alignment is declared first and destroyed last.
  TCommandCenter center(&alignment, nullptr, {});
  TIslandList islands;
  TOptScope scope;
  // The scope gets plain pointers to every county, while the alignment's list goes on owning them.
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    scope.Zipcodes().push_back(z.get());
  scope.SetTerritoryCount(count);
  TOptCriteria criteria;
  criteria.SetOptimizerTestValues();
  // Set after the test values, so that this choice replaces whatever they hold for it.
  criteria.SetNaturalBoundaries(false);
  TOptimizer optimizer(center, islands, criteria, scope);
  optimizer.Execute();
  // Checked before exporting, so a wrong number of territories is reported as an optimizer result
  // and not as a fault in a file.
  ASSERT_EQ(alignment.Territory().Count(), count);
  CheckExportedOutlines(alignment, dir.path(), count);
}

// Each value runs as its own test and builds the geography again from the source data.
INSTANTIATE_TEST_SUITE_P(OutlineValidity, OptimizedCountyTerritories, ::testing::Values(50, 300));

// The national zip-code cells in 500 territories, each cell to the nearest
// of 500 distinct random cells.
TEST(OutlineValidity, FiveHundredZipAreaTerritories)
{
  // The cells come from shared data that may not be installed, in which case the test is skipped
  // rather than failed.
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  const TVoronoiBaseFile file(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), 0, 1);
  ASSERT_TRUE(file.fError.isEmpty()) << file.fError.toStdString();
  TSalesForceAlignment alignment;
  TBaseGeography entry;
  entry.SetFileName(file.fFileName);
  alignment.LoadBaseGeography(entry);
  TAlignmentZipcodes& zips = alignment.Zipcode();
  // Pins the data set: if the number of cells changes, the test stops here and not at some later
  // outline.
  ASSERT_EQ(zips.Count(), 37396);
  // Holds one territory position for each cell, in the order of the cells, and is read that way by
  // the assignment loop below.
  const std::vector<int> nearest = NearestOfRandomUnits(zips, 500, 5);
  TTerritoryList& territories = alignment.Territory();
  // The bulk changes stand between this call and its counterpart with false, which must come
  // before the export collects the territories.
  territories.SetUpdating(true);
  // All 500 territories have to be in the list before any cell is assigned, because the next loop
  // looks them up by position.
  for (int t = 0; t < 500; ++t)
    territories.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 0, alignment.Account().Segment().Count()),
                    false);
  // Every cell is visited once and goes to exactly one territory.
  for (std::int32_t i = 0; i < zips.Count(); ++i)
    territories.Territory(nearest[std::size_t(i)])->AssignZips(zips.Zipcode(i), false, nullptr, false);
  territories.SetUpdating(false);
  QTemporaryDir dir;
  CheckExportedOutlines(alignment, dir.path(), 500);
}

}  // namespace
