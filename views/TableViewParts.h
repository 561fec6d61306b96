#pragma once
// Pieces every table view uses the same way: the grid's look, update guard,
// check-box states, group captions and column widths; the sort with its
// tolerant runs; the candidate order of the person drop-downs; the upkeep of
// segment and data columns; a column's JSON object and a table's sort
// record and sort members.

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "map/view/CustomView.h"
#include "model/ManagementLevel.h"
#include "reports/TableReport.h"
#include "support/Colors.h"
#include "support/Json.h"
#include "views/TableColumnTypes.h"
#include "views/TableGrid.h"

class TBinaryReader;
class TBinaryWriter;
class TGeoPoint;
class TPreferences;
class TSalesForceAlignment;
class TSalesRep;

constexpr TColor kTableBlue = 0xFF0000;
constexpr TColor kTableRed = 0x0000FF;
constexpr TColor kTableSilver = 0xC0C0C0;

// Ordinal, code unit by code unit: -1, 0 or 1.
using reports::OrdinalCompare;

// "none" without a member, the ID when the name equals it, else "name (ID)".
template <class T> QString LevelMemberText(const T* member, const QString& none)
{
  if (!member)
    return none;
  if (member->ID() == member->Name())
    return member->ID();
  return member->Name() + QStringLiteral(" (") + member->ID() + QLatin1Char(')');
}

// mltNone unchecked, mltSome grayed, mltAll checked.
TGridCheck CheckOfState(TManagementLevelToggleState state);
// The header box of a checked column: checked when all are, unchecked when
// none is, else grayed.
TGridCheck CheckOfCounts(bool allChecked, bool noneChecked);
// The header box after one row's box changed to on.
void UpdateCheckedHeader(TTableGrid& grid, int aCol, bool on, bool allChecked, bool noneChecked);

// A box of a checked column changed: the header (row 0) sets every row's
// flag and box, a row's box its own flag, and the header follows.
template <class Item, class List>
void CheckedBoxChanged(TTableGrid& grid, int aCol, int aRow, bool on, const std::vector<Item*>& rows, const List& list)
{
  if (aRow == 0) {
    const TGridCheck box = on ? TGridCheck::gcChecked : TGridCheck::gcUnchecked;
    grid.SetCheckState(aCol, 0, box);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i]->SetChecked(on);
      grid.SetCheckState(aCol, int(i) + 2, box);
    }
    grid.Repaint();
  } else if (aRow >= 2 && std::size_t(aRow - 2) < rows.size()) {
    rows[std::size_t(aRow - 2)]->SetChecked(on);
    grid.RepaintRow(aRow);
    UpdateCheckedHeader(grid, aCol, on, list.AllChecked(), list.NoneChecked());
  }
}

// Silver for a checked row, else the pastel colour on odd rows, white on even.
TColor RowBackground(const TPreferences* preferences, int aRow, bool checked);
// The grid style, font size and selection colour of the preferences (the
// defaults without them).
TGridLook PreferencesGridLook(const TPreferences* preferences);
// The grid's look from the preferences, all cells split.
void ApplyTableLook(TTableGrid& grid, const TPreferences* preferences);
// The run captions in row 0, merged over runs longer than one column.
void SetGridGroupCaptions(TTableGrid& grid, const TSalesForceAlignment& alignment, const std::vector<TColumnRun>& runs,
                          const QString& levelWord);
// Each column's width, the c-th column's in grid column c: a width below 1
// sizes the column to its content (10 pixels padding) and is stored back; a
// width stored so is sized again, widening only, so that the column follows
// texts that grew since (a total, a longer name) without jumping narrower;
// otherwise (a width the user or a file set) the grid takes the width.
template <class Column> void FitColumnWidths(TTableGrid& grid, const std::vector<Column*>& columns)
{
  const auto sized = [](const Column& column) { return column.ColumnWidth() < 1 || column.WidthFitted(); };
  std::vector<int> fit;
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (sized(*columns[c]))
      fit.push_back(int(c));
  grid.AutoSizeColumns(fit, 10);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    Column& column = *columns[c];
    if (!sized(column)) {
      grid.SetColumnWidth(int(c), column.ColumnWidth());
      continue;
    }
    if (column.WidthFitted() && grid.ColWidth(int(c)) < column.ColumnWidth())
      grid.SetColumnWidth(int(c), column.ColumnWidth());
    column.SetFittedWidth(grid.ColWidth(int(c)));
  }
}
// A segment's or data element's remembered width, so that other tables
// start with it (a bad index is left alone).
void RememberColumnWidth(TSalesForceAlignment& alignment, bool segment, bool data, std::int32_t index, int width);

// Keeps the grid in update mode with its events detached until destroyed;
// the events are attached again once the build reports it was complete.
class TGridUpdateGuard {
public:
  TGridUpdateGuard(TTableGrid& grid, ITableGridEvents* events) : fGrid(grid), fEvents(events) {}
  ~TGridUpdateGuard()
  {
    if (fBuilt)
      fGrid.SetEvents(fEvents);
    fGrid.EndUpdate();
  }
  TGridUpdateGuard(const TGridUpdateGuard&) = delete;
  TGridUpdateGuard& operator=(const TGridUpdateGuard&) = delete;
  void Built() { fBuilt = true; }

private:
  TTableGrid& fGrid;
  ITableGridEvents* fEvents;
  bool fBuilt = false;
};

// A stable sort by compare; with tolerant set the keys' fNumber values
// within 1e-6 of their neighbour form runs that the tie-break orders (the
// exact values sort first, so the comparison stays a strict weak order).
template <class Key, class Compare, class Tie>
void SortKeysWithTolerance(std::vector<Key>& keys, bool tolerant, Compare compare, Tie tieBreak)
{
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return compare(a, b) < 0; });
  if (!tolerant)
    return;
  for (std::size_t first = 0; first < keys.size();) {
    std::size_t last = first + 1;
    while (last < keys.size() && std::fabs(keys[last].fNumber - keys[last - 1].fNumber) <= 1e-6)
      ++last;
    if (last - first > 1)
      std::stable_sort(keys.begin() + std::ptrdiff_t(first), keys.begin() + std::ptrdiff_t(last),
                       [&](const Key& a, const Key& b) { return tieBreak(a, b) < 0; });
    first = last;
  }
}

// Nearest first by planar degree distance from the centre (stored
// coordinates); each person's TagValue holds the distance.
void SortPeopleByDistance(std::vector<TSalesRep*>& people, const TGeoPoint& center);

// The shown columns in order.
template <class Column>
void ShownColumns(const std::vector<std::unique_ptr<Column>>& columns, std::vector<Column*>& shown)
{
  shown.clear();
  for (const auto& column : columns)
    if (column->Visible())
      shown.push_back(column.get());
}
// The segment index of each shown segment column, once.
template <class Column, class IsSegment>
void ShownSegments(const std::vector<Column*>& shown, IsSegment isSegment, std::vector<std::int32_t>& set)
{
  set.clear();
  for (const Column* column : shown)
    if (isSegment(column) && std::find(set.begin(), set.end(), column->Index()) == set.end())
      set.push_back(column->Index());
}
// Just after the last column the test accepts, else the end.
template <class Column, class Test>
std::int32_t PositionAfterLast(const std::vector<std::unique_ptr<Column>>& columns, Test test)
{
  for (std::size_t i = columns.size(); i > 0; --i)
    if (test(*columns[i - 1]))
      return std::int32_t(i);
  return std::int32_t(columns.size());
}
// Removes the segment's columns; greater indexes move down by one.
template <class Column, class IsSegment>
void DeleteSegmentColumns(std::vector<std::unique_ptr<Column>>& columns, IsSegment isSegment, std::int32_t index)
{
  for (std::size_t i = columns.size(); i > 0; --i) {
    Column& column = *columns[i - 1];
    if (!isSegment(column))
      continue;
    if (column.Index() == index)
      columns.erase(columns.begin() + std::ptrdiff_t(i - 1));
    else if (column.Index() > index)
      column.SetIndex(column.Index() - 1);
  }
}
template <class Column, class IsSegment>
void ExchangeSegmentColumns(std::vector<std::unique_ptr<Column>>& columns, IsSegment isSegment, std::int32_t s1,
                            std::int32_t s2)
{
  for (const auto& column : columns)
    if (isSegment(*column)) {
      if (column->Index() == s1)
        column->SetIndex(s2);
      else if (column->Index() == s2)
        column->SetIndex(s1);
    }
}
// Data columns of a field the configuration drops are removed, the others
// take their field's new position.
template <class Column, class IsData>
void RemapDataColumns(std::vector<std::unique_ptr<Column>>& columns, IsData isData,
                      const TDataDefinitionArray& configuration)
{
  for (std::size_t i = columns.size(); i > 0; --i) {
    Column& column = *columns[i - 1];
    if (!isData(column))
      continue;
    const std::int32_t position = TCustomView::NewColumnIndex(configuration, column.Index());
    if (position < 0)
      columns.erase(columns.begin() + std::ptrdiff_t(i - 1));
    else
      column.SetIndex(position);
  }
}

// One column object: "Column Type", "Title", "Column Width", "Index",
// "Visible".
void WriteTableColumnProperties(TJsonWriter& writer, const QString& typeName, const QString& title, std::int32_t width,
                                std::int32_t index, bool visible);
// A present, non-empty "Column Type" of an unknown name gives
// kUnknownColumnType; a missing "Title" is empty, a missing "Visible" false.
void ReadTableColumnProperties(const TJsonValue& node,
                               const std::function<std::optional<std::uint8_t>(const QString&)>& kindOf,
                               std::uint8_t& type, QString& title, std::int32_t& width, std::int32_t& index,
                               bool& visible);
// "Sort Type" (an unknown name gives none) and "Sort Direction" (an unknown
// name gives ascending) when present and not empty.
void ReadSortSettings(const TJsonValue& node, const std::function<std::optional<std::uint8_t>(const QString&)>& kindOf,
                      std::uint8_t none, std::uint8_t& sortType, TSortDirection& direction);

// Version 1, sort index, sort kind byte, sort direction.
void PutSortRecord(TBinaryWriter& stream, std::int32_t sortIndex, std::uint8_t sortType, TSortDirection direction);
// The same back; a kind outside the first kindCount leaves the table
// unsorted (0). The fields are named after the table in errors.
void GetSortRecord(TBinaryReader& stream, const char* table, int kindCount, std::int32_t& sortIndex,
                   std::uint8_t& sortType, TSortDirection& direction);
