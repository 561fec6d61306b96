#include "commands/PersonnelTasks.h"

#include <stdexcept>

#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"

namespace {

[[noreturn]] void TakenID(const QString& id)
{
  throw std::invalid_argument("Duplicates not allowed: person \"" + id.toStdString() + "\" exists already");
}

void CheckFree(const TSalesRepList& list, const TSalesRep* rep, const QString& id)
{
  const TSalesRep* holder = list.GetSalesRep(id);
  if (holder && holder != rep)
    TakenID(id);
}

}  // namespace

TAddRep::TAddRep(TSalesForceAlignment* alignment, std::unique_ptr<TSalesRep> salesRep)
    : fSalesRep(salesRep.get()), fAlignment(alignment), fOwned(std::move(salesRep))
{
}

TAddRep::~TAddRep() = default;

void TAddRep::CheckRedo() const
{
  if (fOwned)
    CheckFree(fAlignment->Rep(), nullptr, fSalesRep->ID());
}

void TAddRep::Redo()
{
  if (fOwned)
    fAlignment->Rep().Add(std::move(fOwned));
}

void TAddRep::Undo()
{
  if (fOwned)
    return;
  TSalesRepList& list = fAlignment->Rep();
  if (list.GetSalesRep(fSalesRep->ID()) != fSalesRep)
    throw std::invalid_argument("Person \"" + fSalesRep->ID().toStdString() + "\" is not in the people list");
  fOwned = list.Extract(fSalesRep->ID());
}

TDeleteRep::TDeleteRep(TSalesForceAlignment* alignment, TSalesRep* salesRep)
    : fRegion(salesRep->Region()), fDistrict(salesRep->District()), fTerritory(salesRep->Territory()),
      fSalesRep(salesRep), fAlignment(alignment), fRoles(salesRep->Roles())
{
}

TDeleteRep::~TDeleteRep() = default;

void TDeleteRep::CheckRedo() const
{
  if (fOwned || fAlignment->Rep().GetSalesRep(fSalesRep->ID()) != fSalesRep)
    throw std::invalid_argument("Person \"" + fSalesRep->ID().toStdString() + "\" is not in the people list");
}

void TDeleteRep::Redo()
{
  if (fOwned)
    return;
  CheckRedo();
  fSalesRep->SetTerritory(nullptr);
  fSalesRep->SetDistrict(nullptr);
  fSalesRep->SetRegion(nullptr);
  TSalesRepList& list = fAlignment->Rep();
  fOwned = list.Delete(fSalesRep);
  list.ReIndex();
}

void TDeleteRep::Undo()
{
  if (!fOwned)
    return;
  TSalesRepList& list = fAlignment->Rep();
  CheckFree(list, nullptr, fSalesRep->ID());
  fSalesRep->SetTerritory(fTerritory);
  fSalesRep->SetDistrict(fDistrict);
  fSalesRep->SetRegion(fRegion);
  // Staffing turns roles on and off; the person gets back the ones it had.
  fSalesRep->SetRoles(fRoles);
  list.Add(std::move(fOwned));
  list.ReIndex();
}

TChangeRepName::TChangeRepName(TSalesForceAlignment* alignment, TSalesRep* salesRep, const QString& newName)
    : fAlignment(alignment), fSalesRep(salesRep), fOldName(salesRep->Name()), fNewName(newName)
{
}

void TChangeRepName::CheckRedo() const
{
  if (fSalesRep->NameIsID())
    CheckFree(fAlignment->Rep(), fSalesRep, fNewName);
}

void TChangeRepName::Redo()
{
  if (!fSalesRep->NameIsID()) {
    fSalesRep->SetName(fNewName);
    return;
  }
  TSalesRepList& list = fAlignment->Rep();
  CheckFree(list, fSalesRep, fNewName);
  const QString oldID = fSalesRep->ID();
  fSalesRep->SetName(fNewName);
  if (list.GetSalesRep(oldID) == fSalesRep)
    list.ChangeRepID(fSalesRep, oldID, fSalesRep->ID());
}

void TChangeRepName::Undo()
{
  if (!fSalesRep->NameIsID()) {
    fSalesRep->SetName(fOldName);
    return;
  }
  // Out of the list by the current ID, back under the former name, at the
  // end. Nothing moves when another person holds the former name.
  TSalesRepList& list = fAlignment->Rep();
  CheckFree(list, fSalesRep, fOldName);
  std::unique_ptr<TSalesRep> rep = list.Delete(fSalesRep);
  fSalesRep->SetName(fOldName);
  fSalesRep->SetID(fOldName);
  list.Add(std::move(rep));
  list.ReIndex();
}

TChangeRepID::TChangeRepID(TSalesForceAlignment* alignment, TSalesRep* salesRep, const QString& newID)
    : fAlignment(alignment), fSalesRep(salesRep), fOldID(salesRep->ID()), fNewID(newID)
{
}

void TChangeRepID::CheckRedo() const
{
  CheckFree(fAlignment->Rep(), fSalesRep, fNewID);
}

void TChangeRepID::Apply(const QString& fromID, const QString& toID)
{
  TSalesRepList& list = fAlignment->Rep();
  CheckFree(list, fSalesRep, toID);
  list.ChangeRepID(fSalesRep, fromID, toID);
  fSalesRep->SetID(toID);
  if (fSalesRep->NameIsID())
    fSalesRep->SetName(toID);
}

void TChangeRepID::Redo()
{
  Apply(fOldID, fNewID);
}

void TChangeRepID::Undo()
{
  Apply(fNewID, fOldID);
}

TChangeRepRoles::TChangeRepRoles(TSalesRep* salesRep, TRepRoles newRoles)
    : fSalesRep(salesRep), fOldRoles(salesRep->Roles()), fNewRoles(newRoles), fOldTerritory(salesRep->Territory()),
      fOldDistrict(salesRep->District()), fOldRegion(salesRep->Region())
{
}

void TChangeRepRoles::Redo()
{
  fSalesRep->SetRoles(fNewRoles);
  if (!fNewRoles.Contains(rrRep) && fSalesRep->Territory())
    fSalesRep->SetTerritory(nullptr);
  if (!fNewRoles.Contains(rrFirstLineManager) && fSalesRep->District())
    fSalesRep->SetDistrict(nullptr);
  if (!fNewRoles.Contains(rrSecondLineManager) && fSalesRep->Region())
    fSalesRep->SetRegion(nullptr);
}

void TChangeRepRoles::Undo()
{
  fSalesRep->SetRoles(fOldRoles);
  fSalesRep->SetTerritory(fOldTerritory);
  fSalesRep->SetDistrict(fOldDistrict);
  fSalesRep->SetRegion(fOldRegion);
  // Staffing may have switched roles on or off again.
  fSalesRep->SetRoles(fOldRoles);
}

TChangeRepSex::TChangeRepSex(TSalesRep* salesRep, bool newIsMale)
    : fSalesRep(salesRep), fOldIsMale(salesRep->Male()), fNewIsMale(newIsMale)
{
}

void TChangeRepSex::Redo()
{
  fSalesRep->SetMale(fNewIsMale);
}

void TChangeRepSex::Undo()
{
  fSalesRep->SetMale(fOldIsMale);
}

TChangeRepPerformanceRating::TChangeRepPerformanceRating(TSalesRep* salesRep, double newValue)
    : fSalesRep(salesRep), fOldValue(salesRep->PerformanceRating()), fNewValue(newValue)
{
}

void TChangeRepPerformanceRating::Redo()
{
  fSalesRep->SetPerformanceRating(fNewValue);
}

void TChangeRepPerformanceRating::Undo()
{
  fSalesRep->SetPerformanceRating(fOldValue);
}

TChangeRepZipCode::TChangeRepZipCode(TSalesRep* salesRep, TZipcode* newZipcode)
    : fSalesRep(salesRep), fOldZipcode(salesRep->HostZip()), fNewZipcode(newZipcode), fOldPlace(Place())
{
}

TChangeRepZipCode::TPlace TChangeRepZipCode::Place() const
{
  return {fSalesRep->Zipcode(), fSalesRep->Latitude(), fSalesRep->Longitude(), fSalesRep->GeocodeStatus()};
}

void TChangeRepZipCode::Restore(const TPlace& place)
{
  fSalesRep->SetZipcode(place.fZipcode);
  fSalesRep->SetLatitude(place.fLatitude);
  fSalesRep->SetLongitude(place.fLongitude);
  fSalesRep->SetGeocodeStatus(place.fGeocodeStatus);
}

void TChangeRepZipCode::Redo()
{
  fSalesRep->SetHostZip(fNewZipcode);
  if (!fDrawn) {
    fNewPlace = Place();
    fDrawn = true;
  } else {
    Restore(fNewPlace);
  }
}

void TChangeRepZipCode::Undo()
{
  fSalesRep->SetHostZip(fOldZipcode);
  Restore(fOldPlace);
}
