#pragma once
// The zip-code query window ("Map Query"): what a selection of zip codes and
// accounts holds, as a summary (counts, data totals, the territories and
// segments involved), the zip codes and the accounts, narrowed by a filter
// on territory and account segment that also narrows the map highlight; on
// the second page one action on the displayed items (a new territory,
// assignment to a territory, unassignment, deletion of the accounts, reset
// of their overrides, optimization). Each action but Optimize is one undo
// step.

#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "map/view/AppMode.h"
#include "model/ZipcodeSet.h"
#include "query/MapQueryForm.h"

class QComboBox;
class QLabel;
class QRadioButton;
class TOptScope;
class TSegment;

// The summary's tally of one territory.
struct TTerritoryCount {
  std::int32_t ZipCount = 0;
  std::int32_t AccountCount = 0;
  TTerritory* Territory = nullptr;
};

class TMapQueryZipForm : public TMapQueryForm {
  Q_OBJECT

public:
  explicit TMapQueryZipForm(QWidget* parent = nullptr);
  ~TMapQueryZipForm() override;

  // Prepares the window on the selection and shows it modally; returns when
  // it has closed. xAppMode is not consulted.
  void Execute(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection, TAppMode xAppMode,
               TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint);
  // Execute without the modal show.
  void Prepare(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection, TAppMode xAppMode,
               TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint);

  // --- state, for tests -----------------------------------------------------
  const TZipcodeSet& Zips() const { return fZips; }
  const std::vector<TAccount*>& Accounts() const { return fAccounts; }
  const std::vector<TZipcode*>& DisplayZips() const { return fZipList; }
  const std::vector<TAccount*>& DisplayAccounts() const { return fAccountList; }
  const std::vector<TTerritoryCount>& TerritoryTallies() const { return fTerritoryList; }
  const std::vector<double>& DisplayData() const { return fDisplayData; }
  int CheckedCount() const override { return int(fZipList.size() + fAccountList.size()); }

  TTableGrid& SummaryGrid() const { return *fSummaryGrid; }
  int SummaryPage() const { return 0; }
  int FilterPage() const;
  QComboBox* cbxTerritoryFilter() const { return fcbxTerritoryFilter; }
  QComboBox* cbxSegmentFilter() const { return fcbxSegmentFilter; }
  QComboBox* cbxTerritories() const { return fcbxTerritories; }
  QLabel* lbFilterTitle() const { return flbFilterTitle; }
  QRadioButton* rbNewTerritory() const { return frbNewTerritory; }
  QRadioButton* rbExistingTerritory() const { return frbExistingTerritory; }
  QRadioButton* rbUnassigned() const { return frbUnassigned; }
  QRadioButton* rbDeleteAccounts() const { return frbDeleteAccounts; }
  QRadioButton* rbResetOverrides() const { return frbResetOverrides; }
  QRadioButton* rbOptimize() const { return frbOptimize; }
  // The territory of a cbxTerritories or cbxTerritoryFilter item.
  static TTerritory* TerritoryOfItem(const QComboBox* combo, int index);

protected:
  void LoadSorts() override {}
  void SaveSorts() override {}
  void CreateChecks(TMapSelection& selection) override;
  void SetLevelCaptions() override;
  std::vector<TShareItem> RegisterLevelShare() override { return {}; }
  void SetupLevelGrids() override;
  bool CustomExportEnabled() const override { return !fZipList.empty() || !fAccountList.empty(); }
  void FillExportLists(TExportLists& lists) override { (void)lists; }
  bool ResetBeforeCustomExport() const override { return true; }
  bool AccountShareEnabled() const override { return !fAccounts.empty(); }
  QString AccountCopyWord() const override;
  bool ResetBeforeAccountExport() const override { return false; }
  bool FinishCaption() const override { return false; }
  void SetupZipGrid() override;
  void FillZipGrid() override;
  // The zip-code columns are sized by every fill.
  void SizeZipColumns() override {}
  // The display lists are kept by the filter.
  void BuildZipList() override {}
  void BuildAccountList() override {}
  TSimpleTerritoryList MemberTerritories() const override { return {}; }
  void CheckedShapes(TGeoShapeList& shapes) const override;
  void PrepareActions() override;
  bool ActionChosen() const override;
  void PerformAction() override;

private:
  class TZipGridEvents;
  class TSummaryEvents;
  friend class TZipGridEvents;
  friend class TSummaryEvents;

  void BuildFilterPage();
  void BuildActionControls();
  void SetupDropDowns();
  void ApplyFilter();
  void FillSummary();
  void TerritoryFilterChanged();
  void SegmentFilterChanged();
  void RadioClicked(QRadioButton* button);
  void CheckStoredAction();

  // zip-code grid
  void SortZipGrid();
  void SizeZipGridColumns();
  QString ZipCellText(int aCol, int aRow) const;
  void ZipGridClickCell(int aCol, int aRow);
  Qt::Alignment ZipGridGetAlignment(int aCol, int aRow) const;
  int ZipArrowRow(int aCol) const { return aCol > 2 ? 1 : 0; }

  // summary
  void SummaryCellColor(int aRow, TGridCellLook& look) const;
  std::optional<TGridBorder> SummaryCellBorder(int aRow) const;
  void SummaryCellDraw(int aCol, int aRow, QPainter& painter, const QRect& rect) const;

  // actions
  TTerritoryZips DisplayedZipSet(bool assignedOnly) const;
  TTerritoryAccounts DisplayedAccountSet(bool assignedOnly) const;
  void CreateNewTerritory();
  void AssignToTerritory();
  void UnassignZipsAndAccounts();
  void DeleteAccounts();
  void ResetOverrides();
  void OptimizeTerritories();
  bool TerritoryFullySelected(const TTerritory* territory) const;

  TZipcodeSet fZips;
  std::vector<TAccount*> fAccounts;
  std::vector<TTerritoryCount> fTerritoryList;
  std::vector<std::int32_t> fSegmentCount;
  std::vector<double> fDisplayData;
  std::int32_t UnassignedAccounts = 0;
  std::int32_t UnassignedZips = 0;
  std::vector<bool> HeaderRows;
  // The cell object of each summary row's first column.
  std::vector<std::variant<std::monostate, TTerritory*, TSegment*>> fSummaryObjects;

  std::unique_ptr<TZipGridEvents> fZipGridEvents;
  std::unique_ptr<TSummaryEvents> fSummaryEvents;
  TTableGrid* fSummaryGrid = nullptr;
  QWidget* fFilterPage = nullptr;
  QLabel* flbFilterTitle = nullptr;
  QLabel* flbTerritory = nullptr;
  QLabel* flbSegment = nullptr;
  QComboBox* fcbxTerritoryFilter = nullptr;
  QComboBox* fcbxSegmentFilter = nullptr;
  QComboBox* fcbxTerritories = nullptr;
  QRadioButton* frbNewTerritory = nullptr;
  QRadioButton* frbExistingTerritory = nullptr;
  QRadioButton* frbUnassigned = nullptr;
  QRadioButton* frbDeleteAccounts = nullptr;
  QRadioButton* frbResetOverrides = nullptr;
  QRadioButton* frbOptimize = nullptr;
};
