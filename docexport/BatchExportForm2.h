#pragma once
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/WizardForm.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidgetItem;
class TBatchExport;
class TCustomView;
class TDistrictMapView;
class TProject;
class TRegionMapView;
class TSalesForceAlignment;
class TScopeTree;
class TTerritoryMapView;

// The "Batch Export" wizard: outputs, PDF options, scope, folder structure
// and name affixes, then the run on a worker thread with progress, elapsed
// and remaining time; the wizard closes itself when the run ends.
class TBatchExportForm2 : public TWizardForm {
  Q_OBJECT

public:
  explicit TBatchExportForm2(QWidget* parent = nullptr);
  ~TBatchExportForm2() override;

  // Setup, the modal wizard, then the settings saved (a failure is reported
  // through the prompts) and the views made for the wizard freed.
  static void Execute(const QString& xFolder, TProject* xProject, QWidget* parent = nullptr);
  // The main window's command: the folder, its checks, then the wizard; an
  // exception that leaves the wizard is shown as "Cannot write to folder!".
  static void RunCommand(TProject* xProject, QWidget* parent);

  // Finds or makes the views, creates the batch export on the folder and
  // fills the pages; the first page becomes current.
  void Setup(const QString& xFolder, TProject* xProject);
  // Saves the settings; a failure is reported once through the prompts.
  void SaveSettings();

  TBatchExport* BatchExport() const { return fBatchExport.get(); }
  TTerritoryMapView* TerritoryMapView() const { return fTerritoryMapView; }
  TScopeTree* tvScope() const { return ftvScope; }
  TWizardPage* wpItems() const { return fwpItems; }
  TWizardPage* wpPDFOptions() const { return fwpPDFOptions; }
  TWizardPage* wpScope() const { return fwpScope; }
  TWizardPage* wpOrganize() const { return fwpOrganize; }
  TWizardPage* wpPrefixSuffix() const { return fwpPrefixSuffix; }
  TWizardPage* wpProgress() const { return fwpProgress; }
  // True while a run is going.
  bool RunActive() const { return fRunActive; }
  // Copies the pages into the batch export.
  void ApplyChoices();

Q_SIGNALS:
  // Posted by the run's thread, received on the GUI thread.
  void ProgressPosted(QString caption, double fraction);

private:
  void BuildPages();
  void FillScope();
  void UpdateButtonsOfPage();
  bool PageChanging(int from, int to);
  void PageEntered(int index);
  bool ButtonClicked(TWizardButton button);
  void StartRun();
  void RunFinished();
  void ShowProgress(const QString& caption, double fraction);
  void TimerTimer();
  bool EnsureFileClosedOnGui(const QString& fileName);
  // Runs the work on the GUI thread and waits for it.
  void RunOnGui(const std::function<void()>& work);
  bool AnyOutput() const;

  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TTerritoryMapView* fTerritoryMapView = nullptr;
  TDistrictMapView* fDistrictMapView = nullptr;
  TRegionMapView* fRegionMapView = nullptr;
  std::vector<std::unique_ptr<TCustomView>> fOwnViews;
  std::unique_ptr<TBatchExport> fBatchExport;
  bool fInches = true;
  QString fpptxTemplate;
  double fCompleted = 0;
  QElapsedTimer fStopWatch;
  QTimer* fTimer = nullptr;
  QFutureWatcher<void> fWatcher;
  QString fRunError;
  bool fRunActive = false;
  bool fSettingsReported = false;

  TWizardPage* fwpItems = nullptr;
  TWizardPage* fwpPDFOptions = nullptr;
  TWizardPage* fwpScope = nullptr;
  TWizardPage* fwpOrganize = nullptr;
  TWizardPage* fwpPrefixSuffix = nullptr;
  TWizardPage* fwpProgress = nullptr;
  QCheckBox* fcbxAlignmentPacks = nullptr;
  QCheckBox* fcbxPowerPoint = nullptr;
  QCheckBox* fcbxPDFMaps = nullptr;
  QCheckBox* fcbxPGN = nullptr;
  QSpinBox* fseHeight = nullptr;
  QSpinBox* fseWidth = nullptr;
  QLabel* flbHeight = nullptr;
  QLabel* flbWidth = nullptr;
  QComboBox* fcbPaperSize = nullptr;
  QComboBox* fcbPaperOrientation = nullptr;
  QComboBox* fcbMargins = nullptr;
  QComboBox* fcbResolution = nullptr;
  QComboBox* fcbTextDensity = nullptr;
  QDoubleSpinBox* fseTitleSize = nullptr;
  TScopeTree* ftvScope = nullptr;
  QRadioButton* frbThreeTier = nullptr;
  QRadioButton* frbTwoTier = nullptr;
  QRadioButton* frbOneTier = nullptr;
  QLineEdit* ftePrefix = nullptr;
  QLineEdit* fteSuffix = nullptr;
  QProgressBar* fpbProgress = nullptr;
  QLabel* flbProgress = nullptr;
  QLabel* flbTimeTaken = nullptr;
  QLabel* flbRemainingTime = nullptr;
};
