// The territory table on the county alignment: columns, values, sorting,
// header clicks, check boxes, edits, segment and data changes, the parts
// menu and double-click zooms, driven headless through the grid.

#include <QRegularExpression>
#include <random>
#include <tuple>

#include "TableFixture.h"
#include "commands/UndoAction.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

std::vector<std::uint8_t> Kinds(const TTerritoryTableView& view)
{
  std::vector<std::uint8_t> kinds;
  for (const auto& c : view.Columns())
    kinds.push_back(c->ColumnType());
  return kinds;
}

QStringList RowIDs(const TTerritoryTableView& view)
{
  QStringList ids;
  for (const TTerritory* t : view.TerritoryList())
    ids << t->ID();
  return ids;
}

}  // namespace

using TerritoryTable = TableFixture;

TEST_F(TerritoryTable, DefaultColumnsInTheirOrderAndTheGridLayout)
{
  auto view = NewView();
  const std::vector<std::uint8_t> expected = {
      tsChecked, tsColor,     tsID,          tsName,    tsCenter,   tsRep,        tsDistrict,
      tsVisible, tsLocked,    tsOverrides,   tsNegativeOverride,    tsContiguous, tsPartsCount,
      tsZipCount, tsArea,     tsCompactness, tsSegment, tsSegment,  tsSegment,    tsTotalAccounts,
      tsTotalVisible, tsData, tsData};
  EXPECT_EQ(Kinds(*view), expected);
  EXPECT_FALSE(view->Columns()[20]->Visible());  // total visible
  EXPECT_EQ(view->Columns()[16]->Title(), "Unassigned");
  EXPECT_EQ(view->Columns()[17]->Title(), "Clinic");
  EXPECT_EQ(view->Columns()[21]->Title(), "Sales");
  EXPECT_EQ(view->Columns()[5]->Title(), "Rep");
  EXPECT_EQ(view->Columns()[13]->Title(), fAlignment->Zipcode().ShapeNamePlural());

  // 22 shown columns, 9 territories + 3 rows; titles in row 0 or 1.
  ASSERT_EQ(fGrid.ColCount(), 22);
  ASSERT_EQ(fGrid.RowCount(), 12);
  EXPECT_EQ(fGrid.FixedRows(), 2);
  EXPECT_EQ(fGrid.Cell(Col(*view, tsID), 0), "ID");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsOverrides), 1), "Gains");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsOverrides), 0), "Overrides");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsSegment, 0), 0), "Accounts");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsData, 0), 0), "Territory Data");
  // Merges: ID over both header rows, the gains/losses caption over two
  // columns, the accounts caption over three segments and the total.
  const auto span = [&](int c, int r) { return fGrid.SpanAt(c, r); };
  ASSERT_TRUE(span(Col(*view, tsID), 1));
  EXPECT_EQ(span(Col(*view, tsID), 1)->fRowSpan, 2);
  EXPECT_FALSE(span(Col(*view, tsVisible), 0));
  EXPECT_EQ(span(Col(*view, tsOverrides), 0)->fColSpan, 2);
  EXPECT_EQ(span(Col(*view, tsSegment, 0), 0)->fColSpan, 4);
  EXPECT_EQ(span(Col(*view, tsData, 0), 0)->fColSpan, 2);
  // Check boxes: the checked header in row 0, visible and locked in row 1.
  EXPECT_EQ(fGrid.CheckState(Col(*view, tsChecked), 0), TGridCheck::gcUnchecked);
  EXPECT_EQ(fGrid.CheckState(Col(*view, tsVisible), 1), TGridCheck::gcChecked);
  EXPECT_EQ(fGrid.CheckState(Col(*view, tsLocked), 1), TGridCheck::gcUnchecked);
  // Unsorted: the alignment's order.
  EXPECT_EQ(RowIDs(*view), QStringList({"TP", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T9"}));
  // Every column was sized to its contents and remembers it.
  for (int c = 0; c < fGrid.ColCount(); ++c)
    EXPECT_GT(view->VisibleColumns()[std::size_t(c)]->ColumnWidth(), 10) << c;
}

TEST_F(TerritoryTable, CellTextsAndWorkbookValuesOfEveryKind)
{
  auto view = NewView();
  TTerritory* t1 = T("T1");
  TTerritory* t2 = T("T2");
  TTerritory* t3 = T("T3");
  TTerritory* empty = T("T9");
  const auto column = [&](std::uint8_t kind, std::int32_t index = -1) {
    return TTerritoryTableColumn(fCenter.get(), kind, index);
  };
  const auto count = [](double v) { return v == 0 ? QString("-") : QLocale().toString(qlonglong(std::nearbyint(v))); };
  const QString miles = fAlignment->Zipcode().Miles() ? "yes" : "no";
  ASSERT_EQ(miles, "yes");

  struct TCase {
    std::uint8_t kind;
    std::int32_t index;
    TTerritory* t;
    QString text;
    double number;
  };
  const double area1 = t1->Shape()->Area();
  const TCase cases[] = {
      {tsID, -1, t1, "T1", 0},
      {tsName, -1, t1, "T1", 0},
      {tsRep, -1, t1, "P1", 0},                 // name equal to the ID
      {tsRep, -1, t2, "Ann Lee (P2)", 0},       // name and ID
      {tsRep, -1, t3, "Bo Chen", 0},            // names serve as IDs
      {tsRep, -1, empty, "Open", 0},
      {tsDistrict, -1, t1, "D1", 0},            // name equal to the ID
      {tsDistrict, -1, t2, "North (D2)", 0},
      {tsDistrict, -1, empty, "Unassigned", 0},
      {tsVisible, -1, t1, "", 1},
      {tsLocked, -1, t1, "", 0},
      {tsContiguous, -1, T("TP"), "No", 0},
      {tsZipCount, -1, t1, count(t1->Zipcodes().Count()), double(t1->Zipcodes().Count())},
      {tsZipCount, -1, empty, "-", 0},
      {tsOverrides, -1, t2, count(t2->Overrides()), double(t2->Overrides())},
      {tsNegativeOverride, -1, t1, count(t1->LostOverrides()), double(t1->LostOverrides())},
      {tsSegment, 1, t1, count(t1->GetSegmentCount(1)), double(t1->GetSegmentCount(1))},
      {tsSegment, 2, empty, "-", 0},
      {tsData, 0, t1, fAlignment->DataDefinition().GetData(0)->Format(t1->GetData(0), true, true, false),
       t1->GetData(0)},
      {tsArea, -1, t1, count(area1), area1},
      {tsCompactness, -1, empty, "-", 0},
      {tsColor, -1, t1, "g", 0},
      {tsTotalAccounts, -1, t1, count(t1->Accounts().Count()), double(t1->Accounts().Count())},
      {tsChecked, -1, t1, "", 0},
      {tsTextData, -1, t1, "", 0},
      {tsCenter, -1, empty, "", 0},
      {tsPartsCount, -1, T("TP"), "12", 12},
  };
  for (const TCase& c : cases) {
    const TTerritoryTableColumn col = column(c.kind, c.index);
    EXPECT_EQ(col.GetValue(c.t), c.text) << TerritoryTableColumnTypeName(c.kind).toStdString();
    EXPECT_DOUBLE_EQ(col.GetNumericValue(c.t), c.number) << TerritoryTableColumnTypeName(c.kind).toStdString();
  }
  // Compactness as a percentage with one decimal.
  const double compactness = t1->Compactness();
  ASSERT_GT(compactness, 0.01);
  EXPECT_EQ(column(tsCompactness).GetValue(t1), QLocale().toString(compactness * 100, 'f', 1) + "%");
  // The centre zip code's ID.
  ASSERT_NE(t1->Center(), nullptr);
  EXPECT_EQ(column(tsCenter).GetValue(t1), t1->Center()->ID());
  // Total visible: "-" and 0 outside a view; the shown segments inside.
  EXPECT_EQ(column(tsTotalVisible).GetValue(t1), "-");
  const auto& shown = view->Columns();
  EXPECT_EQ(shown[20]->GetNumericValue(t1), double(t1->Accounts().Count()));
  // A none column raises when asked for its text.
  try {
    column(tsNone).GetValue(t1);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No columns should have a type of none");
  }
  // Square kilometres when the geography is not in miles.
  fAlignment->Zipcode().SetMiles(false);
  EXPECT_DOUBLE_EQ(column(tsArea).GetNumericValue(t1), area1 * 2.5899881103360003);
  EXPECT_EQ(column(tsArea).GetValue(t1), count(area1 * 2.5899881103360003));
  EXPECT_EQ(CountText(2.5899881103360003), "3");
  EXPECT_EQ(CountText(0.4), "-");
  EXPECT_EQ(CountText(2.5), "2");  // halves to even
  EXPECT_EQ(CountText(1234), "1,234");
  EXPECT_EQ(TCustomTableView::FormatCount(0), "-");
  EXPECT_EQ(TCustomTableView::FormatPercent(5e-9), "-");
  EXPECT_EQ(TCustomTableView::FormatPercent(0.5), "50.0%");
  EXPECT_EQ(TCustomTableView::FormatPercent(0.8567), "85.7%");
}

TEST_F(TerritoryTable, TotalsRowAndTheLossesTotal)
{
  auto view = NewView();
  const int totals = fGrid.RowCount() - 1;
  std::int32_t lost = 0, gained = 0;
  for (const TTerritory* t : fAlignment->Territory().List()) {
    lost += t->LostOverrides();
    gained += t->Overrides();
  }
  EXPECT_EQ(fGrid.Cell(Col(*view, tsNegativeOverride), totals), TCustomTableView::FormatCount(lost));
  EXPECT_EQ(fGrid.Cell(Col(*view, tsOverrides), totals), TCustomTableView::FormatCount(gained));
  EXPECT_EQ(fGrid.Cell(Col(*view, tsZipCount), totals), "100");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsVisible), totals), "9");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsLocked), totals), "-");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsPartsCount), totals), "");
  EXPECT_EQ(fGrid.Cell(Col(*view, tsTotalAccounts), totals), "50");
}

// Every kind's comparison is a strict weak ordering on random territories,
// so the sort is well defined; and the rows come out in the kind's order.
TEST_F(TerritoryTable, EverySortIsAStrictWeakOrdering)
{
  std::mt19937 random(7);
  TTerritoryList& list = fAlignment->Territory();
  // Territories with ties: equal IDs never, equal values often.
  for (int k = 0; k < 30; ++k) {
    auto t = std::make_unique<TTerritory>(QString("R%1").arg(k, 2, 10, QChar('0')), 2, 3);
    t->SetVisible(random() % 2);
    t->SetLocked(random() % 2);
    t->SetData(0, double(random() % 3));
    t->SetData(1, (random() % 3) * 1e-7);
    list.Add(std::move(t), false);
  }
  auto view = NewView(false);
  const auto& all = list.List();
  for (std::uint8_t kind = tsID; kind < kTerritoryTableColumnTypeCount; ++kind) {
    for (TSortDirection direction : {sdAscending, sdDescending}) {
      view->SetSortType(kind);
      view->SetSortIndex(kind == tsData ? 1 : 0);
      view->SetSortDirection(direction);
      view->RefreshView();
      // Irreflexive, antisymmetric, transitive, and equivalence transitive.
      const int faults = StrictWeakOrderingFaults(
          all.size(), [&](std::size_t i, std::size_t j) { return view->CompareTerritories(all[i], all[j]); });
      EXPECT_EQ(faults, 0) << TerritoryTableColumnTypeName(kind).toStdString() << " " << int(direction);
      view->SortData();
      const QStringList first = RowIDs(*view);
      ASSERT_EQ(first.size(), list.Count());
      // Sorting a sorted list again keeps it: the order is a fixed point.
      view->SortData();
      EXPECT_EQ(RowIDs(*view), first) << int(kind);
    }
  }
  // Data equal within 1e-6 fall back to the IDs (ascending: ascending IDs).
  view->SetSortType(tsData);
  view->SetSortIndex(1);
  view->SetSortDirection(sdAscending);
  view->SortData();
  QStringList tied;
  for (const TTerritory* t : view->TerritoryList())
    if (t->ID().startsWith('R'))
      tied << t->ID();
  QStringList sorted = tied;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(tied, sorted);
}

TEST_F(TerritoryTable, DirectionsAndTieBreaksOfTheKinds)
{
  auto view = NewView(false);
  const auto sorted = [&](std::uint8_t kind, TSortDirection direction, std::int32_t index = 0) {
    view->SetSortType(kind);
    view->SetSortIndex(index);
    view->SetSortDirection(direction);
    view->RefreshView();
    view->SortData();
    return RowIDs(*view);
  };
  // Gains descending: equal gains in ascending ID order.
  QStringList rows = sorted(tsOverrides, sdDescending);
  for (int i = 1; i < rows.size(); ++i) {
    const int a = T(rows[i - 1])->Overrides(), b = T(rows[i])->Overrides();
    EXPECT_GE(a, b);
    if (a == b) {
      EXPECT_LT(rows[i - 1], rows[i]);
    }
  }
  // Visibility ascending: equal flags in descending ID order.
  T("T2")->SetVisible(false);
  T("T5")->SetVisible(false);
  EXPECT_EQ(sorted(tsVisible, sdAscending), QStringList({"T5", "T2", "TP", "T9", "T7", "T6", "T4", "T3", "T1"}));
  // Contiguity: contiguous first when descending... (+m for a contiguous t1)
  rows = sorted(tsContiguous, sdAscending);
  EXPECT_EQ(rows.first(), "TP");
  // Districts: without a district last when ascending, first descending.
  rows = sorted(tsDistrict, sdAscending);
  EXPECT_EQ(rows.mid(0, 3), QStringList({"T1", "T2", "T3"}));
  rows = sorted(tsDistrict, sdDescending);
  EXPECT_EQ(rows.mid(6, 3), QStringList({"T2", "T3", "T1"}));
  // Centres: a territory without one first in both directions.
  EXPECT_EQ(sorted(tsCenter, sdAscending).first(), "T9");
  EXPECT_EQ(sorted(tsCenter, sdDescending).first(), "T9");
  // IDs ordinal: upper case before lower case.
  T("T4")->SetID("a4");
  EXPECT_EQ(sorted(tsID, sdAscending).last(), "a4");
  // The sort image sits in the sorted column's title cell.
  view->SetupView();
  EXPECT_EQ(fIcon.IconCol, Col(*view, tsID));
  EXPECT_EQ(fIcon.IconRow, 0);
  EXPECT_EQ(fGrid.Image(fIcon.IconCol, 0), 0);
}

TEST_F(TerritoryTable, HeaderClicksChooseTheSortAndItsDirection)
{
  auto view = NewView();
  const int gains = Col(*view, tsOverrides);
  const int seg1 = Col(*view, tsSegment, 1), seg2 = Col(*view, tsSegment, 2);
  const int name = Col(*view, tsName);
  // A new column starts descending, the same one toggles.
  fGrid.UserClickCell(name, 0);
  EXPECT_EQ(view->SortType(), tsName);
  EXPECT_EQ(view->SortDirection(), sdDescending);
  fGrid.UserClickCell(name, 0);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  EXPECT_EQ(fGrid.Image(name, 0), 0);
  // Grouped kinds sort from row 1; a click on their caption does nothing.
  fGrid.UserClickCell(gains, 0);
  EXPECT_EQ(view->SortType(), tsName);
  fGrid.UserClickCell(seg1, 1);
  EXPECT_EQ(view->SortType(), tsSegment);
  EXPECT_EQ(view->SortIndex(), 1);
  EXPECT_EQ(view->SortDirection(), sdDescending);
  fGrid.UserClickCell(seg1, 1);
  EXPECT_EQ(view->SortDirection(), sdAscending);
  // A second segment column starts descending again.
  fGrid.UserClickCell(seg2, 1);
  EXPECT_EQ(view->SortIndex(), 2);
  EXPECT_EQ(view->SortDirection(), sdDescending);
  EXPECT_EQ(fIcon.IconCol, seg2);
  EXPECT_EQ(fIcon.IconRow, 1);
  // The colour column does not sort; the totals row does nothing.
  fGrid.UserClickCell(Col(*view, tsColor), 0);
  EXPECT_EQ(view->SortType(), tsSegment);
  // Hiding the sorted column leaves the alignment's order without an image;
  // showing it again restores the sort.
  TTerritoryTableColumn* sortedColumn = view->VisibleColumns()[std::size_t(seg2)];
  const QStringList sortedRows = RowIDs(*view);
  sortedColumn->SetVisible(false);
  view->SetupView();
  EXPECT_EQ(RowIDs(*view), QStringList({"TP", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T9"}));
  for (int c = 0; c < fGrid.ColCount(); ++c)
    for (int r = 0; r < 2; ++r)
      EXPECT_EQ(fGrid.Image(c, r), -1);
  sortedColumn->SetVisible(true);
  view->SetupView();
  EXPECT_EQ(RowIDs(*view), sortedRows);
  // Nothing happens while an editor is open.
  ASSERT_TRUE(fGrid.UserStartEdit(Col(*view, tsName), 3));
  fGrid.UserClickCell(name, 0);
  EXPECT_EQ(view->SortType(), tsSegment);
  fGrid.UserEndEdit(true);
}

TEST_F(TerritoryTable, HeaderCheckBoxesFollowTheRows)
{
  auto view = NewView();
  const int checked = Col(*view, tsChecked);
  const int rows = int(view->TerritoryList().size());
  // Checking every territory one by one: the header stays until the last.
  for (int r = 2; r < rows + 2; ++r) {
    EXPECT_EQ(fGrid.CheckState(checked, 0), TGridCheck::gcUnchecked) << r;
    ASSERT_TRUE(fGrid.UserToggleCheck(checked, r));
  }
  EXPECT_EQ(fGrid.CheckState(checked, 0), TGridCheck::gcChecked);
  EXPECT_TRUE(fAlignment->Territory().AllChecked());
  // One unchecked: grayed; unchecking the rest leaves it grayed until the
  // last, which clears it.
  fGrid.UserToggleCheck(checked, 2);
  EXPECT_EQ(fGrid.CheckState(checked, 0), TGridCheck::gcGrayed);
  for (int r = 3; r < rows + 1; ++r)
    fGrid.UserToggleCheck(checked, r);
  EXPECT_EQ(fGrid.CheckState(checked, 0), TGridCheck::gcGrayed);
  fGrid.UserToggleCheck(checked, rows + 1);
  EXPECT_EQ(fGrid.CheckState(checked, 0), TGridCheck::gcUnchecked);
  EXPECT_TRUE(fAlignment->Territory().NoneChecked());
  // The header checks every row; the marks are outside the undo history.
  fGrid.UserToggleCheck(checked, 0);
  EXPECT_TRUE(fAlignment->Territory().AllChecked());
  EXPECT_EQ(fGrid.CheckState(checked, 5), TGridCheck::gcChecked);
  EXPECT_FALSE(fCenter->CanUndo());

  // Visible: a row goes through the command center, the header follows,
  // the owner hears of it and the total is rewritten.
  int updates = 0;
  view->SetOnUpdateGeographyCount([&](TCustomView* sender) {
    EXPECT_EQ(sender, view.get());
    ++updates;
  });
  const int visible = Col(*view, tsVisible);
  const int totals = fGrid.RowCount() - 1;
  const int t3 = RowOf(*view, "T3");
  fGrid.UserToggleCheck(visible, t3);
  EXPECT_FALSE(T("T3")->Visible());
  EXPECT_EQ(fGrid.CheckState(visible, 1), TGridCheck::gcGrayed);
  EXPECT_EQ(fGrid.Cell(visible, totals), "8");
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(fCenter->CanUndo());
  // The grayed header shows everything.
  fGrid.UserToggleCheck(visible, 1);
  EXPECT_TRUE(T("T3")->Visible());
  EXPECT_EQ(fGrid.CheckState(visible, t3), TGridCheck::gcChecked);
  EXPECT_EQ(fGrid.Cell(visible, totals), "9");
  EXPECT_EQ(updates, 2);
  // Locked: no event.
  const int locked = Col(*view, tsLocked);
  fGrid.UserToggleCheck(locked, 1);
  EXPECT_TRUE(T("T1")->Locked() && T("T9")->Locked());
  EXPECT_EQ(fGrid.Cell(locked, totals), "9");
  EXPECT_EQ(updates, 2);
  // While the table may not be edited, no box moves.
  fCenter->SetCanEditTable(false);
  EXPECT_FALSE(fGrid.UserToggleCheck(locked, 3));
  EXPECT_FALSE(fGrid.UserToggleCheck(checked, 3));
}

TEST_F(TerritoryTable, EditsGoThroughTheCommandCenter)
{
  auto view = NewView();
  int stops = 0, starts = 0;
  view->SetOnStopMouseZoom([&](TCustomView*) { ++stops; });
  view->SetOnStartMouseZoom([&](TCustomView*) { ++starts; });
  const int id = Col(*view, tsID);
  const int row = RowOf(*view, "T4");
  const auto editText = [&](int col, int r, const QString& text) {
    ASSERT_TRUE(fGrid.UserStartEdit(col, r));
    fGrid.UserEditText(text);
    fGrid.UserEndEdit();
  };
  // A taken or empty ID reverts; a new one, trimmed of blanks and control
  // characters, is taken.
  editText(id, row, "T5");
  EXPECT_EQ(fGrid.Cell(id, row), "T4");
  editText(id, row, " \t ");
  EXPECT_EQ(fGrid.Cell(id, row), "T4");
  EXPECT_FALSE(fCenter->CanUndo());
  editText(id, row, " \tNew 4\x01 ");
  EXPECT_EQ(fGrid.Cell(id, row), "New 4");
  EXPECT_EQ(fAlignment->Territory().Find("New 4"), view->TerritoryList()[std::size_t(row - 2)]);
  EXPECT_TRUE(fCenter->CanUndo());
  editText(Col(*view, tsName), row, "  Fourth ");
  EXPECT_EQ(fAlignment->Territory().Find("New 4")->Name(), "Fourth");
  EXPECT_EQ(stops, 3 + 1);
  EXPECT_EQ(starts, stops);

  // The representative list: "Open", then the reps by distance; choosing
  // the rep of another territory shows "Open" there.
  const int rep = Col(*view, tsRep);
  const int t1 = RowOf(*view, "T1"), t2 = RowOf(*view, "T2");
  ASSERT_TRUE(fGrid.UserStartEdit(rep, t1));
  const TGridEditState& edit = fGrid.EditState();
  ASSERT_EQ(edit.fItems.size(), 5u);
  EXPECT_EQ(edit.fItems[0].fText, "Open");
  EXPECT_EQ(edit.fItems[std::size_t(edit.fSelected)].fText, "P1");
  int ann = -1;
  for (std::size_t i = 0; i < edit.fItems.size(); ++i)
    if (edit.fItems[i].fText == "Ann Lee")
      ann = int(i);
  ASSERT_GT(ann, 0);
  fGrid.UserChooseItem(ann);
  fGrid.UserEndEdit();
  EXPECT_EQ(T("T1")->Rep()->ID(), "P2");
  EXPECT_EQ(T("T2")->Rep(), nullptr);
  EXPECT_EQ(fGrid.Cell(rep, t2), "Open");
  // Distances: the candidates come nearest first.
  const auto& reps = view->SortedReps();
  for (std::size_t i = 1; i < reps.size(); ++i)
    EXPECT_LE(reps[i - 1]->TagValue(), reps[i]->TagValue());

  // The district list: "Unassigned", then the districts.
  const int district = Col(*view, tsDistrict);
  ASSERT_TRUE(fGrid.UserStartEdit(district, t1));
  ASSERT_EQ(fGrid.EditState().fItems.size(), 3u);
  EXPECT_EQ(fGrid.EditState().fItems[2].fText, "North (D2)");
  EXPECT_EQ(fGrid.EditState().fSelected, 1);
  fGrid.UserChooseItem(0);
  fGrid.UserEndEdit();
  EXPECT_EQ(T("T1")->District(), nullptr);

  // Refused: the totals row, other kinds, and anything while the command
  // center says no.
  EXPECT_FALSE(fGrid.UserStartEdit(id, fGrid.RowCount() - 1));
  EXPECT_FALSE(fGrid.UserStartEdit(id, 0));
  EXPECT_FALSE(fGrid.UserStartEdit(Col(*view, tsArea), t1));
  fCenter->SetCanEditTable(false);
  EXPECT_FALSE(fGrid.UserStartEdit(id, t1));
}

TEST_F(TerritoryTable, SegmentAndDataChangesKeepTheColumnsAndTheSort)
{
  auto view = NewView();
  TSegmentList& segments = fAlignment->Account().Segment();
  // Sorted by segment 1; deleting it leaves the sort on the index, which the
  // next segment now holds.
  fGrid.UserClickCell(Col(*view, tsSegment, 1), 1);
  ASSERT_EQ(view->SortIndex(), 1);
  view->DeleteSegment(segments.GetSegment(1));
  std::vector<std::int32_t> indexes;
  for (const auto& c : view->Columns())
    if (c->ColumnType() == tsSegment)
      indexes.push_back(c->Index());
  EXPECT_EQ(indexes, std::vector<std::int32_t>({0, 1}));
  EXPECT_EQ(view->Columns()[17]->Title(), "Retail");
  // Exchange and add.
  view->ExchangeSegments(0, 1);
  EXPECT_EQ(view->Columns()[16]->Index(), 1);
  EXPECT_EQ(view->Columns()[17]->Index(), 0);
  TSegment depot("Depot");
  depot.SetIndex(2);
  view->AddSegment(&depot);
  EXPECT_EQ(view->Columns()[18]->ColumnType(), tsSegment);
  EXPECT_EQ(view->Columns()[18]->Title(), "Depot");
  EXPECT_EQ(view->Columns()[18]->ColumnWidth(), -1);
  EXPECT_EQ(view->InsertSegmentIndex(), 19);

  // Data: the view sorted by element 1; a new order puts it first, drops
  // element 0 and adds a new one at position 1.
  fGrid.SetEvents(nullptr);
  view->SetSortType(tsData);
  view->SetSortIndex(1);
  view->ConfigureNumericData(nullptr, {1, -1});
  std::vector<std::pair<std::int32_t, QString>> data;
  for (const auto& c : view->Columns())
    if (c->ColumnType() == tsData)
      data.push_back({c->Index(), c->Title()});
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0], std::make_pair(0, QString("Visits")));
  EXPECT_EQ(data[1].first, 1);
  EXPECT_EQ(view->SortType(), tsData);
  EXPECT_EQ(view->SortIndex(), 0);
  // Its element removed, the view is unsorted.
  view->ConfigureNumericData(nullptr, {1});
  EXPECT_EQ(view->SortType(), tsNone);
  EXPECT_EQ(view->SortIndex(), 0);
}

TEST_F(TerritoryTable, PartsMenuAndDoubleClickZooms)
{
  TRecordingPopup popup;
  // One county alone is one part.
  auto single = std::make_unique<TTerritory>("TC", 2, 3);
  TTerritory* tc = single.get();
  fAlignment->Territory().Add(std::move(single), false);
  TTerritoryZips one;
  one.TryAdd(*T("T1")->Zipcodes().begin());
  tc->AssignZips(one, true);
  auto view = NewView();
  view->SetTablePopup(&popup);
  int shown = 0;
  view->SetOnShowMap([&](TCustomView*) { ++shown; });
  const int parts = Col(*view, tsPartsCount);
  ASSERT_EQ(T("TP")->PartsCount(), 12);
  // A contiguous territory gives no menu; twelve parts give ten items.
  const int contiguous = RowOf(*view, "TC");
  ASSERT_EQ(tc->PartsCount(), 1);
  fGrid.UserRightClickCell(parts, contiguous);
  EXPECT_EQ(popup.fShown, 0);
  fGrid.UserRightClickCell(parts, RowOf(*view, "TP"));
  EXPECT_EQ(popup.fShown, 1);
  ASSERT_EQ(popup.fItems.size(), 10u);
  EXPECT_EQ(popup.fItems[3].fTag, 3);
  EXPECT_TRUE(popup.fItems[0].fCaption.contains(fAlignment->Zipcode().ShapeNamePlural()));
  // Choosing an item zooms to that part and brings the map forward.
  popup.fItems[2].fOnClick(popup.fItems[2].fTag);
  EXPECT_EQ(shown, 1);
  // An item left in the menu after its view is gone does nothing.
  {
    auto gone = NewView();
    gone->SetTablePopup(&popup);
    fGrid.UserRightClickCell(parts, RowOf(*gone, "TP"));
    const auto left = popup.fItems[0].fOnClick;
    gone.reset();
    left(0);
    view->SetupView();
    EXPECT_EQ(fGrid.Events(), view.get());
  }

  // The area cell zooms to the territory; a territory without zip codes
  // still raises the event without zooming.
  const auto zoomBox = [&] {
    return std::make_tuple(fZoom.Center().Longitude(), fZoom.Center().Latitude(), fZoom.PixelsPerDegree());
  };
  const auto before = zoomBox();
  fGrid.UserDblClickCell(Col(*view, tsArea), RowOf(*view, "T9"));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(zoomBox(), before);
  fGrid.UserDblClickCell(Col(*view, tsArea), RowOf(*view, "T3"));
  EXPECT_EQ(shown, 3);
  EXPECT_NE(zoomBox(), before);
  // Gains of a territory without gains: nothing at all.
  TTerritory* noGains = nullptr;
  for (TTerritory* t : fAlignment->Territory().List())
    if (t->Overrides() == 0)
      noGains = t;
  ASSERT_NE(noGains, nullptr);
  fGrid.UserDblClickCell(Col(*view, tsOverrides), RowOf(*view, noGains->ID()));
  EXPECT_EQ(shown, 3);
  // Headers and the totals row do not zoom.
  fGrid.UserDblClickCell(Col(*view, tsArea), 0);
  fGrid.UserDblClickCell(Col(*view, tsArea), fGrid.RowCount() - 1);
  EXPECT_EQ(shown, 3);

  // The colour cell asks for a colour among the palette's and recolours.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  prompts.QueueColor(TColor(0x123456));
  fGrid.UserDblClickCell(Col(*view, tsColor), RowOf(*view, "T2"));
  EXPECT_EQ(T("T2")->Color(), TColor(0x123456));
  ASSERT_EQ(prompts.fColorRecords.size(), 1u);
  EXPECT_FALSE(prompts.fColorRecords[0].fAlpha);
  EXPECT_LE(prompts.fColorRecords[0].fCustomColors.size(), 16u);
  EXPECT_EQ(fGrid.data(fGrid.index(RowOf(*view, "T2"), Col(*view, tsColor)), TTableGrid::SwatchRole).isValid(), true);
}

TEST_F(TerritoryTable, CellLooksByKindAndRow)
{
  auto view = NewView();
  const int t9 = RowOf(*view, "T9"), tp = RowOf(*view, "TP");
  TGridCellLook look;
  view->GetCellColor(Col(*view, tsRep), t9, look);
  EXPECT_EQ(look.fFontColor, TColor(0xFF0000));
  view->GetCellColor(Col(*view, tsPartsCount), tp, look);
  EXPECT_EQ(look.fFontColor, TColor(0x0000FF));
  view->GetCellColor(Col(*view, tsContiguous), tp, look);
  EXPECT_EQ(look.fFontColor, TColor(0x0000FF));
  view->GetCellColor(Col(*view, tsID), 0, look);
  EXPECT_TRUE(look.fBold);
  T("T9")->SetChecked(true);
  view->GetCellColor(Col(*view, tsID), t9, look);
  EXPECT_EQ(look.fBackground, TColor(0xC0C0C0));
  EXPECT_EQ(view->GetAlignment(Col(*view, tsID), 4) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(view->GetAlignment(Col(*view, tsArea), 4) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(view->GetAlignment(Col(*view, tsColor), 4) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_TRUE(view->GetCellBorder(0, 3).has_value());
  EXPECT_FALSE(view->GetCellBorder(0, 1).has_value());
  EXPECT_FALSE(view->CanSizeColumn(Col(*view, tsColor)));
  EXPECT_TRUE(view->CanSizeColumn(Col(*view, tsName)));
  // A resized segment column shares its width with the segment.
  EXPECT_TRUE(fGrid.UserSizeColumn(Col(*view, tsSegment, 2), 77));
  EXPECT_EQ(fAlignment->Account().Segment().GetSegment(2)->ColWidth(), 77);
  EXPECT_FALSE(fGrid.UserSizeColumn(Col(*view, tsVisible), 77));
}
