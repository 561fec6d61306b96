#pragma once
// "Import Third Party Data": the series of the geography's provider data
// files as a tree of check boxes; the ticked ones are imported as new
// zip-code series with a progress bar.

#include <memory>
#include <vector>

#include "widgets/WizardForm.h"
#include "geography/DemographicDataFile.h"

class QLabel;
class QProgressBar;
class TStateTree;
class QTreeWidgetItem;
class TPreferences;
class TProject;

class TImportThirdPartyJSONDataForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TImportThirdPartyJSONDataForm(QWidget* parent = nullptr);
  ~TImportThirdPartyJSONDataForm() override;

  // Lists the files, shows the dialog modally and tells whether an import
  // ran. A file that cannot be read is reported and the dialog does not
  // open.
  bool Execute(TProject& aProject, const TPreferences* aPreferences);
  // Execute without the modal loop: false when a file could not be read.
  bool Prepare(TProject& aProject, const TPreferences* aPreferences);
  bool OK() const { return fOK; }

  TStateTree* DataTree() const { return fTree; }
  // A press on a series' check box: ticks or unticks it.
  void ToggleSeries(QTreeWidgetItem* item);
  QLabel* lbProgress() const { return flbProgress; }
  QProgressBar* ProgressBar() const { return fProgressBar; }
  TWizardPage* wpSelectData() const { return fwpSelectData; }
  TWizardPage* wpProgress() const { return fwpProgress; }
  const std::vector<std::unique_ptr<TDemographicDataFile>>& DataFileList() const { return fDataFileList; }
  // Every bar position the import reported, in order.
  const std::vector<int>& ProgressPositions() const { return fPositions; }

private:
  void ListDataFiles();
  void FillDataList();
  int CheckedCount() const;
  std::vector<QTreeWidgetItem*> CheckedItems() const;
  void ImportCheckedSeries();
  void ImportProgress(const QString& task, double progress);

  bool fOK = false;
  bool fImporting = false;
  TProject* fProject = nullptr;
  const TPreferences* fPreferences = nullptr;
  std::vector<std::unique_ptr<TDemographicDataFile>> fDataFileList;
  double fBasePosition = 0;
  double fTaskWidth = 1;
  std::vector<int> fPositions;
  TWizardPage* fwpSelectData = nullptr;
  TWizardPage* fwpProgress = nullptr;
  TStateTree* fTree = nullptr;
  QLabel* flbProgress = nullptr;
  QProgressBar* fProgressBar = nullptr;
};
