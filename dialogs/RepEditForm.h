#pragma once
// The personnel editor: lists the alignment's people and edits one at a
// time. Every committed edit is one step of the command center's history;
// the editor's own Undo reaches back only to the opening (a bookmark). OK
// keeps the steps, Cancel undoes them and drops them.

#include <QDialog>
#include <vector>

#include "model/Person.h"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class TColorComboBox;
class TCommandCenter;
class TErrorLabel;
class TSalesForceAlignment;
class TSalesRepList;

class TRepEditForm2 : public QDialog {
  Q_OBJECT
public:
  explicit TRepEditForm2(QWidget* parent = nullptr);
  ~TRepEditForm2() override;

  // Modal; returns when OK or Cancel closed the window.
  void Execute(TCommandCenter& commandCenter);
  // The opening steps without the modal loop (Execute runs them first).
  void Prepare(TCommandCenter& commandCenter);

  TSalesRep* Selected() const { return fSelected; }
  TRepRoles Filter() const { return fFilter; }

  // Fills the people list and reselects the shown person.
  void PopulatePeopleList();
  // The people shown, in list order.
  std::vector<TSalesRep*> Listed() const { return fListed; }

  // Controls, by page.
  QListWidget* lbPeople;
  QAction* actAdd;
  QAction* actDelete;
  QAction* actFilter;
  QAction* actFilterAll;
  QAction* actFilterRep;
  QAction* actFilterFLM;
  QAction* actFilterSLM;
  QAction* actRefresh;
  QAction* actUndo;
  QAction* actRedo;
  QTabWidget* fPages;
  QLineEdit* teUniqueID;
  QLineEdit* teName;
  QLineEdit* teJobTitle;
  QDoubleSpinBox* sePerformanceRating;
  QCheckBox* cbxSalesRep;
  QCheckBox* cbxDistrictManager;
  QCheckBox* cbxRegionalManager;
  TColorComboBox* cbTerritory;
  TColorComboBox* cbDistrict;
  TColorComboBox* cbRegion;
  QLabel* imgTerritory;
  QLabel* imgDistrict;
  QLabel* imgRegion;
  TErrorLabel* lbError;
  QLineEdit* teStreet1;
  QLineEdit* teStreet2;
  QLineEdit* teCity;
  QLineEdit* teState;
  QLabel* lbZipcode;
  QLineEdit* teZipcode;
  QLineEdit* tePhoneNumber;
  QLineEdit* teEmail;
  QCheckBox* cbxMale;
  TErrorLabel* lbError2;
  QCheckBox* cbxNameIsID;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void accept() override;
  void reject() override;

private:
  void SetCaptions();
  void SelectRep();
  void EnableFields(bool enabled);
  void FillTerritoryDistrictRegionCombobox();
  void UpdateResidenceImages();
  void UpdateActions();
  QString ItemText(const TSalesRep& person) const;
  void RewriteItem();
  TRepRoles GetRoles() const;
  // Runs an edit: an exception is shown and the editor stays usable.
  void Edit(const std::function<void()>& edit);

  void NameCommitted();
  void IDCommitted();
  void ZipCommitted();
  void TextCommitted(QLineEdit* edit, const QString& (TCustomRep::*get)() const,
                     void (TCommandCenter::*change)(TSalesRep*, const QString&));
  void RatingCommitted();
  void RoleClicked();
  void TerritoryChosen(int index);
  void DistrictChosen(int index);
  void RegionChosen(int index);
  void MaleClicked();
  void NameIsIDClicked();
  void IDError(const QString& text);

  void AddClicked();
  void DeleteClicked();
  void FilterClicked(QAction* action);
  void UndoClicked();
  void RedoClicked();

  TCommandCenter* fCommandCenter = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TSalesRepList* fRepList = nullptr;
  TRepRoles fFilter{rrRep, rrFirstLineManager, rrSecondLineManager};
  TSalesRep* fSelected = nullptr;
  std::vector<TSalesRep*> fListed;
  bool fLoading = false;
  bool fClosing = false;
};

// The order of a level's items for a person's assignment list: by ID
// (ordinal) when the person has no home or the geography's default home,
// else nearest first by squared distance from the person's location to each
// item's shape centre, items without shape parts first; ties keep list order.
template <class T>
std::vector<T*> SortForPerson(const std::vector<T*>& items, const TSalesRep& person, bool byDistance);
