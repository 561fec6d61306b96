/*
 * Tests the account table report: which columns it holds and how they are titled, how it sorts,
 * how it reads its JSON properties and what its exported xlsx sheet contains. Cases that leave the
 * model's structure alone share one alignment, while those that unassign an account or change data
 * definitions build their own, so their edits cannot reach other tests. Exported files are dumped
 * back to JSON and compared with values taken from the model. Distances are not recomputed here;
 * their coordinates go to a separate check together with the file.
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
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/PersonnelList.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/AccountTableReport.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"

using reports::TAccountTableColumn;
using reports::TAccountTableColumnType;
using reports::TAccountTableReport;
using reports::TerritoryRep;
using reports::atcCity;
using reports::atcData;
using reports::atcDistanceToCenter;
using reports::atcDistanceToRep;
using reports::atcID;
using reports::atcName;
using reports::atcOverride;
using reports::atcRMName;
using reports::atcSegment;
using reports::atcState;
using reports::atcStreet;
using reports::atcStreet2;
using reports::atcTerritoryID;
using reports::atcTerritoryName;
using reports::atcZipcode;
using reports::rtEverything;

namespace {


class AccountReport : public TReportSheetTest {
protected:
  // Refers to the shared alignment, so a test that changes assignments or definitions must call
  // BuildReportAlignment() instead.
  TSalesForceAlignment& A() { return *ReportWorld().fAlignment; }
  // Converts a position in Report() to a one-based sheet column, so index 2 gives 3. The first
  // match wins, which matters for atcData because it can occur several times. A result of 0 means
  // the report lacks that kind.
  int ColumnOf(const TAccountTableReport& report, TAccountTableColumnType kind)
  {
    for (std::size_t c = 0; c < report.Report().size(); ++c)
      if (report.Report()[c]->ColumnType() == kind)
        return int(c) + 1;
    return 0;
  }
};

// Returns plain pointers in list order. The alignment keeps ownership, so the result must not
// outlive it.
std::vector<TAccount*> Accounts(const TSalesForceAlignment& a)
{
  std::vector<TAccount*> list;
  for (const auto& acc : a.Account().AccountList())
    list.push_back(acc.get());
  return list;
}

TEST_F(AccountReport, StandardSetAndTitles)
{
  TAccountTableReport report(A(), fPreferences.get());
  std::vector<TAccountTableColumnType> kinds;
  // Neighbouring columns of one kind collapse into a single entry, so the comparison does not
  // depend on how many numeric data elements exist. A kind that came back later, after a different
  // one, would still show up twice.
  for (const auto* column : report.Report())
    if (kinds.empty() || kinds.back() != column->ColumnType())
      kinds.push_back(column->ColumnType());
  const std::vector<TAccountTableColumnType> expected = {atcID,   atcName,    atcStreet,      atcStreet2,
                                                         atcCity, atcState,   atcZipcode,     atcSegment,
                                                         atcTerritoryID, atcTerritoryName, atcData};
  EXPECT_EQ(kinds, expected);
  const QString unit = A().Zipcode().Miles() ? "miles)" : "km)";
  // The distance and override columns are absent from the standard report checked above, yet
  // GetColumn still finds them. Index -1 goes with kinds that have no data element; atcData takes
  // a position instead.
  EXPECT_EQ(report.GetColumn(atcDistanceToCenter, -1)->Title(), "Distance to Center (" + unit);
  EXPECT_EQ(report.GetColumn(atcDistanceToRep, -1)->Title(), "Distance to " + A().Rep().RepsCalled() + " (" + unit);
  EXPECT_EQ(report.GetColumn(atcOverride, -1)->Title(), "Overide");
  const TAccountTableColumn* data = report.GetColumn(atcData, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->FullTitle(), "Numeric Data: " + data->Title());
  EXPECT_TRUE(report.Integrity());
}

TEST_F(AccountReport, EveryKindPaddedWithTotalsAndDistances)
{
  TAccountTableReport report(A(), fPreferences.get());
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  const std::vector<TAccount*> accounts = Accounts(A());
  const int n = int(accounts.size());
  // Six more rows than accounts forces padding. With 10 accounts the minimum is 16: data fills
  // rows 2 to 11, padding rows 12 to 17, and the totals land in row 18.
  const int minimum = n + 6;
  const QString file = fDir.filePath("accounts.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr, minimum));
  const QJsonObject sheet = Dump(file);
  CheckReportLayout(report, sheet, fStyle, minimum, A().Account().AccountPlural(), "C2", 1);

  // The sheet is expected in ID order, while the account list has its own order, so a sorted copy
  // supplies the account for each row.
  std::vector<TAccount*> sorted = accounts;
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });
  const int cc = ColumnOf(report, atcDistanceToCenter), rc = ColumnOf(report, atcDistanceToRep);
  // Both columns must exist before their numbers are used, since 0 is no valid sheet column.
  ASSERT_GT(cc, 0);
  ASSERT_GT(rc, 0);
  // Factor from miles to the unit of the sheet: 1 for miles, 1.609344 kilometres to the mile
  // otherwise.
  const double k = A().Zipcode().Miles() ? 1.0 : 1.609344;
  QJsonArray rows;
  for (int r = 0; r < n; ++r) {
    TAccount* acc = sorted[std::size_t(r)];
    EXPECT_EQ(SheetCell(sheet, r + 2, 1)["v"].toString(), acc->ID());
    EXPECT_EQ(SheetCell(sheet, r + 2, ColumnOf(report, atcSegment))["v"].toString(),
              acc->Segment().isEmpty() ? "Unassigned" : acc->Segment());
    // Latitude passes through MercatorToLatitude while longitude is used as stored. The target
    // points below need the same treatment, or the two ends of a distance would not share one
    // coordinate system.
    const QJsonArray at{MercatorToLatitude(acc->Latitude()), acc->Longitude()};
    QJsonObject center{{"row", r + 2}, {"col", cc}, {"k", k}, {"at", at}};
    QJsonObject rep{{"row", r + 2}, {"col", rc}, {"k", k}, {"at", at}};
    // An entry gets "to" only if there is a center or a rep to measure to. Both entries are
    // appended regardless, so an account without a territory still has its two cells looked at.
    if (TTerritory* t = acc->Territory()) {
      if (TZipcode* c = t->Center())
        center["to"] = QJsonArray{MercatorToLatitude(c->Location().Latitude()), c->Location().Longitude()};
      if (TSalesRep* p = TerritoryRep(t))
        rep["to"] = QJsonArray{MercatorToLatitude(p->Latitude()), p->Longitude()};
    } else {
      EXPECT_TRUE(SheetCell(sheet, r + 2, ColumnOf(report, atcTerritoryID))["v"].isNull());
    }
    rows.append(center);
    rows.append(rep);
  }
  // Padding rows are empty.
  for (int r = n + 2; r <= minimum + 1; ++r)
    EXPECT_TRUE(SheetCell(sheet, r, 1)["v"].isNull()) << r;
  EXPECT_EQ(SheetCell(sheet, minimum + 2, 1)["v"].toString(), "Totals:");
  // The third section of the number format applies to zero, so a zero distance is displayed as a
  // dash.
  EXPECT_EQ(SheetCell(sheet, 2, cc)["nf"].toString(), "#,##0.0;-#,##0.00;-");

  const QJsonObject check = CheckDistances(file, rows);
  EXPECT_LT(check["worst"].toDouble(), 1e-9);
  // Each distance column supplies n entries, so a count above n cannot come from one column alone.
  EXPECT_GT(check["count"].toInt(), n);
  EXPECT_EQ(check["badZeros"].toInt(), 0);
}

TEST_F(AccountReport, DistanceSortWorksWithoutItsColumn)
{
  TAccountTableReport report(A(), fPreferences.get());
  // Precondition of the test: with no such column in the report, the sort has to obtain the
  // distances itself.
  ASSERT_EQ(ColumnOf(report, atcDistanceToRep), 0);
  for (bool ascending : {true, false}) {
    report.SetSortType(atcDistanceToRep);
    report.SetSortAscending(ascending);
    const auto rows = report.SortedItems(nullptr);
    ASSERT_EQ(rows.size(), A().Account().AccountList().size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // The sort leaves its key in TagValue, so comparing neighbours proves the order. Equal
      // distances are allowed.
      const double a = rows[i - 1]->TagValue(), b = rows[i]->TagValue();
      ASSERT_TRUE(ascending ? a <= b : a >= b) << i;
    }
    // A list of nothing but zeros would pass the order check too. The largest value, last when
    // ascending and first when descending, must therefore be positive.
    EXPECT_GT(ascending ? rows.back()->TagValue() : rows.front()->TagValue(), 0);
  }
}

TEST_F(AccountReport, AnUnassignedAccountSortsFirstAndKeepsZeroDistances)
{
  auto a = BuildReportAlignment();
  // The account at this index must have a territory to begin with, because the next step goes
  // through it to unassign the account.
  TAccount* loose = a->Account().AccountList()[3].get();
  loose->Territory()->UnassignAccounts(loose);
  ASSERT_EQ(loose->Territory(), nullptr);
  TAccountTableReport report(*a, fPreferences.get());
  for (TAccountTableColumnType kind : {atcTerritoryName, atcRMName}) {
    report.SetSortType(kind);
    report.SetSortAscending(true);
    auto rows = report.SortedItems(nullptr);
    // Without a territory there is no territory name or manager to sort by, and the account is
    // expected ahead of those that have one. Reversing the direction moves it to the end.
    EXPECT_EQ(rows.front(), loose);
    report.SetSortAscending(false);
    rows = report.SortedItems(nullptr);
    EXPECT_EQ(rows.back(), loose);
  }
  const auto all = Accounts(*a);
  for (TAccountTableColumnType kind : {atcDistanceToCenter, atcDistanceToRep}) {
    // A stale 5 is planted first, so the zero expected below can only appear if CalculateDistances
    // writes it instead of skipping the account.
    loose->SetTagValue(5);
    report.CalculateDistances(all, kind);
    EXPECT_EQ(loose->TagValue(), 0);
  }
}

// A data column follows its element by position; one whose element loses
// account scope leaves both lists and a sort on it falls back to ID.
TEST_F(AccountReport, DataColumnsFollowTheirElements)
{
  auto a = BuildReportAlignment();
  TDataDefinition& dd = a->DataDefinition();
  ASSERT_EQ(dd.AccountDataCount(false), 2);
  // Element 0 holds 1 and element 1 holds 11 for each account, so an exported value reveals which
  // element it came from, whatever the row.
  for (std::int32_t g = 0; g < 2; ++g)
    for (const auto& acc : a->Account().AccountList())
      acc->SetData(g, 10 * g + 1);
  TAccountTableReport report(*a, fPreferences.get());
  report.SetSortType(atcData);
  // The sort is tied to element 0, the one about to lose its account scope.
  report.SetSortIndex(report.GetColumn(atcData, 0)->GlobalIndex());
  ASSERT_EQ(report.SortIndex(), 0);

  dd.GetData(0)->SetDataScope(desZipcode);
  report.Update();
  // Position and global index now differ: the surviving column moves up to position 0 but still
  // points at element 1, and position 1 is empty.
  ASSERT_NE(report.GetColumn(atcData, 0), nullptr);
  EXPECT_EQ(report.GetColumn(atcData, 0)->GlobalIndex(), 1);
  EXPECT_EQ(report.GetColumn(atcData, 1), nullptr);
  for (const auto* c : report.Report()) {
    if (c->ColumnType() == atcData) {
      EXPECT_EQ(c->GlobalIndex(), 1);
    }
  }
  EXPECT_TRUE(report.Integrity());
  const auto rows = report.SortedItems(nullptr);
  // The fallback is stored in the report and not just applied to this one call, so SortType() no
  // longer returns the atcData set earlier.
  EXPECT_EQ(report.SortType(), atcID);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto* x, auto* y) { return x->ID() < y->ID(); }));

  // The sheet fills the remaining column from its own element.
  const QString file = fDir.filePath("data.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr));
  const QJsonObject sheet = Dump(file);
  const int c = ColumnOf(report, atcData);
  ASSERT_GT(c, 0);
  EXPECT_EQ(SheetCell(sheet, 1, c)["v"].toString(), dd.GetData(1)->Name());
  EXPECT_DOUBLE_EQ(SheetCell(sheet, 2, c)["v"].toDouble(), 11);

  // Deleting an element through the configuration: its column goes.
  report.ConfigureNumericData({0});
  EXPECT_EQ(report.GetColumn(atcData, 0), nullptr);
}

TEST_F(AccountReport, JsonAppendsMissingKindsAndSkipsDataWithoutAField)
{
  // Only two account data elements exist, so index 9 matches none and its entries are dropped from
  // both lists, while index 1 is kept.
  TAccountTableReport report(A(), fPreferences.get());
  const TJsonDocument doc = JsonParse(R"({"Report Type": "rtCustom", "Sort Type": "atcCity", "Totals Row": true,
      "Columns": [{"Type": "atcID"}, {"Type": "atcData", "Index": 9}, {"Type": "atcData", "Index": 1}],
      "Report": [{"Type": "atcData", "Index": 1}, {"Type": "atcCity"}, {"Type": "atcData", "Index": 9}]})");
  report.ReadProperties(doc);
  EXPECT_TRUE(report.Integrity());
  // Not each kind absent from "Columns" is appended: the segment column stays out, whereas
  // atcRMName is added.
  EXPECT_EQ(report.GetColumn(atcSegment, -1), nullptr);
  EXPECT_NE(report.GetColumn(atcRMName, -1), nullptr);
  EXPECT_EQ(report.GetColumn(atcData, 9), nullptr);
  // Three entries minus the one with index 9 leaves two, in the order of the document: the data
  // column, then the city.
  ASSERT_EQ(report.Report().size(), 2u);
  EXPECT_EQ(report.Report()[1]->ColumnType(), atcCity);
  // The document gives no sort direction, and that is expected to read as descending.
  EXPECT_FALSE(report.SortAscending());
  EXPECT_TRUE(report.TotalsRow());
  // The ID column, one data column and 25 appended ones make 27.
  EXPECT_EQ(report.ColumnList().size(), 1u + 1u + 25u);
}

}  // namespace
