/*
 * Checks that exported territories, districts and regions have the geometry of the counties they
 * consist of, for each source in kSources. The suite converts the shapefiles once into a shared
 * temporary folder; each test loads its geography into a new alignment, groups the counties,
 * collects the features and passes them to CheckWritten. There they are written as GeoJSON and
 * TopoJSON, and a peer judges both files against the source polygons. The lists of county codes
 * run in the same order as the features they describe.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "CountyFixture.h"
#include "ExportPeer.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/TopoJSONWriter.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

namespace {

class CountyExport : public ::testing::TestWithParam<TSource> {
protected:
  // Runs once for the suite, so the slow conversion is not repeated for each test; the tests share
  // only the folder.
  static void SetUpTestSuite()
  {
    for (const TSource& s : kSources)
      SKIP_WITHOUT_SHARED_DATA(s.fShapefile);
    sDir = new QTemporaryDir;
    for (const TSource& s : kSources)
      WriteCounties(sDir->path(), s);
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  void SetUp() override
  {
    SKIP_WITHOUT_SHARED_DATA(GetParam().fShapefile);
    TBaseGeography entry;
    entry.SetFileName(sDir->filePath(QString(GetParam().fName) + ".gbf"));
    fAlignment.LoadBaseGeography(entry);
    // Later checks count on a complete geography: 100 counties for nc, 136 for virginia.
    ASSERT_EQ(fAlignment.Zipcode().Count(), GetParam().fCount);
  }

  std::vector<QStringList> MakeTerritories(int size) { return MakeCountyTerritories(fAlignment, size); }

  // Writes both files of the collection and runs the peer on them.
  void CheckWritten(const TExportFeatureCollection& c, const std::vector<QStringList>& codes, const QString& stem)
  {
    // All tests write into the same folder, so each stem must be unique, such as nc-counties or
    // nc-districts.
    const QString geojson = sDir->filePath(stem + ".geojson"), topojson = sDir->filePath(stem + ".topojson");
    // The writers return an error text, and an empty one means success.
    ASSERT_TRUE(TGeoJSONWriter(std::make_unique<TExportWriterOptions>()).WriteCollection(geojson, c).isEmpty());
    auto compact = std::make_unique<TExportWriterOptions>();
    compact->SetIndent(false);
    ASSERT_TRUE(TTopoJSONWriter(std::move(compact)).WriteCollection(topojson, c).isEmpty());
    const TPeerVerdict v = RunExportPeer(sDir->path(), ExpectedCollection(c, 0.4, 2, codes), geojson, topojson,
                                         sDir->filePath(QString(GetParam().fName) + ".geojson"));
    EXPECT_TRUE(v.fErrors.isEmpty()) << stem.toStdString() << ":\n" << v.fErrors.join("\n").toStdString();
    // The default of -1 makes a missing statistic fail instead of passing as zero.
    EXPECT_EQ(v.fStats["geojson_invalid"].toInt(-1), 0);
    EXPECT_GT(v.fStats["shared_arcs"].toInt(), 0);
  }

  static QTemporaryDir* sDir;
  TSalesForceAlignment fAlignment;
};

QTemporaryDir* CountyExport::sDir = nullptr;

TEST_P(CountyExport, OneCountyTerritoriesEqualTheSourcePolygons)
{
  const std::vector<QStringList> codes = MakeTerritories(1);
  TExportFeatureCollector collector(fAlignment);
  const auto c = collector.CollectTerritories(fAlignment.Territory().List());
  ASSERT_EQ(c->Count(), GetParam().fCount);
  int holes = 0;
  for (const TExportFeature* f : c->Features())
    for (const TExportPolygon& p : f->Polygons())
      holes += int(p.Holes().size());
  // Virginia's counties around independent cities keep their holes.
  EXPECT_EQ(holes > 0, QString(GetParam().fName) == "virginia");
  CheckWritten(*c, codes, QString(GetParam().fName) + "-counties");
}

// For nc, 100 counties give 20 territories, 5 districts, and regions of 3 and 2 districts. For
// virginia, 136 give 28 territories, the last with a single county, then 7 districts, and regions
// of 4 and 3.
TEST_P(CountyExport, DissolvedTerritoriesDistrictsAndRegionsEqualTheUnionsOfTheirCounties)
{
  const std::vector<QStringList> codes = MakeTerritories(5);
  TTerritoryList& territories = fAlignment.Territory();
  std::vector<QStringList> districtCodes, regionCodes(2);
  for (int d = 0; d * 4 < territories.Count(); ++d) {
    auto district = std::make_unique<TDistrict>(QString("D%1").arg(d));
    TDistrict* raw = district.get();
    fAlignment.District().Add(std::move(district), true);
    districtCodes.emplace_back();
    // The upper bound stops at the last territory, so a final district may hold fewer than four.
    for (int k = d * 4; k < std::min(territories.Count(), d * 4 + 4); ++k) {
      territories.Territory(k)->SetDistrict(raw);
      districtCodes.back() << codes[std::size_t(k)];
    }
  }
  for (int r = 0; r < 2; ++r)
    fAlignment.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), true);
  // Rounds up, so with an odd count the first region gets the extra district.
  const int half = (fAlignment.District().Count() + 1) / 2;
  for (int d = 0; d < fAlignment.District().Count(); ++d) {
    fAlignment.District().District(d)->SetRegion(fAlignment.Region().Region(d < half ? 0 : 1));
    regionCodes[d < half ? 0 : 1] << districtCodes[std::size_t(d)];
  }
  // Shapes are created only after all districts and regions have their members.
  fAlignment.District().CreateShapes();
  fAlignment.Region().CreateShapes();

  TExportFeatureCollector collector(fAlignment);
  const QString stem = GetParam().fName;
  const auto t = collector.CollectTerritories(territories.List());
  ASSERT_EQ(t->Count(), territories.Count());
  CheckWritten(*t, codes, stem + "-territories");
  const auto d = collector.CollectDistricts(fAlignment.District().List());
  ASSERT_EQ(d->Count(), fAlignment.District().Count());
  CheckWritten(*d, districtCodes, stem + "-districts");
  const auto r = collector.CollectRegions(fAlignment.Region().List());
  ASSERT_EQ(r->Count(), 2);
  CheckWritten(*r, regionCodes, stem + "-regions");
}

// Names the instances after their source, so a failure shows nc or virginia rather than an index.
INSTANTIATE_TEST_SUITE_P(Sources, CountyExport, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.fName); });

} // namespace
