/*
 * Shows an alignment's territories in a grid with two header rows, one row per territory and a
 * totals row, and turns clicks and edits into commands. fColumns owns the columns, while
 * fVisibleColumns points to the shown ones and is what grid column numbers index. SetupView
 * refreshes the shown columns and segments, has SortData order fTerritoryList, then writes the
 * cells, so grid row r stands for fTerritoryList[r - 2]. Events find their way back through
 * ColumnAt and TerritoryAt, and a sorting click changes the sort fields and runs SetupView again.
 * List editors keep their choice in iObject until EditCellDone applies it.
 */
#include "views/TerritoryTableView.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/LevelTableViewImpl.h"
#include "views/TableSheet.h"
#include "views/TerritoryTableParts.h"
#include "views/TableViewParts.h"

namespace {

constexpr TColor kBlue = kTableBlue;
constexpr TColor kRed = kTableRed;
constexpr TColor kSilver = kTableSilver;

// Kinds whose title stands in row 1 under a group caption.
bool IsGroupedKind(std::uint8_t kind)
{
  return TerritoryColumnGroup(kind) != cgNone;
}

// Kinds whose two header rows are one cell.
bool IsMergedKind(std::uint8_t kind)
{
  // Visible and locked stay split because their title stands in row 0 and the check box for all
  // territories in row 1.
  switch (kind) {
  case tsVisible:
  case tsLocked:
  case tsTextData:
    return false;
  default:
    return !IsGroupedKind(kind);
  }
}

// Kinds sorted by a click on row 0.
bool SortsFromRow0(std::uint8_t kind)
{
  switch (kind) {
  case tsNone:
  case tsID:
  case tsName:
  case tsRep:
  case tsVisible:
  case tsLocked:
  case tsContiguous:
  case tsZipCount:
  case tsDistrict:
  case tsArea:
  case tsCompactness:
  case tsCenter:
  case tsPartsCount:
    return true;
  default:
    return false;
  }
}

// The row that holds the column's title, and with it the sort image.
int HeaderRowOf(std::uint8_t kind)
{
  return IsGroupedKind(kind) ? 1 : 0;
}

// Gives 0 for NaN too, since both comparisons are then false.
int Sign(double v)
{
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int Ordinal(const QString& a, const QString& b)
{
  return OrdinalCompare(a, b);
}

TGridCheck CheckOf(TManagementLevelToggleState state)
{
  return CheckOfState(state);
}

TGridCheck CheckOfFlag(bool on)
{
  return on ? TGridCheck::gcChecked : TGridCheck::gcUnchecked;
}

// A grayed box counts as on, so a click that lands on gray switches the territory on;
// CheckBoxChange then shows it as checked.
bool IsOn(TGridCheck state)
{
  return state == TGridCheck::gcChecked || state == TGridCheck::gcGrayed;
}

}  // namespace

// Without a command center the alignment is null, which the other constructor accepts by adding no
// segment or data columns.
TTerritoryTableView::TTerritoryTableView(TCommandCenter* xCommandCenter)
    : TTerritoryTableView(xCommandCenter, xCommandCenter ? xCommandCenter->Alignment() : nullptr)
{
}

// The order of the add calls is the default column order. Segments stand before the account totals
// and data columns come last.
TTerritoryTableView::TTerritoryTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment)
    : TCustomTableView(xCommandCenter, xAlignment), fParts(std::make_unique<TTerritoryPartsMenu>())
{
  fViewType = vtTerritoryTable;
  fViewState = msDirty;
  // Returns the new column so that a caller can go on to change it, as is done below to hide
  // tsTotalVisible.
  const auto add = [&](std::uint8_t kind, std::int32_t index = -1) { return AddColumn(NewColumn(kind, index)); };
  for (std::uint8_t kind : {tsChecked, tsColor, tsID, tsName, tsCenter, tsRep, tsDistrict, tsVisible, tsLocked,
                            tsOverrides, tsNegativeOverride, tsContiguous, tsPartsCount, tsZipCount, tsArea,
                            tsCompactness})
    add(kind);
  const TSalesForceAlignment* a = fAlignment;
  if (a)
    for (std::int32_t s = 0; s < a->Account().Segment().Count(); ++s)
      add(tsSegment, s);
  add(tsTotalAccounts);
  add(tsTotalVisible)->SetVisible(false);
  if (a)
    for (std::int32_t d = 0; d < a->DataDefinition().NumericCount(); ++d)
      add(tsData, d);
}

// Events are cleared only while they still point here, so a view that has since taken over the
// grid keeps its own.
TTerritoryTableView::~TTerritoryTableView()
{
  // The shared grid may outlive the view: it no longer calls it.
  if (fGrid && fGrid->Events() == this)
    fGrid->SetEvents(nullptr);
}

// Only creates the column; it belongs to the caller until InsertColumn moves it into fColumns.
std::unique_ptr<TTerritoryTableColumn> TTerritoryTableView::NewColumn(std::uint8_t kind, std::int32_t index) const
{
  return std::make_unique<TTerritoryTableColumn>(fCommandCenter, fAlignment, kind, index);
}

void TTerritoryTableView::SetCommandCenter(TCommandCenter* value)
{
  TCustomTableView::SetCommandCenter(value);
  // Each column was given its own pointer in NewColumn, so a change has to be handed on to all of
  // them.
  for (const auto& column : fColumns)
    column->SetCommandCenter(value);
}

void TTerritoryTableView::SetAlignment(TSalesForceAlignment* alignment)
{
  TCustomTableView::SetAlignment(alignment);
  for (const auto& column : fColumns)
    column->SetAlignment(alignment);
}

TTerritoryTableColumn* TTerritoryTableView::AddColumn(std::unique_ptr<TTerritoryTableColumn> column)
{
  return InsertColumn(fColumns.size(), std::move(column));
}

TTerritoryTableColumn* TTerritoryTableView::InsertColumn(std::size_t position,
                                                         std::unique_ptr<TTerritoryTableColumn> column)
{
  // The callback lets a column count visible accounts, which depend on the view's fVisibleSet at
  // the time of the call. It holds this, which is sound because the columns belong to the view.
  return level_table::InsertColumnAt(fColumns, position, std::move(column),
                                     [this](TTerritory* t) { return GetTotalVisible(t); });
}

// ---------------------------------------------------------------------------
// Shown columns and segments

void TTerritoryTableView::UpdateVisibleColumns()
{
  // fVisibleColumns holds plain pointers into fColumns, so DeleteSegment and ConfigureNumericData
  // come here after changing the columns; a pointer to a deleted column would dangle.
  ShownColumns(fColumns, fVisibleColumns);
}

void TTerritoryTableView::UpdateVisibleSet()
{
  // Reads fVisibleColumns, so UpdateVisibleColumns has to run before it.
  ShownSegments(
      fVisibleColumns, [](const TTerritoryTableColumn* c) { return c->ColumnType() == tsSegment; }, fVisibleSet);
}

std::int32_t TTerritoryTableView::GetTotalVisible(const TTerritory* xTerritory) const
{
  // Counts over the segments fVisibleSet held when it was last built, so a change of shown segment
  // columns tells only after UpdateVisibleSet.
  return xTerritory->TotalVisibleAccounts(fVisibleSet);
}

// The part of SetupView that needs no grid; the sheet and clipboard exports use it before they
// sort.
void TTerritoryTableView::RefreshView()
{
  UpdateVisibleColumns();
  UpdateVisibleSet();
}

// ---------------------------------------------------------------------------
// Building the grid

bool TTerritoryTableView::IsTerritoryRow(int aRow) const
{
  // With five territories rows 2 to 6 are territory rows, row 7 holds the totals and the grid has
  // 8 rows.
  return aRow >= 2 && aRow - 2 < int(fTerritoryList.size());
}

int TTerritoryTableView::TotalsRow() const
{
  return int(fTerritoryList.size()) + 2;
}

TTerritoryTableColumn* TTerritoryTableView::ColumnAt(int aCol) const
{
  // Null for a column outside the shown ones, -1 included; the event methods test for it before
  // anything else.
  return aCol >= 0 && aCol < int(fVisibleColumns.size()) ? fVisibleColumns[std::size_t(aCol)] : nullptr;
}

TTerritory* TTerritoryTableView::TerritoryAt(int aRow) const
{
  // Null for the header and totals rows, which is how the event methods tell them from
  // territories.
  return IsTerritoryRow(aRow) ? fTerritoryList[std::size_t(aRow - 2)] : nullptr;
}

void TTerritoryTableView::RemoveSortImage()
{
  level_table::RemoveSortImage(fGrid, fTableIcon);
}

void TTerritoryTableView::SetupView()
{
  // Does nothing until both the grid and the alignment are set.
  if (!fGrid || !fAlignment)
    return;
  TCustomTableView::SetupView();
  TGridUpdateGuard guard(*fGrid, this);

  // The segment set comes from the shown columns, and both sorting and cell texts use it, so these
  // two steps precede the rest.
  UpdateVisibleColumns();
  UpdateVisibleSet();
  fGrid->ClearAll();
  RemoveSortImage();
  const TTerritoryList& territories = fAlignment->Territory();
  const int colCount = int(fVisibleColumns.size());
  // Two header rows and the totals row on top of the territories.
  const int rowCount = territories.Count() + 3;
  fGrid->SetSize(colCount, rowCount);
  fGrid->SetFixedRows(2);
  // Runs after ClearAll because it places the sort image in the grid, and before the cells because
  // their rows follow fTerritoryList.
  SortData();

  ApplyTableLook(*fGrid, fPreferences);
  SetGroupHeaders();

  // Depends on the size of fTerritoryList, so it is right only after SortData has refilled the
  // list.
  const int totals = TotalsRow();
  for (int c = 0; c < colCount; ++c) {
    const TTerritoryTableColumn& column = *fVisibleColumns[std::size_t(c)];
    const std::uint8_t kind = column.ColumnType();
    fGrid->SetCell(c, HeaderRowOf(kind), column.Title());
    // The box for all territories sits in row 1 for visible and locked, but in row 0 for checked,
    // whose header rows are merged below.
    if (kind == tsVisible)
      fGrid->SetCheckState(c, 1, CheckOf(territories.Visible()));
    else if (kind == tsLocked)
      fGrid->SetCheckState(c, 1, CheckOf(territories.Locked()));
    else if (kind == tsChecked)
      fGrid->SetCheckState(c, 0, CheckOfCounts(territories.AllChecked(), territories.NoneChecked()));
    if (IsMergedKind(kind))
      fGrid->MergeCells(c, 0, 1, 2);
  }
  // Row by row, as the grid stores its cells and each territory is read once
  // while it is at hand.
  std::vector<std::int32_t> lost(std::size_t(colCount), 0);
  for (std::size_t i = 0; i < fTerritoryList.size(); ++i) {
    TTerritory* t = fTerritoryList[i];
    const int row = int(i) + 2;
    for (int c = 0; c < colCount; ++c) {
      const TTerritoryTableColumn& column = *fVisibleColumns[std::size_t(c)];
      switch (column.ColumnType()) {
      case tsVisible: fGrid->SetCheckState(c, row, CheckOfFlag(t->Visible())); break;
      case tsLocked: fGrid->SetCheckState(c, row, CheckOfFlag(t->Locked())); break;
      case tsChecked: fGrid->SetCheckState(c, row, CheckOfFlag(t->Checked())); break;
      case tsNegativeOverride: {
        const std::int32_t losses = t->LostOverrides();
        // Summed per grid column on the way, so the totals row need not ask each territory for its
        // losses a second time.
        lost[std::size_t(c)] += losses;
        fGrid->SetCell(c, row, CountText(losses));
        break;
      }
      default: fGrid->SetCell(c, row, column.GetValue(t));
      }
    }
  }
  for (int c = 0; c < colCount; ++c) {
    const TTerritoryTableColumn& column = *fVisibleColumns[std::size_t(c)];
    // The rows are every territory: their losses are the total.
    fGrid->SetCell(c, totals,
                   column.ColumnType() == tsNegativeOverride ? FormatCount(lost[std::size_t(c)]) : TotalText(column));
  }
  FitColumnWidths(*fGrid, fVisibleColumns);

  // Focus and scroll position are restored but held inside the new size: a remembered row 40
  // becomes row 7 in a grid of 8 rows.
  fGrid->SetFocusCell(std::min(colCount - 1, fColumn), std::min(rowCount - 1, fRow));
  // Takes the row first and then the column, the reverse of SetFocusCell.
  fGrid->SetTopLeft(std::min(rowCount - 1, fTopRow), std::min(colCount - 1, fLeftColumn));
  // Comes last, so it is reached only when the whole build went through without an exception.
  guard.Built();
}

void TTerritoryTableView::SetGroupHeaders()
{
  std::vector<TColumnGroup> groups;
  // One entry for each shown column, none skipped, so the runs count in grid columns.
  for (const TTerritoryTableColumn* column : fVisibleColumns)
    groups.push_back(TerritoryColumnGroup(column->ColumnType()));
  SetGridGroupCaptions(*fGrid, *fAlignment, GroupRuns(groups), fAlignment->Territory().TerritoryName());
}

// Kinds without a case, such as the ID, name and colour, leave their totals cell empty.
QString TTerritoryTableView::TotalText(const TTerritoryTableColumn& column) const
{
  const TTerritoryList& list = fAlignment->Territory();
  switch (column.ColumnType()) {
  case tsVisible: return FormatCount(list.TotalVisible());
  case tsLocked: return FormatCount(list.TotalLocked());
  case tsContiguous: return FormatCount(list.TotalContiguous());
  case tsZipCount: return FormatCount(list.TotalZipcount());
  case tsOverrides: return FormatCount(list.TotalOverrides());
  // SetupView has this sum from its row pass and does not ask for it here.
  case tsNegativeOverride: {
    std::int32_t lost = 0;
    for (const TTerritory* t : list.List())
      lost += t->LostOverrides();
    return FormatCount(lost);
  }
  case tsSegment: return FormatCount(list.TotalSegmentCount(column.Index()));
  case tsData:
    return fAlignment->DataDefinition().GetData(column.Index())->Format(list.TotalData(column.Index()), true, true,
                                                                         false);
  case tsArea: {
    // The total is in square miles and is converted unless the zipcodes are set to miles. Under
    // the default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    const double area = list.TotalArea();
    return FormatCount(std::int32_t(
        std::nearbyint(fAlignment->Zipcode().Miles() ? area : SquareMilesToSquareKilometers(area))));
  }
  case tsCompactness: return FormatPercent(list.AverageCompactness());
  case tsTotalAccounts: return FormatCount(list.TotalAccounts());
  case tsTotalVisible: return FormatCount(list.TotalVisibleAccounts(fVisibleSet));
  default: return QString();
  }
}

// ---------------------------------------------------------------------------
// Sorting

void TTerritoryTableView::SortData()
{
  // The old image goes first, so the early return below leaves none behind.
  RemoveSortImage();
  // The index tells columns apart only for segments and data; for other kinds the kind alone finds
  // the column.
  const int sortCol =
      level_table::SortColumnOf(fVisibleColumns, fSortType, fSortType == tsSegment || fSortType == tsData, fSortIndex);
  // Starts again from the alignment's own order, which is what stays when the sort column is not
  // shown or its kind cannot be sorted.
  fTerritoryList = fAlignment ? fAlignment->Territory().List() : TSimpleTerritoryList();
  if (sortCol < 0 || fSortType == tsColor || fSortType == tsChecked || fSortType == tsTextData ||
      fSortType == tsNone) {
    if (sortCol >= 0 && fSortType == tsNone && fTableIcon) {
      fTableIcon->IconCol = -1;
      fTableIcon->IconRow = -1;
    }
    return;
  }
  // Holds the index inside the elements the alignment now has: index 4 with three segments becomes
  // 2. With none left it becomes -1, and SortKeyOf gives every territory 0.
  if (fSortType == tsSegment)
    fSortIndex = std::min(fSortIndex, fAlignment->Account().Segment().Count() - 1);
  else if (fSortType == tsData)
    fSortIndex = std::min(fSortIndex, fAlignment->DataDefinition().NumericCount() - 1);

  // Each territory's value is read once here, so the comparisons work on stored keys rather than
  // asking the territories again.
  std::vector<TSortKey> keys;
  keys.reserve(fTerritoryList.size());
  for (TTerritory* t : fTerritoryList)
    keys.push_back(SortKeyOf(t));
  const std::uint8_t kind = fSortType;
  // Kinds compared within a tolerance: the keys sort exactly, then runs of
  // neighbours within 1e-6 of each other are ordered by the tie-break.
  const bool tolerant = kind == tsData || kind == tsArea || kind == tsCompactness;
  // CompareKeys already calls TieBreak for equal numbers; it is passed on its own as well for the
  // runs of nearly equal ones.
  SortKeysWithTolerance(
      keys, tolerant, [this](const TSortKey& a, const TSortKey& b) { return CompareKeys(a, b); },
      [this](const TSortKey& a, const TSortKey& b) { return TieBreak(a, b); });
  for (std::size_t i = 0; i < keys.size(); ++i)
    fTerritoryList[i] = keys[i].fTerritory;

  level_table::PlaceSortImage(fGrid, fTableIcon, sortCol, HeaderRowOf(kind), fSortDirection);
}

// Has to agree with CompareKeys on the field used: ID, name, representative, district and centre
// fill fText, the other sorted kinds fNumber. A new sortable kind needs its value here and, unless
// it is a plain number, a case there.
TTerritoryTableView::TSortKey TTerritoryTableView::SortKeyOf(TTerritory* t) const
{
  const std::uint8_t kind = fSortType;
  const std::int32_t index = fSortIndex;
  TSortKey key;
  key.fTerritory = t;
  switch (kind) {
  case tsID: key.fText = t->ID(); break;
  case tsName: key.fText = t->Name(); break;
  case tsRep: key.fText = t->RepName(); break;
  case tsVisible: key.fNumber = t->Visible() ? 1 : 0; break;
  case tsLocked: key.fNumber = t->Locked() ? 1 : 0; break;
  case tsContiguous: key.fNumber = t->IsContiguous() ? 1 : 0; break;
  case tsZipCount: key.fNumber = t->Zipcodes().Count(); break;
  case tsDistrict:
    // fHas marks a territory without a district, so that CompareKeys can place it without looking
    // at the text.
    key.fHas = t->District() != nullptr;
    if (key.fHas)
      key.fText = t->District()->ID();
    break;
  case tsOverrides: key.fNumber = t->Overrides(); break;
  case tsNegativeOverride: key.fNumber = t->LostOverrides(); break;
  case tsSegment: key.fNumber = index >= 0 ? t->GetSegmentCount(index) : 0; break;
  case tsData: key.fNumber = index >= 0 ? t->GetData(index) : 0; break;
  case tsArea: key.fNumber = t->Shape()->Area(); break;
  case tsCompactness: key.fNumber = t->Compactness(); break;
  case tsTotalAccounts: key.fNumber = t->Accounts().Count(); break;
  case tsTotalVisible: key.fNumber = GetTotalVisible(t); break;
  case tsCenter: {
    const TZipcode* center = t->Center();
    key.fHas = center != nullptr;
    if (center)
      key.fText = center->ID();
    break;
  }
  case tsPartsCount: key.fNumber = t->PartsCount(); break;
  default: break;
  }
  return key;
}

namespace {
int IdOrder(const TTerritoryTableView::TSortKey& a, const TTerritoryTableView::TSortKey& b)
{
  // Takes the ID from the territory, as fText is filled only for text kinds.
  return Ordinal(a.fTerritory->ID(), b.fTerritory->ID());
}
}  // namespace

// A negative result puts a first. Take equal territories A1 and A2. For visible and locked, A1
// leads when descending and A2 when ascending. For contiguous and parts count A2 leads both ways.
// For zip count, data, area and compactness A1 leads when ascending and A2 when descending. For
// overrides, segments and account totals A1 leads both ways.
int TTerritoryTableView::TieBreak(const TSortKey& a, const TSortKey& b) const
{
  const int m = fSortDirection == sdAscending ? 1 : -1;
  const auto id = IdOrder;
  switch (fSortType) {
  case tsVisible:
  case tsLocked: return -id(a, b) * m;
  case tsContiguous:
  case tsPartsCount: return -id(a, b);
  case tsZipCount:
  case tsData:
  case tsArea:
  case tsCompactness: return id(a, b) * m;
  case tsOverrides:
  case tsNegativeOverride:
  case tsSegment:
  case tsTotalAccounts:
  case tsTotalVisible: return id(a, b);
  // The text kinds end up here; CompareKeys does not ask for a tie-break on them, so equal texts
  // stay equal.
  default: return 0;
  }
}

int TTerritoryTableView::CompareKeys(const TSortKey& a, const TSortKey& b) const
{
  const int m = fSortDirection == sdAscending ? 1 : -1;
  switch (fSortType) {
  case tsID:
  case tsName:
  case tsRep: return Ordinal(a.fText, b.fText) * m;
  case tsDistrict:
    // A territory without a district comes last when ascending and first when descending, as m
    // turns the result round; two without one are equal. The centre below differs in that its
    // order is the same both ways.
    if (!a.fHas || !b.fHas)
      return a.fHas == b.fHas ? 0 : (!a.fHas ? m : -m);
    return Ordinal(a.fText, b.fText) * m;
  case tsCenter:
    // Territories without a centre come first in both directions and are
    // equal among themselves.
    if (!a.fHas || !b.fHas)
      return a.fHas == b.fHas ? 0 : (!a.fHas ? -1 : 1);
    return Ordinal(a.fText, b.fText) * m;
  case tsContiguous:
    // Ascending puts the territories in several parts first, as their key is 0 against 1.
    if (a.fNumber != b.fNumber)
      return a.fNumber > b.fNumber ? m : -m;
    return TieBreak(a, b);
  default: {
    // Comparing 12 with 7 gives 1, times -1 when descending, so 12 comes first. Only a 0 goes on
    // to the tie-break.
    const int primary = Sign(a.fNumber - b.fNumber) * m;
    return primary != 0 ? primary : TieBreak(a, b);
  }
  }
}

int TTerritoryTableView::CompareTerritories(TTerritory* t1, TTerritory* t2) const
{
  // Applies the rules of the current sort to two territories, building both keys anew. It compares
  // exactly, without the tolerance SortData adds for data, area and compactness.
  return CompareKeys(SortKeyOf(t1), SortKeyOf(t2));
}

// ---------------------------------------------------------------------------
// Grid events

bool TTerritoryTableView::CanEditCell(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  if (!column || aRow == TotalsRow() || !fCommandCenter || !fCommandCenter->CanEditTable())
    return false;
  switch (column->ColumnType()) {
  case tsID:
  case tsName:
  case tsRep:
  case tsDistrict:
    // Header cells hold no editor.
    return IsTerritoryRow(aRow);
  case tsVisible:
  case tsLocked:
  case tsChecked:
    // Header rows are let through because the box for all territories stands there; CheckBoxChange
    // ignores a header row it has no use for.
    return aRow >= 0 && aRow < TotalsRow();
  default:
    return false;
  }
}

// Depends on the column alone; which rows may be edited is settled by CanEditCell.
TGridEditor TTerritoryTableView::GetEditorType(int aCol, int aRow)
{
  (void)aRow;
  TGridEditor editor = TGridEditor::geNone;
  if (const TTerritoryTableColumn* column = ColumnAt(aCol))
    switch (column->ColumnType()) {
    case tsID:
    case tsName: editor = TGridEditor::geText; break;
    case tsRep:
    case tsDistrict: editor = TGridEditor::geList; break;
    case tsVisible:
    case tsLocked:
    case tsChecked: editor = TGridEditor::geCheckBox; break;
    default: break;
    }
  // Mouse zoom stays stopped during the edit, and EditCellDone starts it again.
  DoStopMouseZoom();
  return editor;
}

void TTerritoryTableView::GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  TTerritory* t = TerritoryAt(aRow);
  // On this return items and selected stay as the caller passed them.
  if (!column || !t || !fCommandCenter || !fCommandCenter->CanEditTable())
    return;
  items.clear();
  if (column->ColumnType() == tsRep) {
    // The candidates are gathered anew for each territory, since their order depends on the
    // distance to it.
    SortRepData(t);
    TSalesRep* current = dynamic_cast<TSalesRep*>(t->Rep());
    selected = level_table::PersonComboItems(fSortedReps, current, items);
    // A representative who is no candidate any more is not chosen.
    iObject = selected > 0 ? std::any(current) : std::any();
    iCombo = selected;
  } else if (column->ColumnType() == tsDistrict) {
    TDistrict* current = dynamic_cast<TDistrict*>(t->District());
    // iObject starts as the present district, so closing the list without a choice compares equal
    // in EditCellDone and sends no command.
    iObject = current ? std::any(current) : std::any();
    selected = level_table::MemberComboItems(fAlignment->District().List(), current, items);
    iCombo = selected;
  }
}

void TTerritoryTableView::ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object)
{
  (void)aCol;
  (void)aRow;
  // Only notes the choice. An object without a value stands for no member, and no command goes out
  // before EditCellDone.
  iCombo = itemIndex;
  iObject = object;
}

void TTerritoryTableView::EditCellDone(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  TTerritory* t = TerritoryAt(aRow);
  if (column && t && fCommandCenter && fCommandCenter->CanEditTable()) {
    switch (column->ColumnType()) {
    case tsID: {
      const QString text = TrimCellText(fGrid->Cell(aCol, aRow));
      // An empty text or an ID already in use, the territory's own included, sends no command. The
      // cell is then rewritten from the territory, so a refused text disappears.
      if (!text.isEmpty() && !fAlignment->Territory().Find(text))
        fCommandCenter->ChangeTerritoryID(t, text);
      fGrid->SetCell(aCol, aRow, t->ID());
      break;
    }
    case tsName: {
      const QString text = TrimCellText(fGrid->Cell(aCol, aRow));
      // Unlike an ID, a name may be empty or the same as another territory's.
      if (text != t->Name())
        fCommandCenter->ChangeTerritoryName(t, text);
      fGrid->SetCell(aCol, aRow, t->Name());
      break;
    }
    case tsRep: {
      TSalesRep* person = nullptr;
      const bool none = !iObject.has_value();
      // Three outcomes: an empty iObject clears the representative, a TSalesRep pointer assigns
      // that person, and an object of another type leaves person null with none false, so nothing
      // happens.
      if (const auto* p = std::any_cast<TSalesRep*>(&iObject))
        person = *p;
      if (none || person) {
        // The person moves here from another territory, whose row is set to Open at once because
        // the grid is not rebuilt. That territory is looked up before ChangeRep runs; index 4 in
        // fTerritoryList is grid row 6.
        if (person && person->Territory() && person->Territory() != t) {
          const auto& rows = fTerritoryList;
          const auto it = std::find(rows.begin(), rows.end(), person->Territory());
          if (it != rows.end())
            fGrid->SetCell(aCol, int(it - rows.begin()) + 2, QStringLiteral("Open"));
        }
        if (person != t->Rep())
          fCommandCenter->ChangeRep(t, person);
      }
      break;
    }
    case tsDistrict: {
      TDistrict* district = nullptr;
      const bool none = !iObject.has_value();
      if (const auto* d = std::any_cast<TDistrict*>(&iObject))
        district = *d;
      // The same rule as for the representative: an empty iObject removes the district, and an
      // object of another type does nothing.
      if ((none || district) && district != t->District())
        fCommandCenter->DistrictAssignTerritory(t, district);
      break;
    }
    default:
      break;
    }
  }
  // Runs on every path, also when nothing was changed, to match the stop in GetEditorType.
  DoStartMouseZoom();
}

void TTerritoryTableView::SetHeaderState(int aCol, int aRow, TManagementLevelToggleState state)
{
  fGrid->SetCheckState(aCol, aRow, CheckOf(state));
}

// Updates the boxes and totals in place instead of through SetupView, so the row order stays even
// when the table is sorted by this column.
void TTerritoryTableView::CheckBoxChange(int aCol, int aRow, TGridCheck state)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  if (!column)
    return;
  const bool on = IsOn(state);
  const TTerritoryList& list = fAlignment->Territory();
  const int totals = TotalsRow();
  switch (column->ColumnType()) {
  case tsVisible:
  case tsLocked: {
    const bool visible = column->ColumnType() == tsVisible;
    if (aRow == 1) {
      // Starts at the header box itself and stops before the totals row, so the whole column shows
      // the new state.
      for (int r = 1; r < totals; ++r)
        fGrid->SetCheckState(aCol, r, on ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
      if (visible)
        fCommandCenter->ChangeAllTerritoriesVisible(on);
      else
        fCommandCenter->ChangeAllTerritoriesLocked(on);
    } else if (TTerritory* t = TerritoryAt(aRow)) {
      if (state == TGridCheck::gcGrayed)
        fGrid->SetCheckState(aCol, aRow, TGridCheck::gcChecked);
      if (visible)
        fCommandCenter->ChangeVisible(t, on);
      else
        fCommandCenter->ChangeLock(t, on);
      // Read from the list after the command, so the header box takes in the change just made.
      SetHeaderState(aCol, 1, visible ? list.Visible() : list.Locked());
    } else {
      return;
    }
    // Only a change of visibility asks for new geography counts; locking does not.
    if (visible)
      DoUpdateGeographyCount();
    fGrid->SetCell(aCol, totals, FormatCount(visible ? list.TotalVisible() : list.TotalLocked()));
    break;
  }
  case tsChecked:
    CheckedBoxChanged(*fGrid, aCol, aRow, on, fTerritoryList, list);
    break;
  default:
    break;
  }
}

void TTerritoryTableView::ClickCell(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  // Clicks during an edit are ignored, as sorting would rebuild the grid under the open editor.
  if (!column || fGrid->Editing())
    return;
  const std::uint8_t kind = column->ColumnType();
  const std::uint8_t oldType = fSortType;
  const std::int32_t oldIndex = fSortIndex;
  if (aRow == 0 && SortsFromRow0(kind)) {
    fSortType = kind;
  } else if (aRow == 1 && IsGroupedKind(kind)) {
    fSortType = kind;
    // Grouped columns can share a kind, so the index is needed to tell which one was clicked. A
    // click on row 0 leaves the old index alone.
    fSortIndex = column->Index();
  } else {
    return;
  }
  // For these kinds the same kind with another index is another column. When sorted by segment 1,
  // a click on segment 2 starts descending and a second click turns it ascending.
  const bool indexed = kind == tsOverrides || kind == tsNegativeOverride || kind == tsSegment || kind == tsData;
  if (fSortType == oldType && (fSortIndex == oldIndex || !indexed))
    fSortDirection = fSortDirection == sdAscending ? sdDescending : sdAscending;
  else
    fSortDirection = sdDescending;
  SetupView();
}

// Does nothing without a command center or its map zoom.
void TTerritoryTableView::ZoomTo(const TGeoBox& box)
{
  if (fCommandCenter && fCommandCenter->MapZoom())
    fCommandCenter->MapZoom()->SetZoom(box);
}

void TTerritoryTableView::DblClickCell(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  TTerritory* t = TerritoryAt(aRow);
  if (!column || !t)
    return;
  switch (column->ColumnType()) {
  case tsContiguous:
  case tsPartsCount: {
    TGeoBox box;
    // Called for the box it fills, not for its answer; the box is zoomed to without a margin.
    t->IsContiguous(&box);
    ZoomTo(box);
    DoShowMap();
    break;
  }
  case tsZipCount:
  case tsSegment:
  case tsData:
  case tsArea:
  case tsCompactness:
  case tsTotalAccounts:
  case tsTotalVisible:
  case tsCenter: {
    level_table::ZoomToMargined(fCommandCenter, t->Shape()->Box());
    DoShowMap();
    break;
  }
  case tsOverrides:
  case tsNegativeOverride: {
    TGeoBox box;
    const std::int32_t count =
        column->ColumnType() == tsOverrides ? t->Overrides(&box) : t->LostOverrides(&box);
    // Without overrides there is no place to show, so neither the zoom nor the map is touched.
    if (count < 1)
      break;
    // The margin is added only to a box with some extent; a single point is passed on as it is.
    if (!box.IsPoint())
      box.SetMargin(0.03);
    ZoomTo(box);
    DoShowMap();
    break;
  }
  case tsColor: {
    // Nothing is recoloured when no colour comes back from the chooser, though the cell is
    // repainted either way.
    if (const auto chosen = level_table::ChooseMemberColor(t->Color(), fAlignment->Territory().ColorPalettes()))
      fCommandCenter->Recolor(t, *chosen);
    fGrid->RepaintCell(aCol, aRow);
    break;
  }
  default:
    break;
  }
}

void TTerritoryTableView::RightClickCell(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  TTerritory* t = TerritoryAt(aRow);
  // A territory in one part has nothing to choose from, so the menu needs at least two. The
  // callback holds this, which works because fParts belongs to the view and its leftover items do
  // nothing once it is gone.
  if (column && t && column->ColumnType() == tsPartsCount && t->PartsCount() >= 2)
    fParts->Show(t, fAlignment->Zipcode(), fPopupMenu, [this](const TGeoBox& box) {
      ZoomTo(box);
      DoShowMap();
    });
}

void TTerritoryTableView::SelectCell(int aCol, int aRow)
{
  // Kept so that SetupView can put the focus back after a rebuild, for instance after a sorting
  // click.
  fColumn = aCol;
  fRow = aRow;
}

void TTerritoryTableView::TopLeftChanged()
{
  // Kept for the same purpose as the focus cell: SetupView scrolls back to this position.
  fTopRow = fGrid->TopRow();
  fLeftColumn = fGrid->LeftCol();
}

bool TTerritoryTableView::CanSizeColumn(int aCol)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  if (!column)
    return false;
  switch (column->ColumnType()) {
  case tsNone:
  case tsVisible:
  case tsLocked:
  case tsColor:
    return false;
  default:
    return true;
  }
}

void TTerritoryTableView::ColumnSized(int aCol, int width)
{
  TTerritoryTableColumn* column = ColumnAt(aCol);
  if (!column)
    return;
  // The width is kept in the column itself and handed to the alignment with the kind and index,
  // which tell which segment or data element it belongs to.
  column->SetColumnWidth(width);
  RememberColumnWidth(*fAlignment, column->ColumnType() == tsSegment, column->ColumnType() == tsData, column->Index(),
                      width);
}

Qt::Alignment TTerritoryTableView::GetAlignment(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  const Qt::Alignment vertical = Qt::AlignVCenter;
  if (!column)
    return Qt::AlignLeft | vertical;
  const std::uint8_t kind = column->ColumnType();
  // Tested before the kinds, so the header cell with the sort image is right-aligned even in a
  // column that is otherwise left or centred.
  if (fTableIcon && aCol == fTableIcon->IconCol && aRow == fTableIcon->IconRow && fSortType != tsNone)
    return Qt::AlignRight | vertical;
  if (aRow == 0 && IsGroupedKind(kind))
    return Qt::AlignHCenter | vertical;
  switch (kind) {
  case tsID:
  case tsName:
  case tsRep:
  case tsDistrict:
  case tsCenter:
    return Qt::AlignLeft | vertical;
  case tsVisible:
  case tsLocked:
  case tsColor:
  case tsChecked:
    return Qt::AlignHCenter | vertical;
  default:
    return Qt::AlignRight | vertical;
  }
}

void TTerritoryTableView::GetCellColor(int aCol, int aRow, TGridCellLook& look)
{
  look.fFontColor = clBlack;
  look.fBold = aRow == 0;
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  TTerritory* t = TerritoryAt(aRow);
  // Header and totals rows leave here in black, row 0 in bold, with the background the caller
  // passed in.
  if (!t)
    return;
  if (column) {
    switch (column->ColumnType()) {
    case tsRep:
      // The cell of an open post is blue, as is a territory without a district below; red marks
      // one that falls into several parts.
      if (!t->Rep())
        look.fFontColor = kBlue;
      break;
    case tsDistrict:
      if (!t->District())
        look.fFontColor = kBlue;
      break;
    case tsContiguous:
      if (!t->IsContiguous())
        look.fFontColor = kRed;
      break;
    case tsPartsCount:
      if (t->PartsCount() > 1)
        look.fFontColor = kRed;
      break;
    default:
      break;
    }
  }
  // The row's background also depends on whether the territory is checked.
  look.fBackground = RowBackground(fPreferences, aRow, t->Checked());
}

std::optional<TColor> TTerritoryTableView::GetCellSwatch(int aCol, int aRow)
{
  const TTerritoryTableColumn* column = ColumnAt(aCol);
  const TTerritory* t = TerritoryAt(aRow);
  if (column && t && column->ColumnType() == tsColor)
    return t->Color();
  return std::nullopt;
}

std::optional<TGridBorder> TTerritoryTableView::GetCellBorder(int aCol, int aRow)
{
  (void)aCol;
  // Header and totals rows get no border from here.
  if (!IsTerritoryRow(aRow))
    return std::nullopt;
  return TGridBorder{true, kSilver};
}

// ---------------------------------------------------------------------------
// Representative candidates

void TTerritoryTableView::SortRepData(TTerritory* xTerritory)
{
  fSortedReps.clear();
  for (TSalesRep* person : fAlignment->Rep().List())
    if (person->IsRep())
      fSortedReps.push_back(person);
  // Without zipcodes there is no centre to measure from, so the candidates stay in the order of
  // the alignment's list.
  if (xTerritory->Zipcodes().Empty())
    return;
  SortPeopleByDistance(fSortedReps, xTerritory->Shape()->Center());
}

// ---------------------------------------------------------------------------
// Segment and data columns

std::int32_t TTerritoryTableView::IndexOfColumnType(std::uint8_t kind) const
{
  // Searches hidden columns as well and returns a position in fColumns, which is not a grid column
  // number.
  for (std::size_t i = 0; i < fColumns.size(); ++i)
    if (fColumns[i]->ColumnType() == kind)
      return std::int32_t(i);
  return -1;
}

namespace {
std::int32_t AfterLastOf(const std::vector<std::unique_ptr<TTerritoryTableColumn>>& columns, std::uint8_t kind)
{
  return PositionAfterLast(columns, [kind](const TTerritoryTableColumn& c) { return c.ColumnType() == kind; });
}
bool IsSegmentColumn(const TTerritoryTableColumn& c)
{
  return c.ColumnType() == tsSegment;
}
}  // namespace

std::int32_t TTerritoryTableView::InsertSegmentIndex() const
{
  return AfterLastOf(fColumns, tsSegment);
}

std::int32_t TTerritoryTableView::InsertDataIndex() const
{
  return AfterLastOf(fColumns, tsData);
}

void TTerritoryTableView::AddSegment(TSegment* xSegment)
{
  // The column is created as tsNone with the segment's index, then given its kind and title by
  // IndexedColumn. It goes behind the last segment column and enters fVisibleColumns with the next
  // UpdateVisibleColumns.
  InsertColumn(std::size_t(InsertSegmentIndex()),
               level_table::IndexedColumn(NewColumn(tsNone, xSegment->Index()), tsSegment, xSegment->Name()));
}

void TTerritoryTableView::DeleteSegment(TSegment* xSegment)
{
  DeleteSegmentColumns(fColumns, IsSegmentColumn, xSegment->Index());
  // Needed at once, because fVisibleColumns may still point to the columns just deleted.
  UpdateVisibleColumns();
}

void TTerritoryTableView::ExchangeSegments(std::int32_t s1, std::int32_t s2)
{
  ExchangeSegmentColumns(fColumns, IsSegmentColumn, s1, s2);
}

void TTerritoryTableView::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  (void)sender;
  // The existing columns are moved to their new indexes before the new ones are added; the other
  // way round, the added columns, which already carry new indexes, would be remapped too.
  RemapDataColumns(
      fColumns, [](const TTerritoryTableColumn& c) { return c.ColumnType() == tsData; }, configuration);
  level_table::AddNewDataColumns(configuration, fAlignment, [this](std::int32_t index, const QString& title) {
    // The position is worked out anew for each column, so several new ones follow each other in
    // the order they are handed over.
    InsertColumn(std::size_t(InsertDataIndex()), level_table::IndexedColumn(NewColumn(tsNone, index), tsData, title));
  });
  // The sort index counts data elements only while sorting by data, so for other kinds it is left
  // alone.
  if (fSortType == tsData)
    level_table::RemapDataSort(configuration, tsNone, fSortType, fSortIndex);
  UpdateVisibleColumns();
}

bool TTerritoryTableView::IsValid() const
{
  // Changes the view although the method is const: columns of unknown kind leave fVisibleColumns,
  // which shifts the later grid column numbers, while fColumns still owns them. The answer is true
  // in every case.
  std::erase_if(fVisibleColumns, [](const TTerritoryTableColumn* c) { return c->ColumnType() == kUnknownColumnType; });
  return true;
}
