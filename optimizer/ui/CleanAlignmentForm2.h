#pragma once
// The clean-up wizard: the tasks, the territories they apply to and each
// task's options; Finish runs the chosen passes inside one compound action
// of the command center, so the whole clean-up is one step of undo history.

#include <exception>
#include <memory>
#include <vector>

#include "widgets/WizardForm.h"
#include "model/Territory.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TAccount;
class TCleanAlignment;
class TCommandCenter;
class TSalesForceAlignment;
class TScopeTree;
class TZipcode;

class TCleanAlignmentForm2 : public TWizardForm {
  Q_OBJECT

public:
  explicit TCleanAlignmentForm2(QWidget* parent = nullptr);
  ~TCleanAlignmentForm2() override;

  // Fills the window for the command center's alignment and shows it
  // modally; returns when it has closed. An error of the clean-up is raised
  // here, after the window closed.
  void Execute(TCommandCenter& commandCenter);
  // The filling Execute does before showing the window.
  void Setup(TCommandCenter& commandCenter);

  // Whether the active page lets the wizard go on (Next, and Finish).
  bool PageComplete() const;
  // The error the last run raised, if any.
  std::exception_ptr RunError() const { return fRunError; }

  TWizardPage* wpTasks() const { return fwpTasks; }
  TWizardPage* wpScope() const { return fwpScope; }
  TWizardPage* wpUnassignedZipcodes() const { return fwpUnassignedZipcodes; }
  TWizardPage* wpOverrides() const { return fwpOverrides; }
  TWizardPage* wpIncontiguous() const { return fwpIncontiguous; }
  QCheckBox* cbxUnassignedZips() const { return fcbxUnassignedZips; }
  QCheckBox* cbxUnassignedAccounts() const { return fcbxUnassignedAccounts; }
  QCheckBox* cbxResetOverrride() const { return fcbxResetOverrride; }
  QCheckBox* cbxIncontiguous() const { return fcbxIncontiguous; }
  TScopeTree* tvScope() const { return ftvScope; }
  QPushButton* btnSelectAll() const { return fbtnSelectAll; }
  QPushButton* btnSelectNone() const { return fbtnSelectNone; }
  QRadioButton* rbZipcodeAutomatic() const { return frbZipcodeAutomatic; }
  QRadioButton* rbAccountCount() const { return frbAccountCount; }
  QRadioButton* rbClosestTerritory() const { return frbClosestTerritory; }
  QRadioButton* rbPointZips() const { return frbPointZips; }
  QSpinBox* seDistance1() const { return fseDistance1; }
  QSpinBox* seDistance2() const { return fseDistance2; }
  QComboBox* cbSegment() const { return fcbSegment; }
  QCheckBox* cbxGains() const { return fcbxGains; }
  QCheckBox* cbxResetLoses() const { return fcbxResetLoses; }
  QDoubleSpinBox* seArea() const { return fseArea; }

  // The clean-up of the last run with its settings; nullptr before.
  const TCleanAlignment* CleanUp() const { return fCleanUp.get(); }
  // The lists the last run handed to the clean-up.
  const TSimpleTerritoryList& TerritoryList() const { return fTerritoryList; }
  const std::vector<TZipcode*>& ZipcodeList() const { return fZipcodeList; }
  const std::vector<TAccount*>& AccountList() const { return fAccountList; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetupControls();
  void FillScopeTree();
  void DoButtons();
  void ShowPages();
  void RuleClicked();
  void BuildLists();
  void RunCleanUp();

  TCommandCenter* fCommandCenter = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TSimpleTerritoryList fTerritoryList;
  std::vector<TZipcode*> fZipcodeList;
  std::vector<TAccount*> fAccountList;
  std::unique_ptr<TCleanAlignment> fCleanUp;
  std::exception_ptr fRunError;

  TWizardPage* fwpTasks;
  TWizardPage* fwpScope;
  TWizardPage* fwpUnassignedZipcodes;
  TWizardPage* fwpOverrides;
  TWizardPage* fwpIncontiguous;
  QCheckBox* fcbxUnassignedZips;
  QCheckBox* fcbxUnassignedAccounts;
  QCheckBox* fcbxResetOverrride;
  QCheckBox* fcbxIncontiguous;
  TScopeTree* ftvScope;
  QPushButton* fbtnSelectAll;
  QPushButton* fbtnSelectNone;
  QPushButton* fbtnExpand;
  QPushButton* fbtnCollapse;
  QRadioButton* frbZipcodeAutomatic;
  QRadioButton* frbAccountCount;
  QRadioButton* frbClosestTerritory;
  QRadioButton* frbPointZips;
  QSpinBox* fseDistance1;
  QSpinBox* fseDistance2;
  QComboBox* fcbSegment;
  QCheckBox* fcbxGains;
  QCheckBox* fcbxResetLoses;
  QDoubleSpinBox* fseArea;
};
