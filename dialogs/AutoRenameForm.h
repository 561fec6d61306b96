/*
 * Declares a wizard dialog for renumbering and renaming the areas of a sales force alignment. The
 * region, district and territory ID pages share one widget layout and sit in an array indexed by
 * level, while the scope, type, territory name and direction pages have members of their own.
 * Callers hand the settings to Prepare or a project to Execute, the pages work on an owned
 * TAutoRename, and DoFinish carries the result out. The getters expose the widgets themselves, so
 * code can drive the pages without showing the window.
 */
#pragma once
#include <memory>

#include "widgets/WizardForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TAutoRename;
class TCityList;
class TCommandCenter;
class TProject;
class TSalesForceAlignment;
class TScopeTree;

// "Batch Rename": renumbers the IDs of regions, districts and territories
// and renames territories for the scope ticked in the tree, on a working
// copy of the project's settings. Finish applies the batch as one undo step
// and copies the settings back.
class TAutoRenameForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TAutoRenameForm(QWidget* parent = nullptr);
  // Declared rather than left implicit, because fAutoRename points to a type that is incomplete in
  // this header and deleting it needs the full definition.
  ~TAutoRenameForm() override;

  // Fills the pages from the settings without showing the window; Finish
  // copies the working copy back into them.
  void Prepare(TSalesForceAlignment& alignment, TAutoRename& settings, const TCityList* cities,
               TCommandCenter& commandCenter);
  void Execute(TProject& project, TCommandCenter& commandCenter);
  // What Finish does.
  void DoFinish();

  // The form keeps ownership. The pointer is null until a working copy exists and is good at most
  // as long as the form lives.
  TAutoRename* AutoRename() const { return fAutoRename.get(); }

  TWizardPage* wpScope() const { return fwpScope; }
  TWizardPage* wpType() const { return fwpType; }
  TWizardPage* wpRegions() const { return fLevel[kRegion].fPage; }
  TWizardPage* wpDistricts() const { return fLevel[kDistrict].fPage; }
  TWizardPage* wpTerritory() const { return fLevel[kTerritory].fPage; }
  TWizardPage* wpTerritoryName() const { return fwpTerritoryName; }
  TWizardPage* wpDirection() const { return fwpDirection; }
  TScopeTree* tvScope() const { return ftvScope; }
  QPushButton* btnSelectNone() const { return fbtnSelectNone; }
  QPushButton* btnSelectAll() const { return fbtnSelectAll; }
  // The type boxes run territory IDs, territory names, district IDs, region IDs, so a box index is
  // not a level index: regions are box 3 but level 0.
  QCheckBox* cbxTerritoryIDs() const { return fcbxType[0]; }
  QCheckBox* cbxTerritoryNames() const { return fcbxType[1]; }
  QCheckBox* cbxDistrictIDs() const { return fcbxType[2]; }
  QCheckBox* cbxRegionIDs() const { return fcbxType[3]; }
  QLineEdit* teRegionPrefix() const { return fLevel[kRegion].fPrefix; }
  QSpinBox* seRegionDigits() const { return fLevel[kRegion].fDigits; }
  QSpinBox* seRegionStart() const { return fLevel[kRegion].fStart; }
  QLineEdit* teDistrictPrefix() const { return fLevel[kDistrict].fPrefix; }
  QSpinBox* seDistrictDigits() const { return fLevel[kDistrict].fDigits; }
  QSpinBox* seDistrictStartNumber() const { return fLevel[kDistrict].fStart; }
  QCheckBox* cbxDistrictsIncRegions() const { return fLevel[kDistrict].fInclude; }
  QCheckBox* cbxDistrictsReset() const { return fLevel[kDistrict].fReset; }
  QLineEdit* teTerritoryPrefix() const { return fLevel[kTerritory].fPrefix; }
  QSpinBox* seTerritoryDigits() const { return fLevel[kTerritory].fDigits; }
  QSpinBox* seTerritoryStartingNumber() const { return fLevel[kTerritory].fStart; }
  QCheckBox* cbxTerritoryIncDistrictID() const { return fLevel[kTerritory].fInclude; }
  QCheckBox* cbxTerritoryReset() const { return fLevel[kTerritory].fReset; }
  QLabel* lbRegionPrefixExample() const { return fLevel[kRegion].fPrefixExample; }
  QLabel* lbDistrictPrefixExample() const { return fLevel[kDistrict].fPrefixExample; }
  QLabel* lbTerritoryPrefixExample() const { return fLevel[kTerritory].fPrefixExample; }
  QLabel* lbTerritoryDigitsExample() const { return fLevel[kTerritory].fDigitsExample; }
  QLabel* lbTerritoryIncDistrictsExample() const { return fLevel[kTerritory].fIncludeExample; }
  QComboBox* cbNamingConvension() const { return fcbNamingConvension; }
  // The index runs from 0 to 3 and is not checked.
  QRadioButton* Direction(int index) const { return frbDirection[index]; }

private:
  // These values index fLevel: region is 0, district 1, territory 2. A further level would need a
  // larger array too.
  enum { kRegion, kDistrict, kTerritory };
  // The widgets of one ID page. The pointers start as null, so a widget that a level goes without
  // can be told from one it has.
  struct TLevelPage {
    TWizardPage* fPage = nullptr;
    QLabel* fPrefixLabel = nullptr;
    QLabel* fDigitsLabel = nullptr;
    QLabel* fStartLabel = nullptr;
    QLabel* fIncludeLabel = nullptr;
    QLabel* fResetLabel = nullptr;
    QLineEdit* fPrefix = nullptr;
    QSpinBox* fDigits = nullptr;
    QSpinBox* fStart = nullptr;
    QCheckBox* fInclude = nullptr;
    QCheckBox* fReset = nullptr;
    QLabel* fPrefixExample = nullptr;
    QLabel* fDigitsExample = nullptr;
    QLabel* fStartExample = nullptr;
    QLabel* fIncludeExample = nullptr;
    QLabel* fResetExample = nullptr;
  };
  void BuildLevelPage(int level);
  void InitializePages();
  void SetCaptions();
  void LoadSettings();
  void TypeChanged(int box);
  void PrefixChanged(int level);
  void DigitsChanged(int level);
  void StartChanged(int level);
  void IncludeChanged(int level);
  void ResetChanged(int level);
  void DoExamples();
  bool AnyNodeChecked() const;
  void UpdateNextButton();
  std::int32_t MinimumDigits(int level) const;

  // Borrowed pointers: the objects behind them must outlive their use by the form.
  TSalesForceAlignment* fAlignment = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  TAutoRename* fSettings = nullptr;
  // Owned, unlike the three pointers above, so edits made here leave the caller's settings alone
  // until they are copied back.
  std::unique_ptr<TAutoRename> fAutoRename;
  TWizardPage* fwpScope;
  TWizardPage* fwpType;
  TWizardPage* fwpTerritoryName;
  TWizardPage* fwpDirection;
  TScopeTree* ftvScope;
  QPushButton* fbtnSelectNone;
  QPushButton* fbtnSelectAll;
  QPushButton* fbtnExpand;
  QPushButton* fbtnCollapse;
  QCheckBox* fcbxType[4];
  TLevelPage fLevel[3];
  QLabel* flbNamingConvension;
  QComboBox* fcbNamingConvension;
  QRadioButton* frbDirection[4];
};
