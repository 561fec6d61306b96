#pragma once
// The shipped county geographies as base geographies for the export tests:
// written once per suite by the independent peer (ogr2ogr), and grouped
// into territories of a few counties each.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <memory>

#include "../model/AlignmentZipcodesFixture.h"
#include "TestSupport.h"
#include "geometry/GeoShape.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

struct TSource {
  const char* fName;
  const char* fShapefile;
  int fCount;
};

inline const TSource kSources[] = {{"nc", "nc-counties/nc.shp", 100},
                            {"virginia", "virginia-counties-holes/virginia.shp", 136}};

// The counties as a base geography written by the independent peer, with
// the source as GeoJSON beside it (folder/name.gbf, folder/name.geojson).
inline void WriteCounties(const QString& folder, const TSource& source)
{
  const QString geojson = folder + "/" + source.fName + ".geojson";
  QProcess ogr;
  ogr.start("ogr2ogr", {"-f", "GeoJSON", geojson, SharedDataPath(source.fShapefile)});
  ASSERT_TRUE(ogr.waitForFinished(60000));
  ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
  WriteFixtureBaseFile(folder, source.fName, {"geojson", geojson, folder + "/" + source.fName + ".json"});
}

// Territories of `size` counties each, in the geography's order, named
// after their county when they hold one; the codes of each.
inline std::vector<QStringList> MakeCountyTerritories(TSalesForceAlignment& alignment, int size)
{
  std::vector<QStringList> codes;
  TTerritoryList& list = alignment.Territory();
  list.SetUpdating(true);
  const int n = alignment.Zipcode().Count();
  for (int first = 0; first < n; first += size) {
    auto t = std::make_unique<TTerritory>(QString("T%1").arg(first), alignment.DataDefinition().NumericCount(),
                                          alignment.Account().Segment().Count());
    TTerritory* raw = t.get();
    list.Add(std::move(t), false);
    codes.emplace_back();
    for (int k = first; k < std::min(n, first + size); ++k) {
      TZipcode* z = alignment.Zipcode().Zipcode(std::int32_t(k));
      raw->AssignZips(z, false, nullptr, false);
      codes.back() << z->ID();
    }
    raw->SetName(size == 1 ? codes.back().front() : raw->ID());
  }
  list.SetUpdating(false);
  return codes;
}

// Territories of five counties under districts of four and two regions,
// representatives (none for the first territory), twelve accounts, data
// fields whose names clash in their first 10 characters or outside ASCII,
// and values that do not fit the classic numeric field.
inline void FillCountyExportAlignment(TSalesForceAlignment& alignment)
{
  alignment.Territory().SetTerritoryName(QString::fromUtf8("Gebiet"));
  alignment.Rep().SetRepsCalled(QString::fromUtf8("Vertreter"));
  for (const char* name : {"Population 2020", "Population 2021", "Größe", "Grüße"}) {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(QString::fromUtf8(name));
    e->SetDataScope(desBoth);
    alignment.DataDefinition().AddNumeric(std::move(e), false);
  }
  MakeCountyTerritories(alignment, 5);
  TTerritoryList& territories = alignment.Territory();
  const char* names[] = {"Café Zürich", "東京", "Ålesund & Sons", "Łódź", "Plain"};
  for (int k = 0; k < territories.Count(); ++k) {
    TTerritory* t = territories.Territory(k);
    t->SetName(QString::fromUtf8(names[k % 5]) + QString::number(k));
    t->SetData(0, k == 1 ? 1e20 : 1000.0 * k + 0.125);
    t->SetData(1, k == 2 ? -1234567890123.5 : -k);
    t->SetData(2, k * 0.000001);
    t->SetData(3, std::numeric_limits<double>::quiet_NaN());
    // The first territory has no representative.
    if (k > 0) {
      TSalesRep* rep = alignment.Rep().Add(std::make_unique<TSalesRep>(QString("R%1").arg(k), nullptr));
      rep->SetNameIsID(false);
      rep->SetName(QString::fromUtf8("Zoë Ōtani ") + QString::number(k));
      t->SetRep(rep);
    }
  }
  for (int d = 0; d * 4 < territories.Count(); ++d) {
    auto owned = std::make_unique<TDistrict>(QString("D%1").arg(d));
    TDistrict* district = owned.get();
    alignment.District().Add(std::move(owned), true);
    district->SetName(QString::fromUtf8("Bezirk Süd ") + QString::number(d));
    for (int k = d * 4; k < std::min(territories.Count(), d * 4 + 4); ++k)
      territories.Territory(k)->SetDistrict(district);
  }
  for (int r = 0; r < 2; ++r)
    alignment.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), true);
  for (int d = 0; d < alignment.District().Count(); ++d)
    alignment.District().District(d)->SetRegion(alignment.Region().Region(d % 2));
  alignment.District().CreateShapes();
  alignment.Region().CreateShapes();
  for (int k = 0; k < 12; ++k) {
    auto a = std::make_unique<TAccount>(QString("A%1").arg(k), alignment.DataDefinition().NumericCount(), 1);
    a->SetName(QString::fromUtf8("Bäckerei №%1").arg(k));
    if (k % 3 == 0)
      a->SetCity(QString::fromUtf8("Durham"));
    const TGeoPoint c = territories.Territory(k)->Shape()->Box().Center();
    a->SetLongitude(c.Longitude());
    a->SetLatitude(c.Latitude());
    a->SetData(2, k * 10.5);
    TAccount* raw = alignment.Account().Add(std::move(a));
    if (k % 4 != 3)
      territories.Territory(k)->AssignAccounts(raw);
  }
}

// A suite on the first county geography, written once per suite.
class TCountyGeographySuite : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    SKIP_WITHOUT_SHARED_DATA(kSources[0].fShapefile);
    sDir = new QTemporaryDir;
    WriteCounties(sDir->path(), kSources[0]);
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  // The base-geography file of the suite.
  static QString GeographyFile() { return sDir->filePath(QString(kSources[0].fName) + ".gbf"); }

  inline static QTemporaryDir* sDir = nullptr;
};
