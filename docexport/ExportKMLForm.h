#pragma once
#include <QString>
#include <memory>

#include "widgets/WizardForm.h"
#include "export/KMLExport.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TProject;
class TSalesForceAlignment;

// The wizard "Export As KML / KMZ File": what to export, which of each kind,
// the data and account types to include and the options, every choice
// handed to the export at once; the last page runs the export with progress.
// It answers the export's questions for file names and folders.
class TExportKMLForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TExportKMLForm(QWidget* parent = nullptr);
  ~TExportKMLForm() override;

  // Prepare, then the window modally; the export is freed afterwards.
  void Execute(TProject& project);
  // Creates the export on the project (it loads the saved choices), puts
  // the vocabulary into the captions, builds the data tree, fills the
  // options and the kind boxes and shows the first page.
  void Prepare(TProject& project);

  // The export's questions.
  bool GetFileName(const QString& title, QString& destination, bool compress);
  bool GetFolder(const QString& title, QString& destination);

  // A click on a kind box of the first page.
  void KindClick();
  // A click on a territory choice.
  void TerritoryChoiceClick(QRadioButton* button);

  TKMLExport* KML() const { return fKML.get(); }
  // Set when the last run failed; the wizard then waits to be closed.
  bool ExportFailed() const { return fExportFailed; }

  TWizardPage* wpWhatToExport() const { return fwpWhatToExport; }
  TWizardPage* wpTerritories() const { return fwpTerritories; }
  TWizardPage* wpDistricts() const { return fwpDistricts; }
  TWizardPage* wpRegions() const { return fwpRegions; }
  TWizardPage* wpAccounts() const { return fwpAccounts; }
  TWizardPage* wpReps() const { return fwpReps; }
  TWizardPage* wpData() const { return fwpData; }
  TWizardPage* wpOptions() const { return fwpOptions; }
  TWizardPage* wpProgress() const { return fwpProgress; }

  QCheckBox* cbxTerritories() const { return fcbxTerritories; }
  QCheckBox* cbxDistricts() const { return fcbxDistricts; }
  QCheckBox* cbxRegions() const { return fcbxRegions; }
  QCheckBox* cbxAccounts() const { return fcbxAccounts; }
  QCheckBox* cbxReps() const { return fcbxReps; }
  QRadioButton* rbAllTerritories() const { return frbAllTerritories; }
  QRadioButton* rbAllVisibleTerritories() const { return frbAllVisibleTerritories; }
  QRadioButton* rbTerritoriesByDistrict() const { return frbTerritoriesByDistrict; }
  QRadioButton* rbTerritoryByDistrictFolder() const { return frbTerritoryByDistrictFolder; }
  QRadioButton* rbBatchTerritory() const { return frbBatchTerritory; }
  QRadioButton* rbAllDistricts() const { return frbAllDistricts; }
  QRadioButton* rbVisibleDistricts() const { return frbVisibleDistricts; }
  QRadioButton* rbAllRegions() const { return frbAllRegions; }
  QRadioButton* rbVisibleRegions() const { return frbVisibleRegions; }
  QRadioButton* rbAllAccounts() const { return frbAllAccounts; }
  QRadioButton* rbAccountsOnlyExportTerritories() const { return frbAccountsOnlyExportTerritories; }
  QRadioButton* rbOnlyVisibleAccounts() const { return frbOnlyVisibleAccounts; }
  QCheckBox* cbxOnePerSegment() const { return fcbxOnePerSegment; }
  QRadioButton* rbAllReps() const { return frbAllReps; }
  QRadioButton* rbOnlyRelevantReps() const { return frbOnlyRelevantReps; }
  QTreeWidget* ctvData() const { return fctvData; }
  QSpinBox* seOpacity() const { return fseOpacity; }
  QSpinBox* seAccuracy() const { return fseAccuracy; }
  QSpinBox* seBorderWidth() const { return fseBorderWidth; }
  QCheckBox* cbxZip() const { return fcbxZip; }
  QCheckBox* cbxGeneralize() const { return fcbxGeneralize; }
  QProgressBar* pbProgress() const { return fpbProgress; }
  QLabel* lbProgress() const { return flbProgress; }

private:
  void BuildCaptions();
  void BuildDataTree();
  void FillOptions();
  void PageEntering(int index);
  void ProgressEntered();
  void RunExport();
  void Progress(const QString& caption, double fraction);
  void DataItemChanged(QTreeWidgetItem* item);
  bool AnyKind() const;
  void FollowKinds();
  void SelectScope(QRadioButton* const* buttons, int count, TBoundaryScope scope);

  std::unique_ptr<TKMLExport> fKML;
  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  bool fRunning = false;
  bool fExportFailed = false;

  TWizardPage* fwpWhatToExport;
  TWizardPage* fwpTerritories;
  TWizardPage* fwpDistricts;
  TWizardPage* fwpRegions;
  TWizardPage* fwpAccounts;
  TWizardPage* fwpReps;
  TWizardPage* fwpData;
  TWizardPage* fwpOptions;
  TWizardPage* fwpProgress;

  QCheckBox* fcbxTerritories;
  QCheckBox* fcbxDistricts;
  QCheckBox* fcbxRegions;
  QCheckBox* fcbxAccounts;
  QCheckBox* fcbxReps;
  QRadioButton* frbAllTerritories;
  QRadioButton* frbAllVisibleTerritories;
  QRadioButton* frbTerritoriesByDistrict;
  QRadioButton* frbTerritoryByDistrictFolder;
  QRadioButton* frbBatchTerritory;
  QRadioButton* frbAllDistricts;
  QRadioButton* frbVisibleDistricts;
  QRadioButton* frbAllRegions;
  QRadioButton* frbVisibleRegions;
  QRadioButton* frbAllAccounts;
  QRadioButton* frbAccountsOnlyExportTerritories;
  QRadioButton* frbOnlyVisibleAccounts;
  QCheckBox* fcbxOnePerSegment;
  QRadioButton* frbAllReps;
  QRadioButton* frbOnlyRelevantReps;
  QTreeWidget* fctvData;
  QSpinBox* fseOpacity;
  QSpinBox* fseAccuracy;
  QSpinBox* fseBorderWidth;
  QCheckBox* fcbxZip;
  QCheckBox* fcbxGeneralize;
  QProgressBar* fpbProgress;
  QLabel* flbProgress;
  QTreeWidgetItem* fDataNode = nullptr;
  QTreeWidgetItem* fSegmentsNode = nullptr;
  QTreeWidgetItem* fTotalNode = nullptr;
};
