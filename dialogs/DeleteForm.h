/*
 * Declares a five-page wizard: scope, data series, accounts, personnel and confirmation. The
 * choices have no fields of their own; they live in the check boxes, the tree and the list, so the
 * widgets are the only record of what is ticked. Territories, districts and regions share one
 * index, 0 to 2, across the arrays of level boxes, and the roles have a similar index of their
 * own. The public accessors hand out the widgets themselves, so a caller can read or change a
 * choice exactly as the user would.
 */
#pragma once
#include "widgets/WizardForm.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class TCommandCenter;
class TSalesForceAlignment;

// "Batch Delete": removes in one run the accounts of chosen segments, chosen
// data series, all or only the empty territories, districts and regions, and
// the people of chosen roles. Data series go at once and cannot be undone;
// everything else is one undo step.
class TDeleteForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TDeleteForm(QWidget* parent = nullptr);

  // Fills the pages without showing the window.
  void Prepare(TSalesForceAlignment& alignment, TCommandCenter& commandCenter);
  void Execute(TSalesForceAlignment& alignment, TCommandCenter& commandCenter);
  // What Finish does.
  void DoDelete();
  void ShowConfirmation();

  TWizardPage* wpScope() const { return fwpScope; }
  TWizardPage* wpDataSeries() const { return fwpDataSeries; }
  TWizardPage* wpAccounts() const { return fwpAccounts; }
  TWizardPage* wpPersonnel() const { return fwpPersonnel; }
  TWizardPage* wpConfirmation() const { return fwpConfirmation; }
  QCheckBox* cbxAccounts() const { return fcbxAccounts; }
  QCheckBox* cbxPersonnel() const { return fcbxPersonnel; }
  QCheckBox* cbxDataSeries() const { return fcbxDataSeries; }
  QCheckBox* cbxTerritories() const { return fcbxLevel[0]; }
  QCheckBox* cbxDistricts() const { return fcbxLevel[1]; }
  QCheckBox* cbxRegions() const { return fcbxLevel[2]; }
  // Uses the same index as the level box it narrows: districts are fcbxLevel[1] and
  // fcbxOnlyEmpty[1]. Reordering one array without the other would pair a level with the wrong
  // restriction.
  QCheckBox* cbxOnlyEmptyTerritories() const { return fcbxOnlyEmpty[0]; }
  QCheckBox* cbxOnlyEmptyDistricts() const { return fcbxOnlyEmpty[1]; }
  QCheckBox* cbxOnlyEmptyRegions() const { return fcbxOnlyEmpty[2]; }
  QTreeWidget* tvDataSeries() const { return ftvDataSeries; }
  QPushButton* btnSelectNoData() const { return fbtnSelectNoData; }
  QPushButton* btnSelectAllData() const { return fbtnSelectAllData; }
  QListWidget* cxlSegments() const { return fcxlSegments; }
  QPushButton* btnSelectNoSegments() const { return fbtnSelectNoSegments; }
  QPushButton* btnSelectAllSegments() const { return fbtnSelectAllSegments; }
  // Roles have their own order, 0 reps, 1 district managers, 2 regional managers.
  QCheckBox* cbxReps() const { return fcbxRole[0]; }
  QCheckBox* cbxDistrictManagers() const { return fcbxRole[1]; }
  QCheckBox* cbxRegionalManagers() const { return fcbxRole[2]; }
  QCheckBox* cbxOnlyUnassigned() const { return fcbxOnlyUnassigned; }
  // Confirmation line 0..5: data series, accounts, personnel, territories,
  // districts, regions.
  QLabel* ConfirmationCaption(int line) const { return flbCaption[line]; }
  QLabel* ConfirmationCount(int line) const { return flbCount[line]; }

private:
  void SetCaptions();
  void InitializePages();
  void FillDataSeries();
  void FillSegments();
  void LevelsChanged();
  void UpdateNextButton();
  bool CanNext(bool byDefault) const;
  int TickedDataSeries() const;
  int TickedSegments() const;
  int EmptyCount(int level) const;
  int LevelCount(int level) const;

  // Both start as null and are plain pointers; the class declares no destructor, so they are not
  // deleted with the form.
  TSalesForceAlignment* fAlignment = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  // From here on the pointers have no initial value, so the constructor has to assign each one
  // before an accessor is called.
  TWizardPage* fwpScope;
  TWizardPage* fwpDataSeries;
  TWizardPage* fwpAccounts;
  TWizardPage* fwpPersonnel;
  TWizardPage* fwpConfirmation;
  QCheckBox* fcbxAccounts;
  QCheckBox* fcbxPersonnel;
  QCheckBox* fcbxDataSeries;
  QCheckBox* fcbxLevel[3];
  QCheckBox* fcbxOnlyEmpty[3];
  QTreeWidget* ftvDataSeries;
  QPushButton* fbtnSelectNoData;
  QPushButton* fbtnSelectAllData;
  QListWidget* fcxlSegments;
  QPushButton* fbtnSelectNoSegments;
  QPushButton* fbtnSelectAllSegments;
  QCheckBox* fcbxRole[3];
  QCheckBox* fcbxOnlyUnassigned;
  QLabel* flbCaption[6];
  QLabel* flbCount[6];
};
