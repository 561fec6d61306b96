#pragma once
// The tables of districts and of regions: one grid row per member of the
// level, two header rows and a totals row, the columns a level shares (check,
// colour, ID, name, centre, manager, visibility, lock, counts, segments,
// totals, data, area, compactness). The two tables differ only in what their
// traits give: the member and list types, the stored column kinds, the text
// order, the manager role, the command-center operations and the record.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/ManagementLevel.h"
#include "support/Json.h"
#include "views/CustomTableView.h"
#include "views/TableColumnTypes.h"

class TColorStyle;
class TSalesRep;
class TkvXLSFile;

// What a level column shows, whatever its stored kind.
enum TLevelColumnRole : std::uint8_t {
  lrNone,
  lrColor,
  lrChecked,
  lrID,
  lrName,
  lrManager,
  lrRegion,
  lrVisible,
  lrLocked,
  lrDistrictCount,
  lrTerritoryCount,
  lrSegment,
  lrTotalAccounts,
  lrTotalVisible,
  lrData,
  lrArea,
  lrCompactness,
  lrCenter,
  lrUnknown
};

// Segment, total and total-visible accounts; data.
TColumnGroup LevelColumnGroup(TLevelColumnRole role);

template <class Traits> class TLevelTableColumn : public TTableColumnWidth {
public:
  using TItem = typename Traits::TItem;
  using TOnGetTotalVisible = std::function<std::int32_t(TItem* xItem)>;

  // Shown, width -1, the title of the kind; a segment or data column takes
  // its width from that segment or element.
  TLevelTableColumn(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment, std::uint8_t xType,
                    std::int32_t xIndex);
  void SetCommandCenter(TCommandCenter* value) { fCommandCenter = value; }
  void SetAlignment(TSalesForceAlignment* value) { fAlignment = value; }

  // kUnknownColumnType marks a column whose stored kind name was unknown.
  std::uint8_t ColumnType() const { return fColumnType; }
  void SetColumnType(std::uint8_t v) { fColumnType = v; }
  TLevelColumnRole Role() const { return Traits::Role(fColumnType); }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  const QString& Title() const { return fTitle; }
  void SetTitle(const QString& v) { fTitle = v; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool v) { fVisible = v; }
  const TOnGetTotalVisible& OnGetTotalVisible() const { return fOnGetTotalVisible; }
  void SetOnGetTotalVisible(TOnGetTotalVisible v) { fOnGetTotalVisible = std::move(v); }

  // The cell text; a column without a kind raises "No columns should have a
  // type of none".
  QString GetValue(TItem* xItem) const;
  // The number written to a workbook.
  double GetNumericValue(TItem* xItem) const;
  // The member's visibility or lock for those columns, else mltNone.
  TManagementLevelToggleState GetState(const TItem* xItem) const;
  // A changed visibility or lock through the command center.
  void SetState(TItem* xItem, TManagementLevelToggleState state) const;
  // A free trimmed ID, or the trimmed name, through the command center.
  void SetValue(TItem* xItem, const QString& text) const;

  // One complete object.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& xNode);

private:
  double AreaInUnit(TItem* xItem) const;

  std::uint8_t fColumnType;
  std::int32_t fIndex;
  TCommandCenter* fCommandCenter;
  TSalesForceAlignment* fAlignment;
  QString fTitle;
  TOnGetTotalVisible fOnGetTotalVisible;
  bool fVisible = true;
};

template <class Traits> class TLevelTableView : public TCustomTableView, public ITableGridEvents {
public:
  using TItem = typename Traits::TItem;
  using TColumn = TLevelTableColumn<Traits>;
  using TItemList = std::vector<TItem*>;

  // The default columns of the level.
  TLevelTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment);
  ~TLevelTableView() override;

  std::uint8_t SortType() const { return fSortType; }
  void SetSortType(std::uint8_t v) { fSortType = v; }
  std::int32_t SortIndex() const { return fSortIndex; }
  void SetSortIndex(std::int32_t v) { fSortIndex = v; }
  TSortDirection SortDirection() const { return fSortDirection; }
  void SetSortDirection(TSortDirection v) { fSortDirection = v; }
  std::vector<std::unique_ptr<TColumn>>& Columns() { return fColumns; }
  const std::vector<std::unique_ptr<TColumn>>& Columns() const { return fColumns; }
  // Appends or inserts a column; it receives the view's total of shown
  // segments.
  TColumn* AddColumn(std::unique_ptr<TColumn> column);
  TColumn* InsertColumn(std::size_t position, std::unique_ptr<TColumn> column);
  const std::vector<TColumn*>& VisibleColumns() const { return fVisibleColumns; }
  const std::vector<std::int32_t>& VisibleSet() const { return fVisibleSet; }
  // The members in row order (row 2 + i shows entry i).
  const TItemList& ItemList() const { return fItemList; }

  void SetCommandCenter(TCommandCenter* value) override;
  void SetAlignment(TSalesForceAlignment* alignment) override;
  // Rebuilds the whole grid.
  void SetupView() override;
  // The shown columns and segments, without touching the grid.
  void RefreshView();
  void AddSegment(TSegment* xSegment) override;
  void DeleteSegment(TSegment* xSegment) override;
  void ExchangeSegments(std::int32_t s1, std::int32_t s2) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& xDataConfiguration) override;
  // Also drops the shown columns of an unknown kind.
  bool IsValid() const override;
  std::int32_t InsertSegmentIndex() const;
  std::int32_t InsertDataIndex() const;
  // Refills the row list in the sort order and places the sort image.
  void SortData();
  // The comparison of the current sort kind and direction (negative puts a
  // first); values within 1e-6 are ordered by the tie-break.
  int CompareItems(TItem* a, TItem* b) const;
  // The member's accounts in the shown segments.
  std::int32_t GetTotalVisible(const TItem* xItem) const;

  // The sheet into the workbook's active sheet, rows in the list's order.
  void SaveToExcel(TkvXLSFile& xls, const TItemList& xItemList, const TColorStyle& xStyle);
  // A workbook with the table in the grid's order, saved (when the file is
  // free) and opened; false when the user skipped the save.
  void SaveToExcel(const QString& xFileName) override;
  bool SaveToExcelFile(const QString& xFileName);
  void CopyToClipboard() override;
  // The base record, then the level's own sort record where it has one.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& xNode) override;

  // --- grid events ---------------------------------------------------------
  bool CanEditCell(int aCol, int aRow) override;
  TGridEditor GetEditorType(int aCol, int aRow) override;
  void GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected) override;
  void ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object) override;
  void EditCellDone(int aCol, int aRow) override;
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override;
  void ClickCell(int aCol, int aRow) override;
  void DblClickCell(int aCol, int aRow) override;
  void SelectCell(int aCol, int aRow) override;
  void TopLeftChanged() override;
  bool CanSizeColumn(int aCol) override;
  void ColumnSized(int aCol, int width) override;
  Qt::Alignment GetAlignment(int aCol, int aRow) override;
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override;
  std::optional<TColor> GetCellSwatch(int aCol, int aRow) override;
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override;

  // The manager candidates of the last opened list (nearest first).
  const std::vector<TSalesRep*>& SortedReps() const { return fSortedReps; }
  void SortRepData(TItem* xItem);

  struct TSortKey {
    TItem* fItem = nullptr;
    double fNumber = 0;
    QString fText;
    bool fHas = true;
  };

private:
  TSortKey SortKeyOf(TItem* item) const;
  int CompareKeys(const TSortKey& a, const TSortKey& b) const;
  int TieBreak(const TSortKey& a, const TSortKey& b) const;
  TLevelColumnRole SortRole() const { return Traits::Role(fSortType); }
  void UpdateVisibleColumns();
  void UpdateVisibleSet();
  void SetGroupHeaders();
  QString TotalText(const TColumn& column) const;
  void RemoveSortImage();
  bool IsItemRow(int aRow) const;
  TColumn* ColumnAt(int aCol) const;
  TItem* ItemAt(int aRow) const;
  int TotalsRow() const;
  void DropUnreadableColumns();
  std::unique_ptr<TColumn> NewColumn(std::uint8_t kind, std::int32_t index = -1) const;
  const std::vector<TItem*>& Members() const;

  TItemList fItemList;
  std::int32_t fSortIndex = -1;
  std::uint8_t fSortType = 0;
  TSortDirection fSortDirection = sdDescending;
  std::vector<std::int32_t> fVisibleSet;
  std::vector<TSalesRep*> fSortedReps;
  std::vector<std::unique_ptr<TColumn>> fColumns;
  mutable std::vector<TColumn*> fVisibleColumns;
};
