#pragma once
// The territory query window: the selected territories with check boxes and
// their zip codes and accounts on the first page, editable in place; one
// action on the checked territories on the second (a new district, assign
// to a district, merge into a territory, delete, optimize). Every change
// goes through the command center; each action but Optimize is one undo
// step. Main thread only.

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "model/Territory.h"
#include "query/QueryTypes.h"
#include "views/TableGrid.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TAccount;
class TCommandCenter;
class TCommandRegistry;
class TDistrict;
class TMapSelection;
class TOptScope;
class TPreferences;
class TProject;
class TSalesForceAlignment;
class TSalesRep;
class TTableGridWidget;
class TZipcode;

class TMapQueryTerritoryForm : public QDialog {
  Q_OBJECT

public:
  // The optimizer wizard's run on a filled scope (tests put a recorder here).
  using TOnOptimize = std::function<void(TCommandCenter&, TProject&, TOptScope&)>;

  explicit TMapQueryTerritoryForm(QWidget* parent = nullptr);
  ~TMapQueryTerritoryForm() override;

  // Prepares the window and shows it modally; returns when it has closed.
  void Execute(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
               TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint);
  // Execute without the modal show.
  void Prepare(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
               TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint);

  // --- state, for the pages and tests --------------------------------------
  const std::vector<std::unique_ptr<TTerritoryCheck>>& TerritoryList() const { return fTerritoryList; }
  const std::vector<TZipcode*>& ZipList() const { return fZipList; }
  const std::vector<TAccount*>& AccountList() const { return fAccountList; }
  int CheckedCount() const;
  TTableGrid& TerritoryGrid() const { return *fTerritoryGrid; }
  TTableGrid& ZipGrid() const { return *fZipGrid; }
  TTableGrid& AccountGrid() const { return *fAccountGrid; }
  const TTableIcon& TerritoryIcon() const { return fTerritoryIcon; }
  const TTableIcon& ZipIcon() const { return fZipIcon; }
  const TTableIcon& AccountIcon() const { return fAccountIcon; }
  const std::vector<TColumnRecord>& ColumnType() const { return fColumnType; }
  TCommandRegistry& Commands() const { return *fCommands; }
  void SetOnOptimize(TOnOptimize value) { fOnOptimize = std::move(value); }

  // --- controls -------------------------------------------------------------
  QPushButton* btnBack() const { return fbtnBack; }
  QPushButton* btnNext() const { return fbtnNext; }
  QPushButton* btnClose() const { return fbtnClose; }
  QTabWidget* DataPageControl() const { return fDataPageControl; }
  bool OnActionsPage() const;
  QRadioButton* rbNewDistrict() const { return frbNewDistrict; }
  QRadioButton* rbAssignDistricts() const { return frbAssignDistricts; }
  QRadioButton* rbMergeTerritories() const { return frbMergeTerritories; }
  QRadioButton* rbDeleteTerritories() const { return frbDeleteTerritories; }
  QRadioButton* rbOptimize() const { return frbOptimize; }
  QComboBox* cbDistricts() const { return fcbDistricts; }
  QComboBox* cbTerritory() const { return fcbTerritory; }
  QLineEdit* teDistrictID() const { return fteDistrictID; }
  // The data pages by content.
  int TerritoryPage() const { return 0; }
  int ZipPage() const { return 1; }
  int AccountPage() const { return 2; }
  // The territory of a cbTerritory item, the district of a cbDistricts item.
  TTerritory* TerritoryOfItem(int index) const;
  TDistrict* DistrictOfItem(int index) const;

  // --- page flow --------------------------------------------------------------
  void btnNextClick();
  void btnBackClick();
  void ShowDataPage(int index);

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

private:
  class TGridEvents;
  friend class TGridEvents;
  enum TGridKind { gkTerritory, gkZip, gkAccount };

  TSalesForceAlignment& Alignment() const { return *fAlignment; }
  void BuildControls();
  void BuildCommands();
  void SetCaptions();
  void UpdateButtons();
  bool ActionChosen() const;
  bool NewDistrictIDValid() const;
  void BuildZipList();
  void BuildAccountList();
  TSimpleTerritoryList CheckedTerritories() const;
  void UpdateSelectionShape();
  void CheckChanged(TTerritoryCheck& check);
  void Refresh() const;
  void SaveAndClose();

  // territory grid
  void SetupTerritoryGrid();
  void FillTerritoryGrid();
  void SizeTerritoryColumns();
  void SortTerritoryData();
  int TerritoryRow(const TTerritory* t) const;
  void TerritoryClickCell(int aCol, int aRow);
  void TerritoryDblClickCell(int aCol, int aRow);
  void TerritoryEditorProp(int aCol, int aRow, std::vector<TGridComboItem>& items, int& selected);
  void TerritoryEditCellDone(int aCol, int aRow);
  void TerritoryCheckBoxChange(int aCol, int aRow, TGridCheck state);
  void TerritoryCellColor(int aCol, int aRow, TGridCellLook& look);
  Qt::Alignment TerritoryAlignment(int aCol, int aRow) const;

  // zip-code grid
  void SetupZipGrid();
  void FillZipGrid();
  void SizeZipColumns();
  void SortZipcodeData();
  void ZipClickCell(int aCol, int aRow);
  void ZipCellColor(int aCol, int aRow, TGridCellLook& look);
  Qt::Alignment ZipAlignment(int aCol, int aRow) const;

  // account grid
  void BuildAccountColumns();
  void SetupAccountGrid();
  void FillAccountGrid();
  void SortAccountData();
  int AccountSortColumn() const;
  void AccountClickCell(int aCol, int aRow);
  void AccountCellColor(int aCol, int aRow, TGridCellLook& look);
  Qt::Alignment AccountAlignment(int aCol, int aRow) const;
  void AccountColumnSized(int aCol, int width);
  void ToggleView(const QString& id);

  // page two
  void PrepareActions();
  void FillTerritoryCombo();
  void FillDistrictCombo();
  void RadioClicked();
  void DistrictIDChanged();
  void PerformAction();
  void MergeTerritories();
  void OptimizeTerritories();

  // share
  void CopyTerritories();
  void CopyAccounts();
  void CopyZipcodes();
  void ExportList(int kind);
  void CustomExport();

  void CommonGridLook(TTableGrid& grid, int cols, int rows);
  void DataRowLook(TTableGrid& grid, int aRow, TGridCellLook& look) const;

  TProject* fProject = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TMapSelection* fSelection = nullptr;
  TOnRefreshDisplay fOnRefreshDisplay;
  TPreferences* fPreferences = nullptr;
  TOnOptimize fOnOptimize;

  std::vector<std::unique_ptr<TTerritoryCheck>> fTerritoryList;
  QHash<const TTerritory*, TTerritoryCheck*> fTerritoryDict;
  std::vector<TZipcode*> fZipList;
  std::vector<TAccount*> fAccountList;
  std::vector<TSalesRep*> fRepList;
  std::vector<TDistrict*> fDistrictList;
  TTableIcon fTerritoryIcon, fZipIcon, fAccountIcon;
  int fTerritorySortType = 0;
  bool fTerritorySortAscending = true;
  int fTerritorySortIndex = -1;
  TMapQueryAccountColumnType fZipcodeSortType = ctNone;
  bool fZipcodeSortAscending = false;
  int fZipcodeSortIndex = 0;
  std::vector<TColumnRecord> fColumnType;
  std::any iObject;
  int iCombo = 0;
  bool fZipStale = true, fAccountStale = true;

  TTableGrid* fTerritoryGrid = nullptr;
  TTableGrid* fZipGrid = nullptr;
  TTableGrid* fAccountGrid = nullptr;
  std::unique_ptr<TGridEvents> fTerritoryEvents, fZipEvents, fAccountEvents;
  std::unique_ptr<TCommandRegistry> fCommands;

  QStackedWidget* fPageControl = nullptr;
  QTabWidget* fDataPageControl = nullptr;
  TTableGridWidget* fTerritoryGridWidget = nullptr;
  TTableGridWidget* fZipGridWidget = nullptr;
  TTableGridWidget* fAccountGridWidget = nullptr;
  QPushButton* fbtnBack = nullptr;
  QPushButton* fbtnNext = nullptr;
  QPushButton* fbtnClose = nullptr;
  QToolButton* fbtnShare = nullptr;
  QToolButton* fbtnView = nullptr;
  QRadioButton* frbNewDistrict = nullptr;
  QRadioButton* frbAssignDistricts = nullptr;
  QRadioButton* frbMergeTerritories = nullptr;
  QRadioButton* frbDeleteTerritories = nullptr;
  QRadioButton* frbOptimize = nullptr;
  QComboBox* fcbDistricts = nullptr;
  QComboBox* fcbTerritory = nullptr;
  QLineEdit* fteDistrictID = nullptr;
  QString fFormSizeFile;
  bool fClosed = false;
};
