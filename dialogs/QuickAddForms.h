#pragma once
// Small modal dialogs that make one object from inside another dialog (a
// person, a district, a region), and the question before the KML export of
// one territory.

#include <QDialog>
#include <memory>

#include "model/Person.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCommandCenter;
class TDistrict;
class TRegion;
class TSalesForceAlignment;

// "Add Person": returns a new person not yet in the alignment; the caller
// adds it.
class TQuickAddRepForm : public QDialog {
  Q_OBJECT
public:
  explicit TQuickAddRepForm(QWidget* parent = nullptr);

  std::unique_ptr<TSalesRep> Execute(TSalesForceAlignment& xAlignment, TRepRoles repRoles);
  void Prepare(TSalesForceAlignment& xAlignment, TRepRoles repRoles);
  // The person built by "Add", taken by the caller.
  std::unique_ptr<TSalesRep> TakePerson() { return std::move(Person); }

  QLineEdit* teRepName;
  QLineEdit* teRepID;
  QLabel* lbZipcode;
  QLineEdit* teZipcode;
  QCheckBox* cbxRep;
  QCheckBox* cbxDistrictManager;
  QCheckBox* cbxRegionManager;
  QCheckBox* cbMale;
  QLabel* lbError;
  QLabel* lbZipOK;
  QPushButton* btnAdd;
  QPushButton* btnCancel;

private:
  void NameChanged();
  void ValidateEntries();
  void AddClicked();

  TSalesForceAlignment* fAlignment = nullptr;
  std::unique_ptr<TSalesRep> Person;
};

// Adds a district (or a region) through the command center, inside the
// caller's open action when one is.
class TQuickAddLevelForm : public QDialog {
  Q_OBJECT
public:
  QLineEdit* teID;
  QLineEdit* teName;
  QPushButton* btnAdd;
  QPushButton* btnCancel;

protected:
  explicit TQuickAddLevelForm(QWidget* parent);
  void Prepare(const QString& levelName, const QString& newID);
  virtual bool IDTaken(const QString& id) const = 0;
  virtual void Add(const QString& id, const QString& name) = 0;

  TCommandCenter* fCommandCenter = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;

private:
  void Validate();
  QLabel* fIDLabel;
  QLabel* fNameLabel;
};

class TQuickAddDistrictForm : public TQuickAddLevelForm {
  Q_OBJECT
public:
  explicit TQuickAddDistrictForm(QWidget* parent = nullptr) : TQuickAddLevelForm(parent) {}
  TDistrict* Execute(TCommandCenter& xCommandCenter);
  void Prepare(TCommandCenter& xCommandCenter);
  TDistrict* District() const { return fDistrict; }

protected:
  bool IDTaken(const QString& id) const override;
  void Add(const QString& id, const QString& name) override;

private:
  TDistrict* fDistrict = nullptr;
};

class TQuickAddRegionForm : public TQuickAddLevelForm {
  Q_OBJECT
public:
  explicit TQuickAddRegionForm(QWidget* parent = nullptr) : TQuickAddLevelForm(parent) {}
  TRegion* Execute(TCommandCenter& xCommandCenter);
  void Prepare(TCommandCenter& xCommandCenter);
  TRegion* Region() const { return fRegion; }

protected:
  bool IDTaken(const QString& id) const override;
  void Add(const QString& id, const QString& name) override;

private:
  TRegion* fRegion = nullptr;
};

// Asks whether the accounts and the rep go into a territory's KML export.
class TQueryAccountsRepsForm : public QDialog {
  Q_OBJECT
public:
  explicit TQueryAccountsRepsForm(QWidget* parent = nullptr);
  // Whether OK was pressed; the two flags get the boxes' states in any case.
  bool Execute(bool& includeAccounts, bool& includeReps);

  QCheckBox* cbxAccounts;
  QCheckBox* cbxRep;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  bool OK = false;
};
