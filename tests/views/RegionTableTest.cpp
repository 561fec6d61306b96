// The region table: its columns, grid, sorting, editing, workbook and
// project JSON.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <random>
#include <set>

#include "LevelTableFixture.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Json.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "views/RegionTableView.h"

namespace {

// Takes the workbook path as its argument and prints the first sheet as JSON, with the cells keyed
// by coordinate, such as "B3". The workbook is loaded without data_only, so a formula cell comes
// back as its text and not as a result.
const char* kRegionSheetPeer = R"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = {c.coordinate: {"v": c.value, "fmt": c.number_format, "h": c.alignment.horizontal}
         for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column) for c in row}
print(json.dumps({"title": ws.title, "cells": cells, "max_row": ws.max_row, "max_col": ws.max_column}))
)PY";

}  // namespace

// Lets the tests address cells by column kind and region ID instead of by fixed positions, which
// shift when a column is hidden or the sort changes. Col and Row give -1 when nothing matches.
class RegionTable : public LevelTableFixture {
protected:
  // With setup false the view is wired but SetupView is not run, for tests that set the sort,
  // compare regions or read properties directly.
  std::unique_ptr<TRegionTableView> NewRegionView(bool setup = true)
  {
    return Wire(std::make_unique<TRegionTableView>(fCenter.get()), setup);
  }
  int Col(const TRegionTableView& v, std::uint8_t kind, std::int32_t index = -1) { return ColOf(v, kind, index); }
  int Row(const TRegionTableView& v, const QString& id) { return RowOfItem(v, id); }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // run the test goes on, with an empty object if the output is no JSON object.
  QJsonObject Sheet(const QString& file)
  {
    const TPeerResult r = RunPeerPython(kRegionSheetPeer, {file});
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  }

};

TEST_F(RegionTable, DefaultColumnsAndCellTexts)
{
  auto view = NewRegionView();
  const auto& columns = view->Columns();
  // 14 single columns, one for each of three segments and one for each of two data fields. The
  // segments sit at 12 to 14 and the data at 17 and 18, which the fixed indices below rely on.
  ASSERT_EQ(columns.size(), 14u + 3u + 2u);
  const std::vector<std::uint8_t> kinds = {rsChecked, rsColor,   rsID,      rsName,          rsCenter,
                                           rsManager, rsVisible, rsLocked,  rsDistrictCount, rsTerritoryCount,
                                           rsArea,    rsCompactness, rsSegment, rsSegment, rsSegment,
                                           rsTotalAccounts, rsTotalVisible, rsData, rsData};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(columns[i]->ColumnType(), kinds[i]) << i;
    // Only the visible total starts hidden. Columns() still holds it, but the grid does not, so
    // the first data column is 17 in Columns() and 16 in the grid.
    EXPECT_EQ(columns[i]->Visible(), kinds[i] != rsTotalVisible) << i;
  }
  // Two heading rows above the three regions and a totals row below them. This is why RowOfItem
  // adds 2 to the item's index.
  EXPECT_EQ(fGrid.RowCount(), 3 + 3);
  EXPECT_EQ(fGrid.Cell(Col(*view, rsData, 0), 0), QStringLiteral("Region Data"));
  EXPECT_EQ(fGrid.Cell(Col(*view, rsManager), 0), fAlignment->Rep().RMsCalled());
  EXPECT_EQ(fGrid.Cell(Col(*view, rsDistrictCount), 0), fAlignment->District().DistrictNamePlural());
  EXPECT_EQ(columns[12]->Title(), QStringLiteral("Unassigned"));
  const auto cell = [&](std::uint8_t kind, const char* id) { return fGrid.Cell(Col(*view, kind), Row(*view, id)); };
  const struct {
    std::uint8_t kind;
    const char* id;
    const char* text;
  } cases[] = {
      {rsManager, "R1", "Ray Ro (N1)"}, {rsManager, "R2", "Open"},       {rsDistrictCount, "R1", "2"},
      {rsDistrictCount, "R3", "-"},     {rsTerritoryCount, "R1", "3"},   {rsTerritoryCount, "R3", "-"},
      {rsName, "R1", "East"},           {rsColor, "R2", "g"},            {rsCenter, "R3", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cell(c.kind, c.id), QString::fromUtf8(c.text)) << int(c.kind) << " " << c.id;
  // The dash is only the cell text for a count of zero; the numeric value stays 0.
  EXPECT_EQ(columns[8]->GetNumericValue(R("R3")), 0.0);
  EXPECT_EQ(columns[9]->GetNumericValue(R("R3")), 0.0);
  // The totals row counts 3 territories for R1 and 2 for R2. T6 and T7 belong to D5, which has no
  // region, so they are left out.
  EXPECT_EQ(fGrid.Cell(Col(*view, rsTerritoryCount), fGrid.RowCount() - 1), QStringLiteral("5"));
  // Areas in square kilometres, rounded in the grid only.
  const double miles = R("R1")->Shape()->Area();
  fAlignment->Zipcode().SetMiles(false);
  view->SetupView();
  // The factor is the number of square kilometres in a square mile, 1.609344 squared. Compactness
  // is compared below without a factor, as it does not depend on the unit.
  EXPECT_DOUBLE_EQ(columns[10]->GetNumericValue(R("R1")), miles * 2.5899881103360003);
  EXPECT_EQ(cell(rsArea, "R1"), CountText(miles * 2.5899881103360003));
  EXPECT_EQ(cell(rsCompactness, "R1"), TCustomTableView::FormatPercent(R("R1")->Shape()->Compactness()));
  EXPECT_EQ(columns[11]->GetNumericValue(R("R1")), R("R1")->Shape()->Compactness());
  // Titles tolerate an index outside the lists; the values do not.
  TRegionTableColumn segment(fCenter.get(), fAlignment.get(), rsSegment, 7);
  TRegionTableColumn data(fCenter.get(), fAlignment.get(), rsData, -3);
  EXPECT_EQ(segment.Title(), QString());
  EXPECT_EQ(data.Title(), QStringLiteral("Data"));
  EXPECT_THROW(data.GetValue(R("R1")), std::exception);
}

TEST_F(RegionTable, NoRegionsGiveThreeRowsAndACheckedHeader)
{
  // Takes the front anew on each pass, because every deletion changes the list being read.
  while (fAlignment->Region().Count() > 0)
    fCenter->DeleteRegion(fAlignment->Region().List().front());
  auto view = NewRegionView();
  EXPECT_EQ(fGrid.RowCount(), 3);
  EXPECT_EQ(fGrid.CheckState(Col(*view, rsChecked), 0), TGridCheck::gcChecked);
}

TEST_F(RegionTable, SortsOrdinalTieBreaksAndCentres)
{
  // R10 and r2 tell an ordinal order from a numeric or case-blind one: "R10" comes before "R2"
  // because '1' is below '2', and "r2" comes last because lower-case letters follow the capitals.
  fAlignment->Region().Add(std::make_unique<TRegion>("R10"), false);
  fAlignment->Region().Add(std::make_unique<TRegion>("r2"), false);
  auto view = NewRegionView();
  view->SetSortType(rsID);
  view->SetSortDirection(sdAscending);
  view->SetupView();
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"R1", "R10", "R2", "R3", "r2"}));
  // Equal segment counts (the regions without territories): ascending IDs
  // both ways.
  for (TSortDirection direction : {sdAscending, sdDescending}) {
    // R3, R10 and r2 have no territories and so tie at zero in any segment. Only their order among
    // themselves is checked, not where R1 and R2 fall.
    view->SetSortType(rsSegment);
    view->SetSortIndex(1);
    view->SetSortDirection(direction);
    view->SetupView();
    const QStringList ids = RowIDsOf(*view);
    EXPECT_LT(ids.indexOf("R10"), ids.indexOf("R3")) << int(direction);
    EXPECT_LT(ids.indexOf("R3"), ids.indexOf("r2")) << int(direction);
  }
  // Equal visibility: descending IDs ascending, ascending IDs descending.
  view->SetSortType(rsVisible);
  // The tie-break works inside groups of equal visibility. R3, R10 and r2 have no territories and
  // count as not visible, so ascending puts them first as r2, R3, R10, followed by the visible R2,
  // R1. Descending gives the exact reverse.
  view->SetSortDirection(sdAscending);
  view->SetupView();
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"r2", "R3", "R10", "R2", "R1"}));
  view->SetSortDirection(sdDescending);
  view->SetupView();
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"R1", "R2", "R10", "R3", "r2"}));
  // Centres: regions without one first both ways, in the list's order.
  view->SetSortType(rsCenter);
  for (TSortDirection direction : {sdAscending, sdDescending}) {
    view->SetSortDirection(direction);
    view->SetupView();
    EXPECT_EQ(RowIDsOf(*view).mid(0, 3), (QStringList{"R3", "R10", "r2"})) << int(direction);
  }
  // Header clicks: the name twice, then a segment after another segment.
  view->ClickCell(Col(*view, rsName), 0);
  // The loop above left the direction descending with the centre as sort column. The first click
  // on the name keeps it descending; the second click, on the same column, turns it to ascending.
  EXPECT_EQ(view->SortDirection(), sdDescending);
  view->ClickCell(Col(*view, rsName), 0);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  // Segment columns are clicked in row 1, the second heading row, while the name is clicked in row
  // 0.
  view->ClickCell(Col(*view, rsSegment, 1), 1);
  view->ClickCell(Col(*view, rsSegment, 1), 1);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  view->ClickCell(Col(*view, rsSegment, 2), 1);
  EXPECT_EQ(view->SortDirection(), sdDescending);
}

// Compares regions pairwise under each sort kind from rsID on, in both directions. Standard
// sorting needs a strict weak ordering; a comparison that breaks it gives undefined behaviour.
TEST_F(RegionTable, EverySortIsAStrictWeakOrdering)
{
  // The fixed seed and the plain remainders, instead of a library distribution, give the same data
  // on each run and platform.
  std::mt19937 random(5);
  TRegionList& list = fAlignment->Region();
  for (int k = 0; k < 16; ++k) {
    // IDs alternate between Q and q, and the names take only three values, so that many pairs tie
    // and reach the tie-breaks.
    auto r = std::make_unique<TRegion>(QString(k % 2 ? "q%1" : "Q%1").arg(k));
    r->SetName(QString("n%1").arg(random() % 3));
    list.Add(std::move(r), false);
  }
  // About half the districts move to one of the 16 new regions: 3 + random() % 16 picks an index
  // from 3 to 18, past the fixture's three.
  for (TDistrict* d : fAlignment->District().List())
    if (random() % 2)
      d->SetRegion(list.List()[std::size_t(3 + random() % (list.Count() - 3))]);
  auto view = NewRegionView(false);
  const auto& all = list.List();
  for (std::uint8_t kind = rsID; kind < kRegionTableColumnTypeCount; ++kind)
    for (TSortDirection direction : {sdAscending, sdDescending}) {
      view->SetSortType(kind);
      // The last valid index of each list: data fields run from 0 to 1, segments from 0 to 2.
      view->SetSortIndex(kind == rsData ? 1 : 2);
      view->SetSortDirection(direction);
      view->RefreshView();
      const int faults = StrictWeakOrderingFaults(
          all.size(), [&](std::size_t i, std::size_t j) { return view->CompareRegions(all[i], all[j]); });
      EXPECT_EQ(faults, 0) << RegionTableColumnTypeName(kind).toStdString() << " " << int(direction);
    }
}

TEST_F(RegionTable, CheckBoxesAndEdits)
{
  // Edits take effect only while this is on; the end of the test turns it off and shows that a
  // typed name is then dropped.
  fCenter->SetCanEditTable(true);
  auto view = NewRegionView();
  const int vis = Col(*view, rsVisible);
  // R3 has no territories whose visibility could change, so its box is not editable and the change
  // for all regions below leaves it as it was.
  EXPECT_FALSE(view->CanEditCell(vis, Row(*view, "R3")));
  const TGridCheck before = fGrid.CheckState(vis, Row(*view, "R3"));
  // Row 1 holds the box for the whole column. Unchecking it hides the territories of R1 and R2.
  view->CheckBoxChange(vis, 1, TGridCheck::gcUnchecked);
  EXPECT_EQ(R("R1")->Visible(), mltNone);
  EXPECT_FALSE(T("T1")->Visible());
  EXPECT_EQ(fGrid.CheckState(vis, Row(*view, "R3")), before);
  // A grayed state on a single region is taken as checked: all its territories are shown. The
  // totals row then counts one visible region.
  view->CheckBoxChange(vis, Row(*view, "R2"), TGridCheck::gcGrayed);
  EXPECT_EQ(R("R2")->Visible(), mltAll);
  EXPECT_EQ(fGrid.CheckState(vis, Row(*view, "R2")), TGridCheck::gcChecked);
  EXPECT_EQ(fGrid.Cell(vis, fGrid.RowCount() - 1), QStringLiteral("1"));
  // ID: trimmed and free, else the old ID; name; manager.
  const int id = Col(*view, rsID);
  // The edit cycle is the grid's: the text is put in the cell first, then EditCellDone reads it
  // and either applies it or restores the old text.
  fGrid.SetCell(id, Row(*view, "R3"), QStringLiteral(" R7 "));
  view->EditCellDone(id, Row(*view, "R3"));
  EXPECT_TRUE(R("R7"));
  fGrid.SetCell(id, Row(*view, "R7"), QStringLiteral("R1"));
  view->EditCellDone(id, Row(*view, "R7"));
  EXPECT_EQ(fGrid.Cell(id, Row(*view, "R7")), QStringLiteral("R7"));
  const int name = Col(*view, rsName);
  fGrid.SetCell(name, Row(*view, "R2"), QStringLiteral("South "));
  view->EditCellDone(name, Row(*view, "R2"));
  EXPECT_EQ(R("R2")->Name(), QStringLiteral("South"));
  const int mgr = Col(*view, rsManager);
  std::vector<TGridComboItem> items;
  int selected = -1;
  view->GetEditorProp(mgr, Row(*view, "R1"), items, selected);
  // "Open" plus the two regional managers N1 and N2. The district managers are not offered.
  ASSERT_EQ(items.size(), 3u);
  // Compared as sets, so the order of the candidates is not tested here.
  EXPECT_EQ(std::set<TSalesRep*>(view->SortedReps().begin(), view->SortedReps().end()),
            (std::set<TSalesRep*>{P("N1"), P("N2")}));
  EXPECT_EQ(items[std::size_t(selected)].fText, QStringLiteral("Ray Ro"));
  // A manager who is no longer a candidate: "Open" preselected, the manager
  // kept when nothing is chosen.
  P("N1")->SetIsRegionalManager(false);
  view->GetEditorProp(mgr, Row(*view, "R1"), items, selected);
  EXPECT_EQ(selected, 0);
  // No ComboObjectChange came before this call, so the preselected "Open" does not count as a
  // choice and N1 stays.
  view->EditCellDone(mgr, Row(*view, "R1"));
  EXPECT_EQ(R("R1")->Manager(), P("N1"));
  P("N1")->SetIsRegionalManager(true);
  view->GetEditorProp(mgr, Row(*view, "R2"), items, selected);
  // The choice is handed over as a TSalesRep* inside the std::any, and EditCellDone then applies
  // it. A rep manages one region at most, so giving N1 to R2 leaves R1 open, and R1's cell must be
  // redrawn too.
  view->ComboObjectChange(mgr, Row(*view, "R2"), 1, std::any(P("N1")));
  view->EditCellDone(mgr, Row(*view, "R2"));
  EXPECT_EQ(R("R2")->Manager(), P("N1"));
  EXPECT_EQ(R("R1")->Manager(), nullptr);
  EXPECT_EQ(fGrid.Cell(mgr, Row(*view, "R1")), QStringLiteral("Open"));
  // The answer must be queued before the double click, which asks for the colour through the
  // scripted prompts.
  fPrompts.QueueColor(TColor(0x00AA00));
  view->DblClickCell(Col(*view, rsColor), Row(*view, "R1"));
  EXPECT_EQ(R("R1")->Color(), TColor(0x00AA00));
  fCenter->SetCanEditTable(false);
  fGrid.SetCell(name, Row(*view, "R2"), QStringLiteral("West"));
  view->EditCellDone(name, Row(*view, "R2"));
  EXPECT_EQ(R("R2")->Name(), QStringLiteral("South"));
}

TEST_F(RegionTable, WorkbookReadBackByOpenpyxl)
{
  // A fourth region makes the data rows 3 to 6 and the totals row 7, the range the formulas below
  // are checked for.
  fAlignment->Region().Add(std::make_unique<TRegion>("R4"), false);
  auto view = NewRegionView();
  const QString file = fOut.filePath("regions.xlsx");
  ASSERT_TRUE(view->SaveToExcelFile(file));
  // Saving also opens the workbook, which the fixture's opener records.
  EXPECT_EQ(fOpened, QStringList{file});
  QJsonObject sheet = Sheet(file);
  QJsonObject cells = sheet["cells"].toObject();
  const auto at = [&](const QString& ref) { return cells[ref].toObject(); };
  EXPECT_EQ(sheet["title"].toString(), QStringLiteral("Regions"));
  EXPECT_EQ(sheet["max_row"].toInt(), 7);
  // A colour, B ID, C name, D centre, E manager, F visible, G locked,
  // H districts, I territories, J area, K compactness, L-N segments,
  // O total, P-Q data.
  EXPECT_EQ(at("L1")["v"].toString(), fAlignment->Account().AccountPlural());
  EXPECT_EQ(at("P1")["v"].toString(), QStringLiteral("Region Data"));
  EXPECT_EQ(at("B2")["v"].toString(), QStringLiteral("ID"));
  QStringList ids;
  for (int r = 3; r <= 6; ++r)
    ids << at(QString("B%1").arg(r))["v"].toString();
  EXPECT_EQ(ids, (QStringList{"R1", "R2", "R3", "R4"}));
  EXPECT_EQ(at("D3")["h"].toString(), QStringLiteral("right"));
  EXPECT_EQ(at("F3")["v"].toDouble(), 1.0);
  EXPECT_EQ(at("F5")["v"].toDouble(), 0.0);
  // The sections of a number format stand for positive, negative and zero, so 1 shows as Yes and 0
  // as No while the cell stays a number that the totals row can sum.
  EXPECT_EQ(at("F3")["fmt"].toString(), QStringLiteral("\"Yes\";\"No\";\"No\""));
  EXPECT_EQ(at("F7")["v"].toString(), QStringLiteral("=sum(F3:F6)"));
  // The sheet stores the number 0 where the grid shows a dash, and below it the unrounded area.
  EXPECT_EQ(at("H5")["v"].toDouble(), 0.0);
  EXPECT_EQ(at("H7")["v"].toString(), QStringLiteral("=sum(H3:H6)"));
  // Compactness is a ratio, so its totals row averages instead of summing.
  EXPECT_EQ(at("K7")["v"].toString(), QStringLiteral("=average(K3:K6)"));
  EXPECT_EQ(at("J3")["v"].toDouble(), R("R1")->Shape()->Area());
  // A shown checked column takes no sheet column; hiding the colour moves
  // the others left.
  view->Columns()[1]->SetVisible(false);
  view->SetupView();
  ASSERT_TRUE(view->SaveToExcelFile(file));
  cells = Sheet(file)["cells"].toObject();
  // The ID was in column B and moves to A once the colour is hidden.
  EXPECT_EQ(at("A2")["v"].toString(), QStringLiteral("ID"));
  EXPECT_EQ(at("A3")["v"].toString(), QStringLiteral("R1"));
}

TEST_F(RegionTable, ProjectJsonAndItsReadRules)
{
  auto view = NewRegionView(false);
  view->SetSortType(rsDistrictCount);
  view->SetSortDirection(sdAscending);
  view->Columns()[2]->SetVisible(false);
  TJsonWriter writer(false);
  view->WriteProperties(writer);
  const QByteArray json = writer.Text();
  const QJsonObject object = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(object["Sort Type"].toString(), QStringLiteral("rsDistrictCount"));
  // Hidden columns are written too: the ID hidden above and the visible total are among the 19.
  EXPECT_EQ(object["Column Properties"].toArray().size(), 19);
  auto back = NewRegionView(false);
  back->ReadProperties(JsonParse(json));
  TJsonWriter again(false);
  back->WriteProperties(again);
  // Writing what was read must give the same bytes, so the sort, the hidden column and the column
  // order all survive the round trip.
  EXPECT_EQ(again.Text(), json);
  back->ReadProperties(JsonParse(QByteArray(R"({"Sort Type": "rsNope", "Column Properties": [
      {"Title": "x"}, {"Column Type": "rsBogus"}, {"Column Type": "rsSegment", "Index": 3}, [1],
      {"Column Type": "rsData", "Index": 2}, {"Column Type": "rsManager", "Visible": true}]})")));
  // An unknown sort name falls back to rsNone instead of keeping the earlier sort.
  EXPECT_EQ(back->SortType(), rsNone);
  // The list read replaces the 19 columns. Dropped are the entry without a type, the unknown type,
  // the entry that is no object, segment 3 (valid are 0 to 2) and data 2 (valid are 0 and 1),
  // which leaves the manager column.
  ASSERT_EQ(back->Columns().size(), 1u);
  EXPECT_EQ(back->Columns()[0]->ColumnType(), rsManager);
  // No record of its own: the base five bytes.
  QByteArray bytes;
  TBinaryWriter w(bytes);
  view->Put(w);
  EXPECT_EQ(bytes.size(), 5);
}
