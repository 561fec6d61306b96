/*
 * Exercises TZipcodeTableReport from column choice to finished sheet: the default columns,
 * spreadsheet export, padding with blank rows, sorting, changes to the text fields, and properties
 * written as JSON and read back. The fixture builds one alignment for the whole suite and the
 * tests reach it through A(); the test that adds and deletes fields builds its own. The export
 * tests write a file, load it again with Dump and compare the cells with values read straight from
 * the model.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "LayoutCheck.h"
#include "ReportFixture.h"
#include "SheetPeer.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/ZipcodeTableReport.h"
#include "support/ColorStyle.h"
#include "support/JsonHelpers.h"
#include "support/Preferences.h"

using namespace reports;

namespace {

// The alignment outlives the single test, so a test that altered it would change what the later
// ones see. Its setup adds two special cases the export test relies on: empty seat texts for IDs
// ending in 01, and a zipcode without a territory.
class ZipcodeReport : public TReportSheetTest {
protected:
  static void SetUpTestSuite()
  {
    sAlignment = BuildReportAlignment();
    TSalesForceAlignment& a = *sAlignment;
    auto field = std::make_unique<TZipcodeTextDataDefinitionElement>();
    field->SetName("County Seat");
    // The field has to exist before the loop below, which stores its texts at index 0.
    a.DataDefinition().AddZipcodeTextField(std::move(field), true);
    // An ID such as 12345 gets the text "seat 123", while 12301 gets an empty one, which the
    // export has to show as a cell without a value.
    for (const auto& z : a.Zipcode().ZipcodeList())
      z->SetTextData(0, z->ID().right(2) == "01" ? QString() : "seat " + z->ID().left(3));
    // One county taken out of its territory: unassigned rows.
    TZipcode* loose = a.Zipcode().ZipcodeList()[5].get();
    // The list must hold at least six zipcodes and the sixth must have a territory, because the
    // pointer is used at once. The export test expects exactly one row without a territory, so
    // this has to stay the only loose zipcode.
    loose->Territory()->UnassignZip(loose, true);
  }
  static void TearDownTestSuite()
  {
    // Destroys the alignment when the suite ends instead of leaving it to static destruction after
    // main.
    sAlignment.reset();
  }
  TSalesForceAlignment& A() { return *sAlignment; }

  // Static because gtest makes a new fixture object for each test but calls SetUpTestSuite only
  // once.
  static std::unique_ptr<TSalesForceAlignment> sAlignment;
};

std::unique_ptr<TSalesForceAlignment> ZipcodeReport::sAlignment;

// Lists the zipcodes in the alignment's own order, not by ID. The alignment keeps ownership, so
// the pointers hold only as long as it keeps the zipcodes.
std::vector<TZipcode*> All(const TSalesForceAlignment& a)
{
  std::vector<TZipcode*> zips;
  for (const auto& z : a.Zipcode().ZipcodeList())
    zips.push_back(z.get());
  return zips;
}

TEST_F(ZipcodeReport, StandardSetFollowsTheAvailableOrder)
{
  TZipcodeTableReport report(A(), fPreferences.get());
  std::vector<TZipcodeTableColumnType> kinds;
  // A kind is noted only when it differs from the one before, so several segment or data columns
  // in a row count once. A kind that came back later would be noted twice and fail the comparison.
  for (const auto* column : report.Report())
    if (kinds.empty() || kinds.back() != column->ColumnType())
      kinds.push_back(column->ColumnType());
  const std::vector<TZipcodeTableColumnType> expected = {
      ztcID,     ztcName,    ztcTerritoryID, ztcTerritoryName, ztcDistrictID, ztcDistrictName, ztcRegionID,
      ztcRegionName, ztcRepID, ztcRepName, ztcDMID, ztcDMName, ztcRMID, ztcRMName, ztcSegment, ztcData, ztcTextData};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(report.GetColumn(ztcTextData, 0)->Title(), "County Seat");
  EXPECT_EQ(report.GetColumn(ztcTextData, 0)->FullTitle(), "Text Data: County Seat");
  EXPECT_EQ(report.GetColumn(ztcSegment, 0)->Title(), "No Segment Assigned");
  // Kinds with a single column are looked up with index -1; kinds with a column per field or
  // segment count from 0.
  EXPECT_EQ(report.GetColumn(ztcID, -1)->Title(), A().Zipcode().ShapeName() + " ID");
  // The available list grows with the data: with two segments and three numeric fields it would
  // hold 20 + 2 + 3 + 1 = 26 columns. The last 1 is the text field added by the fixture.
  EXPECT_EQ(report.ColumnList().size(), std::size_t(20 + A().Account().Segment().Count() +
                                                    A().DataDefinition().NumericCount() + 1));
  EXPECT_TRUE(report.Integrity());
}

TEST_F(ZipcodeReport, EveryKindWithTotalsFillsTheSheet)
{
  TZipcodeTableReport report(A(), fPreferences.get());
  report.SetReportType(rtEverything);
  report.SetTotalsRow(true);
  const QString file = fDir.filePath("zips.xlsx");
  ASSERT_TRUE(report.DoExport(file, fStyle, nullptr));
  const QJsonObject sheet = Dump(file);
  std::vector<TZipcode*> sorted = All(A());
  // No row list is passed to the export, so the report chooses and orders the rows itself. Sorting
  // the model by ID gives the order expected of it, and row r of the sheet can be held against
  // sorted[r].
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); });
  const int n = int(sorted.size());
  CheckReportLayout(report, sheet, fStyle, n, A().Zipcode().ShapeNamePlural(), "C2", 1);

  const auto& chosen = report.Report();
  int unassigned = 0;
  // Sheet columns count from 1, the chosen list from 0.
  for (int c = 1; c <= int(chosen.size()); ++c) {
    const TZipcodeTableColumn* column = chosen[std::size_t(c - 1)];
    SCOPED_TRACE(column->Title().toStdString());
    for (int r = 0; r < n; ++r) {
      TZipcode* z = sorted[std::size_t(r)];
      // Row 1 is the header, so the zipcode at r = 0 is read from sheet row 2.
      const QJsonObject o = SheetCell(sheet, r + 2, c);
      const QJsonValue v = o["v"];
      const auto text = [&](const QString& s) {
        EXPECT_EQ(o["t"].toString(), "s") << z->ID().toStdString();
        EXPECT_EQ(v.toString(), s) << z->ID().toStdString();
      };
      const auto number = [&](double x) {
        // The tolerance is relative for large values and absolute below 1: 5000 may be off by
        // 5e-6, 0.2 by 1e-9.
        EXPECT_NEAR(v.toDouble(), x, 1e-9 * std::max(1.0, std::fabs(x))) << z->ID().toStdString();
      };
      const auto nothing = [&] { EXPECT_TRUE(v.isNull()) << z->ID().toStdString(); };
      TTerritory* t = z->Territory();
      // A null passes down the chain: without a territory there is no district, hence no region,
      // and no rep either. The casts also give null for an object of another type, and the cell is
      // then expected to be blank.
      auto* district = t ? dynamic_cast<TDistrict*>(t->District()) : nullptr;
      auto* region = district ? dynamic_cast<TRegion*>(district->Region()) : nullptr;
      auto* rep = t ? dynamic_cast<TSalesRep*>(t->Rep()) : nullptr;
      switch (column->ColumnType()) {
      case ztcID: text(z->ID()); break;
      case ztcName: text(z->Name()); break;
      case ztcTextData: z->GetTextData(0).isEmpty() ? nothing() : text(z->GetTextData(0)); break;
      case ztcLongitide: number(z->Location().Longitude()); break;
      // The location holds latitude as a Mercator value, which the report has to convert;
      // longitude goes out as stored.
      case ztcLatitude: number(MercatorToLatitude(z->Location().Latitude())); break;
      case ztcArea: number(z->Area()); break;
      case ztcPolygonZipcode:
        EXPECT_EQ(o["t"].toString(), "b");
        EXPECT_EQ(v.toBool(), !z->IsPoint());
        break;
      // Every zipcode in this alignment is expected to be its own host.
      case ztcHostZipcode: text(z->ID()); break;
      case ztcTerritoryID:
        t ? text(t->ID()) : nothing();
        // Counted in this column only, so that a zipcode with several blank related columns still
        // counts once.
        unassigned += t ? 0 : 1;
        break;
      case ztcTerritoryName: t ? text(t->Name()) : nothing(); break;
      case ztcDistrictName: district ? text(district->Name()) : nothing(); break;
      case ztcRegionID: region ? text(region->ID()) : nothing(); break;
      case ztcRepName: rep ? text(rep->Name()) : nothing(); break;
      case ztcSegment: number(z->SegmentCount(column->Index())); break;
      case ztcTotalAccounts: number(z->Accounts().Count()); break;
      // A data column shows the zipcode's own number plus the one from its accounts for the same
      // field.
      case ztcData: number(z->GetNumbericData(column->Index()) + z->GetAccountData(column->Index())); break;
      default: break;
      }
    }
  }
  // Shows that the blank cells were really met, and only for the zipcode the fixture took out.
  EXPECT_EQ(unassigned, 1);
}

TEST_F(ZipcodeReport, MinimumRowsPadsTheFramedTable)
{
  TZipcodeTableReport report(A(), fPreferences.get());
  report.SetTotalsRow(true);
  const std::vector<TZipcode*> all = All(A());
  const std::vector<TZipcode*> some(all.begin(), all.begin() + 3);
  const QString file = fDir.filePath("few.xlsx");
  // Three zipcodes are passed with a minimum of eight rows, so rows 2 to 4 hold data and rows 5 to
  // 9 are padding. The layout check below therefore counts eight rows, not three.
  ASSERT_TRUE(report.DoExport(file, fStyle, &some, 8));
  const QJsonObject sheet = Dump(file);
  CheckReportLayout(report, sheet, fStyle, 8, A().Zipcode().ShapeNamePlural(), "C2", 1);
  for (int r = 5; r <= 9; ++r)
    EXPECT_TRUE(SheetCell(sheet, r, 1)["v"].isNull());
}

// Sorting by each related kind: missing objects first ascending, last
// descending, the keys in order in between.
TEST_F(ZipcodeReport, SortsReadTheirKeysDirectly)
{
  TZipcodeTableReport report(A(), fPreferences.get());
  // The key is empty when the related object is missing, which keeps that case apart from an
  // object whose name is an empty string.
  struct TCase {
    TZipcodeTableColumnType kind;
    std::function<std::optional<QString>(TZipcode*)> key;
  };
  const std::vector<TCase> cases = {
      {ztcTerritoryName, [](TZipcode* z) { return z->Territory() ? std::optional(z->Territory()->Name()) : std::nullopt; }},
      {ztcRegionName, [](TZipcode* z) { auto* r = ZipcodeRegion(z); return r ? std::optional(r->Name()) : std::nullopt; }},
      {ztcRMName, [](TZipcode* z) { auto* p = ZipcodeRegionManager(z); return p ? std::optional(p->Name()) : std::nullopt; }},
  };
  for (const TCase& c : cases) {
    for (bool ascending : {true, false}) {
      // Packs both loop values into one number for the failure message: the last digit is 1 for
      // ascending and 0 for descending.
      SCOPED_TRACE(int(c.kind) * 10 + ascending);
      report.SetSortType(c.kind);
      report.SetSortAscending(ascending);
      const auto rows = report.SortedItems(nullptr);
      // Sorting must not drop the zipcodes whose key is missing.
      ASSERT_EQ(rows.size(), A().Zipcode().ZipcodeList().size());
      for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto a = c.key(rows[i - 1]), b = c.key(rows[i]);
        // Swapping the neighbours in the descending pass lets one rule serve both directions: lo
        // may not sort after hi.
        const auto [lo, hi] = ascending ? std::pair(a, b) : std::pair(b, a);
        // Equal names may stand next to each other. When a key is missing, only a present lo
        // beside a missing hi fails, so two missing neighbours pass.
        if (lo && hi)
          ASSERT_LE(FoldedCompare(*lo, *hi), 0) << i;
        else
          ASSERT_TRUE(!lo || hi) << i;
      }
    }
  }
  // The loop above ended on descending. Text data is compared ordinally, unlike the names before,
  // which used the folded comparison.
  report.SetSortAscending(true);
  report.SetSortType(ztcTextData);
  report.SetSortIndex(0);
  const auto byText = report.SortedItems(nullptr);
  for (std::size_t i = 1; i < byText.size(); ++i)
    ASSERT_LE(OrdinalCompare(byText[i - 1]->GetTextData(0), byText[i]->GetTextData(0)), 0);
  EXPECT_EQ(report.SortType(), ztcTextData);
  // An index that names no segment: sorted by ID, and the report keeps it.
  report.SetSortType(ztcSegment);
  report.SetSortIndex(99);
  const auto byID = report.SortedItems(nullptr);
  EXPECT_TRUE(std::is_sorted(byID.begin(), byID.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); }));
  EXPECT_EQ(report.SortType(), ztcID);
}

TEST_F(ZipcodeReport, TextReconfigurationRenumbersDropsAndAppends)
{
  // A separate alignment, because adding and deleting fields would shift text index 0 under the
  // other tests.
  auto a = BuildReportAlignment();
  TDataDefinition& dd = a->DataDefinition();
  const auto field = [&](const char* name) {
    auto f = std::make_unique<TZipcodeTextDataDefinitionElement>();
    f->SetName(name);
    dd.AddZipcodeTextField(std::move(f), true);
  };
  // Added before the report exists, so this field reaches it through the constructor and not
  // through the handler set below.
  field("Seat");
  TZipcodeTableReport report(*a, fPreferences.get());
  // The handler refers to the local report, so the fields may change only while that report lives.
  dd.SetOnConfigureZipcodeTextData([&](TDataDefinition*, const TDataDefinitionArray& c) { report.ConfigureTextData(c); });
  // Sorting by the first field prepares both checks: appending a field must leave the index at 0,
  // deleting this one must reset it.
  report.SetSortType(ztcTextData);
  report.SetSortIndex(0);
  field("Note");
  ASSERT_NE(report.GetColumn(ztcTextData, 1), nullptr);
  EXPECT_EQ(report.GetColumn(ztcTextData, 1)->Title(), "Note");
  EXPECT_EQ(report.ColumnList().back()->ColumnType(), ztcTextData);
  EXPECT_EQ(report.SortIndex(), 0);
  // The chosen list takes the new field in only through Update.
  EXPECT_EQ(std::count(report.Report().begin(), report.Report().end(), report.GetColumn(ztcTextData, 1)), 0);
  report.Update();
  EXPECT_EQ(std::count(report.Report().begin(), report.Report().end(), report.GetColumn(ztcTextData, 1)), 1);
  // Removing the sorted field: its columns go, the other is renumbered and
  // the sort falls back to ID.
  dd.DeleteZipcodeTextField(0);
  ASSERT_NE(report.GetColumn(ztcTextData, 0), nullptr);
  EXPECT_EQ(report.GetColumn(ztcTextData, 0)->Title(), "Note");
  EXPECT_EQ(report.GetColumn(ztcTextData, 1), nullptr);
  // Counted by kind, since the pointer of a deleted column can no longer be looked up. One hit
  // means the chosen list lost "Seat" and kept "Note".
  EXPECT_EQ(std::count_if(report.Report().begin(), report.Report().end(),
                          [](auto* c) { return c->ColumnType() == ztcTextData; }),
            1);
  EXPECT_EQ(report.SortType(), ztcID);
  EXPECT_EQ(report.SortIndex(), -1);
}

TEST_F(ZipcodeReport, JsonReadsBackAndSkipsColumnsThatNameNothing)
{
  TZipcodeTableReport report(A(), fPreferences.get());
  report.SetSortType(ztcTextData);
  report.SetSortIndex(0);
  report.SetTotalsRow(true);
  report.SetReportType(rtCustom);
  report.RemoveFromReport(report.GetColumn(ztcName, -1));
  TJsonWriter writer(false);
  report.WriteProperties(writer);
  QString json = QString::fromUtf8(writer.Text());
  const TJsonDocument doc = JsonParse(json.toUtf8());
  TZipcodeTableReport back(A(), fPreferences.get());
  back.ReadProperties(doc);
  // Comparing the written text covers whatever the writer puts out, without a check per property.
  TJsonWriter again(false);
  back.WriteProperties(again);
  EXPECT_EQ(QString::fromUtf8(again.Text()), json);
  // A text column of a field that does not exist is left out.
  json.replace("{\"Type\":\"ztcTextData\",\"Index\":0}", "{\"Type\":\"ztcTextData\",\"Index\":7}");
  // Makes sure the replacement took place. If the writer spelt the column differently, replace
  // would change nothing and the checks below would run on the valid document.
  ASSERT_TRUE(json.contains("\"Index\":7"));
  const TJsonDocument stale = JsonParse(json.toUtf8());
  back.ReadProperties(stale);
  EXPECT_EQ(back.GetColumn(ztcTextData, 7), nullptr);
  EXPECT_TRUE(back.Integrity());
}

}  // namespace
