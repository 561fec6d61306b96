/*
 * Carries out and takes back changes to people. Constructors record the former state, Redo applies
 * the new one and Undo returns to the recorded one. A person is owned either by the people list or
 * by the task that added or deleted it, and fOwned tells which: non-null means the person is out
 * of the list. Checks that can throw come before the first change, so a refused task leaves the
 * person and the list as they were.
 */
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
  // The person's own entry is no clash, so re-keying someone to the ID already held passes. With a
  // null rep, any holder counts as a clash.
  const TSalesRep* holder = list.GetSalesRep(id);
  if (holder && holder != rep)
    TakenID(id);
}

}  // namespace

TAddRep::TAddRep(TSalesForceAlignment* alignment, std::unique_ptr<TSalesRep> salesRep)
    : TOwningTask(alignment, std::move(salesRep))
{
}

TAddRep::~TAddRep() = default;

void TAddRep::CheckRedo() const
{
  if (fOwned)
    CheckFree(fAlignment->Rep(), nullptr, fItem->ID());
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
  // Extract goes by ID, so the pointer comparison makes sure that it is this person, not another
  // with the same ID, who leaves the list.
  TSalesRepList& list = fAlignment->Rep();
  if (list.GetSalesRep(fItem->ID()) != fItem)
    throw std::invalid_argument("Person \"" + fItem->ID().toStdString() + "\" is not in the people list");
  fOwned = list.Extract(fItem->ID());
}

TDeleteRep::TDeleteRep(TSalesForceAlignment* alignment, TSalesRep* salesRep)
    : TOwningTask(alignment, salesRep), fRegion(salesRep->Region()), fDistrict(salesRep->District()),
      fTerritory(salesRep->Territory()), fRoles(salesRep->Roles())
{
}

TDeleteRep::~TDeleteRep() = default;

void TDeleteRep::CheckRedo() const
{
  if (fOwned || fAlignment->Rep().GetSalesRep(fItem->ID()) != fItem)
    throw std::invalid_argument("Person \"" + fItem->ID().toStdString() + "\" is not in the people list");
}

void TDeleteRep::Redo()
{
  if (fOwned)
    return;
  // Checked again before the posts are cleared, so a person missing from the list is not left
  // unstaffed by a failed deletion.
  CheckRedo();
  fItem->SetTerritory(nullptr);
  fItem->SetDistrict(nullptr);
  fItem->SetRegion(nullptr);
  TSalesRepList& list = fAlignment->Rep();
  fOwned = list.Delete(fItem);
  list.ReIndex();
}

void TDeleteRep::Undo()
{
  if (!fOwned)
    return;
  TSalesRepList& list = fAlignment->Rep();
  // This may throw, so it comes before the staffing; the task then still owns the person. Null is
  // passed because the person is out of the list and any holder is somebody else.
  CheckFree(list, nullptr, fItem->ID());
  fItem->SetTerritory(fTerritory);
  fItem->SetDistrict(fDistrict);
  fItem->SetRegion(fRegion);
  // Staffing turns roles on and off; the person gets back the ones it had.
  fItem->SetRoles(fRoles);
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
  // Read before SetName, which changes ID() too for such a person; it is the key the dictionary
  // still uses.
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
  // Name and ID are both put back while the person is out of the list, so Add meets the former ID.
  fSalesRep->SetID(fOldName);
  list.Add(std::move(rep));
  list.ReIndex();
}

TChangeRepID::TChangeRepID(TSalesForceAlignment* alignment, TSalesRep* salesRep, const QString& newID)
    : TChangeIDTask(alignment, salesRep, salesRep->ID(), newID)
{
}

void TChangeRepID::CheckRedo() const
{
  CheckFree(fAlignment->Rep(), fItem, fNewID);
}

void TChangeRepID::Apply(const QString& fromID, const QString& toID)
{
  TSalesRepList& list = fAlignment->Rep();
  // Serves both directions, so the target is tested on undo too: the former ID may have been given
  // to someone else meanwhile.
  CheckFree(list, fItem, toID);
  list.ChangeRepID(fItem, fromID, toID);
  fItem->SetID(toID);
  if (fItem->NameIsID())
    fItem->SetName(toID);
}

TChangeRepRoles::TChangeRepRoles(TSalesRep* salesRep, TRepRoles newRoles)
    : fSalesRep(salesRep), fOldRoles(salesRep->Roles()), fNewRoles(newRoles), fOldTerritory(salesRep->Territory()),
      fOldDistrict(salesRep->District()), fOldRegion(salesRep->Region())
{
}

void TChangeRepRoles::Redo()
{
  fSalesRep->SetRoles(fNewRoles);
  // Each post is released when its role is absent from the new set. Going from rrRep and
  // rrFirstLineManager to rrRep alone keeps the territory and clears the district.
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

// Place() reads fSalesRep, which works because that member is declared, and so initialised, before
// fOldPlace.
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
  // The first run keeps the point SetHostZip has just drawn. Later runs draw again, so Restore
  // must follow SetHostZip to overwrite the new point with the kept one.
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
