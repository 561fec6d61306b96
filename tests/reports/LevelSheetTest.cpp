/*
 * Exports territory, district and region tables to real workbooks, dumps them through a peer
 * script and compares the cells with the alignment behind them. Tests that rename things, switch
 * units or change data flags build an alignment of their own, so that nothing leaks into the one
 * shared through ReportWorld. Column positions are looked up by kind, not written as fixed numbers
 * where the set of columns varies, so a lookup is good only until the report's columns change.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>

#include "LayoutCheck.h"
#include "ReportFixture.h"
#include "SheetPeer.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "reports/DistrictTableReport.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

using reports::TAlignmentStatistics;
using reports::TDistrictTableReport;
using reports::TRegionTableReport;
using reports::TTerritoryTableReport;
using reports::dtcData;
using reports::dtcID;
using reports::dtcLivesInGeography;
using reports::dtcRepsInDistrict;
using reports::dtcTerritoryCount;
using reports::dtcTotalAccounts;
using reports::rtCustom;
using reports::rtEverything;
using reports::rtcDistrictCount;
using reports::rtcID;
using reports::rtcLivesInGeography;
using reports::rtcRMName;
using reports::rtcRepsInRegion;
using reports::ttcArea;
using reports::ttcColor;
using reports::ttcData;
using reports::ttcDistanceToEdge;
using reports::ttcID;
using reports::ttcName;
using reports::ttcRegionName;
using reports::ttcSegment;

namespace {

class LevelSheet : public ::testing::Test {
protected:
  void SetUp() override
  {
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  }
  TSalesForceAlignment& A() { return *ReportWorld().fAlignment; }
  // Without a list argument a null pointer goes to DoExport, which means all items, whereas an
  // empty list means none. EXPECT is used here because ASSERT returns without a value and so does
  // not compile in a function that returns an object.
  template <class TReport, class TList = typename TReport::TItemList>
  QJsonObject Export(TReport& report, const QString& name, const TList* list = nullptr)
  {
    const QString file = fDir.filePath(name);
    EXPECT_TRUE(report.DoExport(file, fStyle, list));
    return RunPeerJson(kSheetDumpPython, {file}).object();
  }
  static QJsonObject Cell(const QJsonObject& sheet, int row, int col) { return SheetCell(sheet, row, col); }
  static QStringList Header(const QJsonObject& sheet)
  {
    QStringList titles;
    for (const QJsonValue& c : sheet["cells"].toArray()[0].toArray())
      titles << c.toObject()["v"].toString();
    return titles;
  }

  // Declared before fPreferences and therefore destroyed after it, so the folder outlives the
  // object that was given paths to files inside it.
  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;
  TColorStyle fStyle{RGBColor(112, 48, 160)};
};

// The decltype picks up the kind enum of whichever report is passed, so one template serves all
// three levels. The result counts from 1 like the sheet, and 0 means the kind is not among the
// chosen columns. Of kinds that occur several times, such as segments and data, the first is
// found.
template <class TReport> int ColumnOf(const TReport& report, decltype(report.SortType()) kind)
{
  for (std::size_t c = 0; c < report.Report().size(); ++c)
    if (report.Report()[c]->ColumnType() == kind)
      return int(c) + 1;
  return 0;
}

TEST_F(LevelSheet, DistrictSheetSumsTerritoriesButNotHeadCounts)
{
  TDistrictTableReport report(A(), fPreferences.get());
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  // Set before the export, because the checks of row 2 below depend on this order.
  report.SetSortType(dtcLivesInGeography);
  const QJsonObject sheet = Export(report, "districts.xlsx");
  const int n = A().District().Count();
  CheckReportLayout(report, sheet, fStyle, n, "Districts", "D2", 1);
  EXPECT_TRUE(sheet["cf"].toArray().isEmpty());
  const int count = ColumnOf(report, dtcTerritoryCount), reps = ColumnOf(report, dtcRepsInDistrict);
  const int lives = ColumnOf(report, dtcLivesInGeography), id = ColumnOf(report, dtcID);
  const QString L = TkvXLSFile::ColumnLetters(count);
  EXPECT_EQ(Cell(sheet, n + 2, count)["v"].toString(), "=sum(" + L + "2:" + L + QString::number(n + 1) + ")");
  EXPECT_TRUE(Cell(sheet, n + 2, reps)["v"].isNull());
  EXPECT_EQ(Cell(sheet, 2, reps)["nf"].toString(), "#,##0;-#,##0;-");
  // The sections of a number format stand for positive, negative and zero. A cell holding 1
  // therefore shows Yes, 0 shows a red No and a negative number a red ERROR, while the cell itself
  // stays a number.
  EXPECT_EQ(Cell(sheet, 2, lives)["nf"].toString(), "\"Yes\";[RED]\"ERROR\";[RED]\"No\"");
  // The Mountain manager lives in the Pacific division: a red No, first in
  // the ascending sort; the islands have no manager and sort with the Yes.
  EXPECT_EQ(Cell(sheet, 2, id)["v"].toString(), "mtn");
  EXPECT_EQ(Cell(sheet, 2, lives)["v"].toInt(), 0);
  for (int r = 3; r <= n + 1; ++r) {
    // An empty cell has to be tested with isNull(), since toInt() would turn it into 0, the value
    // of a No.
    const QJsonObject o = Cell(sheet, r, lives);
    if (Cell(sheet, r, id)["v"].toString() == "ISL")
      EXPECT_TRUE(o["v"].isNull());
    else
      EXPECT_EQ(o["v"].toInt(), 1) << r;
  }
  // Head counts: per district, the reps living in its territories.
  for (int r = 2; r <= n + 1; ++r) {
    // The district is found through the ID in the row itself, so these checks hold for any sort
    // order.
    const TDistrict* d = A().District().Find(Cell(sheet, r, id)["v"].toString());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Cell(sheet, r, reps)["v"].toInt(), TAlignmentStatistics::PeopleInDistrict(A(), d, rrRep));
    EXPECT_EQ(Cell(sheet, r, count)["v"].toInt(), d->TerritoryCount());
  }
}

TEST_F(LevelSheet, RegionSheetKeepsHeadCountsInTheDefaultFormat)
{
  TRegionTableReport report(A(), fPreferences.get());
  // A new report starts with the standard set, so this export has to come before the switch to
  // rtEverything.
  const QJsonObject standard = Export(report, "regions-standard.xlsx");
  EXPECT_EQ(standard["title"].toString(), "Regions");
  // NameIsID is off in the fixture: manager ID and name, the district count,
  // segments, total accounts and data.
  EXPECT_EQ(Header(standard).join('|'), "Color|Region ID|Region Name|Region Manager ID|Region Manager Name|"
                                        "District Count|Unassigned|Clinic|Retail|Total Accounts|UNEMP_RATE|Counties");
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  const QJsonObject sheet = Export(report, "regions.xlsx");
  const int n = A().Region().Count();
  CheckReportLayout(report, sheet, fStyle, n, "Regions", "D2", 1);
  const int reps = ColumnOf(report, rtcRepsInRegion), districts = ColumnOf(report, rtcDistrictCount);
  // The district sheet gives its head count the format with a dash for zero; here the head count
  // stays General and only the district count uses that format.
  EXPECT_EQ(Cell(sheet, 2, reps)["nf"].toString(), "General");
  EXPECT_EQ(Cell(sheet, 2, districts)["nf"].toString(), "#,##0;-#,##0;-");
  EXPECT_TRUE(Cell(sheet, n + 2, reps)["v"].isNull());
  // Colour comes first in the set, which puts the region ID, and with it the label of the totals
  // row, in column 2.
  EXPECT_EQ(Cell(sheet, n + 2, 2)["v"].toString(), "Totals:");
  // The Midwest has no manager.
  const int lives = ColumnOf(report, rtcLivesInGeography), rmName = ColumnOf(report, rtcRMName);
  for (int r = 2; r <= n + 1; ++r)
    if (Cell(sheet, r, 2)["v"].toString() == "2") {
      EXPECT_TRUE(Cell(sheet, r, lives)["v"].isNull());
      EXPECT_TRUE(Cell(sheet, r, rmName)["v"].isNull());
    }
}

TEST_F(LevelSheet, StandardSetsFollowTheLevelFilters)
{
  // An alignment without districts, regions or people.
  TSalesForceAlignment empty;
  // Column titles are put together from these words: "District Manager" gives "District Manager
  // ID" and "District Manager Name".
  empty.Rep().SetRepsCalled("Rep");
  empty.Rep().SetDMsCalled("District Manager");
  empty.Rep().SetRMsCalled("Region Manager");
  // The titles expected at each level for one setting of NameIsID. With it on, the ID column of
  // the person drops out and only the name remains.
  struct TCase {
    bool fNameIsID;
    QStringList fTerritory, fDistrict, fRegion;
  };
  const std::vector<TCase> cases = {
      {true, {"Color", "Territory ID", "Territory Name", "Rep Name", "Total Accounts"},
       {"Color", "District ID", "District Name", "District Manager Name", "Territory Count", "Total Accounts"},
       {"Color", "Region ID", "Region Name", "Region Manager Name", "District Count", "Total Accounts"}},
      {false, {"Color", "Territory ID", "Territory Name", "Rep ID", "Rep Name", "Total Accounts"},
       {"Color", "District ID", "District Name", "District Manager ID", "District Manager Name", "Territory Count",
        "Total Accounts"},
       {"Color", "Region ID", "Region Name", "Region Manager ID", "Region Manager Name", "District Count",
        "Total Accounts"}},
  };
  // Generic because the three reports have different column classes; all it needs from them is
  // Title().
  const auto titles = [](const auto& report) {
    QStringList t;
    for (const auto* c : report.Report())
      t << c->Title();
    return t;
  };
  for (const TCase& c : cases) {
    // The reports are built after this switch in each pass, so their standard sets are chosen
    // under the current setting.
    empty.Rep().SetNameIsID(c.fNameIsID);
    EXPECT_EQ(titles(TTerritoryTableReport(empty, nullptr)).join('|'), c.fTerritory.join('|'));
    EXPECT_EQ(titles(TDistrictTableReport(empty, nullptr)).join('|'), c.fDistrict.join('|'));
    EXPECT_EQ(titles(TRegionTableReport(empty, nullptr)).join('|'), c.fRegion.join('|'));
  }
}

TEST_F(LevelSheet, DataLeftOutOfReportsStaysAvailable)
{
  auto a = BuildReportAlignment();
  // The flag is cleared before the report is built, so the report starts out with the field
  // already excluded.
  a->DataDefinition().GetData(0)->SetIncludeInReport(false);
  TDistrictTableReport report(*a, nullptr);
  // GetColumn searches the available columns, not just the chosen ones, so a field left out of
  // reports can still be found here.
  ASSERT_NE(report.GetColumn(dtcData, 0), nullptr);
  EXPECT_EQ(ColumnOf(report, dtcData), ColumnOf(report, dtcTotalAccounts) + 1);
  EXPECT_EQ(report.Report().back()->Title(), "Counties");
  report.SetReportType(rtEverything);
  EXPECT_EQ(report.Report().back()->Title(), "Counties");
}

TEST_F(LevelSheet, EmptyAndMissingItemListsDiffer)
{
  TTerritoryTableReport report(A(), fPreferences.get());
  report.SetTotalsRow(true);
  // Passing the address of this empty list asks for no items: the sheet has a header and a totals
  // row, two rows in all. The later export without a list has a row for each territory.
  const TSimpleTerritoryList none;
  const QJsonObject empty = Export(report, "empty.xlsx", &none);
  EXPECT_EQ(empty["rows"].toInt(), 2);
  EXPECT_EQ(Cell(empty, 2, 2)["v"].toString(), "Totals:");
  const int segment = ColumnOf(report, ttcSegment);
  const QString L = TkvXLSFile::ColumnLetters(segment);
  // No rows to sum: 0, as the tables write it; "=sum(C2:C1)" would take in
  // the title and the cell itself, a circular reference.
  EXPECT_EQ(Cell(empty, 2, segment)["v"].toDouble(-1), 0.0);
  // toString() gives an empty string for a number, so this holds for the 0 and fails for a
  // formula, which the dump delivers as text.
  EXPECT_FALSE(Cell(empty, 2, segment)["v"].toString().startsWith("=")) << L.toStdString();
  const QJsonObject all = Export(report, "all.xlsx");
  EXPECT_EQ(all["rows"].toInt(), A().Territory().Count() + 2);
  // The list selects the territories but does not order them: given as 53, 01, they come out as
  // 01, 53. Header, two items and totals make the four rows.
  const TSimpleTerritoryList two{A().Territory().Find("53"), A().Territory().Find("01")};
  const QJsonObject some = Export(report, "some.xlsx", &two);
  EXPECT_EQ(some["rows"].toInt(), 4);
  EXPECT_EQ(Cell(some, 2, 2)["v"].toString(), "01");
  EXPECT_EQ(Cell(some, 3, 2)["v"].toString(), "53");
}

TEST_F(LevelSheet, PanesGridAndPaperFollowTheChosenColumns)
{
  // The setting 0 has to arrive in the sheet as paper code 9; the layout checks above, which leave
  // the preference alone, expect 1.
  fPreferences->SetExportPaperSize(0);
  TTerritoryTableReport report(A(), fPreferences.get());
  // In the calls below, index -1 goes with kinds that exist once in a report. Segment and data
  // columns are addressed by their own index from 0.
  report.SetReportType(rtCustom);
  // Name not chosen: only the header is frozen; no identity column: one run.
  report.RemoveFromReport(report.GetColumn(ttcName, -1));
  report.RemoveFromReport(report.GetColumn(ttcColor, -1));
  report.RemoveFromReport(report.GetColumn(ttcID, -1));
  QJsonObject sheet = Export(report, "panes.xlsx");
  EXPECT_EQ(sheet["paper"].toInt(), 9);
  EXPECT_EQ(sheet["freeze"].toString(), "A2");
  // The last column is left out of the loop, since its right side is the outer border and not a
  // divider.
  const int m = int(report.Report().size());
  const QString dotted = Hex(LightenColor(fStyle.TableLineColor(), 0.5));
  for (int c = 1; c < m; ++c)
    EXPECT_EQ(Cell(sheet, 2, c)["b"].toArray()[1], (QJsonArray{"dotted", dotted})) << c;
  // Name first: the panes freeze right of it.
  report.AddToReport(report.GetColumn(ttcName, -1), 0);
  sheet = Export(report, "panes2.xlsx");
  // The freeze cell is the first one that still scrolls, so B2 holds row 1 and column A in place,
  // while A2 above holds the header alone.
  EXPECT_EQ(sheet["freeze"].toString(), "B2");
  // Entry 3 is the bottom side. Name is an identity column, and those have no dotted lines between
  // their rows.
  EXPECT_TRUE(Cell(sheet, 2, 1)["b"].toArray()[3].isNull());
}

TEST_F(LevelSheet, KilometreGeographyConvertsCellsNotKeys)
{
  auto km = BuildReportAlignment();
  km->Zipcode().SetMiles(false);
  TTerritoryTableReport report(*km, fPreferences.get());
  report.SetReportType(rtCustom);
  report.AddToReport(report.GetColumn(ttcArea, -1), -1);
  report.AddToReport(report.GetColumn(ttcDistanceToEdge, -1), -1);
  report.SetSortType(ttcArea);
  report.SetSortAscending(false);
  const QJsonObject sheet = Export(report, "km.xlsx");
  const int area = ColumnOf(report, ttcArea), edge = ColumnOf(report, ttcDistanceToEdge);
  EXPECT_EQ(Cell(sheet, 1, area)["v"].toString(), "Area (km²)");
  // Larger than any area, so the first row passes the descending check.
  double previous = 1e300;
  for (int r = 2; r <= km->Territory().Count() + 1; ++r) {
    TTerritory* t = km->Territory().Find(Cell(sheet, r, 2)["v"].toString());
    // The factor is 1.609344 squared, the square kilometres in a square mile: an area of 100 shows
    // as about 258.9988. Area() itself stays in square miles. The tolerance grows with the area,
    // and the added 1e-9 keeps it above zero for an area of 0.
    EXPECT_NEAR(Cell(sheet, r, area)["v"].toDouble(), t->Area() * 2.5899881103360003, 1e-6 * t->Area() + 1e-9);
    // The tag value is the sort key. It keeps the unconverted area, so the descending order can be
    // followed on it from row to row.
    EXPECT_DOUBLE_EQ(t->TagValue(), t->Area());
    EXPECT_LE(t->TagValue(), previous);
    previous = t->TagValue();
    // The cast gives null both for a territory without a rep and for one whose Rep() is not a
    // TSalesRep, and such rows are passed over.
    const auto* rep = dynamic_cast<TSalesRep*>(t->Rep());
    if (rep && !rep->LivesInTerritory()) {
      // Lengths take the plain factor, so 10 miles to the edge show as 16.09344 km.
      EXPECT_NEAR(Cell(sheet, r, edge)["v"].toDouble(), rep->ToEdgeOfGeography() * 1.609344, 1e-9);
    }
  }
}

TEST_F(LevelSheet, TitlesFollowSegmentNamesAndLevelWords)
{
  auto a = BuildReportAlignment();
  TTerritoryTableReport report(*a, nullptr);
  EXPECT_EQ(report.GetColumn(ttcSegment, 0)->Title(), "Unassigned");
  EXPECT_EQ(report.GetColumn(ttcSegment, 0)->FullTitle(), "Account Segment: Unassigned");
  EXPECT_EQ(report.GetColumn(ttcData, 0)->FullTitle(), "Numeric Data: UNEMP_RATE");
  // Segment titles are fixed when a report is built: the new report below shows "Walk-in", while
  // the one built earlier keeps "Unassigned".
  a->Account().Segment().GetSegment(0)->SetName("Walk-in");
  EXPECT_EQ(TTerritoryTableReport(*a, nullptr).GetColumn(ttcSegment, 0)->Title(), "Walk-in");
  a->Territory().SetTerritoryName("Patch");
  a->Region().SetRegionName("Zone");
  // The district word becomes "Area", which is why the district count of the region table reads
  // "Area Count" further down.
  a->District().SetDistrictName("Area");
  // Brings the titles made from level words up to date in a report that already exists. Without
  // this call they would have to wait for a new report.
  report.UpdateBaseGeography();
  EXPECT_EQ(report.GetColumn(ttcID, -1)->Title(), "Patch ID");
  EXPECT_EQ(report.GetColumn(ttcRegionName, -1)->Title(), "Zone Name");
  EXPECT_EQ(report.GetColumn(ttcSegment, 0)->Title(), "Unassigned");  // not re-titled
  TRegionTableReport regions(*a, nullptr);
  regions.UpdateBaseGeography();
  EXPECT_EQ(regions.GetColumn(rtcID, -1)->Title(), "Zone ID");
  EXPECT_EQ(regions.GetColumn(rtcDistrictCount, -1)->Title(), "Area Count");
  // Formula-like names stay text.
  a->Territory().Find("01")->SetName("=HYPERLINK(\"x\")");
  TTerritoryTableReport named(*a, fPreferences.get());
  const TSimpleTerritoryList one{a->Territory().Find("01")};
  const QJsonObject sheet = Export(named, "names.xlsx", &one);
  // A real formula is dumped as text starting with "=" as well, as the totals rows show, so the
  // value alone cannot tell the two apart and the type is checked too.
  EXPECT_EQ(Cell(sheet, 2, 3)["t"].toString(), "s");
  EXPECT_EQ(Cell(sheet, 2, 3)["v"].toString(), "=HYPERLINK(\"x\")");
}

TEST_F(LevelSheet, CancelSavesNothingAndFailuresNameTheFile)
{
  TTerritoryTableReport report(A(), fPreferences.get());
  const QString file = fDir.filePath("busy.xlsx");
  {
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  // A lock file of this name beside the target marks the workbook as open elsewhere, which makes
  // the export ask before it writes.
  QFile lock(fDir.filePath(".~lock.busy.xlsx#"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  TScriptedPrompts prompts;
  prompts.QueueAnswer(false);
  {
    // The scripted prompts answer only inside this block. A declined question makes DoExport
    // return false, while the failed write further down throws.
    TPromptsScope scope(&prompts);
    EXPECT_FALSE(report.DoExport(file, fStyle, nullptr));
  }
  // One question must have been asked; otherwise the false result would have come from something
  // else.
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");
  // A target inside a file cannot be written.
  const QString bad = file + "/inside.xlsx";
  try {
    report.DoExport(bad, fStyle, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("inside.xlsx")) << e.what();
  }
}

TEST_F(LevelSheet, CopyPutsTheSheetOnTheClipboard)
{
  TRegionTableReport report(A(), fPreferences.get());
  report.CopyReport(fStyle, nullptr);
  // The clipboard owns this object, so it must not be deleted, and the pointer should not be used
  // after the clipboard's content changes.
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  // The text form separates cells with tabs and the HTML form holds a table, so both are looked
  // at.
  EXPECT_TRUE(mime->text().startsWith("g\t") || mime->text().startsWith("Color\t")) << mime->text().left(80).toStdString();
  EXPECT_TRUE(mime->text().contains("Northeast"));
  EXPECT_TRUE(mime->html().contains("<table>"));
}

}  // namespace
