#pragma once
// The data-load wizard: sheet and header row, the mapping trees, job titles,
// merge choices, the summary and the import with its result workbooks, on
// one data-load engine.

#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

#include "widgets/WizardForm.h"
#include "geography/ColumnMapping.h"
#include "geography/DataLoad.h"
#include "project/Project.h"
#include "views/TableGrid.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QTabBar;
class TBaseGeographyList;
class TCountryBaseGeography;
class TPreferences;
class TProject;
class TTableGridWidget;

// A tree of the mapping page: drags its selected nodes, and hands drops to
// the mapping (the source tree's selection travels).
class TMappingTreeView : public QTreeView {
  Q_OBJECT

public:
  TMappingTreeView(TColumnMapping& mapping, bool typeTree, QWidget* parent);
  std::vector<QStandardItem*> SelectedNodes() const;
  // Run after a drop changed the mapping.
  std::function<void()> fOnDropped;

protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  bool Accepts(QDropEvent* event, QStandardItem** target) const;
  QStandardItemModel& Model() const;

  TColumnMapping& fMapping;
  bool fTypeTree;
};

// A job-title list: takes drags from the other two lists only.
class TJobTitleList;

class TDataLoadForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TDataLoadForm(QWidget* parent = nullptr);
  ~TDataLoadForm() override;

  // Runs the wizard on the file. Returns the new project when the import
  // started one on another base geography (the caller swaps it in), else
  // nullptr: xProject is the project, changed when Imported(). A file that
  // cannot be opened shows "Could not open file" and returns at once.
  // saveBeforeNew runs the window's Save before an import that starts a
  // new project over a dirty one; false ends the import before it begins.
  std::unique_ptr<TProject> Execute(TProject* xProject, const QString& xFileName,
                                    const TPreferences* xPreferences, std::function<bool()> saveBeforeNew = {});
  // Opens the engine and fills the pages without showing the window (what
  // Execute does before exec); false when the file cannot be opened.
  bool Prepare(TProject* xProject, const QString& xFileName, const TPreferences* xPreferences,
               std::function<bool()> saveBeforeNew = {});
  // The project the engine imported into (the new one while it is held).
  TProject* ImportedProject() const;
  std::unique_ptr<TProject> TakeNewProject() { return std::move(fNewProject); }
  // Whether an import ran (completely or not).
  bool Imported() const { return fImported; }

  TLoadDataEvent* DataLoad() const { return fDataLoad.get(); }
  TColumnMapping* Mapping() const { return fMapping.get(); }

  // The pages.
  TWizardPage* tsRowSheet() const { return ftsRowSheet; }
  TWizardPage* tsAssignData() const { return ftsAssignData; }
  TWizardPage* tsRepJobTitles() const { return ftsRepJobTitles; }
  TWizardPage* tsDataMerge() const { return ftsDataMerge; }
  TWizardPage* tsConfirm() const { return ftsConfirm; }
  TWizardPage* tsProcess() const { return ftsProcess; }
  QTabBar* TabSet() const { return fTabSet; }
  TTableGrid& RawDataGrid() const { return *fRawGrid; }
  TTableGrid& MergeGrid() const { return *fMergeGrid; }
  QListWidget* tvReps() const;
  QListWidget* tvDistrictManagers() const;
  QListWidget* tvRegionManagers() const;
  // Moves the selected titles of one list to another, as a drop does.
  void MoveJobTitles(QListWidget* from, QListWidget* to);
  QCheckBox* cbxUseExistingBaseGeography() const { return fcbxUseExisting; }
  QComboBox* cbxCountry() const { return fcbxCountry; }
  QComboBox* cbxBaseGeography() const { return fcbxBaseGeography; }
  // The value label of a summary row ("Record Count:", "Segments:", ...)
  // and the duplicate text beside it.
  QLabel* SummaryValue(const QString& caption) const;
  QLabel* SummaryDuplicates(const QString& caption) const;
  QLabel* lbAccountWarning() const { return flbWarning; }
  QLabel* lbTask() const { return flbTask; }
  QProgressBar* ProgressBar() const { return fProgress; }
  QLabel* lbErrorCount() const { return flbErrorCount; }
  QLabel* lbRetiredCount() const { return flbRetiredCount; }
  QPushButton* btnErrorReport() const { return fbtnErrorReport; }
  QPushButton* btnRetiredReport() const { return fbtnRetiredReport; }
  // The rows left out, with their column, value and reason, once imported.
  TTableGrid& ErrorGrid() const { return *fErrorGrid; }
  QWidget* ErrorGridWidget() const { return fErrorGridWidget; }
  QTimer& Timer() { return fTimer; }
  // The balloon's last title and text.
  const QString& BalloonText() const { return fBalloonText; }

  void btnNextClick();
  void btnBackClick();
  void btnErrorReportClick();
  void btnRetiredReportClick();
  // A click on a raw-data cell (grid coordinates).
  void RawDataGridClickCell(int aCol, int aRow);

protected:
  // The balloon goes when the window moves or changes size.
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  class TRawEvents;
  class TMergeEvents;
  friend class TRawEvents;
  friend class TMergeEvents;

  void BuildPages();
  void FillSheetTabs();
  void FillRawDataGrid();
  void TabSetChange(int index);
  void SetLevelCaptions();
  void FillCountries();
  void CountryChanged();
  void BaseGeographyChanged();
  void UseExistingChanged();
  void FillJobTitles();
  void FillMergeGrid();
  void FillSummary();
  void RunImport();
  void ShowResults();
  void FillErrorGrid();
  void LoadProgress(const QString& task, double progress);
  void ShowBalloon(const QString& title, const QString& text);
  void TimerTimer();
  void Go(TWizardPage* page);
  bool JobTitleRoute() const;
  void SaveReport(bool errors);
  void Refresh();

  TProject* fProject = nullptr;
  const TPreferences* fPreferences = nullptr;
  QString fFileName;
  std::function<bool()> fSaveBeforeNew;
  std::unique_ptr<TBaseGeographyList> fBaseGeography;
  std::unique_ptr<TLoadDataEvent> fDataLoad;
  std::unique_ptr<TColumnMapping> fMapping;
  std::unique_ptr<TProject> fNewProject;
  QString fOldWorkSheet;
  std::int32_t fOldHeader = 0;
  bool fImported = false;
  bool fRunning = false;
  bool fBackEnabled = true, fNextEnabled = true, fCancelEnabled = true;
  QString fBalloonText;
  QTimer fTimer;

  TWizardPage* ftsRowSheet = nullptr;
  TWizardPage* ftsAssignData = nullptr;
  TWizardPage* ftsRepJobTitles = nullptr;
  TWizardPage* ftsDataMerge = nullptr;
  TWizardPage* ftsConfirm = nullptr;
  TWizardPage* ftsProcess = nullptr;
  QTabBar* fTabSet = nullptr;
  TTableGrid* fRawGrid = nullptr;
  TTableGrid* fMergeGrid = nullptr;
  std::unique_ptr<TRawEvents> fRawEvents;
  std::unique_ptr<TMergeEvents> fMergeEvents;
  TMappingTreeView* fColumnView = nullptr;
  TMappingTreeView* fTypeView = nullptr;
  TJobTitleList* fLists[3] = {};
  QLabel* fListCaptions[3] = {};
  std::map<QString, QLabel*> fCaptions, fValues, fDuplicates;
  QLabel* flbWarning = nullptr;
  QCheckBox* fcbxUseExisting = nullptr;
  QComboBox* fcbxCountry = nullptr;
  QComboBox* fcbxBaseGeography = nullptr;
  std::vector<TCountryBaseGeography*> fCountries;
  QLabel* flbTask = nullptr;
  QProgressBar* fProgress = nullptr;
  QLabel* flbErrors = nullptr;
  QLabel* flbErrorCount = nullptr;
  QLabel* flbRetired = nullptr;
  QLabel* flbRetiredCount = nullptr;
  QPushButton* fbtnErrorReport = nullptr;
  QPushButton* fbtnRetiredReport = nullptr;
  TTableGrid* fErrorGrid = nullptr;
  QWidget* fErrorGridWidget = nullptr;
};

// The confirmation page's texts.
QString FormatCountOrDash(std::int64_t value);
// "  3 duplicates (2.9%)"; empty for none.
QString DuplicateText(std::int32_t duplicates, std::int32_t count);
QString SegmentText(std::int32_t segments);
