// The account, personnel and historic reports on the national zip-code
// cells, with the accounts the data load imports from the GeoNames ZIP points
// and people living in and out of their territories.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

#include "LayoutCheck.h"
#include "SheetPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/AccountTableReport.h"
#include "reports/Hierarchy.h"
#include "reports/HistoricZipcodeReport.h"
#include "reports/PersonnelTableReport.h"
#include "support/Random.h"
#include "tests/geography/DataLoadFixture.h"

using reports::TAccountTableColumn;
using reports::TAccountTableColumnType;
using reports::TAccountTableReport;
using reports::THistoricZipcodeAlignment;
using reports::TPersonnelTableReport;
using reports::TerritoryRep;
using reports::atcData;
using reports::atcDistanceToCenter;
using reports::atcDistanceToRep;
using reports::atcTerritoryID;
using reports::ptcDistanceToCenter;
using reports::ptcDistanceToEdge;
using reports::rtCustom;

namespace {

// Both paths are relative to the shared data folder; the tests are skipped when either file is
// absent.
const char kCells[] = "us-zip-voronoi/us_zip_voronoi.shp";
const char kPoints[] = "us-zip-centroids-geonames/US.txt";

// Pairs the headings of the generated accounts table with the fields the import fills. Besides the
// accounts, the territory, district, region and rep columns feed the hierarchy that PlacePeople
// works on. Sales is the data value the account test reads back as GetData(0).
const QMap<QString, TLoadDataElementType> kImported = {
    {"ID", dtAccountID},         {"Name", dtAccountName},   {"City", dtAccountCity},
    {"State", dtAccountState},   {"Zip", dtAccountZipcode}, {"Segment", dtAccountSegment},
    {"Latitude", dtAccountLatitude}, {"Longitude", dtAccountLongitude}, {"Sales", dtAccountData},
    {"Territory", dtTerritoryID}, {"District", dtDistrictID}, {"Region", dtRegionID},
    {"Rep ID", dtRepID},         {"Rep Name", dtRepName}};

// Reads a whole file as UTF-8. A file that can't be opened gives an empty string, with no separate
// error for the caller.
QString ReadText(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// After kMilesPython: the nearest vertex of the cells named for each check
// (the shapefile is argv[3]), scanned in the stored plane (longitude,
// Mercator y) over every ring without its closing point, and its miles from
// the check's point against the sheet's cell.
const char* kEdgePython = R"PY(
import numpy as np
from osgeo import ogr
def mercator(lat):
    phi = -1.553343 if lat < -89 else 1.553343 if lat > 89 else math.radians(lat)
    return math.degrees(math.log(abs(math.tan(phi) + 1 / math.cos(phi))))
wanted = {z for c in checks for z in c.get("zips", [])}
vertices = {}
source = ogr.Open(sys.argv[3])
for feat in source.GetLayer(0):
    code = feat.GetField(0)
    if code not in wanted:
        continue
    g = feat.GetGeometryRef()
    polys = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] if g.GetGeometryName() == "MULTIPOLYGON" else [g]
    pts = []
    for poly in polys:
        for k in range(poly.GetGeometryCount()):
            ring = poly.GetGeometryRef(k)
            pts += [(ring.GetX(i), ring.GetY(i)) for i in range(ring.GetPointCount() - 1)]
    vertices[code] = pts
for c in checks:
    v = ws.cell(row=c["row"], column=c["col"]).value
    if "zips" not in c:
        zeros += 0 if v == 0 else 1
        continue
    pts = np.array([p for z in c["zips"] for p in vertices[z]])
    lat, lon = c["at"]
    d2 = (pts[:, 0] - lon) ** 2 + (np.array([mercator(y) for y in pts[:, 1]]) - mercator(lat)) ** 2
    x, y = pts[int(np.argmin(d2))]
    want = miles((lat, lon), (y, x))
    worst = max(worst, abs(v - want) / want if want else abs(v))
    count += 1
print(json.dumps({"worst": worst, "count": count, "badZeros": zeros}))
)PY";

// The historic sheet's rows as [code, mapped to, territory].
const char* kHistoricPython = R"PY(
import json, sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
types = sorted({c.data_type for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=3) for c in row if c.value is not None})
print(json.dumps({"title": ws.title, "types": types,
                  "rows": [[c.value for c in row] for row in ws.iter_rows(min_row=2, max_row=ws.max_row, max_col=3)]}))
)PY";

// Returns the sheet column, counted from 1, of the first column of this kind, or 0 when the report
// doesn't have it. Callers must rule out 0 before using it as a cell position.
int VoronoiColumnOf(const std::vector<TAccountTableColumn*>& report, TAccountTableColumnType kind)
{
  for (std::size_t c = 0; c < report.size(); ++c)
    if (report[c]->ColumnType() == kind)
      return int(c) + 1;
  return 0;
}

// Builds one project for the whole suite, because the geography, the Python scripts and the import
// would otherwise run again for each test. The static members hold the shared state, and sError
// carries a setup failure into SetUp, where it is reported.
class VoronoiReports : public TReportSheetTest {
protected:
  // Each step needs the one before it: the cells, then the generated tables, then the project on
  // those cells, then the import and finally the people. An early return leaves sProject null, and
  // SetUp then keeps the test bodies from running.
  static void SetUpTestSuite()
  {
    if (!QFileInfo::exists(SharedDataPath(kCells)) || !QFileInfo::exists(SharedDataPath(kPoints)))
      return;
    sGeo = std::make_unique<TVoronoiBaseFile>(SharedDataPath(kCells), 0, 1, 5);
    sDir = std::make_unique<QTemporaryDir>();
    sError = sGeo->fError;
    if (!sError.isEmpty())
      return;
    // The account table of the data-load tests; the retired-code list beside
    // the geography is this test's own.
    const TPeerResult accounts = RunPeerPython(
        ReadText(TestDataPath("dataload/make_accounts.py")),
        {SharedDataPath(kPoints), SharedDataPath(kCells), sDir->filePath("accounts.xlsx"),
         sDir->filePath("unused-old.xlsx"), sDir->filePath("unused-hosts.json")});
    // One script writes both the retired-code list and old.json, the reference answers that the
    // historic test reads later. The list goes into the geography's folder and the answers into
    // sDir.
    const TPeerResult old = RunPeerPython(ReadText(TestDataPath("reports/make_old_list.py")),
                                          {SharedDataPath(kPoints), SharedDataPath(kCells),
                                           sGeo->fDir.filePath("old.xlsx"), sDir->filePath("old.json")});
    // Stays empty when both scripts exit with 0; otherwise it takes the error text of the first
    // one that failed.
    sError = accounts.fExitCode != 0 ? accounts.fStderr : old.fExitCode != 0 ? old.fStderr : QString();
    if (!sError.isEmpty())
      return;
    // Seeding comes before the project is created, so that whatever creation and import draw from
    // this generator repeats from run to run.
    ModelRandom().Seed(TRandomSource::kDefaultSeed);
    sProject = ProjectOn(sGeo->fFileName);
    TLoadDataEvent event(sProject.get(), nullptr, sDir->filePath("accounts.xlsx"));
    // The headings have to be mapped before PreProcessData and Execute, which work from that
    // mapping.
    MapColumns(event, kImported);
    event.PreProcessData();
    event.Execute({});
    PlacePeople(sProject->Alignment());
  }
  // Lets go of the project before the folder and the geography it was built from. Resetting an
  // empty pointer does nothing, so this also works after an early return in the suite setup.
  static void TearDownTestSuite()
  {
    sProject.reset();
    sDir.reset();
    sGeo.reset();
  }
  // A skip or a failed assertion here stops the test body from running, so the tests can call A()
  // without checking that the project exists.
  void SetUp() override
  {
    SKIP_WITHOUT_SHARED_DATA(kCells);
    SKIP_WITHOUT_SHARED_DATA(kPoints);
    ASSERT_TRUE(sError.isEmpty()) << sError.toStdString();
    TReportSheetTest::SetUp();
  }

  // The import leaves the cells unassigned: each account's host cell joins
  // the account's territory unless another has it. The first person of one
  // region manages it, the first of each of three districts manages that;
  // they and every third person live in a cell picked across the country,
  // the others at their territory's centre.
  static void PlacePeople(TSalesForceAlignment& a)
  {
    TAlignmentZipcodes& zips = a.Zipcode();
    // The first account in list order claims its cell. If accounts of territories T1 and T2 share
    // a cell and the T1 account comes first, the cell stays with T1.
    for (const auto& acc : a.Account().AccountList())
      if (TZipcode* z = acc->HostZip(); z && acc->Territory() && !z->Territory())
        acc->Territory()->AssignZips(z, false, nullptr, false);
    // Has to follow the assignments, because the centres depend on the cells a territory holds and
    // the loop below reads them.
    a.Territory().CalculateCenters();
    const std::vector<TSalesRep*> people = a.Rep().List();
    std::set<const TDistrict*> managed;
    bool regionManaged = false;
    for (std::size_t i = 0; i < people.size(); ++i) {
      TSalesRep* p = people[i];
      TTerritory* t = p->Territory();
      bool manager = false;
      if (auto* d = t ? static_cast<TDistrict*>(t->District()) : nullptr) {
        // The person who gets the region skips the district branch, so that district isn't marked
        // as managed and a later person can still take it.
        if (auto* r = static_cast<TRegion*>(d->Region()); r && !regionManaged) {
          p->SetRoles({rrRep, rrFirstLineManager, rrSecondLineManager});
          p->SetRegion(r);
          regionManaged = manager = true;
        } else if (managed.size() < 3 && managed.insert(d).second) {
          // Reached only when the insert added a new district, so a second person of the same
          // district stays a plain rep. The size is tested first, which keeps a fourth district
          // out of the set.
          p->SetRoles({rrRep, rrFirstLineManager});
          p->SetDistrict(d);
          manager = true;
        }
      }
      // Managers and every third person, starting with the first, live away. So does a person
      // without a territory, or whose territory has no centre to live at.
      const bool away = i % 3 == 0 || manager || !t || !t->Center();
      // The multiplier scatters neighbouring indices over the list while keeping the choice
      // repeatable. With 30,000 cells, person 3 gets cell 23757 and person 6 gets 47514 - 30000 =
      // 17514. The list must not be empty, as the remainder divides by its size.
      TZipcode* home = away ? zips.Zipcode(std::int32_t((i * 7919) % std::size_t(zips.Count()))) : t->Center();
      p->SetHostZip(home);
      // The point is set along with the host cell so that the two agree. The latitude stays a
      // Mercator y, as the model stores it, and the tests convert it when they need degrees.
      p->SetLatitude(home->Location().Latitude());
      p->SetLongitude(home->Location().Longitude());
    }
  }

  // Valid only once the suite setup has created the project.
  static TSalesForceAlignment& A() { return sProject->Alignment(); }

  static std::unique_ptr<TVoronoiBaseFile> sGeo;
  static std::unique_ptr<QTemporaryDir> sDir;
  static std::unique_ptr<TProject> sProject;
  static QString sError;
};

std::unique_ptr<TVoronoiBaseFile> VoronoiReports::sGeo;
std::unique_ptr<QTemporaryDir> VoronoiReports::sDir;
std::unique_ptr<TProject> VoronoiReports::sProject;
QString VoronoiReports::sError;

// Checks the account sheet row by row against the model, then leaves the distances to a Python
// script that works them out from coordinates. The export asks for more rows than there are
// accounts, which also tests the padding above the totals.
TEST_F(VoronoiReports, AccountSheetOfTheImportedAccounts)
{
  ASSERT_GT(A().Account().Count(), 1000);
  TAccountTableReport report(A(), fPreferences.get());
  report.SetReportType(rtCustom);
  report.AddToReport(report.GetColumn(atcDistanceToCenter, -1), -1);
  report.AddToReport(report.GetColumn(atcDistanceToRep, -1), -1);
  report.SetTotalsRow(true);
  std::vector<TAccount*> sorted;
  for (const auto& acc : A().Account().AccountList())
    sorted.push_back(acc.get());
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });
  // Asks for three more rows than there are accounts. With 1,200 accounts the minimum is 1203:
  // accounts fill rows 2 to 1201, rows 1202 to 1204 stay blank, and the totals go to row 1205.
  const int n = int(sorted.size()), minimum = n + 3;
  const QString file = fDir.filePath("accounts.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr, minimum));
  const QJsonObject sheet = Dump(file);
  CheckReportLayout(report, sheet, fStyle, minimum, A().Account().AccountPlural(), "C2", 1);

  const int cc = VoronoiColumnOf(report.Report(), atcDistanceToCenter), rc = VoronoiColumnOf(report.Report(), atcDistanceToRep);
  const int tc = VoronoiColumnOf(report.Report(), atcTerritoryID), dc = VoronoiColumnOf(report.Report(), atcData);
  // The product is 0 as soon as one of the four columns is missing.
  ASSERT_GT(cc * rc * tc * dc, 0);
  // The last section of the mask shows a zero distance as a dash.
  EXPECT_EQ(SheetCell(sheet, 2, cc)["nf"].toString(), "#,##0.0;-#,##0.00;-");
  EXPECT_EQ(SheetCell(sheet, 2, rc)["nf"].toString(), "#,##0.0;-#,##0.00;-");
  // Converts miles to the unit the model uses: 10 miles stay 10, or become 16.09344 kilometres.
  const double k = A().Zipcode().Miles() ? 1.0 : 1.609344;
  QJsonArray checks;
  int outside = 0;
  double sales = 0;
  for (int r = 0; r < n; ++r) {
    const TAccount* acc = sorted[std::size_t(r)];
    SCOPED_TRACE(acc->ID().toStdString());
    // Stops at the first wrong ID, since the model and the sheet would be out of step for the rows
    // that follow.
    ASSERT_EQ(SheetCell(sheet, r + 2, 1)["v"].toString(), acc->ID());
    EXPECT_EQ(SheetCell(sheet, r + 2, dc)["v"].toDouble(), acc->GetData(0));
    sales += acc->GetData(0);
    // Points go to the script as latitude and longitude in degrees, so the stored Mercator y is
    // converted first.
    const QJsonArray at{MercatorToLatitude(acc->Latitude()), acc->Longitude()};
    QJsonObject center{{"row", r + 2}, {"col", cc}, {"k", k}, {"at", at}};
    QJsonObject rep{{"row", r + 2}, {"col", rc}, {"k", k}, {"at", at}};
    // The "to" point is added only when the territory has a centre or a rep to measure to. An
    // account without a territory sends both checks without one.
    if (TTerritory* t = acc->Territory()) {
      EXPECT_EQ(SheetCell(sheet, r + 2, tc)["v"].toString(), t->ID());
      if (const TZipcode* c = t->Center())
        center["to"] = QJsonArray{MercatorToLatitude(c->Location().Latitude()), c->Location().Longitude()};
      if (const TSalesRep* p = TerritoryRep(t))
        rep["to"] = QJsonArray{MercatorToLatitude(p->Latitude()), p->Longitude()};
    } else {
      ++outside;
      EXPECT_TRUE(SheetCell(sheet, r + 2, tc)["v"].isNull());
    }
    checks.append(center);
    checks.append(rep);
  }
  // Makes sure the import left enough accounts without a territory to exercise the branch above.
  EXPECT_GT(outside, 10);
  for (int r = n + 2; r <= minimum + 1; ++r)
    EXPECT_TRUE(SheetCell(sheet, r, 1)["v"].isNull()) << r;
  EXPECT_EQ(SheetCell(sheet, minimum + 2, 1)["v"].toString(), "Totals:");
  const QString letter = TkvXLSFile::ColumnLetters(dc);
  // The sum runs through the blank rows as well: with a minimum of 1203 and the data in column F,
  // it is =sum(F2:F1204).
  EXPECT_EQ(SheetCell(sheet, minimum + 2, dc)["v"].toString(),
            "=sum(" + letter + "2:" + letter + QString::number(minimum + 1) + ")");
  EXPECT_GT(sales, 0);

  const QJsonObject check = CheckDistances(file, checks);
  EXPECT_LT(check["worst"].toDouble(), 1e-9);
  // Each account adds two checks, so a count above n can't come from one distance column alone.
  EXPECT_GT(check["count"].toInt(), n);
  EXPECT_EQ(check["badZeros"].toInt(), 0);
}

// Compares the reported edge distances with a plain scan over the cell vertices in kEdgePython.
// The scan picks the nearest vertex in the stored plane and only then measures the miles to it.
TEST_F(VoronoiReports, PersonnelEdgeDistancesAgreeWithANearestVertexScan)
{
  TPersonnelTableReport report(A(), fPreferences.get());
  report.SetReportType(rtCustom);
  report.AddToReport(ptcDistanceToEdge, -1);
  report.AddToReport(ptcDistanceToCenter, -1);
  std::vector<TSalesRep*> sorted = A().Rep().List();
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });
  const QString file = fDir.filePath("people.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr, 0));
  int ec = 0;
  for (std::size_t c = 0; c < report.Report().size(); ++c)
    if (report.Report()[c]->ColumnType() == ptcDistanceToEdge)
      ec = int(c) + 1;
  ASSERT_GT(ec, 0);

  QJsonArray checks;
  int managers = 0;
  for (std::size_t r = 0; r < sorted.size(); ++r) {
    const TSalesRep* p = sorted[r];
    // A check left without "zips" tells the script that the cell must hold exactly 0; an empty
    // cell counts as a bad zero too.
    QJsonObject check{{"row", int(r) + 2}, {"col", ec}};
    if (p->Territory() && !p->LivesInGeography()) {
      // The cells of the person's region, else district, else territory.
      std::vector<const TTerritory*> territories;
      // The region is asked for first because it covers the widest area: a region manager is
      // measured against the cells of all its districts, not just of one territory.
      if (const TRegion* region = p->Region()) {
        ++managers;
        for (const TDistrict* d : region->Districts())
          territories.insert(territories.end(), d->Territory().begin(), d->Territory().end());
      } else if (const TDistrict* d = p->District()) {
        ++managers;
        territories.assign(d->Territory().begin(), d->Territory().end());
      } else {
        territories.push_back(p->Territory());
      }
      QJsonArray zips;
      // The script pools the vertices of all these cells and looks for the nearest one among them.
      for (const TTerritory* t : territories)
        t->Zipcodes().ForEach([&](const TZipcode* z) { zips.append(z->ID()); });
      check["zips"] = zips;
      check["at"] = QJsonArray{MercatorToLatitude(p->Latitude()), p->Longitude()};
    }
    checks.append(check);
  }
  // PlacePeople gives a region to one person at most, so a count of two or more should take in a
  // district manager as well.
  EXPECT_GE(managers, 2);
  const QJsonObject result = RunDistancePeer(kEdgePython, file, checks, {SharedDataPath(kCells)});
  EXPECT_LT(result["worst"].toDouble(), 1e-9);
  // A worst error of 0 would mean little if hardly anyone had been measured, so more than ten real
  // distances are required.
  EXPECT_GT(result["count"].toInt(), 10);
  EXPECT_EQ(result["badZeros"].toInt(), 0);
}

// Exports the historic sheet twice. The first run is compared with the reference answers, the
// second with the first, so the mapping must be both right and repeatable.
TEST_F(VoronoiReports, HistoricCodesMapToTheCellShapelyFindsInFileOrder)
{
  ASSERT_TRUE(THistoricZipcodeAlignment::IsPossible(A()));
  QFile f(sDir->filePath("old.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject reference = QJsonDocument::fromJson(f.readAll()).object();
  const QJsonArray expected = reference["expected"].toArray();
  EXPECT_GT(reference["rows"].toInt(), 4000);
  ASSERT_GT(expected.size(), 3000);

  QJsonArray first;
  for (int run = 0; run < 2; ++run) {
    const QString file = fDir.filePath(QString("historic%1.xlsx").arg(run));
    THistoricZipcodeAlignment::ExportReport(A(), file);
    const QJsonObject sheet = RunPeerJson(kHistoricPython, {file}).object();
    EXPECT_EQ(sheet["title"].toString(), "Historic");
    // The list covers the headings and the filled cells of the first three columns. Text alone is
    // accepted, as a zip code stored as a number would lose its leading zeros.
    EXPECT_EQ(sheet["types"].toArray(), QJsonArray{"s"});
    const QJsonArray rows = sheet["rows"].toArray();
    // The second run needs no check against the reference, because equality with the first run's
    // rows already implies it.
    if (run == 1) {
      EXPECT_EQ(rows, first);
      break;
    }
    first = rows;
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QJsonArray row = rows[i].toArray(), want = expected[i].toArray();
      // Order matters here, so the first code out of place ends the test. Row i of the list is
      // sheet row i + 2, below the heading.
      ASSERT_EQ(row[0].toString().toStdString(), want[0].toString().toStdString()) << "row " << i + 2;
      // The reference lists the cells it accepts for a code, and a match with one of them is
      // enough.
      EXPECT_TRUE(want[1].toArray().contains(row[1])) << row[0].toString().toStdString();
      const TZipcode* mapped = A().Zipcode().Zipcode(row[1].toString());
      ASSERT_NE(mapped, nullptr);
      // An unassigned cell leaves the third column empty, which reads back as an empty string.
      EXPECT_EQ(row[2].toString(), mapped->Territory() ? mapped->Territory()->ID() : QString());
    }
  }
}

}  // namespace
