#include "commands/TerritoryTasks.h"

#include <stdexcept>

#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Person.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

[[noreturn]] void Taken(const char* level, const QString& id)
{
  throw std::invalid_argument(std::string("Duplicates not allowed: ") + level + " \"" + id.toStdString() +
                              "\" exists already");
}

[[noreturn]] void Missing(const char* level, const QString& id)
{
  throw std::invalid_argument(std::string(level) + " \"" + id.toStdString() + "\" is not in its list");
}

TSalesRep* AsSalesRep(TCustomRep* rep)
{
  return static_cast<TSalesRep*>(rep);
}

TRepRoles RolesOf(const TSalesRep* rep)
{
  return rep ? rep->Roles() : TRepRoles();
}

// Both sides of a territory's staffing through the person's setter, which
// also takes the person off its former territory.
void SetTerritoryRep(TTerritory* territory, TSalesRep* rep)
{
  TSalesRep* old = AsSalesRep(territory->Rep());
  if (old == rep)
    return;
  if (old && old->Territory() == territory)
    old->SetTerritory(nullptr);
  territory->SetRep(nullptr);
  if (rep)
    rep->SetTerritory(territory);
  territory->SetRep(rep);
}

void RestoreRoles(TSalesRep* rep, TRepRoles roles)
{
  if (rep)
    rep->SetRoles(roles);
}

}  // namespace

// --- territories -----------------------------------------------------------

TRecolorTerritory::TRecolorTerritory(TTerritory* territory, TColor newColor)
    : fTerritory(territory), fOldColor(territory->Color()), fNewColor(newColor),
      fOldTextColor(territory->TextColor())
{
}

void TRecolorTerritory::Redo()
{
  fTerritory->SetColor(fNewColor);
}

void TRecolorTerritory::Undo()
{
  fTerritory->SetColor(fOldColor);
  fTerritory->SetTextColor(fOldTextColor);
  fTerritory->SetDirty(true);
}

TRecolorTerritoryText::TRecolorTerritoryText(TTerritory* territory, TColor newColor)
    : fTerritory(territory), fOldColor(territory->TextColor()), fNewColor(newColor)
{
}

void TRecolorTerritoryText::Redo()
{
  fTerritory->SetTextColor(fNewColor);
  fTerritory->SetDirty(true);
}

void TRecolorTerritoryText::Undo()
{
  fTerritory->SetTextColor(fOldColor);
  fTerritory->SetDirty(true);
}

TAddTerritory::TAddTerritory(TSalesForceAlignment* alignment, std::unique_ptr<TTerritory> territory)
    : fTerritory(territory.get()), fAlignment(alignment), fOwned(std::move(territory))
{
}

TAddTerritory::~TAddTerritory() = default;

void TAddTerritory::Redo()
{
  if (!fOwned)
    return;
  fAlignment->Territory().Add(fOwned.get(), true);
  fOwned.release();
  if (fColor == clWhite && fTextColor == clWhite) {
    fColor = fTerritory->Color();
    fTextColor = fTerritory->TextColor();
  } else {
    fTerritory->SetColor(fColor);
    fTerritory->SetTextColor(fTextColor);
  }
}

void TAddTerritory::Undo()
{
  if (fOwned)
    return;
  if (!fAlignment->Territory().Extract(fTerritory))
    Missing("Territory", fTerritory->ID());
  fOwned.reset(fTerritory);
}

TDeleteTerritory::TDeleteTerritory(TSalesForceAlignment* alignment, TTerritory* territory)
    : fAlignment(alignment), fTerritory(territory)
{
}

TDeleteTerritory::~TDeleteTerritory() = default;

void TDeleteTerritory::CheckRedo() const
{
  if (fOwned || fAlignment->Territory().Find(fTerritory->ID()) != fTerritory)
    Missing("Territory", fTerritory->ID());
}

void TDeleteTerritory::Redo()
{
  if (fOwned)
    return;
  if (!fAlignment->Territory().Extract(fTerritory))
    Missing("Territory", fTerritory->ID());
  fOwned.reset(fTerritory);
}

void TDeleteTerritory::Undo()
{
  if (!fOwned)
    return;
  TTerritoryList& list = fAlignment->Territory();
  list.Add(fOwned.get(), false);
  fOwned.release();
  list.ReIndex();
}

TLockTerritory::TLockTerritory(TTerritory* territory, bool newLock) : fTerritory(territory), fNewLock(newLock) {}

void TLockTerritory::Redo()
{
  fTerritory->SetLocked(fNewLock);
  fTerritory->SetDirty(true);
}

void TLockTerritory::Undo()
{
  fTerritory->SetLocked(!fNewLock);
  fTerritory->SetDirty(true);
}

TTerritoryVisible::TTerritoryVisible(TTerritory* territory, bool newVisible)
    : fTerritory(territory), fNewVisible(newVisible)
{
}

void TTerritoryVisible::Redo()
{
  fTerritory->SetVisible(fNewVisible);
  fTerritory->SetDirty(true);
}

void TTerritoryVisible::Undo()
{
  fTerritory->SetVisible(!fNewVisible);
  fTerritory->SetDirty(true);
}

TTerritoryIDName::TTerritoryIDName(TSalesForceAlignment* alignment, TTerritory* territory, const QString& newID,
                                   const QString& newName)
    : fTerritory(territory), fOldID(territory->ID()), fOldName(territory->Name()), fNewID(newID),
      fNewName(newName), fAlignment(alignment)
{
}

void TTerritoryIDName::CheckRedo() const
{
  TTerritory* holder = fAlignment->Territory().Find(fNewID);
  if (holder && holder != fTerritory)
    Taken("Territory", fNewID);
}

void TTerritoryIDName::Apply(const QString& fromID, const QString& toID, const QString& toName)
{
  TTerritoryList& list = fAlignment->Territory();
  TTerritory* holder = list.Find(toID);
  if (holder && holder != fTerritory)
    Taken("Territory", toID);
  list.ExtractID(fromID);
  list.AddID(toID, fTerritory);
  fTerritory->SetID(toID);
  fTerritory->SetName(toName);
  fTerritory->SetDirty(true);
}

void TTerritoryIDName::Redo()
{
  Apply(fOldID, fNewID, fNewName);
}

void TTerritoryIDName::Undo()
{
  Apply(fNewID, fOldID, fOldName);
}

TTerritoryChangeDistrict::TTerritoryChangeDistrict(TTerritory* territory, TDistrict* newDistrict)
    : fTerritory(territory), fNewDistrict(newDistrict),
      fOldDistrict(static_cast<TDistrict*>(territory->District()))
{
}

void TTerritoryChangeDistrict::Redo()
{
  fTerritory->SetDistrict(fNewDistrict);
}

void TTerritoryChangeDistrict::Undo()
{
  fTerritory->SetDistrict(fOldDistrict);
}

TTerritoryRep::TTerritoryRep(TTerritory* territory, TSalesRep* newRep)
    : fTerritory(territory), fNewRep(newRep), fOldRep(territory ? AsSalesRep(territory->Rep()) : nullptr),
      fOldTerritory(newRep ? newRep->Territory() : nullptr), fNewRepRoles(RolesOf(newRep)),
      fOldRepRoles(RolesOf(fOldRep))
{
}

void TTerritoryRep::Redo()
{
  if (fTerritory)
    SetTerritoryRep(fTerritory, fNewRep);
  else if (fNewRep)
    fNewRep->SetTerritory(nullptr);
}

void TTerritoryRep::Undo()
{
  if (fTerritory)
    SetTerritoryRep(fTerritory, fOldRep);
  if (fNewRep && fNewRep->Territory() != fOldTerritory) {
    if (fNewRep->Territory() && fNewRep->Territory()->Rep() == fNewRep)
      fNewRep->Territory()->SetRep(nullptr);
    if (fOldTerritory)
      SetTerritoryRep(fOldTerritory, fNewRep);
    else
      fNewRep->SetTerritory(nullptr);
  }
  RestoreRoles(fOldRep, fOldRepRoles);
  RestoreRoles(fNewRep, fNewRepRoles);
}

// --- districts -------------------------------------------------------------

TAddDistrict::TAddDistrict(TSalesForceAlignment* alignment, std::unique_ptr<TDistrict> district)
    : fDistrict(district.get()), fAlignment(alignment), fOwned(std::move(district))
{
}

TAddDistrict::~TAddDistrict() = default;

void TAddDistrict::CheckRedo() const
{
  if (fOwned && fAlignment->District().Find(fDistrict->ID()))
    Taken("District", fDistrict->ID());
}

void TAddDistrict::Redo()
{
  if (!fOwned)
    return;
  fAlignment->District().Add(fOwned.get(), true);
  fOwned.release();
}

void TAddDistrict::Undo()
{
  if (fOwned)
    return;
  if (!fAlignment->District().Extract(fDistrict))
    Missing("District", fDistrict->ID());
  fOwned.reset(fDistrict);
}

TDeleteDistrict::TDeleteDistrict(TSalesForceAlignment* alignment, TDistrict* district)
    : fDistrict(district), fAlignment(alignment)
{
}

TDeleteDistrict::~TDeleteDistrict() = default;

void TDeleteDistrict::CheckRedo() const
{
  if (fOwned || fAlignment->District().Find(fDistrict->ID()) != fDistrict)
    Missing("District", fDistrict->ID());
}

void TDeleteDistrict::Redo()
{
  if (fOwned)
    return;
  TDistrictList& list = fAlignment->District();
  if (!list.Extract(fDistrict))
    Missing("District", fDistrict->ID());
  fOwned.reset(fDistrict);
  list.ReIndex();
}

void TDeleteDistrict::Undo()
{
  if (!fOwned)
    return;
  TDistrictList& list = fAlignment->District();
  list.Add(fOwned.get(), false);
  fOwned.release();
  list.ReIndex();
}

TRecolorDistrict::TRecolorDistrict(TDistrict* district, TColor newColor)
    : fDistrict(district), fOldColor(district->Color()), fNewColor(newColor), fOldTextColor(district->TextColor())
{
}

void TRecolorDistrict::Redo()
{
  fDistrict->SetColor(fNewColor);
}

void TRecolorDistrict::Undo()
{
  fDistrict->SetColor(fOldColor);
  fDistrict->SetTextColor(fOldTextColor);
}

TRecolorDistrictText::TRecolorDistrictText(TDistrict* district, TColor newColor)
    : fDistrict(district), fOldColor(district->TextColor()), fNewColor(newColor)
{
}

void TRecolorDistrictText::Redo()
{
  fDistrict->SetTextColor(fNewColor);
}

void TRecolorDistrictText::Undo()
{
  fDistrict->SetTextColor(fOldColor);
}

TDistrictChangeName::TDistrictChangeName(TDistrict* district, const QString& newName)
    : fDistrict(district), fOldName(district->Name()), fNewName(newName)
{
}

void TDistrictChangeName::Redo()
{
  fDistrict->SetName(fNewName);
}

void TDistrictChangeName::Undo()
{
  fDistrict->SetName(fOldName);
}

TDistrictChangeID::TDistrictChangeID(TSalesForceAlignment* alignment, TDistrict* district, const QString& newID)
    : fAlignment(alignment), fDistrict(district), fOldID(district->ID()), fNewID(newID.trimmed())
{
}

void TDistrictChangeID::CheckRedo() const
{
  TDistrict* holder = fAlignment->District().Find(fNewID);
  if (holder && holder != fDistrict)
    Taken("District", fNewID);
}

void TDistrictChangeID::Apply(const QString& fromID, const QString& toID)
{
  TDistrictList& list = fAlignment->District();
  TDistrict* holder = list.Find(toID);
  if (holder && holder != fDistrict)
    Taken("District", toID);
  list.ExtractID(fromID);
  list.AddID(toID, fDistrict);
  fDistrict->SetID(toID);
}

void TDistrictChangeID::Redo()
{
  Apply(fOldID, fNewID);
}

void TDistrictChangeID::Undo()
{
  Apply(fNewID, fOldID);
}

TChangeDistrictManager::TChangeDistrictManager(TDistrict* district, TSalesRep* newManager)
    : fDistrict(district), fNewManager(newManager),
      fOldManager(district ? AsSalesRep(district->Manager()) : nullptr),
      fOldDistrict(newManager ? newManager->District() : nullptr), fNewManagerRoles(RolesOf(newManager)),
      fOldManagerRoles(RolesOf(fOldManager))
{
}

void TChangeDistrictManager::Redo()
{
  if (fDistrict)
    fDistrict->SetManager(fNewManager);
  else if (fNewManager)
    fNewManager->SetDistrict(nullptr);
}

void TChangeDistrictManager::Undo()
{
  if (fDistrict)
    fDistrict->SetManager(fOldManager);
  if (fNewManager)
    fNewManager->SetDistrict(fOldDistrict);
  RestoreRoles(fOldManager, fOldManagerRoles);
  RestoreRoles(fNewManager, fNewManagerRoles);
}

TDistrictChangeRegion::TDistrictChangeRegion(TDistrict* district, TRegion* newRegion)
    : fDistrict(district), fNewRegion(newRegion), fOldRegion(static_cast<TRegion*>(district->Region()))
{
}

void TDistrictChangeRegion::Redo()
{
  fDistrict->SetRegion(fNewRegion);
}

void TDistrictChangeRegion::Undo()
{
  fDistrict->SetRegion(fOldRegion);
}

// --- regions ---------------------------------------------------------------

TAddRegion::TAddRegion(TSalesForceAlignment* alignment, std::unique_ptr<TRegion> region)
    : fRegion(region.get()), fAlignment(alignment), fOwned(std::move(region))
{
}

TAddRegion::~TAddRegion() = default;

void TAddRegion::CheckRedo() const
{
  if (fOwned && fAlignment->Region().Find(fRegion->ID()))
    Taken("Region", fRegion->ID());
}

void TAddRegion::Redo()
{
  if (!fOwned)
    return;
  fAlignment->Region().Add(fOwned.get(), true);
  fOwned.release();
}

void TAddRegion::Undo()
{
  if (fOwned)
    return;
  if (!fAlignment->Region().Extract(fRegion))
    Missing("Region", fRegion->ID());
  fOwned.reset(fRegion);
}

TDeleteRegion::TDeleteRegion(TSalesForceAlignment* alignment, TRegion* region)
    : fRegion(region), fAlignment(alignment)
{
}

TDeleteRegion::~TDeleteRegion() = default;

void TDeleteRegion::CheckRedo() const
{
  if (fOwned || fAlignment->Region().Find(fRegion->ID()) != fRegion)
    Missing("Region", fRegion->ID());
}

void TDeleteRegion::Redo()
{
  if (fOwned)
    return;
  TRegionList& list = fAlignment->Region();
  if (!list.Extract(fRegion))
    Missing("Region", fRegion->ID());
  fOwned.reset(fRegion);
  list.ReIndex();
}

void TDeleteRegion::Undo()
{
  if (!fOwned)
    return;
  TRegionList& list = fAlignment->Region();
  list.Add(fOwned.get(), false);
  fOwned.release();
  list.ReIndex();
}

TRecolorRegion::TRecolorRegion(TRegion* region, TColor newColor)
    : fRegion(region), fOldColor(region->Color()), fNewColor(newColor), fOldTextColor(region->TextColor())
{
}

void TRecolorRegion::Redo()
{
  fRegion->SetColor(fNewColor);
}

void TRecolorRegion::Undo()
{
  fRegion->SetColor(fOldColor);
  fRegion->SetTextColor(fOldTextColor);
}

TRecolorRegionText::TRecolorRegionText(TRegion* region, TColor newColor)
    : fRegion(region), fOldColor(region->TextColor()), fNewColor(newColor)
{
}

void TRecolorRegionText::Redo()
{
  fRegion->SetTextColor(fNewColor);
}

void TRecolorRegionText::Undo()
{
  fRegion->SetTextColor(fOldColor);
}

TRegionChangeName::TRegionChangeName(TRegion* region, const QString& newName)
    : fRegion(region), fOldName(region->Name()), fNewName(newName)
{
}

void TRegionChangeName::Redo()
{
  fRegion->SetName(fNewName);
}

void TRegionChangeName::Undo()
{
  fRegion->SetName(fOldName);
}

TRegionChangeID::TRegionChangeID(TSalesForceAlignment* alignment, TRegion* region, const QString& newID)
    : fAlignment(alignment), fRegion(region), fOldID(region->ID()), fNewID(newID.trimmed())
{
}

void TRegionChangeID::CheckRedo() const
{
  TRegion* holder = fAlignment->Region().Find(fNewID);
  if (holder && holder != fRegion)
    Taken("Region", fNewID);
}

void TRegionChangeID::Apply(const QString& fromID, const QString& toID)
{
  TRegionList& list = fAlignment->Region();
  TRegion* holder = list.Find(toID);
  if (holder && holder != fRegion)
    Taken("Region", toID);
  list.ExtractID(fromID);
  list.AddID(toID, fRegion);
  fRegion->SetID(toID);
}

void TRegionChangeID::Redo()
{
  Apply(fOldID, fNewID);
}

void TRegionChangeID::Undo()
{
  Apply(fNewID, fOldID);
}

TChangeRegionManager::TChangeRegionManager(TRegion* region, TSalesRep* newManager)
    : fRegion(region), fNewManager(newManager), fOldManager(region ? AsSalesRep(region->Manager()) : nullptr),
      fOldRegion(newManager ? newManager->Region() : nullptr), fNewManagerRoles(RolesOf(newManager)),
      fOldManagerRoles(RolesOf(fOldManager))
{
}

void TChangeRegionManager::Redo()
{
  if (fRegion)
    fRegion->SetManager(fNewManager);
  else if (fNewManager)
    fNewManager->SetRegion(nullptr);
}

void TChangeRegionManager::Undo()
{
  if (fRegion)
    fRegion->SetManager(fOldManager);
  if (fNewManager)
    fNewManager->SetRegion(fOldRegion);
  RestoreRoles(fOldManager, fOldManagerRoles);
  RestoreRoles(fNewManager, fNewManagerRoles);
}
