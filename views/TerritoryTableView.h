#pragma once
// The table of territories: one grid row per territory, one grid column per
// shown column, two header rows and a totals row. The user sorts by any
// measure, edits IDs, names, representatives and districts, shows, hides,
// locks and checks territories, recolours them, resizes columns and zooms the
// map from a cell; every change of the alignment goes through the command
// center. The view also writes its table as a workbook sheet and stores its
// sort settings and columns.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/ManagementLevel.h"
#include "model/Territory.h"
#include "views/CustomTableView.h"
#include "views/TerritoryTableColumn.h"

class TColorStyle;
class TSalesRep;
class TTerritoryPartsMenu;

class TTerritoryTableView : public TCustomTableView, public ITableGridEvents {
public:
  // The default columns: checked, colour, ID, name, centre, representative,
  // district, visible, locked, gains, losses, contiguous, parts count, zip
  // count, area, compactness, one per segment, total accounts, total visible
  // (hidden) and one per numeric data element.
  explicit TTerritoryTableView(TCommandCenter* xCommandCenter);
  // On an alignment the command center need not point at yet.
  TTerritoryTableView(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment);
  ~TTerritoryTableView() override;

  std::uint8_t SortType() const { return fSortType; }
  void SetSortType(std::uint8_t v) { fSortType = v; }
  std::int32_t SortIndex() const { return fSortIndex; }
  void SetSortIndex(std::int32_t v) { fSortIndex = v; }
  TSortDirection SortDirection() const { return fSortDirection; }
  void SetSortDirection(TSortDirection v) { fSortDirection = v; }
  std::vector<std::unique_ptr<TTerritoryTableColumn>>& Columns() { return fColumns; }
  const std::vector<std::unique_ptr<TTerritoryTableColumn>>& Columns() const { return fColumns; }
  // Appends or inserts a column; it receives the view's total of shown
  // segments.
  TTerritoryTableColumn* AddColumn(std::unique_ptr<TTerritoryTableColumn> column);
  TTerritoryTableColumn* InsertColumn(std::size_t position, std::unique_ptr<TTerritoryTableColumn> column);
  const std::vector<TTerritoryTableColumn*>& VisibleColumns() const { return fVisibleColumns; }
  const std::vector<std::int32_t>& VisibleSet() const { return fVisibleSet; }
  // The territories in row order (row 2 + i shows entry i).
  const TSimpleTerritoryList& TerritoryList() const { return fTerritoryList; }

  // Handed on to the columns.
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
  std::int32_t IndexOfColumnType(std::uint8_t kind) const;
  // Refills the row list in the sort order and places the sort image.
  void SortData();
  // The comparison of the current sort kind and direction (negative puts
  // t1 first); values within 1e-6 are compared exactly here, the sort then
  // orders such neighbours by the tie-break.
  int CompareTerritories(TTerritory* t1, TTerritory* t2) const;
  // The sort key of one territory, computed once per sort.
  struct TSortKey {
    TTerritory* fTerritory = nullptr;
    double fNumber = 0;
    QString fText;
    bool fHas = true;
  };
  // The sum of the territory's counts in the shown segments.
  std::int32_t GetTotalVisible(const TTerritory* xTerritory) const;

  // The sheet into the workbook's active sheet, rows in the list's order.
  void SaveToExcel(TkvXLSFile& xls, const TSimpleTerritoryList& xTerritoryList, const TColorStyle& xStyle);
  // A workbook with the table in the grid's order, saved (when the file is
  // free) and opened; false when the user skipped the save.
  void SaveToExcel(const QString& xFileName) override;
  bool SaveToExcelFile(const QString& xFileName);
  void CopyToClipboard() override;
  // Base record, version 1, sort index, sort kind byte, sort direction.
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
  void RightClickCell(int aCol, int aRow) override;
  void SelectCell(int aCol, int aRow) override;
  void TopLeftChanged() override;
  bool CanSizeColumn(int aCol) override;
  void ColumnSized(int aCol, int width) override;
  Qt::Alignment GetAlignment(int aCol, int aRow) override;
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override;
  std::optional<TColor> GetCellSwatch(int aCol, int aRow) override;
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override;

  // The representative candidates of the last opened list (nearest first).
  const std::vector<TSalesRep*>& SortedReps() const { return fSortedReps; }
  void SortRepData(TTerritory* xTerritory);

private:
  TSortKey SortKeyOf(TTerritory* t) const;
  int CompareKeys(const TSortKey& a, const TSortKey& b) const;
  int TieBreak(const TSortKey& a, const TSortKey& b) const;
  void UpdateVisibleColumns();
  void UpdateVisibleSet();
  void SetGroupHeaders();
  QString TotalText(const TTerritoryTableColumn& column) const;
  void RemoveSortImage();
  bool IsTerritoryRow(int aRow) const;
  TTerritoryTableColumn* ColumnAt(int aCol) const;
  TTerritory* TerritoryAt(int aRow) const;
  int TotalsRow() const;
  void SetHeaderState(int aCol, int aRow, TManagementLevelToggleState state);
  void ZoomTo(const TGeoBox& box);
  void DropUnreadableColumns();
  void AddDefaultPartsCount();
  std::unique_ptr<TTerritoryTableColumn> NewColumn(std::uint8_t kind, std::int32_t index = -1) const;

  TSimpleTerritoryList fTerritoryList;
  std::int32_t fSortIndex = -1;
  std::uint8_t fSortType = tsNone;
  TSortDirection fSortDirection = sdDescending;
  std::vector<std::int32_t> fVisibleSet;
  std::vector<TSalesRep*> fSortedReps;
  std::vector<std::unique_ptr<TTerritoryTableColumn>> fColumns;
  mutable std::vector<TTerritoryTableColumn*> fVisibleColumns;
  std::unique_ptr<TTerritoryPartsMenu> fParts;
};
