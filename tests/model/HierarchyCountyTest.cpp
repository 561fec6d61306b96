/*
 * Builds a hierarchy of territories, districts and regions over a hundred counties and checks the
 * outlines and centres that the upper levels derive from the lower ones. The county files are
 * written once for the suite and loaded afresh for each test. Outlines leave as JSON in true
 * degrees for a python script, which measures them against shapely's own unions of the same
 * counties. The tests assign counties to territories, those to a district and, for the outlines,
 * districts to regions, before they ask for results.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "AlignmentZipcodesFixture.h"
#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"

namespace {

// For each entry {"codes": [FIPS...], "parts": [{"hole", "points": [[lon,
// lat]...]}]}: the area of the symmetric difference between our outline and
// shapely's union of the counties, relative to the union's area, and the
// number of polygons of each.
const char* kUnionPython = R"PY(
import json, sys
from shapely.geometry import shape, Polygon
from shapely.ops import unary_union
counties = {str(f["properties"]["FIPS"]): shape(f["geometry"]) for f in json.load(open(sys.argv[1]))["features"]}
out = []
for entry in json.load(open(sys.argv[2])):
    theirs = unary_union([counties[c] for c in entry["codes"]])
    solids = [Polygon(p["points"]) for p in entry["parts"] if not p["hole"]]
    holes = [Polygon(p["points"]) for p in entry["parts"] if p["hole"]]
    ours = unary_union(solids)
    if holes:
        ours = ours.difference(unary_union(holes))
    n = lambda g: 1 if g.geom_type == "Polygon" else len(g.geoms)
    out.append({"ratio": ours.symmetric_difference(theirs).area / theirs.area,
                "ours": n(ours), "theirs": n(theirs), "valid": ours.is_valid})
print(json.dumps(out))
)PY";

// The directory with the county files is shared by the suite, while the lists belong to one test,
// so assignments made in one test do not reach the next.
class HierarchyCounties : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    WriteCountyBaseFile(sDir->path());
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  void SetUp() override
  {
    TBaseGeography entry;
    entry.SetFileName(sDir->filePath("nc.gbf"));
    fZips.LoadBaseFile(entry, true);
    // The territories below take counties by position up to 99, so a short load has to stop here;
    // a fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(fZips.Count(), 100);
  }

  static QTemporaryDir* sDir;
  // The members go from the bottom of the hierarchy up and are destroyed in reverse, so
  // territories are gone before the zip codes they point to.
  TAlignmentZipcodes fZips;
  TTerritoryList fTerritories{true};
  TDistrictList fDistricts{true};
  TRegionList fRegions;
};

QTemporaryDir* HierarchyCounties::sDir = nullptr;

// Vertices hold projected latitudes while the county file is in degrees, so each latitude is
// converted back; without that the two outlines would not lie on each other. The hole flag goes
// along because the script subtracts holes from the solid parts.
QJsonObject Outline(TGeoShape& shape, const QStringList& codes)
{
  QJsonArray parts;
  for (int p = 0; p < shape.Count(); ++p) {
    QJsonArray points;
    for (const TGeoVertex& v : shape.Part(p).Vertices())
      points.append(QJsonArray{v.fLongitude, MercatorToLatitude(v.fLatitude)});
    parts.append(QJsonObject{{"hole", shape.Part(p).IsHole()}, {"points", points}});
  }
  return QJsonObject{{"codes", QJsonArray::fromStringList(codes)}, {"parts", parts}};
}

// Takes a list of territories so that it serves both a district, which has one at hand, and a
// region, which fills one through GetTerritories.
QStringList Codes(const TSimpleTerritoryList& territories)
{
  QStringList codes;
  for (TTerritory* t : territories)
    for (TZipcode* z : t->Zipcodes())
      codes << z->ID();
  return codes;
}

TEST_F(HierarchyCounties, DistrictAndRegionOutlinesAreTheUnionsOfTheirCounties)
{
  // Twenty territories of five counties each, in file order, built in update
  // mode; five districts of four territories; two regions.
  fTerritories.SetUpdating(true);
  // Territory i takes counties 5i to 5i + 4, so T3 holds 15 to 19 and the twenty together use each
  // county once. The raw pointer is taken first because the move empties the unique pointer.
  for (int i = 0; i < 20; ++i) {
    auto t = std::make_unique<TTerritory>(QString("T%1").arg(i), 0, 0);
    TTerritory* raw = t.get();
    fTerritories.Add(std::move(t), false);
    for (int k = 0; k < 5; ++k)
      raw->AssignZips(fZips.Zipcode(std::int32_t(i * 5 + k)), false, nullptr, false);
  }
  fTerritories.SetUpdating(false);
  // District d takes territories 4d to 4d + 3: D4 holds T16 to T19, which are counties 80 to 99.
  for (int d = 0; d < 5; ++d) {
    auto district = std::make_unique<TDistrict>(QString("D%1").arg(d));
    TDistrict* raw = district.get();
    fDistricts.Add(std::move(district), true);
    for (int k = 0; k < 4; ++k)
      fTerritories.Territory(d * 4 + k)->SetDistrict(raw);
  }
  for (int r = 0; r < 2; ++r)
    fRegions.Add(std::make_unique<TRegion>(QString("R%1").arg(r)), true);
  // D0 to D2 go to R0, D3 and D4 to R1, that is 60 counties against 40.
  for (int d = 0; d < 5; ++d)
    fDistricts.District(d)->SetRegion(fRegions.Region(d < 3 ? 0 : 1));

  fRegions.CreateShapes();
  fDistricts.CreateShapes();
  QJsonArray entries;
  for (TDistrict* d : fDistricts.List()) {
    EXPECT_FALSE(d->DirtyShape());
    entries.append(Outline(*d->Shape(), Codes(d->Territory())));
  }
  for (TRegion* r : fRegions.List()) {
    EXPECT_FALSE(r->DirtyShape());
    TSimpleTerritoryList territories;
    r->GetTerritories(territories);
    entries.append(Outline(*r->Shape(), Codes(territories)));
  }
  // The region outline is the union of the whole state.
  EXPECT_NEAR(fRegions.TotalArea(), fDistricts.TotalArea(), fDistricts.TotalArea() * 1e-9);
  EXPECT_NEAR(fDistricts.TotalArea(), fTerritories.TotalArea(), fTerritories.TotalArea() * 1e-9);

  QFile f(sDir->filePath("outlines.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(entries).toJson());
  f.close();
  const TPeerResult r = RunPeerPython(kUnionPython, {sDir->filePath("nc.geojson"), f.fileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray results = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  // Five districts, then two regions, so a failure printed with index 5 or 6 concerns a region.
  ASSERT_EQ(results.size(), 7);
  for (qsizetype i = 0; i < results.size(); ++i) {
    const QJsonObject o = results[i].toObject();
    EXPECT_LT(o["ratio"].toDouble(), 1e-7) << i;
    // A sliver or a lost islet hardly moves the area ratio, so the number of polygons has to match
    // as well.
    EXPECT_EQ(o["ours"].toInt(), o["theirs"].toInt()) << i;
    EXPECT_TRUE(o["valid"].toBool()) << i;
  }

  // A move between districts of different regions: both districts and both
  // regions are rebuilt to the new unions.
  TTerritory* moved = fTerritories.Territory(0);
  TTerritoryZips one;
  // The county leaves T19, in D4 and R1, for T0, in D0 and R0. Assigning it to T0 is enough: the
  // district and region it came from must become dirty too.
  one.TryAdd(*fTerritories.Territory(19)->Zipcodes().begin());
  moved->AssignZips(one, false);
  EXPECT_TRUE(fDistricts.District(0)->DirtyShape());
  EXPECT_TRUE(fDistricts.District(4)->DirtyShape());
  EXPECT_TRUE(fRegions.Region(0)->DirtyShape());
  EXPECT_TRUE(fRegions.Region(1)->DirtyShape());
  fRegions.CreateShapes();
  EXPECT_FALSE(fDistricts.District(0)->DirtyShape()) << "a region rebuilds its dirty districts first";
  QJsonArray again;
  again.append(Outline(*fDistricts.District(0)->Shape(), Codes(fDistricts.District(0)->Territory())));
  again.append(Outline(*fDistricts.District(4)->Shape(), Codes(fDistricts.District(4)->Territory())));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QJsonDocument(again).toJson());
  f.close();
  const TPeerResult r2 = RunPeerPython(kUnionPython, {sDir->filePath("nc.geojson"), f.fileName()});
  ASSERT_EQ(r2.fExitCode, 0) << r2.fStderr.toStdString();
  for (const QJsonValue& v : QJsonDocument::fromJson(r2.fStdout.toUtf8()).array())
    EXPECT_LT(v.toObject()["ratio"].toDouble(), 1e-7);
}

TEST_F(HierarchyCounties, DistrictCentresAndTheirZipCodes)
{
  for (int i = 0; i < 4; ++i) {
    auto t = std::make_unique<TTerritory>(QString("T%1").arg(i), 0, 0);
    TTerritory* raw = t.get();
    fTerritories.Add(std::move(t), false);
    TTerritoryZips zips;
    for (int k = 0; k < 10; ++k)
      zips.TryAdd(fZips.Zipcode(std::int32_t(i * 10 + k)));
    raw->AssignZips(zips, false);
  }
  auto district = std::make_unique<TDistrict>("D");
  TDistrict* d = district.get();
  fDistricts.Add(std::move(district), false);
  for (TTerritory* t : fTerritories.List())
    t->SetDistrict(d);

  double lat = 0, lon = 0;
  for (TTerritory* t : fTerritories.List()) {
    lat += t->CenterLatitude();
    lon += t->CenterLongitude();
  }
  // The centre is the plain mean of the four territory centres, not weighted by their areas.
  EXPECT_NEAR(d->CenterLatitude(), lat / 4, 1e-12);
  EXPECT_NEAR(d->CenterLongitude(), lon / 4, 1e-12);
  double findLon = 0, findLat = 0;
  // The results come longitude first, the reverse of the argument order of IsPointInShape and
  // Distance2 below.
  d->FindCenter(findLon, findLat);
  EXPECT_NEAR(findLat, lat / 4, 1e-12);
  EXPECT_NEAR(findLon, lon / 4, 1e-12);

  // The zip code standing for the centre holds it, or lies nearest to it.
  TZipcode* center = d->Center();
  ASSERT_NE(center, nullptr);
  const bool inside = center->Shape()->IsPointInShape(d->CenterLatitude(), d->CenterLongitude());
  // A mean of centres can fall outside all forty counties. Then none of them may contain it and
  // none may lie closer than the chosen one; an equal distance is accepted.
  if (!inside)
    for (TTerritory* t : d->Territory())
      for (TZipcode* z : t->Zipcodes()) {
        EXPECT_FALSE(z->Shape()->IsPointInShape(d->CenterLatitude(), d->CenterLongitude()));
        EXPECT_GE(z->Location().Distance2(d->CenterLatitude(), d->CenterLongitude()),
                  center->Location().Distance2(d->CenterLatitude(), d->CenterLongitude()));
      }
  // Both sides are truth values: Find must give the chosen county when the centre lies in it, and
  // must not give it otherwise.
  EXPECT_EQ(fZips.Find(TGeoPoint(d->CenterLongitude(), d->CenterLatitude()), 0) == center, inside);
}

}  // namespace
