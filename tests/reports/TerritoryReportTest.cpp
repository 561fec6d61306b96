/*
 * Exports the territory table to .xlsx files and checks the result against the model it was built
 * from. One test reads the sheet back as JSON through Dump and compares it cell by cell. The other
 * has a Python script hand back the cell texts and compares the totals row with sums taken over
 * the rows above it. Both choose the columns and switch on the totals row before calling DoExport.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>

#include "LayoutCheck.h"
#include "ReportFixture.h"
#include "SheetPeer.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/TerritoryTableReport.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"

using reports::TTerritoryTableColumn;
using reports::TTerritoryTableColumnType;
using reports::TTerritoryTableReport;
using reports::kfSummed;
using reports::rtEverything;
using reports::ttcArea;
using reports::ttcCenterLatitude;
using reports::ttcCenterZipcode;
using reports::ttcColor;
using reports::ttcContiguousParts;
using reports::ttcData;
using reports::ttcDistanceToEdge;
using reports::ttcDistrictID;
using reports::ttcID;
using reports::ttcLivesInGeography;
using reports::ttcName;
using reports::ttcOverrideGains;
using reports::ttcRegionName;
using reports::ttcRepID;
using reports::ttcSegment;
using reports::ttcZipcodeCount;

namespace {

class TerritoryReport : public TReportSheetTest {
protected:
  TSalesForceAlignment& A() { return *ReportWorld().fAlignment; }
};

TEST_F(TerritoryReport, EveryKindWithTotalsLaysOutTheSheet)
{
  TTerritoryTableReport report(A(), fPreferences.get());
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  const QString file = fDir.filePath("territories.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr));
  const QJsonObject sheet = Dump(file);

  const int n = A().Territory().Count();
  // Name is the third chosen column: the panes freeze left of D.
  CheckReportLayout(report, sheet, fStyle, n, "Territories", "D2", 1);
  const auto& chosen = report.Report();
  const int m = int(chosen.size());
  // Headings take row 1 and the territories rows 2 to n + 1, so the totals land on row n + 2: with
  // 10 territories, row 12.
  const int last = n + 2;
  EXPECT_EQ(m, int(report.ColumnList().size()));
  // The sheet is expected in ID order. Sorting this local vector leaves the order of the model's
  // own list alone.
  std::vector<TTerritory*> sorted = A().Territory().List();
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });
  for (int c = 1; c <= m; ++c) {
    const TTerritoryTableColumn* column = chosen[std::size_t(c - 1)];
    const TTerritoryTableColumnType kind = column->ColumnType();
    SCOPED_TRACE(column->Title().toStdString());
    const auto cell = [&](int row, int col) { return SheetCell(sheet, row, col); };
    // Values.
    for (int r = 0; r < n; ++r) {
      TTerritory* t = sorted[std::size_t(r)];
      const QJsonObject o = cell(r + 2, c);
      SCOPED_TRACE(t->ID().toStdString());
      // dynamic_cast passes a null pointer through, so a territory without a rep, district or
      // region ends up in the nothing() branches below.
      TSalesRep* rep = dynamic_cast<TSalesRep*>(t->Rep());
      auto* district = dynamic_cast<TDistrict*>(t->District());
      auto* region = district ? dynamic_cast<TRegion*>(district->Region()) : nullptr;
      const QJsonValue v = o["v"];
      const auto text = [&](const QString& s) {
        EXPECT_EQ(o["t"].toString(), "s");
        EXPECT_EQ(v.toString(), s);
      };
      // The tolerance is relative for large values and absolute below 1: an area of 2,000,000 may
      // be off by 0.002, a value of 0.5 by 1e-9.
      const auto number = [&](double x) { EXPECT_NEAR(v.toDouble(), x, 1e-9 * std::max(1.0, std::fabs(x))); };
      // A missing key would read as undefined, not null, so the dump has to list the empty cell
      // explicitly.
      const auto nothing = [&] { EXPECT_TRUE(v.isNull()); };
      switch (kind) {
      case ttcColor:
        EXPECT_EQ(v.toString(), "g");
        EXPECT_EQ(o["font"].toString(), "Webdings");
        EXPECT_EQ(o["fc"].toString(), Hex(t->Color()));
        break;
      case ttcID: text(t->ID()); break;
      case ttcName: text(t->Name()); break;
      case ttcCenterZipcode: text(t->Center()->ID()); break;
      // The model keeps the latitude as a Mercator y, while the sheet shows degrees.
      case ttcCenterLatitude: number(MercatorToLatitude(t->CenterLatitude())); break;
      case ttcDistrictID: district ? text(district->ID()) : nothing(); break;
      case ttcRegionName: region ? text(region->Name()) : nothing(); break;
      case ttcRepID: rep ? text(rep->ID()) : nothing(); break;
      // A distance is expected only for a rep who lives outside the territory; an open territory
      // or a rep at home leaves the cell empty.
      case ttcDistanceToEdge:
        if (rep && !rep->LivesInTerritory())
          number(rep->ToEdgeOfGeography());
        else
          nothing();
        break;
      case ttcLivesInGeography: rep ? number(rep->LivesInTerritory() ? 1 : 0) : nothing(); break;
      // Segment and data kinds can fill several columns, and Index() tells which segment or data
      // field this one shows.
      case ttcSegment: number(t->GetSegmentCount(column->Index())); break;
      case ttcArea: number(t->Area()); break;
      case ttcContiguousParts: number(t->PartsCount()); break;
      case ttcData: number(t->GetData(column->Index())); break;
      case ttcZipcodeCount: number(t->Zipcodes().Count()); break;
      // Kinds without a case get no value comparison in this loop, so a new kind needs its own
      // case here.
      default: break;
      }
    }
  }

  // The red parts rule covers the totals row.
  const int parts = [&] {
    for (int c = 1; c <= m; ++c)
      if (chosen[std::size_t(c - 1)]->ColumnType() == ttcContiguousParts)
        return c;
    return 0;
  }();
  const QString p = TkvXLSFile::ColumnLetters(parts);
  const QJsonArray cf = sheet["cf"].toArray();
  ASSERT_EQ(cf.size(), 1);
  const QJsonObject rule = cf[0].toObject();
  // With the parts in column F and 10 territories the range is F2:F12, and a count of 2 or more
  // turns red.
  EXPECT_EQ(rule["range"].toString(), p + "2:" + p + QString::number(last));
  EXPECT_EQ(rule["type"].toString(), "cellIs");
  EXPECT_EQ(rule["op"].toString(), "greaterThan");
  EXPECT_EQ(rule["formula"].toArray(), QJsonArray{"1"});
  EXPECT_EQ(rule["color"].toString(), "FF0000");
}

TEST_F(TerritoryReport, LibreOfficeTotalsEqualTheColumnSums)
{
  TTerritoryTableReport report(A(), fPreferences.get());
  report.SetTotalsRow(true);
  for (TTerritoryTableColumnType kind : {ttcZipcodeCount, ttcContiguousParts, ttcOverrideGains, ttcArea})
    report.AddToReport(report.GetColumn(kind, -1), -1);
  const QString file = fDir.filePath("totals.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr));
  const TPeerResult r = RunPeerPython(kRecalcPython, {file, fDir.path()}, 240000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  const int n = A().Territory().Count();
  ASSERT_EQ(rows.size(), n + 2);
  // The texts come back formatted, so "1,234" must lose its comma to become 1234, and a dash or an
  // empty cell counts as 0.
  const auto value = [](QString s) {
    s.remove(',');
    return s == "-" || s.isEmpty() ? 0.0 : s.toDouble();
  };
  int summed = 0;
  for (std::size_t c = 0; c < report.Report().size(); ++c) {
    const TTerritoryTableColumnType kind = report.Report()[c]->ColumnType();
    if (!(TTerritoryTableReport::Info(kind).fFlags & kfSummed) || kind == ttcData)
      continue;
    double sum = 0;
    for (int row = 1; row <= n; ++row)
      sum += value(rows[row].toArray()[qsizetype(c)].toString());
    const double total = value(rows[n + 1].toArray()[qsizetype(c)].toString());
    // Adding up displayed texts adds up their rounding. The area allowance is 0.05 for each row
    // plus 0.05 for the total, so 0.55 with 10 territories; the other columns must match almost
    // exactly.
    EXPECT_NEAR(total, sum, kind == ttcArea ? 0.05 * n + 0.05 : 1e-9) << report.Report()[c]->Title().toStdString();
    // Without this, a column of dashes would pass as 0 equal to 0.
    EXPECT_GT(total, 0);
    ++summed;
  }
  // At most four of these columns come from the loop above, so the report's starting columns must
  // supply the rest.
  EXPECT_GE(summed, 6);
  EXPECT_EQ(rows[n + 1].toArray()[1].toString(), "Totals:");
}

}  // namespace
