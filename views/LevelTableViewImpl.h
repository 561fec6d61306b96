/*
 * Builds and runs a grid with one row per member of a level, between two title rows and a totals
 * row, and writes the same table to a workbook, the clipboard and stored forms. The traits supply
 * the member list, column kinds, words and change commands; a column turns a member into text, a
 * number or a check state. The view owns the columns, keeps raw pointers to the shown ones, and
 * holds the members in sort order. Grid events find their member by row through that order, so
 * SetupView refreshes the shown columns, sorts, and then fills the cells. Edits go out through the
 * traits, and the cell is then filled from the member again.
 */
#pragma once
// The bodies of the level tables; included by the one source file of each
// level, which instantiates them for its traits. The pieces of namespace
// level_table below the includes serve the territory table too.

#include <QStringList>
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
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/ColorStyle.h"
#include "support/JsonHelpers.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "views/LevelTableView.h"
#include "views/TableSheet.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableColumn.h"

namespace level_table {

// A column joins the list at the position (at most its end) and gets the
// view's total of shown segments.
template <class Column, class TotalVisible>
Column* InsertColumnAt(std::vector<std::unique_ptr<Column>>& columns, std::size_t position,
                       std::unique_ptr<Column> column, TotalVisible totalVisible)
{
  // Set before the column moves into the list, because the unique_ptr is empty afterwards. The raw
  // pointer returned stays good when the vector grows, since only the owning pointers move.
  column->SetOnGetTotalVisible(std::move(totalVisible));
  Column* raw = column.get();
  // A position past the end is cut to the end: with 5 columns, position 9 inserts at 5.
  columns.insert(columns.begin() + std::ptrdiff_t(std::min(position, columns.size())), std::move(column));
  return raw;
}

// Clears the image at the place the icon remembers from its last PlaceSortImage. The grid may have
// fewer columns than it had then, hence the test against ColCount.
inline void RemoveSortImage(TTableGrid* grid, const TTableIcon* icon)
{
  if (grid && icon && icon->IconCol >= 0 && icon->IconRow >= 0 && icon->IconCol < grid->ColCount())
    grid->RemoveImage(icon->IconCol, icon->IconRow);
}

// The grid column of the sort: the first shown column of the kind, for an
// indexed kind also of the index; -1 when none is shown.
template <class Column>
int SortColumnOf(const std::vector<Column*>& shown, std::uint8_t kind, bool indexed, std::int32_t index)
{
  for (int c = 0; c < int(shown.size()); ++c) {
    // The index counts for indexed kinds alone. A sort by ID, say, leaves the index of an earlier
    // segment sort in place, and comparing it would miss the column.
    const Column* column = shown[std::size_t(c)];
    if (column->ColumnType() == kind && (!indexed || column->Index() == index))
      return c;
  }
  return -1;
}

// The sort image in the sort column's title cell.
inline void PlaceSortImage(TTableGrid* grid, TTableIcon* icon, int aCol, int aRow, TSortDirection direction)
{
  if (!icon)
    return;
  // The place is remembered even without a grid. RemoveSortImage clears the image there later, and
  // GetAlignment compares cells with it.
  icon->IconCol = aCol;
  icon->IconRow = aRow;
  // Image 0 stands for ascending, image 1 for descending.
  if (grid)
    grid->SetImage(aCol, aRow, direction == sdAscending ? 0 : 1);
}

// The person list: "Open", then the candidates in their order; the position
// of the current person, 0 when it is not among them.
inline int PersonComboItems(const std::vector<TSalesRep*>& candidates, const TSalesRep* current,
                            std::vector<TGridComboItem>& items)
{
  int selected = 0;
  // The empty object is what makes this entry mean nobody: EditCellDone finds no person in it and
  // leaves its pointer null.
  items.push_back({QStringLiteral("Open"), std::any()});
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // The object holds exactly a TSalesRep*, the type EditCellDone asks for; std::any_cast does
    // not convert between pointer types. Entry 0 is taken, so the candidate at index 2 is at
    // position 3.
    items.push_back({candidates[i]->Name(), std::any(candidates[i])});
    if (candidates[i] == current)
      selected = int(i) + 1;
  }
  return selected;
}

// The list of a level's members: "Unassigned", then the members in list
// order; the position of the current one, 0 without one.
template <class Member, class Current>
int MemberComboItems(const std::vector<Member*>& members, const Current* current, std::vector<TGridComboItem>& items)
{
  int selected = 0;
  items.push_back({QStringLiteral("Unassigned"), std::any()});
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The object is stored as the member pointer type of the list, and the reader has to cast to
    // that same type: for the region list EditCellDone uses TRegion*.
    items.push_back({LevelMemberText(members[i], QString()), std::any(members[i])});
    if (members[i] == current)
      selected = int(i) + 1;
  }
  return selected;
}

// The map zoomed to a copy of the box with margin 0.03, unless it has zero
// area.
inline void ZoomToMargined(TCommandCenter* commandCenter, TGeoBox box)
{
  // The box came by value, so the margin does not reach the member's shape. The area is tested
  // after the margin is set.
  box.SetMargin(0.03);
  if (!box.IsZeroArea() && commandCenter && commandCenter->MapZoom())
    commandCenter->MapZoom()->SetZoom(box);
}

// The colour dialog over a member's colour: no alpha, the custom colours
// from the current palette; the confirmed colour.
inline std::optional<TColor> ChooseMemberColor(TColor color, const TColorPaletteList& palettes)
{
  TColorRequest request;
  request.fTitle = QStringLiteral("Color");
  request.fColor = color;
  request.fAlpha = false;
  // Without a current palette the request keeps the custom colours it was constructed with.
  if (const TColorPalette* palette = palettes.Current())
    request.fCustomColors = palette->FirstColors(TColorRequest::kCustomSlots);
  return Prompts().ChooseColor(request);
}

// A new segment or data column: sized to its contents, titled.
template <class Column>
std::unique_ptr<Column> IndexedColumn(std::unique_ptr<Column> column, std::uint8_t kind, const QString& title)
{
  // The callers construct the column with the none kind and the kind is set here. The constructor
  // therefore looks up no title or width for the index, and both come from this function.
  column->SetColumnType(kind);
  column->SetColumnWidth(-1);
  column->SetTitle(title);
  return column;
}

// The data columns of the configuration's new elements (entries of -1), in
// increasing order; make gives the column of an index and its title.
template <class Make>
void AddNewDataColumns(const TDataDefinitionArray& configuration, const TSalesForceAlignment* alignment, Make make)
{
  for (std::size_t i = 0; i < configuration.size(); ++i)
    if (configuration[i] == -1) {
      // The place in the configuration is the index of the new element: {1, -1} makes one column,
      // with index 1. An index beyond the alignment's numeric elements, or no alignment, gives an
      // empty title.
      const std::int32_t index = std::int32_t(i);
      make(index, alignment && index < alignment->DataDefinition().NumericCount()
                      ? alignment->DataDefinition().GetData(index)->Name()
                      : QString());
    }
}

// A sort by data follows its element to its new position; a sort by a
// removed element becomes none (index 0).
inline void RemapDataSort(const TDataDefinitionArray& configuration, std::uint8_t noneKind, std::uint8_t& sortType,
                          std::int32_t& sortIndex)
{
  // A negative position means the element is not in the configuration any more.
  const std::int32_t position = TCustomView::NewColumnIndex(configuration, sortIndex);
  if (position < 0) {
    sortType = noneKind;
    sortIndex = 0;
  } else {
    sortIndex = position;
  }
}

// "Sort Index", "Sort Type", "Sort Direction" and "Column Properties".
template <class Column>
void WriteSortAndColumns(TJsonWriter& writer, std::int32_t sortIndex, const QString& sortType,
                         TSortDirection direction, const std::vector<std::unique_ptr<Column>>& columns)
{
  // The keys go into an object that the caller has opened and will close.
  JsonWriteInteger(writer, sortIndex, "Sort Index");
  JsonWriteString(writer, sortType, "Sort Type");
  JsonWriteString(writer, SortDirectionName(direction), "Sort Direction");
  writer.Key("Column Properties");
  writer.StartArray();
  // Hidden columns are written as well, in list order, so reading them back restores both the
  // order and the shown flags.
  for (const auto& column : columns)
    column->WriteProperties(writer);
  writer.EndArray();
}

// The stored columns replace the view's, when the node has them; make gives
// a column read from an object, add appends it. True when they were read.
template <class Column, class Make, class Add>
bool ReadColumns(const TJsonValue& node, std::vector<std::unique_ptr<Column>>& columns, std::vector<Column*>& shown,
                 Make make, Add add)
{
  // Without the array both lists stay as they are, so the view keeps the columns it was
  // constructed with. An empty array still counts as read and leaves no columns.
  const TJsonValue* array = JsonReadArray(node, "Column Properties");
  if (!array)
    return false;
  // The shown list points into the owned one, so the two are emptied together. It stays empty here
  // and is filled by the next UpdateVisibleColumns.
  columns.clear();
  shown.clear();
  for (const TJsonValue& element : array->GetArray()) {
    // An element that is not an object is passed over without ending the read.
    if (!element.IsObject())
      continue;
    auto column = make();
    column->ReadProperties(element);
    add(std::move(column));
  }
  return true;
}

// Columns a stored view may hold that the grid cannot show: no kind, an
// unknown kind, or a segment or data element the alignment does not have;
// roleOf tells the role of a column's kind.
template <class Column, class RoleOf>
void DropUnreadableColumns(std::vector<std::unique_ptr<Column>>& columns, const TSalesForceAlignment* alignment,
                           RoleOf roleOf)
{
  // Without an alignment both counts are 0, so each segment and data column goes.
  const std::int32_t segments = alignment ? alignment->Account().Segment().Count() : 0;
  const std::int32_t data = alignment ? alignment->DataDefinition().NumericCount() : 0;
  // Erasing a column destroys it, so no shown list may still point at it; ReadColumns has emptied
  // that list before. With 4 segments, indexes 0 to 3 stay and index 4 is dropped.
  std::erase_if(columns, [&](const std::unique_ptr<Column>& column) {
    switch (roleOf(*column)) {
    case lrNone:
    case lrUnknown: return true;
    case lrSegment: return column->Index() < 0 || column->Index() >= segments;
    case lrData: return column->Index() < 0 || column->Index() >= data;
    default: return false;
    }
  });
}

}  // namespace level_table

// ---------------------------------------------------------------------------
// Columns

template <class Traits>
TLevelTableColumn<Traits>::TLevelTableColumn(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment,
                                             std::uint8_t xType, std::int32_t xIndex)
    : fColumnType(xType), fIndex(xIndex), fCommandCenter(xCommandCenter), fAlignment(xAlignment)
{
  // Without an alignment there are no words or elements to take titles from; the title and width
  // keep their initial values.
  if (!fAlignment)
    return;
  const TSalesForceAlignment& a = *fAlignment;
  switch (Role()) {
  case lrColor: fTitle = QStringLiteral("Color"); break;
  case lrID: fTitle = QStringLiteral("ID"); break;
  case lrName: fTitle = QStringLiteral("Name"); break;
  case lrManager: fTitle = Traits::ManagerWord(a); break;
  case lrRegion: fTitle = a.Region().RegionName(); break;
  case lrVisible: fTitle = QStringLiteral("Visible"); break;
  case lrLocked: fTitle = QStringLiteral("Locked"); break;
  case lrDistrictCount: fTitle = a.District().DistrictNamePlural(); break;
  case lrTerritoryCount: fTitle = a.Territory().TerritoryNamePlural(); break;
  case lrSegment: {
    const TSegmentList& segments = a.Account().Segment();
    // Tolerant traits accept an index outside the list and leave the title empty. For the others
    // the index has to be in range, as it is in the view's constructor, which counts up to
    // Count().
    if (Traits::kTolerantTitles && (fIndex < 0 || fIndex >= segments.Count()))
      break;
    const TSegment* segment = segments.GetSegment(fIndex);
    // Segment 0 gets this fixed title whatever its own name is; the width is taken from the
    // segment for index 0 too.
    fTitle = fIndex == 0 ? QStringLiteral("Unassigned") : segment->Name();
    fColumnWidth = segment->ColWidth();
    break;
  }
  case lrData: {
    const TDataDefinition& dd = a.DataDefinition();
    // The same tolerance as for segments, but with a general title instead of an empty one.
    if (Traits::kTolerantTitles && (fIndex < 0 || fIndex >= dd.NumericCount())) {
      fTitle = QStringLiteral("Data");
      break;
    }
    const TDataDefinitionElement* element = dd.GetData(fIndex);
    fTitle = element->Name();
    fColumnWidth = element->ColWidth();
    break;
  }
  case lrTotalAccounts: fTitle = QStringLiteral("Total ") + a.Account().AccountPlural(); break;
  case lrTotalVisible: fTitle = QStringLiteral("Total Visible ") + a.Account().AccountPlural(); break;
  case lrArea: fTitle = QStringLiteral("Area"); break;
  case lrCompactness: fTitle = QStringLiteral("Compactness"); break;
  case lrCenter: fTitle = QStringLiteral("Center"); break;
  default: break;
  }
}

// The shape's area is in square miles and is converted when the alignment does not use miles. The
// cell text and the workbook number both come through here, so they agree on the unit.
template <class Traits> double TLevelTableColumn<Traits>::AreaInUnit(TItem* xItem) const
{
  const double area = xItem->Shape()->Area();
  return fAlignment->Zipcode().Miles() ? area : SquareMilesToSquareKilometers(area);
}

template <class Traits> QString TLevelTableColumn<Traits>::GetValue(TItem* x) const
{
  switch (Role()) {
  // A column without a kind is a programming error at this point: DropUnreadableColumns takes such
  // columns out of a stored view before any text is asked for.
  case lrNone: throw std::runtime_error("No columns should have a type of none");
  // The same text for each member; the colour itself is shown by GetCellSwatch in the grid and as
  // the font colour in SaveToExcel.
  case lrColor: return QStringLiteral("g");
  case lrID: return x->ID();
  case lrName: return x->Name();
  case lrManager: return PersonText(x->Manager());
  case lrRegion: return LevelMemberText(Traits::RegionOf(x), QStringLiteral("Unassigned"));
  case lrDistrictCount: return CountText(Traits::DistrictCount(x));
  case lrTerritoryCount: return CountText(x->TerritoryCount());
  case lrSegment: return CountText(x->GetSegmentCount(fIndex));
  case lrTotalAccounts: return CountText(x->TotalAccounts());
  // The sum depends on which segments the view shows, so the column asks the view through the
  // callback. A column that was never inserted into a view has no callback and gives an empty
  // text.
  case lrTotalVisible: return fOnGetTotalVisible ? CountText(fOnGetTotalVisible(x)) : QString();
  case lrData: return fAlignment->DataDefinition().GetData(fIndex)->Format(x->GetData(fIndex), true, true, false);
  case lrArea: return CountText(AreaInUnit(x));
  case lrCompactness: return TCustomTableView::FormatPercent(x->Shape()->Compactness());
  case lrCenter: {
    const TZipcode* center = x->Center();
    return center ? center->ID() : QString();
  }
  // Visible, Locked and Checked end here; SetupView gives them check boxes instead of text.
  default: return QString();
  }
}

// The number written to the workbook for the roles that WritesText does not name, unformatted so
// that the sheet can add or average it.
template <class Traits> double TLevelTableColumn<Traits>::GetNumericValue(TItem* x) const
{
  switch (Role()) {
  // Any state other than mltAll counts as 0, so a member that is only partly visible is not
  // counted as visible.
  case lrVisible: return x->Visible() == mltAll ? 1 : 0;
  case lrLocked: return x->Locked() == mltAll ? 1 : 0;
  case lrDistrictCount: return Traits::DistrictCount(x);
  case lrTerritoryCount: return x->TerritoryCount();
  case lrSegment: return x->GetSegmentCount(fIndex);
  case lrTotalAccounts: return x->TotalAccounts();
  case lrTotalVisible: return fOnGetTotalVisible ? fOnGetTotalVisible(x) : 0;
  case lrData: return x->GetData(fIndex);
  case lrArea: return AreaInUnit(x);
  case lrCompactness: return x->Shape()->Compactness();
  default: return 0;
  }
}

template <class Traits> TManagementLevelToggleState TLevelTableColumn<Traits>::GetState(const TItem* x) const
{
  switch (Role()) {
  case lrVisible: return x->Visible();
  case lrLocked: return x->Locked();
  default: return mltNone;
  }
}

// Sends a command only when the state differs from the member's. Each state other than mltAll is
// sent as off. The command centre is not tested here: CheckBoxChange has done so.
template <class Traits> void TLevelTableColumn<Traits>::SetState(TItem* x, TManagementLevelToggleState state) const
{
  if (Role() == lrVisible && state != x->Visible())
    Traits::ChangeVisible(*fCommandCenter, x, state == mltAll);
  else if (Role() == lrLocked && state != x->Locked())
    Traits::ChangeLock(*fCommandCenter, x, state == mltAll);
}

template <class Traits> void TLevelTableColumn<Traits>::SetValue(TItem* x, const QString& text) const
{
  const QString trimmed = text.trimmed();
  // An empty ID, or one that Find already knows, is ignored without a message; that includes
  // retyping the member's own ID. EditCellDone then puts the unchanged ID back in the cell. A name
  // has no such test and may be empty.
  if (Role() == lrID && !trimmed.isEmpty() && !Traits::Find(*fAlignment, trimmed))
    Traits::ChangeID(*fCommandCenter, x, trimmed);
  else if (Role() == lrName)
    Traits::Rename(*fCommandCenter, x, trimmed);
}

template <class Traits> void TLevelTableColumn<Traits>::WriteProperties(TJsonWriter& writer) const
{
  // The kind is stored by its name, which KindFromName turns back into a kind on reading.
  WriteTableColumnProperties(writer, Traits::KindName(fColumnType), fTitle, fColumnWidth, fIndex, fVisible);
}

template <class Traits> void TLevelTableColumn<Traits>::ReadProperties(const TJsonValue& xNode)
{
  ReadTableColumnProperties(xNode, Traits::KindFromName, fColumnType, fTitle, fColumnWidth, fIndex, fVisible);
  // The width has just been replaced by the stored one, so an earlier fitting no longer applies to
  // it.
  fWidthFitted = false;
}

// ---------------------------------------------------------------------------
// The view

template <class Traits>
TLevelTableView<Traits>::TLevelTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment)
    : TCustomTableView(xCommandCenter, xAlignment)
{
  fViewType = Traits::kViewType;
  fViewState = msDirty;
  // No sort at first: SortData then leaves the members in the order of their list.
  fSortType = Traits::KindOf(lrNone);
  // The order of these calls is the initial column order: default roles, segments, the two account
  // totals, then data. Without an alignment the segment and data columns are left out.
  for (TLevelColumnRole role : Traits::kDefaultRoles)
    AddColumn(NewColumn(Traits::KindOf(role)));
  const TSalesForceAlignment* a = fAlignment;
  if (a)
    for (std::int32_t s = 0; s < a->Account().Segment().Count(); ++s)
      AddColumn(NewColumn(Traits::KindOf(lrSegment), s));
  AddColumn(NewColumn(Traits::KindOf(lrTotalAccounts)));
  // Hidden until the user shows it.
  AddColumn(NewColumn(Traits::KindOf(lrTotalVisible)))->SetVisible(false);
  if (a)
    for (std::int32_t d = 0; d < a->DataDefinition().NumericCount(); ++d)
      AddColumn(NewColumn(Traits::KindOf(lrData), d));
}

template <class Traits> TLevelTableView<Traits>::~TLevelTableView()
{
  // The grid may have been handed to another view in the meantime; its events are cleared only
  // while they still come here, as otherwise that view would go deaf.
  if (fGrid && fGrid->Events() == this)
    fGrid->SetEvents(nullptr);
}

template <class Traits>
std::unique_ptr<typename TLevelTableView<Traits>::TColumn> TLevelTableView<Traits>::NewColumn(std::uint8_t kind,
                                                                                              std::int32_t index) const
{
  return std::make_unique<TColumn>(fCommandCenter, fAlignment, kind, index);
}

// A reference to the list's own vector, so it needs an alignment and must not be reordered.
// SortData works on a copy.
template <class Traits> const std::vector<typename Traits::TItem*>& TLevelTableView<Traits>::Members() const
{
  return Traits::List(*fAlignment).List();
}

template <class Traits> void TLevelTableView<Traits>::SetCommandCenter(TCommandCenter* value)
{
  // Each column keeps its own pointer to the command centre, hidden ones included, so it is passed
  // on to the whole list and not just to the shown part.
  TCustomTableView::SetCommandCenter(value);
  for (const auto& column : fColumns)
    column->SetCommandCenter(value);
}

template <class Traits> void TLevelTableView<Traits>::SetAlignment(TSalesForceAlignment* alignment)
{
  // As with the command centre, the columns hold their own pointer and would go on reading the old
  // alignment.
  TCustomTableView::SetAlignment(alignment);
  for (const auto& column : fColumns)
    column->SetAlignment(alignment);
}

template <class Traits>
typename TLevelTableView<Traits>::TColumn* TLevelTableView<Traits>::AddColumn(std::unique_ptr<TColumn> column)
{
  return InsertColumn(fColumns.size(), std::move(column));
}

template <class Traits>
typename TLevelTableView<Traits>::TColumn* TLevelTableView<Traits>::InsertColumn(std::size_t position,
                                                                                 std::unique_ptr<TColumn> column)
{
  // The callback captures the view; that is sound because the view owns the column. The shown list
  // is not touched, so the new column appears after the next UpdateVisibleColumns.
  return level_table::InsertColumnAt(fColumns, position, std::move(column),
                                     [this](TItem* x) { return GetTotalVisible(x); });
}

// The shown list holds raw pointers, so this has to run after anything that destroys a column and
// before the list is read again.
template <class Traits> void TLevelTableView<Traits>::UpdateVisibleColumns()
{
  ShownColumns(fColumns, fVisibleColumns);
}

// Works from the shown columns and not from all of them, so UpdateVisibleColumns has to come
// first.
template <class Traits> void TLevelTableView<Traits>::UpdateVisibleSet()
{
  ShownSegments(fVisibleColumns, [](const TColumn* c) { return c->Role() == lrSegment; }, fVisibleSet);
}

// Adds the member's counts for the shown segments: with segments 1 and 3 shown, holding 4 and 5
// accounts, the result is 9. Hiding the column of segment 3 makes it 4 after the next
// UpdateVisibleSet.
template <class Traits> std::int32_t TLevelTableView<Traits>::GetTotalVisible(const TItem* x) const
{
  std::int32_t sum = 0;
  for (std::int32_t s : fVisibleSet)
    sum += x->GetSegmentCount(s);
  return sum;
}

template <class Traits> void TLevelTableView<Traits>::RefreshView()
{
  UpdateVisibleColumns();
  UpdateVisibleSet();
}

// Rows 0 and 1 are titles. With 3 members, rows 2 to 4 are member rows and row 5 holds the totals.
template <class Traits> bool TLevelTableView<Traits>::IsItemRow(int aRow) const
{
  return aRow >= 2 && aRow - 2 < int(fItemList.size());
}

// Counted from the sorted list, so it is right only after SortData has filled that list.
template <class Traits> int TLevelTableView<Traits>::TotalsRow() const
{
  return int(fItemList.size()) + 2;
}

// Null for a column outside the shown ones; the event handlers rely on this instead of testing the
// range themselves.
template <class Traits> typename TLevelTableView<Traits>::TColumn* TLevelTableView<Traits>::ColumnAt(int aCol) const
{
  return aCol >= 0 && aCol < int(fVisibleColumns.size()) ? fVisibleColumns[std::size_t(aCol)] : nullptr;
}

// Null for the title rows and the totals row. The answer is right while the grid still has the
// order of the last SortData.
template <class Traits> typename Traits::TItem* TLevelTableView<Traits>::ItemAt(int aRow) const
{
  return IsItemRow(aRow) ? fItemList[std::size_t(aRow - 2)] : nullptr;
}

template <class Traits> void TLevelTableView<Traits>::RemoveSortImage()
{
  level_table::RemoveSortImage(fGrid, fTableIcon);
}

namespace level_table {

// A grouped column has its group's caption in row 0 and its own title in row 1.
inline bool IsGroupedRole(TLevelColumnRole role)
{
  return LevelColumnGroup(role) != cgNone;
}

// The roles a click on row 0 can sort by. Grouped columns sort from row 1 instead, because their
// row 0 belongs to the whole group; Color and Checked do not sort at all.
inline bool SortsFromRow0(TLevelColumnRole role)
{
  switch (role) {
  case lrNone:
  case lrID:
  case lrName:
  case lrManager:
  case lrRegion:
  case lrVisible:
  case lrLocked:
  case lrDistrictCount:
  case lrTerritoryCount:
  case lrArea:
  case lrCompactness:
  case lrCenter:
    return true;
  default:
    return false;
  }
}

// Used for both the title and the sort image, so the two land in the same cell.
inline int HeaderRowOf(TLevelColumnRole role)
{
  return IsGroupedRole(role) ? 1 : 0;
}

}  // namespace level_table

template <class Traits> void TLevelTableView<Traits>::SetupView()
{
  using namespace level_table;
  if (!fGrid || !fAlignment)
    return;
  TCustomTableView::SetupView();
  // The guard covers the whole rebuild and is told by Built() at the end that it was completed; an
  // exception on the way, such as GetValue's, skips that call.
  TGridUpdateGuard guard(*fGrid, this);

  // The grid's size, the search for the sort column and the visible totals all depend on these
  // two, so they come before everything else.
  UpdateVisibleColumns();
  UpdateVisibleSet();
  fGrid->ClearAll();
  RemoveSortImage();
  const auto& list = Traits::List(*fAlignment);
  const int colCount = int(fVisibleColumns.size());
  // Two title rows and one totals row: 10 members give 13 rows, with the totals in row 12.
  const int rowCount = list.Count() + 3;
  fGrid->SetSize(colCount, rowCount);
  fGrid->SetFixedRows(2);
  // Fills the member list in sort order, which the loops below and TotalsRow read. It also places
  // the sort image, so it follows ClearAll.
  SortData();
  ApplyTableLook(*fGrid, fPreferences);
  SetGroupHeaders();

  const int totals = TotalsRow();
  for (int c = 0; c < colCount; ++c) {
    TColumn& column = *fVisibleColumns[std::size_t(c)];
    const TLevelColumnRole role = column.Role();
    fGrid->SetCell(c, HeaderRowOf(role), column.Title());
    // Visible and Locked have a title in row 0 and a box for the whole level in row 1. Checked has
    // its box in row 0, in a cell merged over both title rows.
    if (role == lrVisible)
      fGrid->SetCheckState(c, 1, CheckOfState(list.Visible()));
    else if (role == lrLocked)
      fGrid->SetCheckState(c, 1, CheckOfState(list.Locked()));
    else if (role == lrChecked)
      fGrid->SetCheckState(c, 0, CheckOfCounts(list.AllChecked(), list.NoneChecked()));
    // One column wide and two rows high. Grouped columns need both rows, and Visible and Locked
    // keep their box in row 1.
    if (!IsGroupedRole(role) && role != lrVisible && role != lrLocked)
      fGrid->MergeCells(c, 0, 1, 2);
    for (std::size_t i = 0; i < fItemList.size(); ++i) {
      TItem* x = fItemList[i];
      const int row = int(i) + 2;
      if (role == lrVisible || role == lrLocked)
        fGrid->SetCheckState(c, row, CheckOfState(column.GetState(x)));
      else if (role == lrChecked)
        fGrid->SetCheckState(c, row, x->Checked() ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
      else
        fGrid->SetCell(c, row, column.GetValue(x));
    }
    fGrid->SetCell(c, totals, TotalText(column));
  }
  // Only now, because the widths are fitted to the texts and totals just written.
  FitColumnWidths(*fGrid, fVisibleColumns);
  // The remembered cell may lie outside a table that has shrunk: with 13 rows, a remembered row 20
  // becomes 12. The scroll position below is cut in the same way.
  fGrid->SetFocusCell(std::min(colCount - 1, fColumn), std::min(rowCount - 1, fRow));
  fGrid->SetTopLeft(std::min(rowCount - 1, fTopRow), std::min(colCount - 1, fLeftColumn));
  guard.Built();
}

// Each shown column adds one entry, also when it has no group, so that the places of the runs
// match the grid's columns.
template <class Traits> void TLevelTableView<Traits>::SetGroupHeaders()
{
  std::vector<TColumnGroup> groups;
  for (const TColumn* column : fVisibleColumns)
    groups.push_back(LevelColumnGroup(column->Role()));
  SetGridGroupCaptions(*fGrid, *fAlignment, GroupRuns(groups), Traits::LevelWord(*fAlignment));
}

// Totals come from the level's list and not from adding up the cells, so rounding in the cells
// does not build up.
template <class Traits> QString TLevelTableView<Traits>::TotalText(const TColumn& column) const
{
  const auto& list = Traits::List(*fAlignment);
  switch (column.Role()) {
  case lrVisible: return FormatCount(list.TotalVisible());
  case lrLocked: return FormatCount(list.TotalLocked());
  case lrDistrictCount: return FormatCount(Traits::TotalDistricts(list));
  case lrTerritoryCount: return FormatCount(list.TotalTerritories());
  case lrSegment: return FormatCount(list.TotalSegmentCount(column.Index()));
  case lrTotalAccounts: return FormatCount(list.TotalAccounts());
  // Uses the set of shown segments, so UpdateVisibleSet has to have run since the columns last
  // changed.
  case lrTotalVisible: return FormatCount(list.TotalVisibleAccounts(fVisibleSet));
  case lrData:
    return fAlignment->DataDefinition().GetData(column.Index())->Format(list.TotalData(column.Index()), true, true,
                                                                         false);
  case lrArea: {
    // Converted after summing and rounded once, to a whole number: 10.6 shows as 11. In the
    // default rounding mode a half goes to the even neighbour, 2.5 to 2.
    const double area = list.TotalArea();
    return FormatCount(std::int32_t(
        std::nearbyint(fAlignment->Zipcode().Miles() ? area : SquareMilesToSquareKilometers(area))));
  }
  case lrCompactness: return FormatPercent(list.AverageCompactness());
  default: return QString();
  }
}

// ---------------------------------------------------------------------------
// Sorting

template <class Traits> void TLevelTableView<Traits>::SortData()
{
  // Has to happen before PlaceSortImage overwrites the remembered place, or the old image would
  // stay in the grid.
  RemoveSortImage();
  const TLevelColumnRole role = SortRole();
  const int sortCol =
      level_table::SortColumnOf(fVisibleColumns, fSortType, role == lrSegment || role == lrData, fSortIndex);
  // Each sort starts from a fresh copy in list order and not from the last result, so the outcome
  // does not depend on earlier sorts.
  fItemList = fAlignment ? Members() : TItemList();
  // With the sort column hidden the members stay in list order. The sort settings are kept, so the
  // sort returns when the column is shown again.
  if (sortCol < 0 || role == lrNone || role == lrColor || role == lrChecked) {
    if (sortCol >= 0 && role == lrNone && fTableIcon) {
      fTableIcon->IconCol = -1;
      fTableIcon->IconRow = -1;
    }
    return;
  }
  // One key per member, taken once, so that totals and areas are not worked out again in each
  // comparison.
  std::vector<TSortKey> keys;
  keys.reserve(fItemList.size());
  for (TItem* x : fItemList)
    keys.push_back(SortKeyOf(x));
  // These three have fractional values and ask for the tolerant sort; counts are compared exactly.
  // TieBreak is handed over on its own beside the full comparison.
  const bool tolerant = role == lrData || role == lrArea || role == lrCompactness;
  SortKeysWithTolerance(
      keys, tolerant, [this](const TSortKey& a, const TSortKey& b) { return CompareKeys(a, b); },
      [this](const TSortKey& a, const TSortKey& b) { return TieBreak(a, b); });
  for (std::size_t i = 0; i < keys.size(); ++i)
    fItemList[i] = keys[i].fItem;
  level_table::PlaceSortImage(fGrid, fTableIcon, sortCol, level_table::HeaderRowOf(role), fSortDirection);
}

// Fills just the field that CompareKeys reads for the current sort role: text, number, or text
// with the flag that there is one. A role added here needs its case there as well.
template <class Traits> typename TLevelTableView<Traits>::TSortKey TLevelTableView<Traits>::SortKeyOf(TItem* x) const
{
  TSortKey key;
  key.fItem = x;
  const std::int32_t index = fSortIndex;
  switch (SortRole()) {
  case lrID: key.fText = x->ID(); break;
  case lrName: key.fText = x->Name(); break;
  case lrManager: key.fText = x->ManagerName(); break;
  case lrRegion: {
    // Regions sort by their ID. A missing region is marked by the flag and not by an empty text,
    // so that it can be placed separately.
    const TCustomRegion* region = Traits::RegionOf(x);
    key.fHas = region != nullptr;
    if (region)
      key.fText = region->ID();
    break;
  }
  case lrVisible: key.fNumber = int(x->Visible()); break;
  case lrLocked: key.fNumber = int(x->Locked()); break;
  case lrDistrictCount: key.fNumber = Traits::DistrictCount(x); break;
  case lrTerritoryCount: key.fNumber = x->TerritoryCount(); break;
  // A negative index gives each member 0, which leaves the order to TieBreak.
  case lrSegment: key.fNumber = index >= 0 ? x->GetSegmentCount(index) : 0; break;
  case lrTotalAccounts: key.fNumber = x->TotalAccounts(); break;
  case lrTotalVisible: key.fNumber = GetTotalVisible(x); break;
  case lrData: key.fNumber = index >= 0 ? x->GetData(index) : 0; break;
  // Left in the stored unit, since a conversion by a fixed factor would not change the order.
  case lrArea: key.fNumber = x->Shape()->Area(); break;
  case lrCompactness: key.fNumber = x->Shape()->Compactness(); break;
  case lrCenter: {
    const TZipcode* center = x->Center();
    key.fHas = center != nullptr;
    if (center)
      key.fText = center->ID();
    break;
  }
  default: break;
  }
  return key;
}

// Orders equal values by ID, in one of three ways. Visible and Locked run against the sort:
// ascending puts B before A, descending A before B. Segment and account totals have A before B in
// both directions. The remaining numbers follow the sort direction. Text roles never use it and
// get 0.
template <class Traits> int TLevelTableView<Traits>::TieBreak(const TSortKey& a, const TSortKey& b) const
{
  const int m = fSortDirection == sdAscending ? 1 : -1;
  const int id = Traits::CompareText(a.fItem->ID(), b.fItem->ID());
  switch (SortRole()) {
  case lrVisible:
  case lrLocked: return -id * m;
  case lrSegment:
  case lrTotalAccounts:
  case lrTotalVisible: return id;
  case lrDistrictCount:
  case lrTerritoryCount:
  case lrData:
  case lrArea:
  case lrCompactness: return id * m;
  default: return 0;
  }
}

// Negative when a comes first in the current direction. The direction is already applied in the
// result, so the caller must not reverse it again.
template <class Traits> int TLevelTableView<Traits>::CompareKeys(const TSortKey& a, const TSortKey& b) const
{
  const int m = fSortDirection == sdAscending ? 1 : -1;
  switch (SortRole()) {
  case lrID:
  case lrName:
  case lrManager: return Traits::CompareText(a.fText, b.fText) * m;
  // The result for a missing region carries the direction too: ascending puts those members last,
  // descending puts them first.
  case lrRegion:
    // Members without a region after every one with a region.
    if (!a.fHas || !b.fHas)
      return a.fHas == b.fHas ? 0 : (!a.fHas ? m : -m);
    return Traits::CompareText(a.fText, b.fText) * m;
  case lrCenter:
    // Members without a centre first in both directions, equal among
    // themselves.
    if (!a.fHas || !b.fHas)
      return a.fHas == b.fHas ? 0 : (!a.fHas ? -1 : 1);
    // Centre IDs are compared ordinally and not with the traits' text comparison used for the
    // other texts.
    return OrdinalCompare(a.fText, b.fText) * m;
  default: {
    // Ascending, 3 against 5 gives -1; descending, it gives 1. Equal numbers go to TieBreak, which
    // applies the direction in its own way and is therefore not multiplied here.
    const int primary = a.fNumber < b.fNumber ? -m : (a.fNumber > b.fNumber ? m : 0);
    return primary != 0 ? primary : TieBreak(a, b);
  }
  }
}

// The comparison SortData uses, for two single members; both keys are built anew on each call.
template <class Traits> int TLevelTableView<Traits>::CompareItems(TItem* a, TItem* b) const
{
  return CompareKeys(SortKeyOf(a), SortKeyOf(b));
}

// ---------------------------------------------------------------------------
// Grid events

template <class Traits> bool TLevelTableView<Traits>::CanEditCell(int aCol, int aRow)
{
  const TColumn* column = ColumnAt(aCol);
  // The totals row is excluded first, so the cases below need not mention it.
  if (!column || aRow == TotalsRow() || !fCommandCenter || !fCommandCenter->CanEditTable())
    return false;
  switch (column->Role()) {
  case lrID:
  case lrName:
  case lrManager:
  case lrRegion:
    return IsItemRow(aRow);
  case lrChecked:
    // Includes the title rows, where the box stands for the whole list.
    return aRow >= 0 && aRow < TotalsRow();
  case lrVisible:
  case lrLocked:
    // A member without territories has nothing to show or lock.
    if (TItem* x = ItemAt(aRow))
      return x->TerritoryCount() > 0;
    // The title rows, where there is no member; the box in row 1 switches the whole level.
    return aRow >= 0 && aRow < 2;
  default:
    return false;
  }
}

// The editor depends on the column alone; whether the cell may be edited is CanEditCell's
// decision. Mouse zooming stops whatever the answer is, and EditCellDone starts it again.
template <class Traits> TGridEditor TLevelTableView<Traits>::GetEditorType(int aCol, int aRow)
{
  (void)aRow;
  TGridEditor editor = TGridEditor::geNone;
  if (const TColumn* column = ColumnAt(aCol))
    switch (column->Role()) {
    case lrID:
    case lrName: editor = TGridEditor::geText; break;
    case lrManager:
    case lrRegion: editor = TGridEditor::geList; break;
    case lrVisible:
    case lrLocked:
    case lrChecked: editor = TGridEditor::geCheckBox; break;
    default: break;
    }
  DoStopMouseZoom();
  return editor;
}

template <class Traits>
void TLevelTableView<Traits>::GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected)
{
  const TColumn* column = ColumnAt(aCol);
  TItem* x = ItemAt(aRow);
  if (!column || !x || !fCommandCenter || !fCommandCenter->CanEditTable())
    return;
  // Reached only for a member row that may be edited; otherwise the caller's list and selection
  // stay as they were.
  items.clear();
  selected = 0;
  if (column->Role() == lrManager) {
    // Fills the candidate list for this member, nearest first, so it has to run before the entries
    // are made.
    SortRepData(x);
    TSalesRep* current = dynamic_cast<TSalesRep*>(x->Manager());
    // The current manager stays chosen until the user picks another, also
    // when the roles no longer make them a candidate.
    iObject = current ? std::any(current) : std::any();
    selected = level_table::PersonComboItems(fSortedReps, current, items);
  } else if (column->Role() == lrRegion) {
    TRegion* current = dynamic_cast<TRegion*>(Traits::RegionOf(x));
    // Set in advance so that closing the list without a choice leads EditCellDone to the same
    // region and changes nothing.
    iObject = current ? std::any(current) : std::any();
    selected = level_table::MemberComboItems(fAlignment->Region().List(), current, items);
  }
  iCombo = selected;
}

template <class Traits>
void TLevelTableView<Traits>::ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object)
{
  (void)aCol;
  (void)aRow;
  // Only notes the choice; the member is changed in EditCellDone.
  iCombo = itemIndex;
  iObject = object;
}

template <class Traits> void TLevelTableView<Traits>::EditCellDone(int aCol, int aRow)
{
  const TColumn* column = ColumnAt(aCol);
  TItem* x = ItemAt(aRow);
  if (column && x && fCommandCenter && fCommandCenter->CanEditTable()) {
    switch (column->Role()) {
    case lrID:
      // SetValue may ignore the text, for instance an ID already in use, so the next line writes
      // the member's actual ID over what was typed.
      column->SetValue(x, TrimCellText(fGrid->Cell(aCol, aRow)));
      fGrid->SetCell(aCol, aRow, x->ID());
      break;
    case lrName:
      column->SetValue(x, TrimCellText(fGrid->Cell(aCol, aRow)));
      fGrid->SetCell(aCol, aRow, x->Name());
      break;
    case lrManager: {
      TSalesRep* person = nullptr;
      // The pointer form of any_cast gives null for an empty object or another type instead of
      // throwing. The person then stays null, which means Open.
      if (const auto* p = std::any_cast<TSalesRep*>(&iObject))
        person = *p;
      if (person) {
        // The person may already manage another member, whose row has to show Open from now on.
        // This is asked before ChangeManager, while the answer is still the earlier member. A
        // member missing from the sorted list has no row to update.
        TItem* other = Traits::ManagedBy(*person);
        const auto it = std::find(fItemList.begin(), fItemList.end(), other);
        if (other && other != x && it != fItemList.end())
          fGrid->SetCell(aCol, int(it - fItemList.begin()) + 2, QStringLiteral("Open"));
      }
      // An unchanged choice sends no command.
      if (person != x->Manager())
        Traits::ChangeManager(*fCommandCenter, x, person);
      fGrid->SetCell(aCol, aRow, column->GetValue(x));
      break;
    }
    case lrRegion: {
      TRegion* region = nullptr;
      if (const auto* r = std::any_cast<TRegion*>(&iObject))
        region = *r;
      // As for the manager: the pointer is null for Unassigned, and an unchanged region sends no
      // command.
      if (region != Traits::RegionOf(x))
        Traits::AssignRegion(*fCommandCenter, x, region);
      fGrid->SetCell(aCol, aRow, column->GetValue(x));
      break;
    }
    default:
      break;
    }
  }
  // Outside the test above, so that mouse zooming, stopped in GetEditorType, resumes even when
  // nothing was edited.
  DoStartMouseZoom();
}

// Applies a box and then refreshes the boxes and the total that depend on it. The rows are not
// sorted again, even in a sort by this column, so the row numbers used here keep their members
// until the next SetupView.
template <class Traits> void TLevelTableView<Traits>::CheckBoxChange(int aCol, int aRow, TGridCheck state)
{
  const TColumn* column = ColumnAt(aCol);
  if (!column || !fCommandCenter || !fCommandCenter->CanEditTable())
    return;
  // A grayed box counts as on, so it ends in the full state and not in a partial one.
  const bool on = state == TGridCheck::gcChecked || state == TGridCheck::gcGrayed;
  const auto& list = Traits::List(*fAlignment);
  const int totals = TotalsRow();
  switch (column->Role()) {
  case lrVisible:
  case lrLocked: {
    const bool visible = column->Role() == lrVisible;
    if (aRow == 1) {
      if (visible)
        Traits::ChangeAllVisible(*fCommandCenter, on);
      else
        Traits::ChangeAllLock(*fCommandCenter, on);
      fGrid->SetCheckState(aCol, 1, on ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
      // Members without territories are passed over, since their boxes cannot be switched. The
      // others are read back from the member and not assumed from the box.
      for (std::size_t i = 0; i < fItemList.size(); ++i)
        if (fItemList[i]->TerritoryCount() > 0)
          fGrid->SetCheckState(aCol, int(i) + 2, CheckOfState(column->GetState(fItemList[i])));
    } else if (TItem* x = ItemAt(aRow)) {
      if (x->TerritoryCount() == 0)
        return;
      column->SetState(x, on ? mltAll : mltNone);
      fGrid->SetCheckState(aCol, aRow, CheckOfState(column->GetState(x)));
      // One member can turn the level's state into all, none or partial, so the title box is
      // derived from the list again.
      fGrid->SetCheckState(aCol, 1, CheckOfState(visible ? list.Visible() : list.Locked()));
    } else {
      // A row that is neither the level's box nor a member: nothing changed, so the counts below
      // need no update.
      return;
    }
    // Visibility affects the geography count, while a lock does not.
    if (visible)
      DoUpdateGeographyCount();
    fGrid->SetCell(aCol, totals, FormatCount(visible ? list.TotalVisible() : list.TotalLocked()));
    break;
  }
  case lrChecked:
    CheckedBoxChanged(*fGrid, aCol, aRow, on, fItemList, list);
    break;
  default:
    break;
  }
}

template <class Traits> void TLevelTableView<Traits>::ClickCell(int aCol, int aRow)
{
  const TColumn* column = ColumnAt(aCol);
  if (!column || fGrid->Editing())
    return;
  const TLevelColumnRole role = column->Role();
  // The old role and index are kept before the sort is overwritten; the choice of direction below
  // compares against them.
  const TLevelColumnRole oldRole = SortRole();
  const std::int32_t oldIndex = fSortIndex;
  // The sort index is left alone here, because the roles sorted from row 0 do not use it.
  if (aRow == 0 && level_table::SortsFromRow0(role)) {
    fSortType = column->ColumnType();
  } else if (aRow == 1 && level_table::IsGroupedRole(role)) {
    fSortType = column->ColumnType();
    fSortIndex = column->Index();
  } else {
    return;
  }
  // The index separates columns of the same role only for segments and data. Sorted descending by
  // segment 2, a click on segment 2 turns to ascending, while a click on segment 3 starts
  // descending.
  const bool indexed = oldRole == lrSegment || oldRole == lrData;
  if (role == oldRole && (fSortIndex == oldIndex || !indexed))
    fSortDirection = fSortDirection == sdAscending ? sdDescending : sdAscending;
  else
    fSortDirection = sdDescending;
  // A full rebuild, because the new order moves each row along with its boxes and the sort image.
  SetupView();
}

template <class Traits> void TLevelTableView<Traits>::DblClickCell(int aCol, int aRow)
{
  const TColumn* column = ColumnAt(aCol);
  TItem* x = ItemAt(aRow);
  if (!column || !x)
    return;
  switch (column->Role()) {
  case lrColor: {
    // No value means the dialog was left without a colour, and the member keeps its own.
    if (const auto chosen = level_table::ChooseMemberColor(x->Color(), Traits::List(*fAlignment).ColorPalettes()))
      Traits::Recolor(*fCommandCenter, x, *chosen);
    fGrid->RepaintCell(aCol, aRow);
    break;
  }
  case lrDistrictCount:
  case lrTerritoryCount:
  case lrSegment:
  case lrTotalAccounts:
  case lrTotalVisible:
  case lrData:
  case lrArea:
  case lrCompactness:
  case lrCenter: {
    // These columns have no editor, so a double click is free to zoom to the member and bring up
    // the map.
    level_table::ZoomToMargined(fCommandCenter, x->Shape()->Box());
    DoShowMap();
    break;
  }
  default:
    break;
  }
}

// Remembers the focus so that SetupView can restore it after a rebuild; the first visible row and
// column are kept below for the same reason.
template <class Traits> void TLevelTableView<Traits>::SelectCell(int aCol, int aRow)
{
  fColumn = aCol;
  fRow = aRow;
}

template <class Traits> void TLevelTableView<Traits>::TopLeftChanged()
{
  fTopRow = fGrid->TopRow();
  fLeftColumn = fGrid->LeftCol();
}

template <class Traits> bool TLevelTableView<Traits>::CanSizeColumn(int aCol)
{
  const TColumn* column = ColumnAt(aCol);
  if (!column)
    return false;
  switch (column->Role()) {
  case lrNone:
  case lrColor:
  case lrVisible:
  case lrLocked:
    return false;
  default:
    return true;
  }
}

template <class Traits> void TLevelTableView<Traits>::ColumnSized(int aCol, int width)
{
  TColumn* column = ColumnAt(aCol);
  if (!column)
    return;
  column->SetColumnWidth(width);
  // The alignment is told as well, with flags that say whether the index means a segment or a data
  // element; columns created later take their width from those.
  RememberColumnWidth(*fAlignment, column->Role() == lrSegment, column->Role() == lrData, column->Index(), width);
}

template <class Traits> Qt::Alignment TLevelTableView<Traits>::GetAlignment(int aCol, int aRow)
{
  const TColumn* column = ColumnAt(aCol);
  const Qt::Alignment vertical = Qt::AlignVCenter;
  if (!column)
    return Qt::AlignLeft | vertical;
  const TLevelColumnRole role = column->Role();
  // Tested first, so the title with the sort image is right-aligned whatever its role. The sort
  // role is tested too, since the icon's place alone does not show that a sort is active.
  if (fTableIcon && aCol == fTableIcon->IconCol && aRow == fTableIcon->IconRow && SortRole() != lrNone)
    return Qt::AlignRight | vertical;
  if (aRow == 0 && level_table::IsGroupedRole(role))
    return Qt::AlignHCenter | vertical;
  switch (role) {
  case lrID:
  case lrName:
  case lrManager:
  case lrRegion:
  case lrCenter:
    return Qt::AlignLeft | vertical;
  case lrColor:
  case lrChecked:
  case lrVisible:
  case lrLocked:
    return Qt::AlignHCenter | vertical;
  default:
    return Qt::AlignRight | vertical;
  }
}

template <class Traits> void TLevelTableView<Traits>::GetCellColor(int aCol, int aRow, TGridCellLook& look)
{
  look.fFontColor = clBlack;
  look.fBold = aRow == 0;
  const TColumn* column = ColumnAt(aCol);
  TItem* x = ItemAt(aRow);
  // The title and totals rows end here and keep the background they came with.
  if (!x)
    return;
  // Blue marks the Open and Unassigned texts, so that gaps stand out.
  if (column && ((column->Role() == lrManager && !x->Manager()) || (column->Role() == lrRegion && !Traits::RegionOf(x))))
    look.fFontColor = kTableBlue;
  look.fBackground = RowBackground(fPreferences, aRow, x->Checked());
}

template <class Traits> std::optional<TColor> TLevelTableView<Traits>::GetCellSwatch(int aCol, int aRow)
{
  const TColumn* column = ColumnAt(aCol);
  const TItem* x = ItemAt(aRow);
  if (column && x && column->Role() == lrColor)
    return x->Color();
  return std::nullopt;
}

template <class Traits> std::optional<TGridBorder> TLevelTableView<Traits>::GetCellBorder(int aCol, int aRow)
{
  (void)aCol;
  if (!IsItemRow(aRow))
    return std::nullopt;
  return TGridBorder{true, kTableSilver};
}

// The list is kept between edits, so it is emptied first. Without territories a member has no
// location to measure from, and the candidates stay in the order of the people list.
template <class Traits> void TLevelTableView<Traits>::SortRepData(TItem* x)
{
  fSortedReps.clear();
  for (TSalesRep* person : fAlignment->Rep().List())
    if (Traits::IsCandidate(*person))
      fSortedReps.push_back(person);
  if (x->TerritoryCount() == 0)
    return;
  SortPeopleByDistance(fSortedReps, x->Shape()->Center());
}

// ---------------------------------------------------------------------------
// Segment and data columns

template <class Traits> std::int32_t TLevelTableView<Traits>::InsertSegmentIndex() const
{
  // Searches the whole column list, hidden columns included, because the position is meant for
  // that list.
  return PositionAfterLast(fColumns, [](const TColumn& c) { return c.Role() == lrSegment; });
}

template <class Traits> std::int32_t TLevelTableView<Traits>::InsertDataIndex() const
{
  return PositionAfterLast(fColumns, [](const TColumn& c) { return c.Role() == lrData; });
}

// The column is made with the none kind, so the constructor does not look the segment up; title
// and width come from IndexedColumn. It joins the shown columns at the next refresh.
template <class Traits> void TLevelTableView<Traits>::AddSegment(TSegment* xSegment)
{
  InsertColumn(std::size_t(InsertSegmentIndex()),
               level_table::IndexedColumn(NewColumn(Traits::KindOf(lrNone), xSegment->Index()),
                                          Traits::KindOf(lrSegment), xSegment->Name()));
}

template <class Traits> void TLevelTableView<Traits>::DeleteSegment(TSegment* xSegment)
{
  DeleteSegmentColumns(fColumns, [](const TColumn& c) { return c.Role() == lrSegment; }, xSegment->Index());
  // At once and not at the next refresh, because the shown list may still point at a column that
  // was just destroyed.
  UpdateVisibleColumns();
}

template <class Traits> void TLevelTableView<Traits>::ExchangeSegments(std::int32_t s1, std::int32_t s2)
{
  ExchangeSegmentColumns(fColumns, [](const TColumn& c) { return c.Role() == lrSegment; }, s1, s2);
}

template <class Traits>
void TLevelTableView<Traits>::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration)
{
  (void)sender;
  const auto isData = [](const TColumn& c) { return c.Role() == lrData; };
  // Before new columns are added: their indexes already count in the new configuration and would
  // be changed a second time. The sort follows afterwards, and the shown list comes last, as
  // columns may have been destroyed.
  RemapDataColumns(fColumns, isData, configuration);
  level_table::AddNewDataColumns(configuration, fAlignment, [this](std::int32_t index, const QString& title) {
    InsertColumn(std::size_t(InsertDataIndex()),
                 level_table::IndexedColumn(NewColumn(Traits::KindOf(lrNone), index), Traits::KindOf(lrData), title));
  });
  if (SortRole() == lrData)
    level_table::RemapDataSort(configuration, Traits::KindOf(lrNone), fSortType, fSortIndex);
  UpdateVisibleColumns();
}

// Changes the shown list although it is const: columns of an unknown kind are taken out of it but
// stay in the owned list. The answer is true in any case.
template <class Traits> bool TLevelTableView<Traits>::IsValid() const
{
  std::erase_if(fVisibleColumns, [](const TColumn* c) { return c->Role() == lrUnknown; });
  return true;
}

// ---------------------------------------------------------------------------
// Workbook, clipboard and stored forms

namespace level_table {

// The index is read for data columns alone, and there it has to be valid, since the number mask
// comes from the element.
inline TSheetColumnFormat SheetFormatOf(const TSalesForceAlignment& alignment, TLevelColumnRole role,
                                        std::int32_t index)
{
  TSheetColumnFormat f;
  switch (role) {
  case lrColor: f = ColorSheetFormat(); break;
  case lrID:
  case lrName:
  case lrManager:
  case lrRegion: f.fAlignment = THFlxAlignment::left; break;
  case lrVisible:
  case lrLocked: f = StateSheetFormat(kSheetYesNoFormat, THFlxAlignment::right); break;
  case lrDistrictCount:
  case lrTerritoryCount: f = SummedSheetFormat(kSheetCountFormat); break;
  case lrSegment:
  case lrTotalAccounts:
  case lrTotalVisible: f = SummedSheetFormat(kSheetCountFormat, 2); break;
  case lrData: f = SummedSheetFormat(alignment.DataDefinition().GetData(index)->ExcelMask(), 2); break;
  case lrArea: f = SummedSheetFormat(QStringLiteral("#,##0")); break;
  // The value is a fraction and the mask shows it as a percentage, 0.5 as 50.0%. It is averaged at
  // the foot, as a sum of percentages would mean nothing.
  case lrCompactness: f = AveragedSheetFormat(QStringLiteral("#,##0.0%")); break;
  default: break;
  }
  return f;
}

// The remaining roles are written as numbers so that the sheet can calculate with them; Visible
// and Locked go out as 1 or 0 under a yes/no format.
inline bool WritesText(TLevelColumnRole role)
{
  switch (role) {
  case lrColor:
  case lrID:
  case lrName:
  case lrManager:
  case lrRegion:
  case lrCenter:
    return true;
  default:
    return false;
  }
}

}  // namespace level_table

template <class Traits>
void TLevelTableView<Traits>::SaveToExcel(TkvXLSFile& xls, const TItemList& xItemList, const TColorStyle& xStyle)
{
  const int n = int(xItemList.size());
  std::vector<TColumnGroup> groups;
  // Sheet columns count from 1 and move on only when a column is written, so skipped ones leave no
  // gap. After the loop, c - 1 is the number of columns written.
  int c = 1;
  for (TColumn* column : fVisibleColumns) {
    const TLevelColumnRole role = column->Role();
    if (role == lrNone || role == lrChecked || role == lrUnknown)
      continue;
    xls.Cell(2, c).SetValue(TCellValue(column->Title()));
    for (int i = 0; i < n; ++i) {
      TItem* x = xItemList[std::size_t(i)];
      // Titles are in row 2, so member i goes to row i + 3: 10 members fill rows 3 to 12.
      TkvFlexCell& cell = xls.Cell(i + 3, c);
      if (level_table::WritesText(role))
        cell.SetValue(TCellValue(column->GetValue(x)));
      else
        cell.SetValue(TCellValue(column->GetNumericValue(x)));
      if (role == lrColor)
        cell.SetFontColor(TExcelColor::FromColor(ResolveColor(x->Color())));
    }
    FormatSheetColumn(xls, c, n, level_table::SheetFormatOf(*fAlignment, role, column->Index()));
    // After the values and the format, since both affect how wide the texts are.
    xls.AutofitColumns(c, c, false, 1.2, 0);
    // Added for written columns only, so that the group runs match the sheet's columns and not the
    // grid's.
    groups.push_back(LevelColumnGroup(role));
    ++c;
  }
  FinishTableSheet(xls, *fAlignment, GroupRuns(groups), c - 1, n, xStyle, Traits::LevelWord(*fAlignment));
}

template <class Traits> void TLevelTableView<Traits>::SaveToExcel(const QString& xFileName)
{
  SaveToExcelFile(xFileName);
}

template <class Traits> bool TLevelTableView<Traits>::SaveToExcelFile(const QString& xFileName)
{
  // The shown columns and the member order may be out of date, or never set when no grid was
  // built, so both are renewed before the table is written.
  RefreshView();
  SortData();
  return SaveTableToFile(fPreferences, Traits::LevelPlural(*fAlignment), xFileName,
                         [this](TkvXLSFile& xls, const TColorStyle& style) { SaveToExcel(xls, fItemList, style); });
}

template <class Traits> void TLevelTableView<Traits>::CopyToClipboard()
{
  RefreshView();
  SortData();
  CopyTableToClipboard(fPreferences,
                       [this](TkvXLSFile& xls, const TColorStyle& style) { SaveToExcel(xls, fItemList, style); });
}

// The base part comes first and the sort record after it, in traits that have one. Get reads in
// the same order and under the same condition, and the two have to change together.
template <class Traits> void TLevelTableView<Traits>::Put(TBinaryWriter& stream) const
{
  TCustomTableView::Put(stream);
  if constexpr (Traits::kOwnRecord)
    PutSortRecord(stream, fSortIndex, fSortType, fSortDirection);
}

template <class Traits> void TLevelTableView<Traits>::Get(TBinaryReader& stream)
{
  TCustomTableView::Get(stream);
  if constexpr (Traits::kOwnRecord)
    GetSortRecord(stream, Traits::kRecordName, Traits::kKindCount, fSortIndex, fSortType, fSortDirection);
}

template <class Traits> void TLevelTableView<Traits>::WriteProperties(TJsonWriter& writer) const
{
  // The object is opened here, so the base properties, the sort and the columns become keys side
  // by side in it.
  writer.StartObject();
  TCustomView::WriteProperties(writer);
  level_table::WriteSortAndColumns(writer, fSortIndex, Traits::KindName(fSortType), fSortDirection, fColumns);
  writer.EndObject();
}

template <class Traits> void TLevelTableView<Traits>::ReadProperties(const TJsonValue& xNode)
{
  TCustomView::ReadProperties(xNode);
  // Read on its own, because ReadSortSettings covers just the kind and the direction.
  JsonReadInteger(xNode, fSortIndex, "Sort Index");
  ReadSortSettings(xNode, Traits::KindFromName, Traits::KindOf(lrNone), fSortType, fSortDirection);
  // Stored columns are filtered only when they have replaced the present ones. The shown list is
  // empty after that, so RefreshView or SetupView has to run before the columns are used.
  if (level_table::ReadColumns(
          xNode, fColumns, fVisibleColumns, [this] { return NewColumn(Traits::KindOf(lrNone)); },
          [this](std::unique_ptr<TColumn> column) { AddColumn(std::move(column)); }))
    DropUnreadableColumns();
}

template <class Traits> void TLevelTableView<Traits>::DropUnreadableColumns()
{
  level_table::DropUnreadableColumns(fColumns, fAlignment, [](const TColumn& column) { return column.Role(); });
}
