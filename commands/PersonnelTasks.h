#pragma once
#include <QString>
#include <memory>

#include "commands/ItemTasks.h"
#include "commands/UndoTask.h"
#include "model/Person.h"

class TDistrict;
class TRegion;
class TSalesForceAlignment;
class TTerritory;
class TZipcode;

// A new person appended to the people list. Owns the person while the
// addition is undone (and before the first Redo).
class TAddRep : public TOwningTask<TSalesRep> {
public:
  TAddRep(TSalesForceAlignment* alignment, std::unique_ptr<TSalesRep> salesRep);
  ~TAddRep() override;
  void Redo() override;
  void Undo() override;
  // The person's ID must be free.
  void CheckRedo() const override;
  TSalesRep* SalesRep() const { return fItem; }
  bool Owner() const { return fOwned != nullptr; }
};

// A person taken off its territory, district and region and out of the
// people list; undo staffs them again and appends the person to the list.
// Owns the person while the deletion is done.
class TDeleteRep : public TOwningTask<TSalesRep> {
public:
  TDeleteRep(TSalesForceAlignment* alignment, TSalesRep* salesRep);
  ~TDeleteRep() override;
  void Redo() override;
  void Undo() override;
  void CheckRedo() const override;
  TSalesRep* SalesRep() const { return fItem; }
  bool Owner() const { return fOwned != nullptr; }

private:
  TRegion* fRegion;
  TDistrict* fDistrict;
  TTerritory* fTerritory;
  TRepRoles fRoles;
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
class TChangeRepID : public TChangeIDTask<TSalesRep> {
public:
  TChangeRepID(TSalesForceAlignment* alignment, TSalesRep* salesRep, const QString& newID);
  void CheckRedo() const override;

private:
  void Apply(const QString& fromID, const QString& toID) override;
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

// A plain field of a person, stored through the person's accessor.
template <auto Get, auto Set>
using TChangeRepField = TChangeField<TSalesRep, Get, Set>;

class TChangeRepJobTitle : public TChangeRepField<&TCustomRep::JobTitle, &TCustomRep::SetJobTitle> {
  using TChangeField::TChangeField;
};
class TChangeRepStreet1
    : public TChangeRepField<&TCustomRep::StreetAddress, &TCustomRep::SetStreetAddress> {
  using TChangeField::TChangeField;
};
class TChangeRepStreet2
    : public TChangeRepField<&TCustomRep::StreetAddress2, &TCustomRep::SetStreetAddress2> {
  using TChangeField::TChangeField;
};
class TChangeRepCity : public TChangeRepField<&TCustomRep::City, &TCustomRep::SetCity> {
  using TChangeField::TChangeField;
};
class TChangeRepState : public TChangeRepField<&TCustomRep::State, &TCustomRep::SetState> {
  using TChangeField::TChangeField;
};
class TChangeRepEmail : public TChangeRepField<&TCustomRep::Email, &TCustomRep::SetEmail> {
  using TChangeField::TChangeField;
};
class TChangeRepPhoneNumber
    : public TChangeRepField<&TCustomRep::PhoneNumber, &TCustomRep::SetPhoneNumber> {
  using TChangeField::TChangeField;
};

class TChangeRepSex : public TChangeRepField<&TCustomRep::Male, &TCustomRep::SetMale> {
  using TChangeField::TChangeField;
};
class TChangeRepPerformanceRating
    : public TChangeRepField<&TCustomRep::PerformanceRating, &TCustomRep::SetPerformanceRating> {
  using TChangeField::TChangeField;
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
