/*
 * Builds the alignment that the report tests read, in a fixed order in which later steps use the
 * results of earlier ones. The county geography is loaded first, then numeric elements, accounts
 * and their segments, territories by state, regions, districts, and last the people, who need
 * territories to live in and units to manage. Local hashes from state code and region ID to raw
 * pointers link the steps while the alignment's lists own the objects. ReportWorld keeps one such
 * alignment for the whole program, and RunPeerJson passes data through a python script and back as
 * JSON.
 */
#include "ReportFixture.h"

#include <QHash>
#include <QSet>
#include <array>

#include "geometry/Dbf.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tools/GeographyBuild.h"

namespace {

// One row of the district table. fRegion is a key of kRegions, or null for a district that gets no
// region. fStates holds STATEFP codes as the shapefile's table spells them, leading zero included.
struct TDivision {
  const char* fID;
  const char* fName;
  const char* fRegion;
  std::vector<const char*> fStates;
};

// Every code listed here must occur in the shapefile's table, because the district step
// dereferences the territory it looks up without a check. The lower-case mtn sorts after all the
// upper-case IDs in an ordinal comparison, but between MA and NE once case is folded.
const std::vector<TDivision> kDivisions = {
    {"NE", "New England", "1", {"09", "23", "25", "33", "44", "50"}},
    {"MA", "Mid-Atlantic", "1", {"34", "36", "42"}},
    {"ENC", "East North Central", "2", {"17", "18", "26", "39", "55"}},
    {"WNC", "West North Central", "2", {"19", "20", "27", "29", "31", "38", "46"}},
    {"SA", "South Atlantic", "3", {"10", "11", "12", "13", "24", "37", "45", "51", "54"}},
    {"ESC", "East South Central", "3", {"01", "21", "28", "47"}},
    {"WSC", "West South Central", "3", {"05", "22", "40", "48"}},
    {"mtn", "Mountain", "4", {"04", "08", "16", "30", "32", "35", "49", "56"}},
    {"PAC", "Pacific", "4", {"02", "06", "15", "41", "53"}},
    // Outside every region, and without a manager.
    {"ISL", "Caribbean", nullptr, {"72", "78"}},
};

const std::array<std::pair<const char*, const char*>, 4> kRegions = {
    {{"1", "Northeast"}, {"2", "Midwest"}, {"3", "South"}, {"4", "West"}}};

// Builds and saves the geography on the first call and returns the same path afterwards, so the
// folder of a later call has no effect. The folder therefore has to outlive every alignment built
// from the file.
QString SavedCountyFile(const QString& folder)
{
  static QString saved;
  if (saved.isEmpty()) {
    auto set = BuildCountyGeography(DefaultSourceDataFolder());
    saved = folder + "/counties.gbf";
    EXPECT_TRUE(set->SaveBaseFile(saved));
  }
  return saved;
}

QTemporaryDir& SharedFolder()
{
  // A function static lives until the program ends, and QTemporaryDir removes its folder on
  // destruction, so the saved geography stays available to every later build.
  static QTemporaryDir dir;
  return dir;
}

}  // namespace

std::unique_ptr<TSalesForceAlignment> BuildReportAlignment()
{
  auto a = std::make_unique<TSalesForceAlignment>();
  TBaseGeography entry;
  entry.SetFileName(SavedCountyFile(SharedFolder().path()));
  a->LoadBaseGeography(entry);
  TAlignmentZipcodes& zips = a->Zipcode();

  // States, rates and names from the table of the shapefile.
  TDBFReader dbf(DefaultSourceDataFolder() + "/us-counties-2017/us_counties.dbf");
  const int geoid = dbf.GetFieldIndex("GEOID"), state = dbf.GetFieldIndex("STATEFP");
  const int stateName = dbf.GetFieldIndex("STATE"), rate = dbf.GetFieldIndex("UNEMP_RATE");
  QHash<QString, QString> stateOf, names;
  QHash<QString, double> rates;
  QStringList stateOrder;
  dbf.First();
  while (dbf.Next()) {
    const QString id = dbf.GetString(geoid), s = dbf.GetString(state);
    stateOf.insert(id, s);
    // Tested before the insert below, so a state enters stateOrder once, at its first county. That
    // order becomes the order in which the territories are added.
    if (!names.contains(s))
      stateOrder << s;
    names.insert(s, dbf.GetString(stateName).trimmed());
    // A rate that does not parse as a number is not stored; the lookup further down then yields 0
    // for that county.
    bool ok = false;
    const double v = dbf.GetString(rate).trimmed().toDouble(&ok);
    if (ok)
      rates.insert(id, v);
  }

  // The order of the names fixes the indexes: 0 is the rate, 1 the county count. They come before
  // accounts and territories, whose constructors take NumericCount().
  TDataDefinition& dd = a->DataDefinition();
  for (const char* name : {"UNEMP_RATE", "Counties"}) {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(name);
    if (QLatin1String(name) == QLatin1String("UNEMP_RATE"))
      e->SetDataType(detPercentage);
    dd.AddNumeric(std::move(e), true);
  }
  for (TZipcode* z : zips.SortedZipList()) {
    // Index 1 gets 1 for every county, so that a sum over counties is their number.
    z->SetNumbericData(0, rates.value(z->ID(), 0));
    z->SetNumbericData(1, 1);
  }

  // Accounts: one per tenth county, alternating segments, an unassigned one
  // first (segment 0).
  std::vector<TAccount*> accounts;
  // Worked through: i = 0 stays unassigned, 10 becomes Clinic, 20 Retail, 30 unassigned again, 40
  // Retail, 50 Clinic. The ID carries the county index padded to four digits, such as A0010.
  for (std::int32_t i = 0; i < zips.Count(); i += 10) {
    TZipcode* z = zips.Zipcode(i);
    auto acc = std::make_unique<TAccount>(QString("A%1").arg(i, 4, 10, QChar('0')), dd.NumericCount(), 0);
    TAccount* raw = a->Account().Add(std::move(acc));
    raw->SetLatitude(z->Location().Latitude());
    raw->SetLongitude(z->Location().Longitude());
    raw->SetHostZip(z);
    if (i % 30 != 0)
      raw->SetSegment(i % 20 == 0 ? "Retail" : "Clinic");
    accounts.push_back(raw);
  }

  // Territories are created after the accounts because the constructor takes the segment count,
  // which the SetSegment calls above have to settle first.
  TTerritoryList& territories = a->Territory();
  QHash<QString, TTerritory*> byState;
  for (const QString& s : stateOrder) {
    auto t = std::make_unique<TTerritory>(s, dd.NumericCount(), a->Account().Segment().Count());
    t->SetName(names.value(s));
    // The raw pointer is taken before the move below empties t.
    byState.insert(s, t.get());
    territories.Add(std::move(t), true);
  }
  territories.SetUpdating(true);
  for (TZipcode* z : zips.SortedZipList())
    if (TTerritory* t = byState.value(stateOf.value(z->ID())))
      t->AssignZips(z, false, nullptr, false);
  territories.SetUpdating(false);
  for (std::size_t k = 0; k < accounts.size(); ++k) {
    TAccount* acc = accounts[k];
    // Read from the host county, so the counties must already be assigned to their territories.
    TTerritory* home = acc->HostZip()->Territory();
    // Every seventh account is an override of the next territory in the list.
    if (k % 7 == 3 && home) {
      // Applies to k = 3, 10, 17 and so on. The modulo sends an account of the last territory to
      // the first one.
      home = territories.Territory((home->Index() + 1) % territories.Count());
    }
    if (home)
      home->AssignAccounts(acc);
  }

  QHash<QString, TRegion*> regions;
  for (const auto& [id, name] : kRegions) {
    auto r = std::make_unique<TRegion>(id);
    r->SetName(name);
    regions.insert(id, r.get());
    a->Region().Add(std::move(r), true);
  }
  for (const TDivision& division : kDivisions) {
    auto d = std::make_unique<TDistrict>(division.fID);
    d->SetName(division.fName);
    TDistrict* raw = d.get();
    a->District().Add(std::move(d), true);
    if (division.fRegion)
      raw->SetRegion(regions.value(division.fRegion));
    for (const char* s : division.fStates)
      byState.value(s)->SetDistrict(raw);
  }

  // People. A rep for every second territory, living in its first county,
  // except every fifth rep, who lives in the next territory's first county.
  TSalesRepList& people = a->Rep();
  people.SetNameIsID(false);
  people.SetRepsCalled("Rep");
  people.SetRepsCalledPlural("Reps");
  people.SetDMsCalled("District Manager");
  people.SetDMsCalledPlural("District Managers");
  people.SetRMsCalled("Region Manager");
  people.SetRMsCalledPlural("Region Managers");
  // The first county in the territory's own order, or null for a territory without counties, which
  // gives a person no home.
  const auto firstZip = [&](TTerritory* t) { return t->Zipcodes().Count() ? *t->Zipcodes().begin() : nullptr; };
  std::int32_t n = 0;
  // i steps through the territories while n counts the reps. For n = 4, i is 8 and the rep lives
  // in territory 9 but serves territory 8. The IDs follow i, giving R00, R02, R04, and the names
  // follow n, so R00 and R12 are both Rep A.
  for (std::int32_t i = 0; i < territories.Count(); i += 2, ++n) {
    TTerritory* t = territories.Territory(i);
    TTerritory* home = n % 5 == 4 ? territories.Territory((i + 1) % territories.Count()) : t;
    TSalesRep* rep = people.Add(std::make_unique<TSalesRep>(QString("R%1").arg(i, 2, 10, QChar('0')), firstZip(home)));
    // Names repeat, so ties fall back to the territory IDs.
    rep->SetName(QString("Rep %1").arg(QChar('A' + n % 6)));
    rep->SetTerritory(t);
  }
  // District managers for every division but the islands; the South
  // Atlantic one is also the rep of Florida (12), and the Mountain one lives
  // in the Pacific division.
  for (TDistrict* d : a->District().List()) {
    if (d->ID() == "ISL")
      continue;
    // 06 belongs to PAC, which puts the mtn manager outside the district managed. The other
    // managers live in their district's first territory; front() relies on every division having
    // at least one state.
    TTerritory* home = d->ID() == "mtn" ? byState.value("06") : d->Territory().front();
    TSalesRep* dm = people.Add(std::make_unique<TSalesRep>("DM " + d->ID(), firstZip(home)));
    dm->SetName("Manager " + d->Name());
    dm->SetRoles({rrFirstLineManager});
    dm->SetDistrict(d);
    // Both roles are set in any case, but the territory is taken only if the reps placed above
    // left it vacant, so that no rep is displaced.
    if (d->ID() == "SA") {
      dm->SetRoles({rrRep, rrFirstLineManager});
      if (!byState.value("12")->Rep())
        dm->SetTerritory(byState.value("12"));
    }
  }
  for (TRegion* r : a->Region().List()) {
    if (r->ID() == "2")
      continue;  // the Midwest has no manager
    TDistrict* first = r->Districts().front();
    // Home is the first county of the last territory in the region's first district.
    TSalesRep* rm = people.Add(std::make_unique<TSalesRep>("RM " + r->ID(), firstZip(first->Territory().back())));
    rm->SetName(r->ID() == "4" ? QString("Manager Same") : "Manager " + r->Name());
    rm->SetRoles({rrSecondLineManager});
    rm->SetRegion(r);
  }
  // Someone without a home.
  TSalesRep* nowhere = people.Add(std::make_unique<TSalesRep>("Z Nowhere", nullptr));
  nowhere->SetRoles({rrRep, rrFirstLineManager, rrSecondLineManager});
  return a;
}

TReportWorld& ReportWorld()
{
  // Initialized on first use and kept for the rest of the process. All tests share this object, so
  // a change made by one would show in those that run after it.
  static TReportWorld* world = [] {
    auto* w = new TReportWorld;
    w->fAlignment = BuildReportAlignment();
    return w;
  }();
  return *world;
}

QJsonDocument RunPeerJson(const char* script, const QStringList& args)
{
  // Both checks are non-fatal: after a failed script or a parse error the test is marked failed,
  // yet a document is still returned, possibly a null one. Callers that index into the result
  // should assert its size first.
  const TPeerResult r = RunPeerPython(script, args);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(r.fStdout.toUtf8(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << r.fStdout.left(2000).toStdString();
  return doc;
}
