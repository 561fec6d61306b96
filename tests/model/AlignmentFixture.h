#pragma once
// Whole alignments on grid geographies written by the python base-geography
// peer: a first version, a second one that drops and adds codes, and one of
// another geography type.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "BaseGeographyPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Random.h"

//   grid <version> <out.json>
// version 1: 6 x 6 cells of 0.5 degrees, codes 27000 + k, and the point
//            unit 28001 in cell 14.
// version 2: cell 7 re-coded 29007; cell 35 dropped and its area given to
//            cell 34; cell 30 dropped with no unit in its place; a new cell
//            29100 east of the grid; description and version changed.
// version 3: version 1 under another shape-type ID.
inline const char* kAlignmentGridPython = R"PY(
import json, sys
from shapely.geometry import box
from shapely.geometry.polygon import orient

version = int(sys.argv[1])
def cell(col, row):
    return box(-100 + 0.5 * col, 30 + 0.5 * row, -99.5 + 0.5 * col, 30.5 + 0.5 * row)
units = []
for k in range(36):
    row, col = divmod(k, 6)
    code, geom = "%05d" % (27000 + k), cell(col, row)
    if version == 2:
        if k == 7: code = "29007"
        if k in (30, 35): continue
        if k == 34: geom = box(-98, 32.5, -97, 33)
    units.append((code, "Cell %d" % k, geom))
if version == 2:
    units.append(("29100", "East", box(-97, 30, -96.5, 30.5)))
out = []
for code, name, g in units:
    g = orient(g, -1)
    p = g.centroid
    out.append({"code": code, "name": name, "lon": p.x, "lat": p.y,
                "parts": [[[y, x] for x, y in g.exterior.coords]], "links": []})
for i, (_, _, a) in enumerate(units):
    for j, (_, _, b) in enumerate(units):
        if i != j and a.touches(b) and a.intersection(b).length > 0:
            out[i]["links"].append([j, 7])
if version != 2:
    out.append({"code": "28001", "name": "P1", "lon": -98.9, "lat": 31.1, "parts": [], "links": []})
header = {"Title": "Test Geography", "Format": 1, "Country": "United States",
          "Description": "Grid v%d" % version, "ShapeName": "Zip Code", "ShapeNamePlural": "Zip Codes",
          "ShapeType": 0, "CharacterCount": 5, "ShapeTypeID": "OTHERZIP" if version == 3 else "GRIDZIP",
          "Currency": "EUR", "CurrencyPrefix": "E ", "CurrencySuffix": " e", "CurrencyDecimals": 1,
          "FileVersion": 10 + version}
json.dump({"header": header, "units": out}, open(sys.argv[2], "w"))
)PY";

inline QByteArray ReadFile(const QString& fileName)
{
  QFile f(fileName);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << fileName.toStdString();
  return f.readAll();
}

inline TBaseGeography GeographyEntry(const QString& fileName)
{
  TBaseGeography g;
  g.SetFileName(fileName);
  return g;
}

// Writes folder/v<version>/grid.gbf and returns its catalogue entry.
inline TBaseGeography WriteAlignmentGrid(const QString& folder, int version)
{
  const QString sub = folder + "/v" + QString::number(version);
  QDir().mkpath(sub);
  const QString json = sub + "/grid.json", gbf = sub + "/grid.gbf";
  TPeerResult r = RunPeerPython(kAlignmentGridPython, {QString::number(version), json});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  r = RunPeerPython(kBaseGeographyPeer, {"write", json, gbf});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return GeographyEntry(gbf);
}

inline QString Code(int k) { return QString::number(27000 + k); }

// A whole alignment on version 1: two numeric columns, six accounts (one an
// override, one without host), three territories, two districts, one region
// and four people.
struct TAlignmentBuilder {
  TSalesForceAlignment& fA;

  TZipcode* Zip(int k) const { return fA.Zipcode().Zipcode(Code(k)); }

  TTerritory* AddTerritory(const QString& id, std::initializer_list<int> cells)
  {
    auto t = std::make_unique<TTerritory>(id, fA.DataDefinition().NumericCount(), fA.Account().Segment().Count());
    TTerritory* raw = t.get();
    fA.Territory().Add(std::move(t), false);
    TTerritoryZips zips;
    for (int k : cells)
      zips.TryAdd(Zip(k));
    raw->AssignZips(zips, true);
    return raw;
  }

  TAccount* AddAccount(const QString& id, int host, double sales)
  {
    auto a = std::make_unique<TAccount>(id, fA.DataDefinition().NumericCount(), 0);
    a->SetName("Account " + id);
    TAccount* raw = fA.Account().Add(std::move(a));
    if (host >= 0) {
      TZipcode* z = Zip(host);
      raw->SetLatitude(z->Location().Latitude());
      raw->SetLongitude(z->Location().Longitude());
      raw->SetHostZip(z);
    }
    raw->SetData(0, sales);
    return raw;
  }

  TSalesRep* AddPerson(const QString& id, int host)
  {
    return fA.Rep().Add(std::make_unique<TSalesRep>(id, host >= 0 ? Zip(host) : nullptr));
  }

  void Build()
  {
    // People are placed at random points of their host units: the same
    // points whatever the tests before drew.
    ModelRandom().Seed(TRandomSource::kDefaultSeed);
    TDataDefinition& dd = fA.DataDefinition();
    for (const char* name : {"Sales", "Calls"}) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(name);
      dd.AddNumeric(std::move(e), true);
    }
    for (int k = 0; k < 36; ++k)
      Zip(k)->SetNumbericData(0, 10 + k);
    AddAccount("A1", 0, 100);
    AddAccount("A2", 7, 70);
    AddAccount("A3", 35, 35);
    AddAccount("A4", 30, 30);
    AddAccount("A5", 20, 20);
    AddAccount("A6", -1, 6);
    TTerritory* north = AddTerritory("North", {0, 1, 6, 7});
    TTerritory* south = AddTerritory("South", {29, 30, 34, 35});
    AddTerritory("West", {12, 18});
    // A5 is an override of North; A6 without host belongs to South.
    north->AssignAccounts(fA.Account().Find("A5"));
    south->AssignAccounts(fA.Account().Find("A6"));

    auto d1 = std::make_unique<TDistrict>("D1");
    auto d2 = std::make_unique<TDistrict>("D2");
    TDistrict* rd1 = d1.get();
    TDistrict* rd2 = d2.get();
    fA.District().Add(std::move(d1), false);
    fA.District().Add(std::move(d2), false);
    north->SetDistrict(rd1);
    south->SetDistrict(rd1);
    fA.Territory().Find("West")->SetDistrict(rd2);
    auto r1 = std::make_unique<TRegion>("R1");
    TRegion* rr1 = r1.get();
    fA.Region().Add(std::move(r1), false);
    rd1->SetRegion(rr1);

    TSalesRep* ann = AddPerson("Ann Lee", 1);
    ann->SetTerritory(north);
    ann->SetLatitude(LatitudeToMercator(30.7));
    ann->SetLongitude(-99.6);
    ann->SetGeocodeStatus(gsExact);
    TSalesRep* bob = AddPerson("Bob", 35);
    bob->SetTerritory(south);
    TSalesRep* dan = AddPerson("Dan", 12);
    dan->SetDistrict(rd1);
    TSalesRep* rita = AddPerson("Rita", -1);
    rita->SetRegion(rr1);
  }
};

// A test fixture holding the built alignment on the first grid version, the
// geography written once per suite.
class TBuiltAlignmentTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    sGrid = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 1));
  }
  static void TearDownTestSuite()
  {
    delete sGrid;
    delete sDir;
    sGrid = nullptr;
    sDir = nullptr;
  }
  void SetUp() override
  {
    fA.LoadBaseGeography(*sGrid);
    TAlignmentBuilder{fA}.Build();
  }

  static inline QTemporaryDir* sDir = nullptr;
  static inline TBaseGeography* sGrid = nullptr;
  TSalesForceAlignment fA;
};
