// The district table: its columns, grid, sorting, editing, workbook, project
// JSON and legacy record.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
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
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Json.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "views/DistrictTableView.h"
#include "views/ViewList.h"

namespace {

// Tests the district table from its default columns to its stored forms. The tests build a view
// over the fixture's alignment, change the model or the view, call SetupView to refill fGrid, and
// read the grid, the model or a written file. Edits are made through the view's own cell calls and
// then checked in the model. Workbooks and legacy records are read by the Python scripts here, so
// the writing code is not checked by its own reader.
const char* kSheetPeer = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    for c in row:
        f = c.font
        color = f.color.rgb if f is not None and f.color is not None and f.color.type == "rgb" else None
        cells[c.coordinate] = {"v": c.value, "fmt": c.number_format, "font": f.name if f else None,
                               "color": color, "h": c.alignment.horizontal}
print(json.dumps({"title": ws.title, "cells": cells, "max_row": ws.max_row, "max_col": ws.max_column}))
)PY";

// The reading form has the kind byte in front: 1 + 4 + 4 + 4 + 1 + 4 = 18 bytes, little-endian and
// without padding. The writing form leaves the kind out, since Get starts at the base version, and
// so makes 17 bytes.
const char* kRecordPeer = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
if sys.argv[2] == "read":
    kind, base, version, index, sort, direction = struct.unpack("<BiiiBi", data)
    print(kind, base, version, index, sort, direction, len(data))
else:
    open(sys.argv[1], "wb").write(struct.pack("<iiiBi", 1, 1, 4, 15, 0))
)PY";

}  // namespace

// Adds short forms of the fixture's helpers for district views, so that tests name columns by kind
// and rows by district ID instead of by position.
class DistrictTable : public LevelTableFixture {
protected:
  // Passing false leaves the grid unfilled, for tests that set the sorting first or never look at
  // the grid.
  std::unique_ptr<TDistrictTableView> NewDistrictView(bool setup = true)
  {
    return Wire(std::make_unique<TDistrictTableView>(fCenter.get()), setup);
  }
  int Col(const TDistrictTableView& v, std::uint8_t kind, std::int32_t index = -1) { return ColOf(v, kind, index); }
  int Row(const TDistrictTableView& v, const QString& id) { return RowOfItem(v, id); }
  // Clicks the header cell that carries the column's own title. Grouped kinds have the group
  // caption in row 0 and their title in row 1; the others have their title in row 0.
  void ClickSort(TDistrictTableView& v, std::uint8_t kind, std::int32_t index = -1)
  {
    const int c = Col(v, kind, index);
    // Ends only this helper when the column is not shown; the calling test goes on with the
    // failure recorded.
    ASSERT_GE(c, 0);
    const bool grouped = kind == dsSegment || kind == dsTotalAccounts || kind == dsTotalVisible || kind == dsData;
    v.ClickCell(c, grouped ? 1 : 0);
  }

};

TEST_F(DistrictTable, DefaultColumnsAndGridLayout)
{
  auto view = NewDistrictView();
  const auto& columns = view->Columns();
  // 14 kinds that occur once, 3 segment columns and 2 data columns.
  ASSERT_EQ(columns.size(), 14u + 3u + 2u);
  const std::vector<std::uint8_t> kinds = {dsChecked, dsColor,  dsID,      dsName,          dsCenter,
                                           dsManager, dsRegion, dsVisible, dsLocked,        dsTerritoryCount,
                                           dsArea,    dsCompactness, dsSegment, dsSegment, dsSegment,
                                           dsTotalAccounts, dsTotalVisible, dsData, dsData};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(columns[i]->ColumnType(), kinds[i]) << i;
    // The visible total is the one column hidden by default, which is why 19 columns fill only 18
    // in the grid.
    EXPECT_EQ(columns[i]->Visible(), kinds[i] != dsTotalVisible) << i;
  }
  // The index of a segment or data column counts within its own list: column 12 is the first
  // segment, column 18 the second data field.
  EXPECT_EQ(columns[12]->Index(), 0);
  EXPECT_EQ(columns[18]->Index(), 1);
  // Five districts, two header rows and the totals row.
  EXPECT_EQ(fGrid.RowCount(), 5 + 3);
  EXPECT_EQ(fGrid.ColCount(), 18);
  // Group captions over the account run and the data run.
  EXPECT_EQ(fGrid.Cell(Col(*view, dsSegment, 0), 0), fAlignment->Account().AccountPlural());
  EXPECT_EQ(fGrid.Cell(Col(*view, dsData, 0), 0), QStringLiteral("District Data"));
  EXPECT_EQ(fGrid.Cell(Col(*view, dsData, 1), 1), QStringLiteral("Visits"));
  EXPECT_EQ(fGrid.Cell(Col(*view, dsManager), 0), fAlignment->Rep().DMsCalled());
  EXPECT_EQ(fGrid.Cell(Col(*view, dsRegion), 0), fAlignment->Region().RegionName());
}

TEST_F(DistrictTable, NoDistrictsGiveThreeRowsAndACheckedHeader)
{
  // Always deletes the first district, as the list shrinks with each call.
  while (fAlignment->District().Count() > 0)
    fCenter->DeleteDistrict(fAlignment->District().List().front());
  auto view = NewDistrictView();
  EXPECT_EQ(fGrid.RowCount(), 3);
  // With no district left unchecked, the header box counts as checked.
  EXPECT_EQ(fGrid.CheckState(Col(*view, dsChecked), 0), TGridCheck::gcChecked);
  // Row 2 is the totals row here, and a count of zero is shown as a dash.
  EXPECT_EQ(fGrid.Cell(Col(*view, dsTerritoryCount), 2), QStringLiteral("-"));
}

TEST_F(DistrictTable, CellTextsAndWorkbookValues)
{
  // A manager whose name is just the ID is shown once, as "M2", not as "M2 (M2)".
  D("D2")->SetManager(P("M2"));  // name equals ID
  P("M3")->SetNameIsID(false);
  D("D4")->SetManager(P("M3"));
  auto view = NewDistrictView();
  // The row is looked up by ID each time, so the checks do not depend on the sort order.
  const auto cell = [&](std::uint8_t kind, const char* id) { return fGrid.Cell(Col(*view, kind), Row(*view, id)); };
  struct Case {
    std::uint8_t kind;
    const char* id;
    QString text;
  };
  const Case cases[] = {
      {dsManager, "D1", "Dee Ma (M1)"}, {dsManager, "D2", "M2"},           {dsManager, "D4", "Eve Ng (M3)"},
      {dsManager, "D5", "Open"},        {dsRegion, "D1", "East (R1)"},     {dsRegion, "D4", "R2"},
      {dsRegion, "D5", "Unassigned"},   {dsTerritoryCount, "D3", "-"},     {dsTerritoryCount, "D4", "2"},
      {dsName, "D2", "North"},          {dsColor, "D1", "g"},              {dsCenter, "D3", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cell(c.kind, c.id), c.text) << int(c.kind) << " " << c.id;
  // The fixed positions used here and below follow the default column order.
  TDistrictTableColumn* count = view->Columns()[9].get();
  // The grid shows a dash for this district, but the number behind it is a real 0.
  EXPECT_EQ(count->GetNumericValue(D("D3")), 0.0);
  EXPECT_EQ(view->Columns()[12]->Title(), QStringLiteral("Unassigned"));
  // Areas: square miles rounded in the grid, unrounded in the workbook;
  // kilometres when the alignment is not in miles.
  TDistrictTableColumn* area = view->Columns()[10].get();
  const double miles = D("D4")->Shape()->Area();
  // An area of more than 1 makes sure that the comparisons below work on a real shape.
  ASSERT_GT(miles, 1);
  EXPECT_EQ(area->GetNumericValue(D("D4")), miles);
  EXPECT_EQ(cell(dsArea, "D4"), CountText(miles));
  fAlignment->Zipcode().SetMiles(false);
  // The grid holds finished texts, so it has to be filled again after the change of unit.
  view->SetupView();
  // The factor is the number of square kilometres in a square mile, 1.609344 squared.
  EXPECT_DOUBLE_EQ(area->GetNumericValue(D("D4")), miles * 2.5899881103360003);
  EXPECT_EQ(cell(dsArea, "D4"), CountText(miles * 2.5899881103360003));
  // A fractional part shows that the value was not rounded on its way to the workbook.
  EXPECT_NE(std::fmod(area->GetNumericValue(D("D4")), 1.0), 0.0);
  // Compactness: percent with one decimal in the grid, the fraction in the
  // workbook.
  TDistrictTableColumn* compact = view->Columns()[11].get();
  // 0.73456 is 73.456 percent, which rounds to 73.5.
  EXPECT_EQ(TCustomTableView::FormatPercent(0.73456), QStringLiteral("73.5%"));
  EXPECT_EQ(compact->GetNumericValue(D("D4")), D("D4")->Shape()->Compactness());
  EXPECT_EQ(cell(dsCompactness, "D4"), TCustomTableView::FormatPercent(D("D4")->Shape()->Compactness()));
  // D3 has no territories and so no shape to measure.
  EXPECT_EQ(cell(dsCompactness, "D3"), QStringLiteral("-"));
  // A column without a kind cannot be shown.
  TDistrictTableColumn none(fCenter.get(), fAlignment.get(), dsNone, -1);
  EXPECT_THROW(
      {
        try {
          none.GetValue(D("D1"));
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "No columns should have a type of none");
          // Thrown on after the text is checked, so that the outer check still sees the exception.
          throw;
        }
      },
      std::runtime_error);
  // Visible and locked: 1 only when every territory is.
  TDistrictTableColumn* visible = view->Columns()[7].get();
  // D4 has two territories. Hiding one gives the mixed state, which counts as 0, while D5 keeps
  // its 1.
  T("T4")->SetVisible(false);
  EXPECT_EQ(D("D4")->Visible(), mltSome);
  EXPECT_EQ(visible->GetNumericValue(D("D4")), 0.0);
  EXPECT_EQ(visible->GetNumericValue(D("D5")), 1.0);
}

TEST_F(DistrictTable, EverySortIsAStrictWeakOrdering)
{
  // The fixed seed gives the same districts in each run, so a failure can be repeated.
  std::mt19937 random(11);
  TDistrictList& list = fAlignment->District();
  const TSimpleTerritoryList territories = fAlignment->Territory().List();
  for (int k = 0; k < 24; ++k) {
    // The IDs come from the parity of k and from k modulo 5, so they repeat from k = 10 on; the
    // lookup below skips those already taken.
    auto d = std::make_unique<TDistrict>(QString(k % 2 ? "x%1" : "X%1").arg(k % 5));
    if (list.Find(d->ID()))
      continue;
    // Only four names for all the new districts, so that many pairs tie on the name.
    d->SetName(QString("n%1").arg(random() % 4));
    list.Add(std::move(d), false);
  }
  // Some of the random districts take a territory, so centres, counts and
  // states differ.
  for (std::size_t i = 0; i < territories.size(); ++i)
    if (random() % 2)
      territories[i]->SetDistrict(list.List()[std::size_t(5 + random() % (list.Count() - 5))]);
  auto view = NewDistrictView(false);
  const auto& all = list.List();
  for (std::uint8_t kind = dsID; kind < kDistrictTableColumnTypeCount; ++kind)
    for (TSortDirection direction : {sdAscending, sdDescending}) {
      view->SetSortType(kind);
      // There are two data fields, so 1 is the last valid index for them; the three segments allow
      // 2.
      view->SetSortIndex(kind == dsData ? 1 : 2);
      view->SetSortDirection(direction);
      view->RefreshView();
      // Compares all pairs of districts. A comparison that breaks these rules, for instance by
      // putting each of two districts before the other, gives std::sort undefined behaviour.
      const int faults = StrictWeakOrderingFaults(
          all.size(), [&](std::size_t i, std::size_t j) { return view->CompareDistricts(all[i], all[j]); });
      EXPECT_EQ(faults, 0) << DistrictTableColumnTypeName(kind).toStdString() << " " << int(direction);
    }
}

TEST_F(DistrictTable, HeaderClicksDirectionsAndTieBreaks)
{
  auto view = NewDistrictView();
  ClickSort(*view, dsName);
  // The first click on a column sorts descending, the next click on it turns the order round.
  EXPECT_EQ(view->SortDirection(), sdDescending);
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"D2", "D5", "D3", "D1", "D4"}));  // North, D5, D3, D1, Coast
  ClickSort(*view, dsName);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"D4", "D1", "D3", "D5", "D2"}));
  // The arrow sits where the title is: row 0 for the name, row 1 for a segment.
  EXPECT_EQ(fIcon.IconRow, 0);
  EXPECT_EQ(fIcon.IconCol, Col(*view, dsName));
  // A second segment starts descending again.
  ClickSort(*view, dsSegment, 1);
  EXPECT_EQ(view->SortDirection(), sdDescending);
  ClickSort(*view, dsSegment, 1);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  // Another index of the same kind counts as another column, so the direction starts over instead
  // of turning round.
  ClickSort(*view, dsSegment, 2);
  EXPECT_EQ(view->SortDirection(), sdDescending);
  EXPECT_EQ(fIcon.IconRow, 1);
  // D3 and another empty district have equal segment counts: ascending IDs
  // in both directions.
  fAlignment->District().Add(std::make_unique<TDistrict>("D0"), false);
  for (TSortDirection direction : {sdAscending, sdDescending}) {
    view->SetSortDirection(direction);
    view->SetupView();
    const QStringList ids = RowIDsOf(*view);
    EXPECT_LT(ids.indexOf("D0"), ids.indexOf("D3")) << int(direction);
  }
  // Equal visibility: descending IDs when ascending (the empty districts
  // are not visible).
  view->SetSortType(dsVisible);
  view->SetSortDirection(sdAscending);
  view->SetupView();
  // D3 and D0 have no territories and come first as not visible; within both groups the IDs run
  // downwards.
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"D3", "D0", "D5", "D4", "D2", "D1"}));
  // Hiding the sort column leaves the list's order without an arrow.
  view->Columns()[7]->SetVisible(false);
  view->SetupView();
  // This is the list's own order, with D0 last because it was added last.
  EXPECT_EQ(RowIDsOf(*view), (QStringList{"D1", "D2", "D3", "D4", "D5", "D0"}));
  for (int c = 0; c < fGrid.ColCount(); ++c)
    EXPECT_EQ(fGrid.Image(c, 0), -1);
  // The sort settings outlive the hiding: once the column is back, the sorting is too.
  view->Columns()[7]->SetVisible(true);
  view->SetupView();
  EXPECT_EQ(RowIDsOf(*view).first(), QStringLiteral("D3"));
  // Centres: districts without one first both ways and equal among
  // themselves (the list's order).
  view->SetSortType(dsCenter);
  for (TSortDirection direction : {sdAscending, sdDescending}) {
    view->SetSortDirection(direction);
    view->SetupView();
    EXPECT_EQ(RowIDsOf(*view).mid(0, 2), (QStringList{"D3", "D0"})) << int(direction);
  }
}

TEST_F(DistrictTable, TextOrderIsTheHouseCollationWhateverTheLocale)
{
  TDistrictList& list = fAlignment->District();
  // By plain character codes B, D1 and Z would come before a, so these IDs tell a collation from a
  // code comparison.
  for (const char* id : {"b", "B", "a", "Z", "ä"})
    list.Add(std::make_unique<TDistrict>(QString::fromUtf8(id)), false);
  auto view = NewDistrictView(false);
  view->SetSortType(dsID);
  view->SetSortDirection(sdAscending);
  view->SetupView();
  const QStringList order = RowIDsOf(*view);
  // Letters are compared before accents and case, and lower case goes first on a tie.
  EXPECT_EQ(order.mid(0, 5), (QStringList{"a", QString::fromUtf8("ä"), "b", "B", "D1"}));
  const QByteArray old = qgetenv("LANG");
  const QLocale oldLocale;
  qputenv("LANG", "sv_SE.UTF-8");
  // Swedish puts ä after z, so an order that followed the locale would change here.
  QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
  view->SetupView();
  EXPECT_EQ(RowIDsOf(*view), order);
  // Both settings belong to the whole process and are put back for the tests that follow. The
  // checks above do not end the test, so this is reached even when they fail.
  QLocale::setDefault(oldLocale);
  qputenv("LANG", old);
}

TEST_F(DistrictTable, CheckBoxesAndTotals)
{
  fCenter->SetCanEditTable(true);
  auto view = NewDistrictView();
  const int vis = Col(*view, dsVisible);
  const int totals = fGrid.RowCount() - 1;
  // The total counts districts whose territories are all visible.
  EXPECT_EQ(fGrid.Cell(vis, totals), QStringLiteral("4"));  // D3 has no territories
  EXPECT_EQ(fGrid.Cell(Col(*view, dsTerritoryCount), totals), QStringLiteral("7"));
  // A district without territories: its boxes are fixed.
  EXPECT_FALSE(view->CanEditCell(vis, Row(*view, "D3")));
  EXPECT_TRUE(view->CanEditCell(vis, Row(*view, "D4")));
  // The box of a district passes its state on to the territories, and the header turns grey
  // because the districts now differ.
  view->CheckBoxChange(vis, Row(*view, "D4"), TGridCheck::gcUnchecked);
  EXPECT_EQ(D("D4")->Visible(), mltNone);
  EXPECT_FALSE(T("T4")->Visible());
  // The header box of this column is in row 1, below the title; the checked column has its box in
  // row 0.
  EXPECT_EQ(fGrid.CheckState(vis, 1), TGridCheck::gcGrayed);
  EXPECT_EQ(fGrid.Cell(vis, totals), QStringLiteral("3"));
  // The header hides all; the empty district's box is left alone.
  const TGridCheck before = fGrid.CheckState(vis, Row(*view, "D3"));
  view->CheckBoxChange(vis, 1, TGridCheck::gcUnchecked);
  EXPECT_EQ(fAlignment->District().Visible(), mltNone);
  EXPECT_EQ(fGrid.CheckState(vis, Row(*view, "D1")), TGridCheck::gcUnchecked);
  EXPECT_EQ(fGrid.CheckState(vis, Row(*view, "D3")), before);
  EXPECT_EQ(fGrid.Cell(vis, totals), QStringLiteral("-"));
  // Checked: directly on the district, the header follows.
  const int chk = Col(*view, dsChecked);
  // Checking the header first gives all districts the same state, so that the single change after
  // it makes the header grey.
  view->CheckBoxChange(chk, 0, TGridCheck::gcChecked);
  view->CheckBoxChange(chk, Row(*view, "D2"), TGridCheck::gcUnchecked);
  EXPECT_FALSE(D("D2")->Checked());
  EXPECT_EQ(fGrid.CheckState(chk, 0), TGridCheck::gcGrayed);
  // Nothing changes while the table may not be edited.
  fCenter->SetCanEditTable(false);
  EXPECT_FALSE(view->CanEditCell(Col(*view, dsLocked), Row(*view, "D1")));
  // The change is sent although the cell refuses editing, to show that the model stays untouched
  // even then.
  view->CheckBoxChange(Col(*view, dsLocked), Row(*view, "D1"), TGridCheck::gcChecked);
  EXPECT_EQ(D("D1")->Locked(), mltNone);
}

TEST_F(DistrictTable, EditsGoThroughTheCommandCenter)
{
  fCenter->SetCanEditTable(true);
  auto view = NewDistrictView();
  const int id = Col(*view, dsID);
  // The grid cell plays the part of the editor: EditCellDone takes the new text from it, without
  // the blanks and the tab around it.
  fGrid.SetCell(id, Row(*view, "D5"), QStringLiteral("  D9 \t"));
  view->EditCellDone(id, Row(*view, "D5"));
  EXPECT_TRUE(D("D9"));
  // A taken ID is refused and the cell shows the old one.
  fGrid.SetCell(id, Row(*view, "D9"), QStringLiteral("D1"));
  view->EditCellDone(id, Row(*view, "D9"));
  EXPECT_TRUE(D("D9"));
  EXPECT_EQ(fGrid.Cell(id, Row(*view, "D9")), QStringLiteral("D9"));
  const int name = Col(*view, dsName);
  fGrid.SetCell(name, Row(*view, "D3"), QStringLiteral(" Hills "));
  view->EditCellDone(name, Row(*view, "D3"));
  EXPECT_EQ(D("D3")->Name(), QStringLiteral("Hills"));
  // The manager list: district managers only, nearest first; taking the
  // manager of D1 shows "Open" in D1's row at once.
  const int mgr = Col(*view, dsManager);
  std::vector<TGridComboItem> items;
  int selected = -1;
  view->GetEditorProp(mgr, Row(*view, "D4"), items, selected);
  // "Open" and the three district managers.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].fText, QStringLiteral("Open"));
  // D4 has no manager yet, so "Open" is selected.
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(std::set<TSalesRep*>(view->SortedReps().begin(), view->SortedReps().end()),
            (std::set<TSalesRep*>{P("M1"), P("M2"), P("M3")}));
  const TGeoPoint& centre = D("D4")->Shape()->Center();
  // The tag holds the plain distance in degrees, worked out from the coordinates; it only serves
  // to order the list.
  for (TSalesRep* p : view->SortedReps())
    EXPECT_DOUBLE_EQ(p->TagValue(), std::hypot(p->Latitude() - centre.Latitude(), p->Longitude() - centre.Longitude()));
  for (std::size_t i = 1; i < view->SortedReps().size(); ++i)
    EXPECT_LE(view->SortedReps()[i - 1]->TagValue(), view->SortedReps()[i]->TagValue());
  // The choice is handed over as an object first and takes effect with EditCellDone.
  view->ComboObjectChange(mgr, Row(*view, "D4"), 2, std::any(P("M1")));
  view->EditCellDone(mgr, Row(*view, "D4"));
  EXPECT_EQ(D("D4")->Manager(), P("M1"));
  // A manager holds one district at a time, so giving M1 to D4 takes him from D1.
  EXPECT_EQ(D("D1")->Manager(), nullptr);
  EXPECT_EQ(fGrid.Cell(mgr, Row(*view, "D1")), QStringLiteral("Open"));
  // The region list.
  const int reg = Col(*view, dsRegion);
  view->GetEditorProp(reg, Row(*view, "D4"), items, selected);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].fText, QStringLiteral("East (R1)"));
  // Item 0 stands for no region, so D4's region R2 is found at 2.
  EXPECT_EQ(selected, 2);
  // An empty value takes the region away.
  view->ComboObjectChange(reg, Row(*view, "D4"), 0, std::any());
  view->EditCellDone(reg, Row(*view, "D4"));
  EXPECT_EQ(D("D4")->Region(), nullptr);
  // Colour: the prompts' request, then the command center.
  fPrompts.QueueColor(TColor(0x123456));
  view->DblClickCell(Col(*view, dsColor), Row(*view, "D2"));
  EXPECT_EQ(D("D2")->Color(), TColor(0x123456));
  // Refused while editing is off; the double click is not.
  fCenter->SetCanEditTable(false);
  fGrid.SetCell(name, Row(*view, "D3"), QStringLiteral("Other"));
  view->EditCellDone(name, Row(*view, "D3"));
  EXPECT_EQ(D("D3")->Name(), QStringLiteral("Hills"));
  int shown = 0;
  view->SetOnShowMap([&](TCustomView*) { ++shown; });
  // A double click outside the colour column asks for the map, even with editing turned off.
  view->DblClickCell(Col(*view, dsArea), Row(*view, "D2"));
  EXPECT_EQ(shown, 1);
}

TEST_F(DistrictTable, WorkbookReadBackByOpenpyxl)
{
  // Leaves four districts, which take rows 3 to 6 between the two header rows and the totals in
  // row 7.
  fCenter->DeleteDistrict(D("D5"));
  // These are the two territories of D4, so D4 counts as locked and the others do not.
  T("T4")->SetLocked(true);
  T("T5")->SetLocked(true);
  auto view = NewDistrictView();
  const QString file = fOut.filePath("districts.xlsx");
  ASSERT_TRUE(view->SaveToExcelFile(file));
  EXPECT_EQ(fOpened, QStringList{file});
  const TPeerResult r = RunPeerPython(kSheetPeer, {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject sheet = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  const QJsonObject cells = sheet["cells"].toObject();
  const auto at = [&](const QString& ref) { return cells[ref].toObject(); };
  EXPECT_EQ(sheet["title"].toString(), QStringLiteral("Districts"));
  EXPECT_EQ(sheet["max_row"].toInt(), 7);
  // Columns: no checked column, so A colour, B ID, C name, D centre,
  // E manager, F region, G visible, H locked, I territories, J area,
  // K compactness, L-N segments, O total, P-Q data.
  EXPECT_EQ(at("A2")["v"].toString(), QStringLiteral("Color"));
  EXPECT_EQ(at("B2")["v"].toString(), QStringLiteral("ID"));
  QStringList ids;
  for (int r = 3; r <= 6; ++r)
    ids << at(QString("B%1").arg(r))["v"].toString();
  EXPECT_EQ(ids, (QStringList{"D1", "D2", "D3", "D4"}));
  EXPECT_EQ(at("A3")["v"].toString(), QStringLiteral("g"));
  EXPECT_EQ(at("A3")["font"].toString(), QStringLiteral("Webdings"));
  EXPECT_TRUE(at("A3")["color"].toString().endsWith(
      QString("%1").arg(ResolveColor(D("D1")->Color()) & 0xFF, 2, 16, QChar('0')), Qt::CaseInsensitive));
  EXPECT_EQ(at("D3")["h"].toString(), QStringLiteral("right"));
  EXPECT_EQ(at("H6")["v"].toDouble(), 1.0);
  EXPECT_EQ(at("H3")["v"].toDouble(), 0.0);
  // The parts of the format are for positive, negative and zero values, so 1 reads "Yes" and 0
  // reads "No".
  EXPECT_EQ(at("H3")["fmt"].toString(), QStringLiteral("\"Yes\";\"No\";\"No\""));
  // openpyxl returns the formula itself here, not its result. Counts are summed, while compactness
  // is averaged.
  EXPECT_EQ(at("H7")["v"].toString(), QStringLiteral("=sum(H3:H6)"));
  EXPECT_EQ(at("I7")["v"].toString(), QStringLiteral("=sum(I3:I6)"));
  EXPECT_EQ(at("K7")["v"].toString(), QStringLiteral("=average(K3:K6)"));
  // Unrounded, unlike the text in the grid.
  EXPECT_EQ(at("J6")["v"].toDouble(), D("D4")->Shape()->Area());
  EXPECT_EQ(at("L1")["v"].toString(), fAlignment->Account().AccountPlural());
  EXPECT_EQ(at("P1")["v"].toString(), QStringLiteral("District Data"));
  EXPECT_EQ(at("F5")["v"].toString(), QStringLiteral("R2"));
  // No rows: totals 0; a skipped save is reported and opens nothing.
  while (fAlignment->District().Count() > 0)
    fCenter->DeleteDistrict(fAlignment->District().List().front());
  view->SetupView();
  fOpened.clear();
  const QString empty = fOut.filePath("Busy.xlsx");
  ASSERT_TRUE(view->SaveToExcelFile(empty));
  const QJsonObject none =
      QJsonDocument::fromJson(RunPeerPython(kSheetPeer, {empty}).fStdout.toUtf8()).object()["cells"].toObject();
  // The default of -1 tells a missing cell from a written 0. Without districts the totals move up
  // to row 3.
  EXPECT_EQ(none["H3"].toObject()["v"].toDouble(-1), 0.0);
  EXPECT_EQ(none["K3"].toObject()["v"].toDouble(-1), 0.0);
  fOpened.clear();
  // LibreOffice keeps a lock file of this name beside a document it has open, so the workbook
  // counts as in use.
  QFile lock(fOut.filePath(".~lock.Busy.xlsx#"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  fPrompts.QueueAnswer(false);  // Cancel: skip
  EXPECT_FALSE(view->SaveToExcelFile(empty));
  EXPECT_TRUE(fOpened.isEmpty());
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.back().fText.contains("not saved"));
}

TEST_F(DistrictTable, ProjectJsonAndItsReadRules)
{
  auto view = NewDistrictView(false);
  view->SetSortType(dsArea);
  view->SetSortIndex(1);
  view->SetSortDirection(sdAscending);
  view->Columns()[4]->SetVisible(false);
  view->Columns()[5]->SetColumnWidth(77);
  TJsonWriter writer(false);
  view->WriteProperties(writer);
  const QByteArray json = writer.Text();
  const QJsonObject object = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(object.keys().size(), 5);
  EXPECT_EQ(object["Sort Type"].toString(), QStringLiteral("dsArea"));
  const QJsonArray columns = object["Column Properties"].toArray();
  // Hidden columns are written as well, so all 19 are there.
  ASSERT_EQ(columns.size(), 19);
  EXPECT_EQ(columns[6].toObject()["Column Type"].toString(), QStringLiteral("dsRegion"));
  auto back = NewDistrictView(false);
  back->ReadProperties(JsonParse(json));
  TJsonWriter again(false);
  back->WriteProperties(again);
  // Writing what was read must give the same bytes, which covers each written property at once.
  EXPECT_EQ(again.Text(), json);

  // Unknown sort kind: unsorted; no "Column Properties": the defaults stay.
  auto other = NewDistrictView(false);
  other->ReadProperties(JsonParse(QByteArray(R"({"Sort Type": "dsWhatever", "Sort Direction": "up"})")));
  EXPECT_EQ(other->SortType(), dsNone);
  EXPECT_EQ(other->SortDirection(), sdAscending);
  EXPECT_EQ(other->Columns().size(), 19u);
  // Columns without a kind, of an unknown kind, or outside the lists are
  // dropped; a non-object element is skipped.
  other->ReadProperties(JsonParse(QByteArray(R"({"Column Properties": [
      {"Title": "x"}, {"Column Type": "dsBogus"}, {"Column Type": "dsSegment", "Index": 3},
      {"Column Type": "dsData", "Index": -1}, 5, {"Column Type": "dsData", "Index": 1, "Visible": true},
      {"Column Type": "dsName"}]})")));
  ASSERT_EQ(other->Columns().size(), 2u);
  EXPECT_EQ(other->Columns()[0]->ColumnType(), dsData);
  EXPECT_TRUE(other->Columns()[0]->Visible());
  // A column without a "Visible" entry is hidden, so the grid ends up with a single column.
  EXPECT_FALSE(other->Columns()[1]->Visible());
  other->SetupView();
  EXPECT_EQ(fGrid.ColCount(), 1);
}

TEST_F(DistrictTable, LegacyRecordThroughAStructReader)
{
  auto view = NewDistrictView(false);
  view->SetSortIndex(2);
  view->SetSortType(dsSegment);
  view->SetSortDirection(sdAscending);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  view->Put(w);
  const QString file = fOut.filePath("record.bin");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TPeerResult r = RunPeerPython(kRecordPeer, {file, "read"});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Kind 6, base and version 1, index 2, sort kind 10, direction 0, and the 18 bytes of the whole
  // record.
  EXPECT_EQ(r.fStdout.trimmed(), "6 1 1 2 10 0 18");
  r = RunPeerPython(kRecordPeer, {file, "write"});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  TBinaryReader reader(written);
  view->Get(reader);
  // Get must use up the 17 bytes exactly; a field of the wrong size would leave a rest or run
  // short.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(view->SortIndex(), 4);
  EXPECT_EQ(view->SortType(), dsCompactness);
  // The legacy record carries only the sorting, so the default columns stay.
  EXPECT_EQ(view->Columns().size(), 19u);
  // Nine bytes hold the two versions and the first byte of the sort index, so reading fails inside
  // the index and the message must name it.
  TBinaryReader cut(written.left(9));
  try {
    view->Get(cut);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString(e.what()).contains("district table sort index")) << e.what();
  }
}
