#pragma once
#include <QString>
#include <memory>

#include "commands/UndoTask.h"
#include "model/Person.h"

class TDistrict;
class TRegion;
class TSalesForceAlignment;
class TTerritory;
class TZipcode;

// A new person appended to the people list. Owns the person while the
// addition is undone (and before the first Redo).
class TAddRep : public TCustomUndoTask {
public:
  TAddRep(TSalesForceAlignment* alignment, std::unique_ptr<TSalesRep> salesRep);
  ~TAddRep() override;
  void Redo() override;
  void Undo() override;
  // The person's ID must be free.
  void CheckRedo() const override;
  TSalesRep* SalesRep() const { return fSalesRep; }
  bool Owner() const { return fOwned != nullptr; }

private:
  TSalesRep* fSalesRep;
  TSalesForceAlignment* fAlignment;
  std::unique_ptr<TSalesRep> fOwned;
};

// A person taken off its territory, district and region and out of the
// people list; undo staffs them again and appends the person to the list.
// Owns the person while the deletion is done.
class TDeleteRep : public TCustomUndoTask {
public:
  TDeleteRep(TSalesForceAlignment* alignment, TSalesRep* salesRep);
  ~TDeleteRep() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
  TSalesRep* SalesRep() const { return fSalesRep; }
  bool Owner() const { return fOwned != nullptr; }

private:
  TRegion* fRegion;
  TDistrict* fDistrict;
  TTerritory* fTerritory;
  TSalesRep* fSalesRep;
  TSalesForceAlignment* fAlignment;
  TRepRoles fRoles;
  std::unique_ptr<TSalesRep> fOwned;
};

// A new name. For a person whose name is its ID the ID changes with it and
// the people list's dictionary follows; undo takes such a person out of the
// list and appends it again under the former name.
class TChangeRepName : public TCustomUndoTask {
public:
  TChangeRepName(TSalesForceAlignment* alignment, TSalesRep* salesRep, const QString& newName);
  void Redo() override;
  void Undo() override;
  // For a person whose name is its ID, no other person may hold the name.
  void CheckRedo() const override;

private:
  TSalesForceAlignment* fAlignment;
  TSalesRep* fSalesRep;
  QString fOldName;
  QString fNewName;
};

// A new ID, re-keyed in the people list's dictionary (the name follows for
// a person whose name is its ID).
class TChangeRepID : public TCustomUndoTask {
public:
  TChangeRepID(TSalesForceAlignment* alignment, TSalesRep* salesRep, const QString& newID);
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;

private:
  void Apply(const QString& fromID, const QString& toID);

  TSalesForceAlignment* fAlignment;
  TSalesRep* fSalesRep;
  QString fOldID;
  QString fNewID;
};

// New roles; a dropped role releases what it served.
class TChangeRepRoles : public TCustomUndoTask {
public:
  TChangeRepRoles(TSalesRep* salesRep, TRepRoles newRoles);
  void Redo() override;
  void Undo() override;

private:
  TSalesRep* fSalesRep;
  TRepRoles fOldRoles;
  TRepRoles fNewRoles;
  TTerritory* fOldTerritory;
  TDistrict* fOldDistrict;
  TRegion* fOldRegion;
};

// A plain field of a person: old and new value, stored through the
// person's accessor.
template <class T, const T& (TCustomRep::*Get)() const, void (TCustomRep::*Set)(const T&)>
class TChangeRepField : public TCustomUndoTask {
public:
  TChangeRepField(TSalesRep* salesRep, const T& newValue)
      : fSalesRep(salesRep), fOldValue((salesRep->*Get)()), fNewValue(newValue)
  {
  }
  void Redo() override { (fSalesRep->*Set)(fNewValue); }
  void Undo() override { (fSalesRep->*Set)(fOldValue); }

private:
  TSalesRep* fSalesRep;
  T fOldValue;
  T fNewValue;
};

class TChangeRepJobTitle
    : public TChangeRepField<QString, &TCustomRep::JobTitle, &TCustomRep::SetJobTitle> {
  using TChangeRepField::TChangeRepField;
};
class TChangeRepStreet1
    : public TChangeRepField<QString, &TCustomRep::StreetAddress, &TCustomRep::SetStreetAddress> {
  using TChangeRepField::TChangeRepField;
};
class TChangeRepStreet2
    : public TChangeRepField<QString, &TCustomRep::StreetAddress2, &TCustomRep::SetStreetAddress2> {
  using TChangeRepField::TChangeRepField;
};
class TChangeRepCity : public TChangeRepField<QString, &TCustomRep::City, &TCustomRep::SetCity> {
  using TChangeRepField::TChangeRepField;
};
class TChangeRepState : public TChangeRepField<QString, &TCustomRep::State, &TCustomRep::SetState> {
  using TChangeRepField::TChangeRepField;
};
class TChangeRepEmail : public TChangeRepField<QString, &TCustomRep::Email, &TCustomRep::SetEmail> {
  using TChangeRepField::TChangeRepField;
};
class TChangeRepPhoneNumber
    : public TChangeRepField<QString, &TCustomRep::PhoneNumber, &TCustomRep::SetPhoneNumber> {
  using TChangeRepField::TChangeRepField;
};

class TChangeRepSex : public TCustomUndoTask {
public:
  TChangeRepSex(TSalesRep* salesRep, bool newIsMale);
  void Redo() override;
  void Undo() override;

private:
  TSalesRep* fSalesRep;
  bool fOldIsMale;
  bool fNewIsMale;
};

class TChangeRepPerformanceRating : public TCustomUndoTask {
public:
  TChangeRepPerformanceRating(TSalesRep* salesRep, double newValue);
  void Redo() override;
  void Undo() override;

private:
  TSalesRep* fSalesRep;
  double fOldValue;
  double fNewValue;
};

// A new home zip code: the zip text, location and geocode status follow
// it. The location is a random point of the zip code, drawn once: undo
// gives back the former location and redo the one first drawn.
class TChangeRepZipCode : public TCustomUndoTask {
public:
  TChangeRepZipCode(TSalesRep* salesRep, TZipcode* newZipcode);
  void Redo() override;
  void Undo() override;

private:
  struct TPlace {
    QString fZipcode;
    double fLatitude = 0;
    double fLongitude = 0;
    TGeocodeStatus fGeocodeStatus = gsNone;
  };
  TPlace Place() const;
  void Restore(const TPlace& place);

  TSalesRep* fSalesRep;
  TZipcode* fOldZipcode;
  TZipcode* fNewZipcode;
  TPlace fOldPlace;
  TPlace fNewPlace;
  bool fDrawn = false;
};
