#pragma once
// The paste wizard: the clipboard's text split into entries (tab and line
// ends separate), each looked up as an account ID, a zip-code ID or both,
// listed with check boxes; the map highlights and zooms to the checked
// ones; the last page assigns them to an existing or a new territory, or
// unassigns or deletes the accounts, as one undo step.

#include <QString>
#include <memory>
#include <vector>

#include "widgets/WizardForm.h"
#include "geometry/GeoBox.h"
#include "query/QueryTypes.h"

class QComboBox;
class QRadioButton;
class TAccount;
class TCommandCenter;
class TMapSelection;
class TPreferences;
class TSalesForceAlignment;
class TTerritory;
class TTerritoryAccounts;
class TTerritoryZips;
class TTableGrid;
class TZipcode;

// What the entries are looked up as.
enum TClipboardDataType { cdtAccount, cdtZipcode, cdtBoth };
// What a recognised entry became.
enum TPasteType { ptAccount, ptZipcode };

// One kept entry of the clipboard.
class TPasteItem {
public:
  explicit TPasteItem(const QString& aID) : fRawID(aID) {}
  bool Recognized() const { return fAccount || fZipcode; }

  QString fRawID;  // as it stood on the clipboard
  bool fInclude = true;
  TZipcode* fZipcode = nullptr;
  TAccount* fAccount = nullptr;
  TTerritory* fTerritory = nullptr;  // at parsing time
  TPasteType fType = ptAccount;
};

class TPasteForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TPasteForm(QWidget* parent = nullptr);
  ~TPasteForm() override;

  // Reads the clipboard and runs the wizard on its entries; returns when
  // it has closed (at once when the clipboard holds no entry).
  void Execute(TCommandCenter& aCommand, TMapSelection& aMapSelection, TPreferences& aPreferences,
               TOnRefreshDisplay aOnRefreshDisplay);
  // Execute without the modal show: false, after the message, when the
  // clipboard holds no entry.
  bool Prepare(TCommandCenter& aCommand, TMapSelection& aMapSelection, TPreferences& aPreferences,
               TOnRefreshDisplay aOnRefreshDisplay);
  // The closing: the selection is emptied and the map repainted.
  void done(int result) override;

  // --- state, for tests -----------------------------------------------------
  const QString& ClipBoardText() const { return fClipBoardText; }
  TClipboardDataType DataType() const { return fDataType; }
  const std::vector<std::unique_ptr<TPasteItem>>& PasteList() const { return fPasteList; }
  const TGeoBox& Box() const { return fBox; }
  int IncludedCount() const;
  bool OnlyAccounts() const;
  bool OnlyZips() const;
  TTableGrid& PasteGrid() const { return *fPasteGrid; }
  TWizardPage* wpType() const { return fwpType; }
  TWizardPage* wpList() const { return fwpList; }
  TWizardPage* wpTask() const { return fwpTask; }
  QRadioButton* rbAccount() const { return frbAccount; }
  QRadioButton* rbZipcode() const { return frbZipcode; }
  QRadioButton* rbBoth() const { return frbBoth; }
  QRadioButton* rbAssignToTerritory() const { return frbAssignToTerritory; }
  QRadioButton* rbNewTerritory() const { return frbNewTerritory; }
  QRadioButton* rbDeleteAccounts() const { return frbDeleteAccounts; }
  QRadioButton* rbUnassignAccounts() const { return frbUnassignAccounts; }
  QComboBox* cbxTerritories() const { return fcbxTerritories; }

  // The entries of a text, looked up as type says, each account and zip
  // code once (unrecognised repeats kept).
  static std::vector<std::unique_ptr<TPasteItem>> ParseText(const QString& text, TClipboardDataType type,
                                                            TSalesForceAlignment& alignment);

private:
  class TPasteGridEvents;
  friend class TPasteGridEvents;

  void BuildPages();
  void ParseClipboard();
  void TypeChosen(TClipboardDataType type);
  void UpdateWizardButtons();
  void ShowOnMap();
  void FillPasteGrid();
  void SetupTerritoryCombo();
  void CheckBoxChanged(int aRow);
  bool TaskChosen() const;
  void PerformAction();
  void BuildSets(TTerritoryZips& zips, TTerritoryAccounts& accounts) const;
  void AssignPasted();
  void CreatePastedTerritory();
  void UnassignPasted();
  void DeletePasted();

  QString fClipBoardText;
  TClipboardDataType fDataType = cdtBoth;
  TSalesForceAlignment* fAlignment = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  TMapSelection* fMapSelection = nullptr;
  TOnRefreshDisplay fOnRefreshDisplay;
  TPreferences* fPreferences = nullptr;
  std::vector<std::unique_ptr<TPasteItem>> fPasteList;
  TGeoBox fBox;
  bool fClosed = false;

  std::unique_ptr<TPasteGridEvents> fEvents;
  TTableGrid* fPasteGrid = nullptr;
  TWizardPage* fwpType = nullptr;
  TWizardPage* fwpList = nullptr;
  TWizardPage* fwpTask = nullptr;
  QRadioButton* frbAccount = nullptr;
  QRadioButton* frbZipcode = nullptr;
  QRadioButton* frbBoth = nullptr;
  QRadioButton* frbAssignToTerritory = nullptr;
  QRadioButton* frbNewTerritory = nullptr;
  QRadioButton* frbDeleteAccounts = nullptr;
  QRadioButton* frbUnassignAccounts = nullptr;
  QComboBox* fcbxTerritories = nullptr;
};
