#pragma once
// The level grids of the query windows, written once for the three levels:
// the item grid (a check box, the colour swatch and the editable ID, name,
// representative or manager and owner of each selected territory, district
// or region) and the read-only member grids (the districts or territories
// of the checked items). Each grid keeps its sort (type, index, direction) and
// the cell of its sort arrow; every sort is a strict weak ordering.

#include <QString>
#include <any>
#include <type_traits>
#include <functional>
#include <memory>
#include <vector>

#include "query/QueryTypes.h"
#include "views/TableGrid.h"

class TCommandCenter;
class TCustomRep;
class TDistrict;
class TGeoShape;
class TMapQueryForm;
class TRegion;
class TSalesRep;
class TTerritory;

// A selected district or region and whether it takes part in the member
// lists, the highlight, the copies and the action.
class TDistrictCheck {
public:
  explicit TDistrictCheck(TDistrict* xDistrict) : District(xDistrict) {}
  TDistrict* District;
  bool Checked = true;
};

class TRegionCheck {
public:
  explicit TRegionCheck(TRegion* xRegion) : Region(xRegion) {}
  TRegion* Region;
  bool Checked = true;
};

// The text trimmed of blanks and control characters at both ends.
QString TrimControls(const QString& text);

// The columns a level shows after its colour swatch, before the segment and
// data columns.
enum class TQueryColumn { qcID, qcName, qcPerson, qcOwner, qcDistricts, qcTerritories };

// A level's grid: the items of a list in rows from 2, the total row last.
// With a check list it is the window's editable item grid (check box in
// column 0, then the swatch); otherwise a member grid (the swatch first).
template <class T> class TQueryLevelGrid : public ITableGridEvents {
public:
  using TCheck = std::conditional_t<std::is_same_v<T, TTerritory>, TTerritoryCheck,
                                    std::conditional_t<std::is_same_v<T, TDistrict>, TDistrictCheck, TRegionCheck>>;

  // A member grid of the list.
  TQueryLevelGrid(TMapQueryForm& form, TTableGrid& grid, std::vector<T*>& members);
  // The item grid of the check list; onCheck runs after a box changed.
  TQueryLevelGrid(TMapQueryForm& form, TTableGrid& grid, std::vector<std::unique_ptr<TCheck>>& checks,
                  std::function<void()> onCheck);
  ~TQueryLevelGrid() override;

  void Setup();
  void Fill();
  void Size();
  int Rows() const;
  T* Item(int row) const;
  // The row of an item, -1 when it is not listed.
  int RowOf(const T* item) const;

  // The sort, kept in the preferences between windows.
  int fSortType = 0;
  int fSortIndex = -1;
  bool fSortAscending = true;
  TTableIcon fIcon;
  // The candidates of the open editor, and the object chosen.
  std::vector<TSalesRep*> fRepList;
  std::vector<TDistrict*> fDistrictList;
  std::any iObject;
  int iCombo = 0;

  // --- grid events --------------------------------------------------------
  bool CanEditCell(int aCol, int aRow) override;
  TGridEditor GetEditorType(int aCol, int aRow) override;
  void GetEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected) override;
  void ComboObjectChange(int aCol, int aRow, int itemIndex, const std::any& object) override;
  void EditCellDone(int aCol, int aRow) override;
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override;
  void ClickCell(int aCol, int aRow) override;
  void DblClickCell(int aCol, int aRow) override;
  bool CanSizeColumn(int aCol) override;
  Qt::Alignment GetAlignment(int aCol, int aRow) override;
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override;
  std::optional<TColor> GetCellSwatch(int aCol, int aRow) override;
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override;

private:
  bool Editable() const { return fChecks != nullptr; }
  // The first column after the swatch, and the first segment column.
  int Base() const { return Editable() ? 2 : 1; }
  int SegmentStart() const;
  bool DataRow(int aRow) const { return aRow >= 2 && aRow < fGrid.RowCount() - 1; }
  void Sort();
  void WriteRow(int aRow, const T* x);
  void SetImage();

  TMapQueryForm& fForm;
  TTableGrid& fGrid;
  std::vector<T*>* fMembers = nullptr;
  std::vector<std::unique_ptr<TCheck>>* fChecks = nullptr;
  std::function<void()> fOnCheck;
};
