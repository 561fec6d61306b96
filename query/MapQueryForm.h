#pragma once
// The frame of the territory, district and region query windows: a modal
// two-page window on the items a map selection holds (each with a check
// box) and the members of the checked ones. The frame holds what the three
// levels share: the zip-code and account grids, the View menu, the page
// flow and its buttons, placement and closing, the Share mechanics (copies
// with a notice, exports through the save question) and the grid look. A
// level adds its item grid, its member grids and its actions page through
// the hooks below. Every change to the alignment goes through the command
// center. Main thread only.

#include <QDialog>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/Territory.h"
#include "query/QueryTypes.h"
#include "views/TableGrid.h"

class QComboBox;
class QGridLayout;
class QRadioButton;
class TColorPaletteList;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TAccount;
class TColorStyle;
class TCommandCenter;
class TCommandRegistry;
class TDistrict;
class TRegion;
class TExportLists;
class TGeoShapeList;
class TOptScope;
class TMapSelection;
class TPreferences;
class TProject;
class TSalesForceAlignment;
class TTableGridWidget;
class TZipcode;
namespace reports {
class TProjectReports;
}

class TMapQueryForm : public QDialog {
  Q_OBJECT

public:
  ~TMapQueryForm() override;

  // Prepares the window and shows it modally; returns when it has closed.
  void Execute(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
               TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint);
  // Execute without the modal show.
  void Prepare(TCommandCenter& xCommand, TProject& xProject, TMapSelection& xMapSelection,
               TOnRefreshDisplay xOnRefreshDisplay, TPreferences& xPreferences, const QPoint& xPoint);

  // --- state, for the pages and tests --------------------------------------
  const std::vector<TZipcode*>& ZipList() const { return fZipList; }
  const std::vector<TAccount*>& AccountList() const { return fAccountList; }
  virtual int CheckedCount() const = 0;
  TTableGrid& ZipGrid() const { return *fZipGrid; }
  TTableGrid& AccountGrid() const { return *fAccountGrid; }
  const TTableIcon& ZipIcon() const { return fZipIcon; }
  const TTableIcon& AccountIcon() const { return fAccountIcon; }
  const std::vector<TColumnRecord>& ColumnType() const { return fColumnType; }
  TCommandRegistry& Commands() const { return *fCommands; }
  TSalesForceAlignment& Alignment() const { return *fAlignment; }
  TPreferences& Preferences() const { return *fPreferences; }
  TCommandCenter* CommandCenter() const { return fCommandCenter; }
  // The main window's repaint, when it gave one.
  void RefreshDisplay() const { Refresh(); }
  // The colour request of a double-clicked swatch: the item's colour without
  // alpha, the palette's first colours as custom colours; the chosen colour.
  std::optional<TColor> AskColor(TColor current, const TColorPaletteList& palettes) const;
  // The optimizer wizard's run on a filled scope (tests put a recorder here).
  using TOnOptimize = std::function<void(TCommandCenter&, TProject&, TOptScope&)>;
  void SetOnOptimize(TOnOptimize value) { fOnOptimize = std::move(value); }

  // --- the grid look of every grid ------------------------------------------
  // The set-up: cleared, sized, two fixed rows, the grid look.
  // stretchCol: the column that takes the width the others leave (-1 none).
  void CommonGridLook(TTableGrid& grid, int cols, int rows, int stretchCol = -1);
  // Bold first header row; banded data rows.
  void DataRowLook(const TTableGrid& grid, int aRow, TGridCellLook& look) const;
  std::optional<TGridBorder> DataRowBorder(const TTableGrid& grid, int aRow) const;

  // --- controls and page flow ----------------------------------------------
  QPushButton* btnBack() const { return fbtnBack; }
  QPushButton* btnNext() const { return fbtnNext; }
  QPushButton* btnClose() const { return fbtnClose; }
  QTabWidget* DataPageControl() const { return fDataPageControl; }
  bool OnActionsPage() const;
  int ZipPage() const;
  int AccountPage() const;
  void btnNextClick();
  void btnBackClick();
  // Shows a data page; the member pages are refilled, the item page never.
  void ShowDataPage(int index);

protected:
  // The window of one level: name is the form-size entry.
  TMapQueryForm(const QString& name, QWidget* parent);

  // --- the level's hooks ------------------------------------------------------
  // The hourglass while the window opens.
  virtual bool HourglassOnOpen() const { return false; }
  // The sorts kept in the preferences, read at opening, written at closing.
  virtual void LoadSorts() = 0;
  virtual void SaveSorts() = 0;
  // The check objects of the selection, with the member lists they give.
  virtual void CreateChecks(TMapSelection& selection) = 0;
  // The level's captions, Share items (before the account and zip ones, in
  // menu order) and grids (set up, filled and sized).
  virtual void SetLevelCaptions() = 0;
  struct TShareItem {
    QString fExportId, fCopyId;
  };
  virtual std::vector<TShareItem> RegisterLevelShare() = 0;
  virtual void SetupLevelGrids() = 0;
  // The custom export's enabling, and its lists beyond the zip codes and
  // accounts, the level's member lists rebuilt first.
  virtual bool CustomExportEnabled() const = 0;
  virtual void FillExportLists(TExportLists& lists) = 0;
  virtual bool ResetBeforeCustomExport() const { return false; }
  // A member page of the level was shown.
  virtual void FillLevelPage(int index) { (void)index; }
  // The territories whose zip codes and accounts are listed, in order.
  virtual TSimpleTerritoryList MemberTerritories() const = 0;
  // The shapes of the checked items, for the highlight.
  virtual void CheckedShapes(TGeoShapeList& shapes) const = 0;
  // The actions page: prepared when Next leaves the scope page; whether
  // Finish may run; the action.
  virtual void PrepareActions() = 0;
  virtual bool ActionChosen() const = 0;
  virtual bool ActionReady() const { return true; }
  virtual void PerformAction() = 0;

  // The share of the accounts: enabled, the copy's word, and whether the
  // export resets the reports (else it updates the accounts report).
  virtual bool AccountShareEnabled() const { return !fAccountList.empty(); }
  virtual QString AccountCopyWord() const;
  virtual bool ResetBeforeAccountExport() const { return true; }
  // Next becomes Finish on the actions page.
  virtual bool FinishCaption() const { return true; }
  // The zip-code grid: set up and sized at opening, filled at opening and
  // when its page is shown.
  virtual void SetupZipGrid();
  virtual void FillZipGrid();
  virtual void SizeZipColumns();
  // The member lists, rebuilt before they are shown, copied or exported.
  virtual void BuildZipList();
  virtual void BuildAccountList();

  // --- what the levels use ----------------------------------------------------
  // The account grid filled from fAccountList (set up when its rows changed).
  void FillAccountGrid();
  // A grid page inserted before the zip-code and account pages.
  TTableGrid* AddGridPage(TTableGridWidget** widget = nullptr);
  // The layout of the actions page below its header (two columns: the
  // radio buttons and their boxes).
  QGridLayout* ActionsLayout() const { return fActionsLayout; }
  // A radio button of the actions page: a click runs onClick, a double
  // click chooses it and finishes.
  void WatchActionButton(QRadioButton* button, std::function<void()> onClick);
  // A combo box item of the actions page with its object and swatch.
  static void AddSwatchItem(QComboBox* combo, const QString& text, void* object, TColor color);
  static void* ItemObject(const QComboBox* combo, int index);
  // An action of the window's registry; enabled empty: always.
  void RegisterAction(const QString& id, const QString& caption, std::function<void()> execute,
                      std::function<bool()> enabled = {}, std::function<bool()> checked = {});
  void UpdateButtons();
  void Refresh() const;
  // The optimizer wizard over this window on the scope (omQueryOptimize).
  void RunOptimizer(TCommandCenter& center, TProject& project, TOptScope& scope);
  // Clears the highlight (its centre stays) and merges the checked items'
  // shapes into it.
  void UpdateSelectionShape();
  // The check-box column's total and Next after a check changed.
  void ShowCheckedCount(TTableGrid& itemGrid);

  // Share of a level's list: its report on the clipboard and the notice
  // with word + " table copied to clipboard"; an export hides the window,
  // runs prepare, asks for the file ("Export selected " + titleWord + " to
  // Excel", proposed fileWord + " Report.xlsx"), writes the list and opens
  // the written file. The window is shown again on every way out.
  void CopyList(const TSimpleTerritoryList& list, const QString& word);
  void CopyList(const std::vector<TDistrict*>& list, const QString& word);
  void CopyList(const std::vector<TRegion*>& list, const QString& word);
  void ExportList(const TSimpleTerritoryList& list, const QString& titleWord, const QString& fileWord,
                  const std::function<void()>& prepare = {});
  void ExportList(const std::vector<TDistrict*>& list, const QString& titleWord, const QString& fileWord,
                  const std::function<void()>& prepare = {});
  void ExportList(const std::vector<TRegion*>& list, const QString& titleWord, const QString& fileWord,
                  const std::function<void()>& prepare = {});

  // The member grids end with a total row (a floating footer); without it
  // the last data row has a solid border.
  bool fMemberTotals = true;
  TProject* fProject = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  // RunOptimizer unless replaced.
  TOnOptimize fOnOptimize;
  TSalesForceAlignment* fAlignment = nullptr;
  TMapSelection* fSelection = nullptr;
  TOnRefreshDisplay fOnRefreshDisplay;
  TPreferences* fPreferences = nullptr;
  std::vector<TZipcode*> fZipList;
  std::vector<TAccount*> fAccountList;
  std::unique_ptr<TCommandRegistry> fCommands;

  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

private:
  class TFrameGridEvents;
  friend class TFrameGridEvents;

  void BuildControls();
  void BuildCommands();
  void SetCaptions();
  void SaveAndClose();
  // copy runs once the reports were reset, and takes its report afresh.
  void CopyReport(const std::function<void(reports::TProjectReports& reports, const TColorStyle& style)>& copy,
                  const QString& word);
  // reset: the reports are reset once the file is chosen.
  void ExportReport(const QString& titleWord, const QString& fileWord, const std::function<void()>& prepare, bool reset,
                    const std::function<bool(reports::TProjectReports& reports, const QString& fileName,
                                             const TColorStyle& style)>& write);
  template <class TList> void CopyLevelList(const TList& list, const QString& word);
  template <class TList>
  void ExportLevelList(const TList& list, const QString& titleWord, const QString& fileWord,
                       const std::function<void()>& prepare);
  void CopyAccounts();
  void CopyZipcodes();
  void ExportAccounts();
  void ExportZipcodes();
  void CustomExport();

  // zip-code grid
  void SortZipcodeData();
  QString ZipCellText(int aCol, int aRow) const;
  void ZipClickCell(int aCol, int aRow);
  void ZipCellColor(int aCol, int aRow, TGridCellLook& look);
  Qt::Alignment ZipAlignment(int aCol, int aRow) const;

  // account grid
  void BuildAccountColumns();
  void SetupAccountGrid();
  int MemberRows(std::size_t items) const { return int(items) + (fMemberTotals ? 3 : 2); }
  void SortAccountData();
  void SortAccountList(int type, int index, bool ascending);
  int AccountSortColumn() const;
  QString AccountCellText(int aCol, int aRow) const;
  void AccountClickCell(int aCol, int aRow);
  void AccountCellColor(int aCol, int aRow, TGridCellLook& look);
  Qt::Alignment AccountAlignment(int aCol, int aRow) const;
  void AccountColumnSized(int aCol, int width);
  void ToggleView(const QString& id);

  QString fFormName;
  QString fFormSizeFile;
  bool fClosed = false;
  TTableIcon fZipIcon, fAccountIcon;
  TMapQueryAccountColumnType fZipcodeSortType = ctNone;
  bool fZipcodeSortAscending = false;
  int fZipcodeSortIndex = 0;
  std::vector<TColumnRecord> fColumnType;
  // Counts the window's own changes (edits and checks).
  mutable std::uint64_t fChangeStamp = 0;
  struct TAccountSortMemo {
    std::uint64_t fStamp = ~std::uint64_t(0);
    int fType = -1, fIndex = 0;
    bool fAscending = true;
    std::vector<TAccount*> fBuilt, fSorted;
  };
  TAccountSortMemo fAccountSortMemo;

  TTableGrid* fZipGrid = nullptr;
  TTableGrid* fAccountGrid = nullptr;
  std::unique_ptr<TFrameGridEvents> fZipEvents, fAccountEvents;
  QStackedWidget* fPageControl = nullptr;
  QTabWidget* fDataPageControl = nullptr;
  QWidget* fZipPage = nullptr;
  QWidget* fAccountPage = nullptr;
  QGridLayout* fActionsLayout = nullptr;
  QPushButton* fbtnBack = nullptr;
  QPushButton* fbtnNext = nullptr;
  QPushButton* fbtnClose = nullptr;
  QToolButton* fbtnShare = nullptr;
  QToolButton* fbtnView = nullptr;
};
