/*
 * Checks how table reports are written to JSON, read back, and kept in step with changes to
 * segments and numeric elements. Written text goes to a python script that preserves member order,
 * while awkward input is produced by a second script and fed to ReadProperties. A report holds two
 * lists, the available columns and the chosen ones, and most checks compare both together with the
 * sort type and index. The shared alignment serves wherever only the report changes; the test that
 * adds a numeric element builds its own.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "ReportFixture.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/Segment.h"
#include "reports/DistrictTableReport.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "support/JsonHelpers.h"

using reports::TCustomReportType;
using reports::TDistrictTableColumn;
using reports::TDistrictTableReport;
using reports::TRegionTableColumn;
using reports::TRegionTableReport;
using reports::TTerritoryTableColumn;
using reports::TTerritoryTableColumnType;
using reports::TTerritoryTableReport;
using reports::dtcSegment;
using reports::rtCustom;
using reports::rtEverything;
using reports::rtStandard;
using reports::rtcData;
using reports::rtcName;
using reports::ttcArea;
using reports::ttcCenterLongitide;
using reports::ttcData;
using reports::ttcID;
using reports::ttcOverrideLoses;
using reports::ttcSegment;
using reports::ttcZipcodeCount;

namespace {

// Member names and order of every written report, as python reads them.
const char* kWrittenPython = R"PY(
import json, sys
out = []
for text in json.load(open(sys.argv[1])):
    obj = json.loads(text, object_pairs_hook=lambda pairs: pairs)
    keys = [k for k, _ in obj]
    d = dict(obj)
    cols = [dict(c) for c in d["Columns"]]
    rep = [dict(c) for c in d["Report"]]
    out.append({"keys": keys, "types": [c["Type"] for c in cols], "report": [c["Type"] for c in rep],
                "indexed": sorted({c["Type"] for c in cols if "Index" in c}),
                "columnKeys": sorted({tuple(k for k, _ in c) for c in d["Columns"]}),
                "sortType": d["Sort Type"], "reportType": d["Report Type"],
                "asc": d["Sort Ascending"], "totals": d["Totals Row"], "sortIndex": d["Sort Index"]})
print(json.dumps(out))
)PY";

// Reports with missing members, other types, stale indexes and unknown kinds.
const char* kReadCasesPython = R"PY(
import json
cases = [
  {},
  {"Report Type": "rtCustom", "Sort Type": "ttcArea", "Sort Index": 3, "Sort Ascending": True, "Totals Row": True,
   "Columns": [{"Type": "ttcID"}, {"Type": "ttcArea"}], "Report": [{"Type": "ttcArea"}]},
  {"Report Type": 5, "Sort Type": "ttcBogus", "Sort Index": "x", "Sort Ascending": "yes", "Totals Row": 1,
   "Columns": {"Type": "ttcID"}, "Report": 7},
  {"Report Type": "rtEverything", "Sort Type": 3, "Sort Index": 2.5,
   "Columns": [5, {"Type": "nope"}, {"Index": 1}, {"Type": "ttcSegment"}, {"Type": "ttcID"}, {"Type": "ttcData"},
               {"Type": "ttcData", "Index": 1}, {"Type": "ttcSegment"}, {"Type": "ttcData", "Index": 9},
               {"Type": "ttcSegment", "Index": 2.5}, {"Type": "ttcCenterLongitide"}, {"Type": "ttcOverrideLoses"}],
   "Report": [{"Type": "ttcSegment", "Index": 1}, {"Type": "ttcData", "Index": 9}, {"Type": "ttcID"},
              {"Type": "ttcID"}, {"Type": "ttcName"}, "x"]},
]
print(json.dumps([json.dumps(c) for c in cases]))
)PY";

// The exact text WriteProperties produces, used both as input for the python script and for
// comparing two reports by their text.
template <class TReport> QString Written(const TReport& report)
{
  TJsonWriter writer(false);
  report.WriteProperties(writer);
  return QString::fromUtf8(writer.Text());
}

// Three reports of different kinds are each moved away from their defaults in different members,
// written out, and examined through the script's summary. The territory report is then read into a
// new report to check the round trip.
TEST(ReportJson, WrittenMembersInOrderWithThePartsSpellings)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TTerritoryTableReport territories(a, nullptr);
  territories.SetReportType(rtEverything);
  territories.SetSortType(ttcCenterLongitide);
  territories.SetTotalsRow(true);
  TDistrictTableReport districts(a, nullptr);
  districts.SetSortType(dtcSegment);
  districts.SetSortIndex(1);
  districts.SetSortAscending(false);
  TRegionTableReport regions(a, nullptr);
  regions.SetReportType(rtCustom);
  // Takes the name out of the chosen list only. The checks at the end of the python part expect it
  // to be gone from Report and still present in Columns.
  regions.RemoveFromReport(regions.GetColumn(rtcName, -1));
  QTemporaryDir dir;
  QFile f(dir.filePath("written.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Each report goes in as a JSON string, not as a nested object, because QJsonObject sorts its
  // keys and would lose the member order under test. The script parses every string a second time
  // with a hook that keeps the pairs in sequence.
  f.write(QJsonDocument(QJsonArray{Written(territories), Written(districts), Written(regions)}).toJson());
  // Closing flushes the buffered text before the script opens the file.
  f.close();
  const QJsonArray out = RunPeerJson(kWrittenPython, {f.fileName()}).array();
  // Fatal, since out[0] to out[2] are used below.
  ASSERT_EQ(out.size(), 3);
  const QJsonArray keys{"Report Type", "Sort Type", "Sort Index", "Sort Ascending", "Totals Row", "Columns", "Report"};
  for (const QJsonValue& v : out)
    EXPECT_EQ(v.toObject()["keys"].toArray(), keys);
  const QJsonObject t = out[0].toObject(), d = out[1].toObject(), r = out[2].toObject();
  EXPECT_EQ(t["reportType"].toString(), "rtEverything");
  EXPECT_EQ(t["sortType"].toString(), "ttcCenterLongitide");
  // No sort index was set on this report, and -1 stands for a sort that has none.
  EXPECT_EQ(t["sortIndex"].toInt(), -1);
  EXPECT_TRUE(t["asc"].toBool());
  EXPECT_TRUE(t["totals"].toBool());
  EXPECT_TRUE(t["types"].toArray().contains("ttcOverrideLoses"));
  // The shared alignment has three segments, which makes 36 columns.
  EXPECT_EQ(t["types"].toArray().size(), 32 + a.Account().Segment().Count() + 1);
  // The script collects these kinds in a set and sorts it, so the expected names are in
  // alphabetical order and not in column order.
  EXPECT_EQ(t["indexed"].toArray(), (QJsonArray{"ttcData", "ttcSegment"}));
  // Columns come in just two shapes: Type alone, or Type followed by Index. Python sorts the
  // shorter tuple first.
  EXPECT_EQ(t["columnKeys"].toArray(), (QJsonArray{QJsonArray{"Type"}, QJsonArray{"Type", "Index"}}));
  EXPECT_EQ(d["sortType"].toString(), "dtcSegment");
  EXPECT_EQ(d["sortIndex"].toInt(), 1);
  EXPECT_FALSE(d["asc"].toBool());
  EXPECT_TRUE(d["types"].toArray().contains("dtcCenterLongitide"));
  EXPECT_EQ(d["indexed"].toArray(), (QJsonArray{"dtcData", "dtcSegment"}));
  EXPECT_EQ(r["reportType"].toString(), "rtCustom");
  EXPECT_TRUE(r["types"].toArray().contains("rtcCenterLongitide"));
  EXPECT_FALSE(r["report"].toArray().contains("rtcName"));
  EXPECT_TRUE(r["types"].toArray().contains("rtcName"));

  // Read back: the same text.
  TTerritoryTableReport again(a, nullptr);
  // Starting from a default report, equal text means that each member set above was both written
  // and read; a member ignored by the reader would fall back to its default and change the text.
  const TJsonDocument doc = JsonParse(Written(territories).toUtf8());
  again.ReadProperties(doc);
  EXPECT_EQ(Written(again), Written(territories));
}

// The state expected after reading one case. Columns are pairs of kind and index, with -1 as the
// index of a kind that has none.
struct TRead {
  TCustomReportType fType;
  TTerritoryTableColumnType fSortType;
  std::int32_t fSortIndex;
  bool fAscending, fTotals;
  std::vector<std::pair<TTerritoryTableColumnType, std::int32_t>> fColumns, fReport;
};

// Feeds four JSON objects, from empty to badly typed, to ReadProperties and compares the whole
// resulting state. Reading must not throw: unusable parts are dropped or replaced, while the
// column constructors at the end do throw for the same kind of bad index.
TEST(ReportJson, ReadingNeverFailsAndFollowsTheRules)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  // The expected lists depend on these counts: data indexes run from 0 to 1 and segment indexes
  // from 0 to 2, so the index 9 in the cases is stale.
  ASSERT_EQ(a.DataDefinition().NumericCount(), 2);
  ASSERT_EQ(a.Account().Segment().Count(), 3);
  const TPeerResult r = RunPeerPython(kReadCasesPython);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonArray cases = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
  // Each case starts from a report sorted by ttcZipcodeCount, index 4, ascending, totals on.
  const std::vector<TRead> want = {
      {rtStandard, ttcZipcodeCount, 4, false, false, {}, {}},
      {rtCustom, ttcArea, 3, true, true, {{ttcID, -1}, {ttcArea, -1}}, {{ttcArea, -1}}},
      {rtStandard, ttcZipcodeCount, 4, false, false, {}, {}},
      {rtEverything,
       ttcZipcodeCount,
       4,
       false,
       false,
       {{ttcSegment, 0}, {ttcID, -1}, {ttcData, 1}, {ttcSegment, 1}, {ttcCenterLongitide, -1}, {ttcOverrideLoses, -1}},
       {{ttcSegment, 1}, {ttcID, -1}, {ttcID, -1}}},
  };
  // Fatal, so that a script failure stops here and the loop does not index past the end of cases.
  ASSERT_EQ(cases.size(), qsizetype(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    TTerritoryTableReport report(a, nullptr);
    report.SetSortType(ttcZipcodeCount);
    report.SetSortIndex(4);
    report.SetTotalsRow(true);
    // Starting from rtCustom shows that the rtStandard expected in two cases is set by the reader
    // and not left over.
    report.SetReportType(rtCustom);
    const TJsonDocument doc = JsonParse(cases[qsizetype(i)].toString().toUtf8());
    ASSERT_NO_THROW(report.ReadProperties(doc));
    const TRead& w = want[i];
    EXPECT_EQ(report.ReportType(), w.fType);
    EXPECT_EQ(report.SortType(), w.fSortType);
    EXPECT_EQ(report.SortIndex(), w.fSortIndex);
    EXPECT_EQ(report.SortAscending(), w.fAscending);
    EXPECT_EQ(report.TotalsRow(), w.fTotals);
    // Both lists are flattened to pairs, so that one comparison covers kind, index, order and
    // length.
    std::vector<std::pair<TTerritoryTableColumnType, std::int32_t>> columns, chosen;
    for (const auto& c : report.ColumnList())
      columns.emplace_back(c->ColumnType(), c->Index());
    for (const auto* c : report.Report())
      chosen.emplace_back(c->ColumnType(), c->Index());
    EXPECT_EQ(columns, w.fColumns);
    EXPECT_EQ(chosen, w.fReport);
  }
  // Through the API a stale index still raises the list's range error.
  EXPECT_THROW(TTerritoryTableColumn(a, ttcData, 9), std::out_of_range);
  // With three segments the last valid index is 2, so 3 is the first one past the end; the next
  // line tries the other side of the range with -1.
  EXPECT_THROW(TDistrictTableColumn(a, dtcSegment, 3), std::out_of_range);
  EXPECT_THROW(TRegionTableColumn(a, rtcData, -1), std::out_of_range);
}

// Reading takes the stored Report list as it stands, even for a standard report. Update is what
// brings the columns in line with the alignment and replaces the chosen list by the standard one.
TEST(ReportJson, StandardReportReadKeepsItsStoredListUntilUpdate)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TTerritoryTableReport report(a, nullptr);
  const TJsonDocument doc = JsonParse(R"({"Report Type": "rtStandard", "Columns": [{"Type": "ttcID"},
      {"Type": "ttcArea"}], "Report": [{"Type": "ttcArea"}]})");
  report.ReadProperties(doc);
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(report.Report().size(), 1u);
  EXPECT_EQ(report.Report()[0]->ColumnType(), ttcArea);
  report.Update();
  // Update adds the segment and data columns and rebuilds the standard list.
  EXPECT_EQ(report.ColumnList().size(), 2u + 3u + 2u);
  std::vector<TTerritoryTableColumnType> kinds;
  for (const auto* c : report.Report())
    kinds.push_back(c->ColumnType());
  // ttcArea was the one chosen column before Update and is no longer chosen; it remains available
  // in ColumnList.
  EXPECT_EQ(kinds, (std::vector<TTerritoryTableColumnType>{ttcID, ttcSegment, ttcSegment, ttcSegment, ttcData, ttcData}));
}

// Follows one column by its pointer while indexes shift around it, and expects the sort to move
// along. Only the report is told of the segment changes; the shared alignment keeps its three
// segments, which is why segment 2 can still supply the expected title later on.
TEST(ReportJson, SegmentAndDataChangesKeepTheSortOnItsColumn)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TSegmentList& segments = a.Account().Segment();
  TTerritoryTableReport report(a, nullptr);
  TTerritoryTableColumn* retail = report.GetColumn(ttcSegment, 2);
  ASSERT_EQ(retail->Title(), segments.GetSegment(2)->Name());
  report.SetSortType(ttcSegment);
  report.SetSortIndex(2);
  // Deleting segment 1 shifts the sort with the column.
  report.DeleteSegment(segments.GetSegment(1));
  EXPECT_EQ(report.SortType(), ttcSegment);
  EXPECT_EQ(report.SortIndex(), 1);
  EXPECT_EQ(report.GetColumn(ttcSegment, 1), retail);
  EXPECT_EQ(report.GetColumn(ttcSegment, 2), nullptr);
  // The chosen list must follow as well: after the deletion no segment column in it may still
  // carry index 2.
  for (const auto* c : report.Report())
    EXPECT_TRUE(c->ColumnType() != ttcSegment || c->Index() != 2);
  // Exchanging moves both.
  report.ExchangeSegments(0, 1);
  EXPECT_EQ(report.SortIndex(), 0);
  EXPECT_EQ(report.GetColumn(ttcSegment, 0), retail);
  // The title stays that of the original segment although the column's index has gone from 2 to 1
  // to 0.
  EXPECT_EQ(retail->Title(), segments.GetSegment(2)->Name());
  // Deleting the sorted segment falls back to the ID sort.
  report.DeleteSegment(segments.GetSegment(0));
  // The exchange left the sorted column at index 0, so deleting segment 0 removes the column being
  // sorted on.
  EXPECT_EQ(report.SortType(), ttcID);

  // A numeric reconfiguration: the two elements swap and a new one follows
  // (the alignment changes first, then the report follows).
  auto fresh = BuildReportAlignment();
  // Created while the alignment has two numeric elements, so the report has no column for the
  // third until ConfigureNumericData runs.
  TTerritoryTableReport data(*fresh, nullptr);
  auto third = std::make_unique<TDataDefinitionElement>();
  third->SetName("Third");
  fresh->DataDefinition().AddNumeric(std::move(third), true);
  TTerritoryTableColumn* counties = data.GetColumn(ttcData, 1);
  data.SetSortType(ttcData);
  data.SetSortIndex(1);
  // Each position of the list is a new index and its value the old one, with -1 for a new element.
  // Here old 1 moves to 0, old 0 moves to 1, and index 2 is new, so the sort on 1 must become a
  // sort on 0.
  data.ConfigureNumericData({1, 0, -1});
  EXPECT_EQ(data.SortIndex(), 0);
  EXPECT_EQ(data.GetColumn(ttcData, 0), counties);
  ASSERT_NE(data.GetColumn(ttcData, 2), nullptr);
  EXPECT_EQ(data.GetColumn(ttcData, 2)->Title(), "Third");
  // The new column is available, not chosen.
  for (const auto* c : data.Report())
    EXPECT_NE(c->Index() == 2 && c->ColumnType() == ttcData, true);
  // An element dropped takes its columns and a sort on it with it.
  data.ConfigureNumericData({1});
  // The list {1} keeps what is now at index 1 and drops 0 and 2. Counties sits at 0 after the swap
  // and is the sorted column, hence the fallback to ttcID with no index.
  EXPECT_EQ(data.SortType(), ttcID);
  EXPECT_EQ(data.SortIndex(), -1);
  EXPECT_EQ(data.GetColumn(ttcData, 1), nullptr);
}

}  // namespace
