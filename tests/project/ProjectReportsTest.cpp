/*
 * Checks that a project's table reports survive saving and opening, follow a segment's deletion,
 * and reset as their type demands. Each test builds a project with NewProject and works on the set
 * behind project->Reports(). The saving test hands files to Python, which edits or compares them,
 * and opens the results through the fixture's catalogue. The segment test needs Reset to run after
 * the segments are named, because it looks for their columns afterwards.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ProjectFixture.h"
#include "TestSupport.h"
#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/PersonnelTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"

using reports::TProjectReports;
using reports::TTerritoryTableReport;
using reports::TZipcodeTableReport;
using reports::atcCity;
using reports::atcID;
using reports::dtcData;
using reports::rtCustom;
using reports::rtEverything;
using reports::rtStandard;
using reports::ttcData;
using reports::ttcID;
using reports::ttcName;
using reports::ttcSegment;
using reports::ztcSegment;
using reports::ztcTextData;

namespace {

// Adds up matches in two lists: the columns a report offers and the columns placed in it. A
// segment column that is offered and also placed once gives 2; one that is only offered gives 1.
template <class TReport> int SegmentColumns(const TReport& report, std::int32_t index)
{
  int n = 0;
  for (const auto& column : report.ColumnList())
    n += TReport::IsSegment(column->ColumnType()) && column->Index() == index ? 1 : 0;
  for (const auto* column : report.Report())
    n += TReport::IsSegment(column->ColumnType()) && column->Index() == index ? 1 : 0;
  return n;
}

// Python edits the saved set: the six keys in order, then forms that open
// with standard reports where a member is missing or mistyped.
const char* kEditReports = R"PY(
import json, sys
root = json.load(open(sys.argv[1], encoding='utf-8-sig'), object_pairs_hook=lambda p: p)
keys = [k for k, _ in root]
reports = dict(root)['Reports']
print(json.dumps([k for k, _ in reports]))
plain = json.load(open(sys.argv[1], encoding='utf-8-sig'))
def save(name, value):
    out = dict(plain)
    out['Reports'] = value
    open(name, 'w', encoding='utf-8').write(json.dumps(out))
rep = plain['Reports']
territory = dict(rep['Territory Report'], **{'Sort Type': 'ttcName', 'Totals Row': True, 'Report Type': 'rtCustom'})
save(sys.argv[2], {'Territory Report': territory})
stale = dict(rep['Zip Code Report'])
stale['Columns'] = stale['Columns'] + [{'Type': 'ztcSegment', 'Index': 99}, {'Type': 'ztcData'}, {'Type': 'ztcTextData', 'Index': 4}]
save(sys.argv[3], {'Zip Code Report': stale, 'Accounts Report': 5, 'District Report': [], 'Personnel Report': 'x',
                   'Unknown': {}})
)PY";

class ProjectReports : public TProjectFixture {};

TEST_F(ProjectReports, SavedSetReadsBackAndBadMembersGiveStandardReports)
{
  auto project = NewProject();
  // Both values differ from those of an untouched set, which are atcID and rtStandard as checked
  // further down, so finding them after the open shows that they were read.
  project->Reports().AccountsReport().SetSortType(atcCity);
  project->Reports().PersonnelReport().SetReportType(rtEverything);
  project->SaveJSON(Path("a.json"));
  const TPeerResult r = RunPeerPython(kEditReports, {Path("a.json"), Path("only.json"), Path("bad.json")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // The script loads objects as lists of pairs, which keep the order of the file, so this compares
  // the order of the members as well as their names.
  EXPECT_EQ(r.fStdout.trimmed(), R"(["Zip Code Report", "Accounts Report", "Territory Report", "District Report", "Region Report", "Personnel Report"])");

  // Saved again unchanged.
  auto opened = TProject::OpenFile(Path("a.json"), fCatalogue);
  EXPECT_EQ(opened->Reports().AccountsReport().SortType(), atcCity);
  EXPECT_EQ(opened->Reports().PersonnelReport().ReportType(), rtEverything);
  opened->SaveJSON(Path("again.json"));
  // With pairs in place of dictionaries, the comparison also fails when members inside a report
  // change their order.
  const TPeerResult same = RunPeerPython(R"PY(
import json, sys
a, b = (json.load(open(n, encoding='utf-8-sig'), object_pairs_hook=lambda p: p) for n in sys.argv[1:3])
assert dict(a)['Reports'] == dict(b)['Reports']
)PY", {Path("a.json"), Path("again.json")});
  EXPECT_EQ(same.fExitCode, 0) << same.fStderr.toStdString();

  // This file stores the territory report alone. Its three edited settings must be taken, while
  // the reports it leaves out start with their standard values.
  auto only = TProject::OpenFile(Path("only.json"), fCatalogue);
  const TTerritoryTableReport& territory = only->Reports().TerritoryReport();
  EXPECT_EQ(territory.ReportType(), rtCustom);
  EXPECT_EQ(territory.SortType(), ttcName);
  EXPECT_TRUE(territory.TotalsRow());
  EXPECT_EQ(only->Reports().AccountsReport().SortType(), atcID);
  EXPECT_EQ(only->Reports().PersonnelReport().ReportType(), rtStandard);

  auto bad = TProject::OpenFile(Path("bad.json"), fCatalogue);
  const TZipcodeTableReport& zip = bad->Reports().ZipcodeReport();
  // The script appended a segment column with index 99, a data column without an index and a text
  // column with index 4. The report opens without the two looked up here and still passes its own
  // integrity check.
  EXPECT_EQ(zip.GetColumn(ztcSegment, 99), nullptr);
  EXPECT_EQ(zip.GetColumn(ztcTextData, 4), nullptr);
  EXPECT_TRUE(zip.Integrity());
  EXPECT_EQ(bad->Reports().AccountsReport().ReportType(), rtStandard);
  EXPECT_EQ(bad->Reports().PersonnelReport().ReportType(), rtStandard);
}

TEST_F(ProjectReports, SegmentEventsReachTheLevelReports)
{
  auto project = NewProject();
  TSalesForceAlignment& a = project->Alignment();
  const auto& accounts = a.Account().AccountList();
  ASSERT_GE(accounts.size(), 2u);
  accounts[0]->SetSegment("Retail");
  accounts[1]->SetSegment("Clinic");
  TSegment* retail = a.Account().Segment().GetSegment(QStringLiteral("Retail"));
  ASSERT_NE(retail, nullptr);
  const std::int32_t index = retail->Index();
  TProjectReports& set = project->Reports();
  // The report is made custom first because Reset rebuilds standard reports, while a custom one
  // keeps its own settings.
  set.TerritoryReport().SetReportType(rtCustom);
  set.TerritoryReport().AddToReport(set.TerritoryReport().GetColumn(ttcSegment, index), -1);
  set.Reset();
  // The expected 2 is one match among the offered columns plus one among the placed columns.
  EXPECT_EQ(SegmentColumns(set.ZipcodeReport(), index), 2);
  EXPECT_EQ(SegmentColumns(set.TerritoryReport(), index), 2);
  EXPECT_EQ(SegmentColumns(set.DistrictReport(), index), 2);
  EXPECT_EQ(SegmentColumns(set.RegionReport(), index), 2);

  TCommandCenter center(&a, nullptr, {});
  center.DeleteSegment(retail);
  // Read after the delete, so the valid indexes run from 0 to count - 1. If three segments become
  // two, count is 2, and a column that still has index 2 is a leftover.
  const std::int32_t count = a.Account().Segment().Count();
  // Titles are checked as well as indexes, because a following segment can move into the freed
  // index and make the index alone look right.
  const auto without = [&](const auto& report) {
    for (const auto& column : report.ColumnList())
      EXPECT_NE(column->Title(), "Retail");
    for (const auto* column : report.Report())
      EXPECT_NE(column->Title(), "Retail");
    EXPECT_EQ(SegmentColumns(report, count), 0);
  };
  without(set.ZipcodeReport());
  without(set.TerritoryReport());
  without(set.DistrictReport());
  without(set.RegionReport());
  EXPECT_EQ(set.TerritoryReport().ReportType(), rtCustom);
  int segmentColumns = 0;
  for (const auto& column : set.ZipcodeReport().ColumnList())
    segmentColumns += column->ColumnType() == ztcSegment ? 1 : 0;
  EXPECT_EQ(segmentColumns, count);
}

TEST_F(ProjectReports, ResetRebuildsStandardReportsAndKeepsCustomOnes)
{
  auto project = NewProject();
  TProjectReports& set = project->Reports();
  // This report stays standard, so Reset must undo all three settings: the sort type returns to
  // ttcID, the sort index to -1, and the totals row goes.
  for (TTerritoryTableReport* report : {&set.TerritoryReport()}) {
    report->SetSortType(ttcData);
    report->SetSortIndex(0);
    report->SetTotalsRow(true);
  }
  // The district report gets matching settings but is custom, which makes the type the one thing
  // that decides whether Reset keeps them.
  set.DistrictReport().SetReportType(rtCustom);
  set.DistrictReport().SetSortType(dtcData);
  set.DistrictReport().SetSortIndex(0);
  set.DistrictReport().SetTotalsRow(true);
  set.Reset();
  // References are taken again after a reset.
  EXPECT_EQ(set.TerritoryReport().SortType(), ttcID);
  EXPECT_EQ(set.TerritoryReport().SortIndex(), -1);
  EXPECT_FALSE(set.TerritoryReport().TotalsRow());
  EXPECT_EQ(set.DistrictReport().SortType(), dtcData);
  EXPECT_TRUE(set.DistrictReport().TotalsRow());
  // Unlike Reset, this call also takes custom reports back to the standard form.
  set.ResetToStandard();
  EXPECT_EQ(set.DistrictReport().ReportType(), rtStandard);
  EXPECT_FALSE(set.DistrictReport().TotalsRow());
}

}  // namespace
