// The territory table's workbook sheet, clipboard copy and stored forms.

#include <QStringList>

#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/AccountSet.h"
#include "model/TerritoryList.h"
#include "support/ColorStyle.h"
#include "support/JsonHelpers.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Streams.h"
#include "views/LevelTableViewImpl.h"
#include "views/TableSheet.h"
#include "views/TableViewParts.h"
#include "views/TerritoryTableView.h"

namespace {

// The sections apply to positive, negative and zero values in that order, so a contiguous
// territory's 1 shows Yes and a 0 shows a red No.
const QString kContiguousFormat = QStringLiteral("\"Yes\";[RED]\"No\";[RED]\"No\"");

// The kinds whose sheet cell takes GetValue's text. The rest go out through GetNumericValue, so
// the sheet holds numbers that the formats from SheetFormatOf can act on.
bool WritesText(std::uint8_t kind)
{
  switch (kind) {
  case tsID:
  case tsName:
  case tsRep:
  case tsDistrict:
  case tsColor:
  case tsCenter:
    return true;
  default:
    return false;
  }
}

// Kinds without a case, such as tsTextData, keep a default-constructed format. Where a helper
// builds the format, fAlignment has to be set after it, because the assignment replaces the whole
// struct.
TSheetColumnFormat SheetFormatOf(const TSalesForceAlignment& alignment, const TTerritoryTableColumn& column)
{
  TSheetColumnFormat f;
  switch (column.ColumnType()) {
  case tsID:
  case tsName:
  case tsRep:
  case tsDistrict:
    f.fAlignment = THFlxAlignment::left;
    break;
  case tsVisible:
  case tsLocked:
  case tsContiguous:
    f = StateSheetFormat(column.ColumnType() == tsContiguous ? kContiguousFormat : kSheetYesNoFormat,
                         column.ColumnType() == tsVisible ? THFlxAlignment::center : THFlxAlignment::right);
    break;
  case tsZipCount:
  case tsNegativeOverride:
  case tsOverrides:
    f = SummedSheetFormat(kSheetCountFormat);
    f.fAlignment = column.ColumnType() == tsOverrides ? THFlxAlignment::center : THFlxAlignment::right;
    break;
  case tsSegment:
  case tsTotalAccounts:
  case tsTotalVisible:
    f = SummedSheetFormat(kSheetCountFormat, 2);
    break;
  case tsData:
    f = SummedSheetFormat(alignment.DataDefinition().GetData(column.Index())->ExcelMask(), 2);
    break;
  case tsArea:
    f = SummedSheetFormat(QStringLiteral("#,##0"));
    break;
  case tsCompactness:
    f = AveragedSheetFormat(QStringLiteral("#,##0.0%"));
    break;
  case tsColor:
    f = ColorSheetFormat();
    break;
  case tsPartsCount:
    // Only the row format is set, without the summing helper the count kinds use.
    f.fRowFormat = kSheetCountFormat;
    f.fRedAboveOne = true;
    break;
  case tsCenter:
    f.fAlignment = THFlxAlignment::center;
    break;
  default:
    break;
  }
  return f;
}

}  // namespace

// Titles go to row 2 and territories to the rows from 3 on, so five territories fill rows 3 to 7.
// The territories keep the order of the list passed in; callers sort it first.
void TTerritoryTableView::SaveToExcel(TkvXLSFile& xls, const TSimpleTerritoryList& xTerritoryList,
                                      const TColorStyle& xStyle)
{
  const int n = int(xTerritoryList.size());
  std::vector<TColumnGroup> groups;
  // Counts the sheet columns written, from 1, apart from the position in fVisibleColumns, so a
  // skipped column leaves no gap. After the loop it is one too high, hence c - 1 below.
  int c = 1;
  for (TTerritoryTableColumn* column : fVisibleColumns) {
    const std::uint8_t kind = column->ColumnType();
    if (kind == tsNone || kind == tsChecked || kind == kUnknownColumnType)
      continue;
    xls.Cell(2, c).SetValue(TCellValue(column->Title()));
    for (int i = 0; i < n; ++i) {
      TTerritory* t = xTerritoryList[std::size_t(i)];
      TkvFlexCell& cell = xls.Cell(i + 3, c);
      if (WritesText(kind))
        cell.SetValue(TCellValue(column->GetValue(t)));
      else
        cell.SetValue(TCellValue(column->GetNumericValue(t)));
      if (kind == tsColor)
        cell.SetFontColor(TExcelColor::FromColor(ResolveColor(t->Color())));
    }
    FormatSheetColumn(xls, c, n, SheetFormatOf(*fAlignment, *column));
    xls.AutofitColumns(c, c, false, 1.2, 0);
    // One entry per written column, added after the skip above, so the runs made from groups line
    // up with the sheet columns.
    groups.push_back(TerritoryColumnGroup(kind));
    ++c;
  }
  FinishTableSheet(xls, *fAlignment, GroupRuns(groups), c - 1, n, xStyle);
}

void TTerritoryTableView::SaveToExcel(const QString& xFileName)
{
  SaveToExcelFile(xFileName);
}

bool TTerritoryTableView::SaveToExcelFile(const QString& xFileName)
{
  // RefreshView has to come first: SortData looks for the sort column among fVisibleColumns and
  // may count accounts through fVisibleSet. SortData then refills fTerritoryList, which the lambda
  // writes out.
  RefreshView();
  SortData();
  return SaveTableToFile(fPreferences, fAlignment->Territory().TerritoryNamePlural(), xFileName,
                         [this](TkvXLSFile& xls, const TColorStyle& style) { SaveToExcel(xls, fTerritoryList, style); });
}

void TTerritoryTableView::CopyToClipboard()
{
  RefreshView();
  SortData();
  CopyTableToClipboard(fPreferences, [this](TkvXLSFile& xls, const TColorStyle& style) {
    SaveToExcel(xls, fTerritoryList, style);
  });
}

void TTerritoryTableView::Put(TBinaryWriter& stream) const
{
  // The base part precedes the sort record, and Get reads the two in the same order; a change to
  // one needs the same change in the other.
  TCustomTableView::Put(stream);
  PutSortRecord(stream, fSortIndex, fSortType, fSortDirection);
}

void TTerritoryTableView::Get(TBinaryReader& stream)
{
  TCustomTableView::Get(stream);
  GetSortRecord(stream, "territory table", kTerritoryTableColumnTypeCount, fSortIndex, fSortType, fSortDirection);
}

void TTerritoryTableView::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TCustomView::WriteProperties(writer);
  // The sort kind is stored by name, not by number; ReadProperties turns the name back through
  // TerritoryTableColumnTypeOf.
  level_table::WriteSortAndColumns(writer, fSortIndex, TerritoryTableColumnTypeName(fSortType), fSortDirection,
                                   fColumns);
  writer.EndObject();
}

void TTerritoryTableView::ReadProperties(const TJsonValue& xNode)
{
  TCustomView::ReadProperties(xNode);
  JsonReadInteger(xNode, fSortIndex, "Sort Index");
  ReadSortSettings(xNode, TerritoryTableColumnTypeOf, tsNone, fSortType, fSortDirection);
  if (level_table::ReadColumns(
          xNode, fColumns, fVisibleColumns, [this] { return NewColumn(tsNone); },
          [this](std::unique_ptr<TTerritoryTableColumn> column) { AddColumn(std::move(column)); }))
    DropUnreadableColumns();
  // Runs whether or not columns were read, so a stored view without a parts count column gains
  // one.
  AddDefaultPartsCount();
}

// Columns a stored view may hold that the grid cannot show: no kind, an
// unknown kind, or a segment or data element the alignment no longer has.
void TTerritoryTableView::DropUnreadableColumns()
{
  level_table::DropUnreadableColumns(fColumns, fAlignment, [](const TTerritoryTableColumn& column) {
    switch (column.ColumnType()) {
    case tsNone: return lrNone;
    case tsSegment: return lrSegment;
    case tsData: return lrData;
    default: return column.ColumnType() >= kTerritoryTableColumnTypeCount ? lrUnknown : lrID;
    }
  });
}

void TTerritoryTableView::AddDefaultPartsCount()
{
  // Looks through fColumns, hidden columns included, so a parts count the user has hidden is not
  // added a second time.
  if (IndexOfColumnType(tsPartsCount) >= 0)
    return;
  auto column = NewColumn(tsPartsCount);
  column->SetVisible(true);
  column->SetColumnWidth(-1);
  const std::int32_t contiguous = IndexOfColumnType(tsContiguous);
  // With the contiguous column at position 11 the new one goes to 12, the place the constructor
  // gives it; with no contiguous column it goes to the front. Only fColumns changes here, and the
  // next UpdateVisibleColumns brings the column into fVisibleColumns.
  InsertColumn(contiguous < 0 ? 0 : std::size_t(contiguous) + 1, std::move(column));
}
