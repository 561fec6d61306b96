/*
 * Carries out and takes back changes to territories, districts and regions. Constructors record
 * the former state, Redo applies the new one and Undo returns to the old. Class templates hold the
 * logic the levels share, and TLevel tells them which list, parent and manager link to use; the
 * explicit instantiations at the end fix which combinations exist. Adding and deleting tasks share
 * ownership with the lists through fOwned, which is non-null while the item is out of its list.
 * Staffing tasks restore roles last, because assigning a post may alter them.
 */
#include "commands/TerritoryTasks.h"

#include <algorithm>
#include <cstddef>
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
  // The std::string at the front makes the additions string operations; two plain literals could
  // not be added.
  throw std::invalid_argument(std::string("Duplicates not allowed: ") + level + " \"" + id.toStdString() +
                              "\" exists already");
}

[[noreturn]] void Missing(const char* level, const QString& id)
{
  throw std::invalid_argument(std::string(level) + " \"" + id.toStdString() + "\" is not in its list");
}

TSalesRep* AsSalesRep(TCustomRep* rep)
{
  // Unchecked: the person behind the pointer must really be a TSalesRep. Null stays null.
  return static_cast<TSalesRep*>(rep);
}

TRepRoles RolesOf(const TSalesRep* rep)
{
  // An empty set for null lets constructors call this without testing whether anybody held the
  // post.
  return rep ? rep->Roles() : TRepRoles();
}

// Both sides of a territory's staffing through the person's setter, which
// also takes the person off its former territory.
void SetTerritoryRep(TTerritory* territory, TSalesRep* rep)
{
  TSalesRep* old = AsSalesRep(territory->Rep());
  if (old == rep)
    return;
  // The former person is released only while pointing at this territory; otherwise a post held
  // elsewhere would be lost.
  if (old && old->Territory() == territory)
    old->SetTerritory(nullptr);
  // The territory is emptied before the newcomer arrives, so the person's setter does not find the
  // former holder still in place.
  territory->SetRep(nullptr);
  if (rep)
    rep->SetTerritory(territory);
  // Set explicitly so that both sides agree whatever the person's setter did; for a null rep the
  // territory just stays vacant.
  territory->SetRep(rep);
}

void RestoreRoles(TSalesRep* rep, TRepRoles roles)
{
  if (rep)
    rep->SetRoles(roles);
}

}  // namespace

// --- territories -----------------------------------------------------------

TAddTerritory::TAddTerritory(TSalesForceAlignment* alignment, std::unique_ptr<TTerritory> territory)
    : TOwningTask(alignment, std::move(territory))
{
}

// Defined where TTerritory is complete, as unique_ptr requires to delete an item the task still
// owns.
TAddTerritory::~TAddTerritory() = default;

void TAddTerritory::Redo()
{
  if (!fOwned)
    return;
  // The list gets the raw pointer first and the task lets go afterwards. If Add throws, fOwned
  // still holds the territory.
  fAlignment->Territory().Add(fOwned.get(), true);
  fOwned.release();
  // While both remembered colours are white, the ones the territory has after Add are kept. Later
  // runs put those back, so a redo does not end with different colours.
  if (fColor == clWhite && fTextColor == clWhite) {
    fColor = fItem->Color();
    fTextColor = fItem->TextColor();
  } else {
    fItem->SetColor(fColor);
    fItem->SetTextColor(fTextColor);
  }
}

void TAddTerritory::Undo()
{
  if (fOwned)
    return;
  // A failed Extract throws before fOwned is set, so the task never claims a territory that it did
  // not get from the list.
  if (!fAlignment->Territory().Extract(fItem))
    Missing("Territory", fItem->ID());
  fOwned.reset(fItem);
}

// The former state is not stored: Undo inverts the new one, so the task must be created only for a
// real change.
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
  // The territory itself may hold the ID, which is what lets a change of name alone through.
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
  // The old key goes before the new one is added. For a change of name alone both are equal, say
  // T1 and T1, and the opposite order would remove the entry just made.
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

// Either argument may be null. The former holder, the newcomer's former territory and both sets of
// roles are read now, before Redo moves anybody. fOldRep must be declared before fOldRepRoles,
// which is initialised from it.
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
  // Say P moved from T1 to T2, which Q held. Here Q returns to T2, which releases P; P then
  // differs from its former T1 and is put back there below.
  if (fTerritory)
    SetTerritoryRep(fTerritory, fOldRep);
  if (fNewRep && fNewRep->Territory() != fOldTerritory) {
    // If the newcomer still sits in some other territory, that territory's side is cleared first,
    // so it does not keep naming a person who has left.
    if (fNewRep->Territory() && fNewRep->Territory()->Rep() == fNewRep)
      fNewRep->Territory()->SetRep(nullptr);
    if (fOldTerritory)
      SetTerritoryRep(fOldTerritory, fNewRep);
    else
      fNewRep->SetTerritory(nullptr);
  }
  // Last, because the setters above may have switched roles. Either person may be null.
  RestoreRoles(fOldRep, fOldRepRoles);
  RestoreRoles(fNewRep, fNewRepRoles);
}

// --- levels ----------------------------------------------------------------

namespace {

// What the level tasks need of a territory, district or region.
template <class TItem>
struct TLevel;

template <>
struct TLevel<TTerritory> {
  static constexpr const char* kName = "Territory";
  // Colour changes mark the territory dirty.
  static constexpr bool kMarksDirty = true;
  // A deleted territory leaves the others' indexes alone until it comes back.
  static constexpr bool kReIndexOnDelete = false;
  static TTerritoryList& List(TSalesForceAlignment* alignment) { return alignment->Territory(); }
  // The territory refers to its district by a base type, and the cast assumes it is a TDistrict.
  static TDistrict* Parent(const TTerritory* territory) { return static_cast<TDistrict*>(territory->District()); }
  static void SetParent(TTerritory* territory, TDistrict* district) { territory->SetDistrict(district); }
  static const TSimpleTerritoryList& Members(const TDistrict* district) { return district->Territory(); }
  static void Move(TDistrict* district, TTerritory* territory, std::size_t index)
  {
    district->MoveTerritory(territory, index);
  }
};

// A district is a member of a region and also has a manager, so it supplies both the parent
// functions and the manager functions.
template <>
struct TLevel<TDistrict> {
  static constexpr const char* kName = "District";
  static constexpr bool kMarksDirty = false;
  static constexpr bool kReIndexOnDelete = true;
  static TDistrictList& List(TSalesForceAlignment* alignment) { return alignment->District(); }
  static TRegion* Parent(const TDistrict* district) { return static_cast<TRegion*>(district->Region()); }
  static void SetParent(TDistrict* district, TRegion* region) { district->SetRegion(region); }
  static const std::vector<TDistrict*>& Members(const TRegion* region) { return region->Districts(); }
  static void Move(TRegion* region, TDistrict* district, std::size_t index) { region->MoveDistrict(district, index); }
  static TDistrict* OfManager(const TSalesRep* rep) { return rep->District(); }
  static void SetOfManager(TSalesRep* rep, TDistrict* district) { rep->SetDistrict(district); }
};

// Regions have no parent here, so this level offers no Parent, Members or Move, and
// TChangeLevelParent cannot be instantiated for it.
template <>
struct TLevel<TRegion> {
  static constexpr const char* kName = "Region";
  static constexpr bool kMarksDirty = false;
  static constexpr bool kReIndexOnDelete = true;
  static TRegionList& List(TSalesForceAlignment* alignment) { return alignment->Region(); }
  static TRegion* OfManager(const TSalesRep* rep) { return rep->Region(); }
  static void SetOfManager(TSalesRep* rep, TRegion* region) { rep->SetRegion(region); }
};

template <class TItem>
void MarkDirty(TItem* item)
{
  // With if constexpr the call is discarded for levels that are not marked, so those types need no
  // SetDirty.
  if constexpr (TLevel<TItem>::kMarksDirty)
    item->SetDirty(true);
}

}  // namespace

template <class TItem>
TAddLevel<TItem>::TAddLevel(TSalesForceAlignment* alignment, std::unique_ptr<TItem> item)
    : TOwningTask<TItem>(alignment, std::move(item))
{
}

template <class TItem>
TAddLevel<TItem>::~TAddLevel() = default;

template <class TItem>
void TAddLevel<TItem>::CheckRedo() const
{
  // Tested only while the task owns the item; once it is in the list, finding its ID there is
  // expected.
  if (this->fOwned && TLevel<TItem>::List(this->fAlignment).Find(this->fItem->ID()))
    Taken(TLevel<TItem>::kName, this->fItem->ID());
}

template <class TItem>
void TAddLevel<TItem>::Redo()
{
  if (!this->fOwned)
    return;
  // As for territories, the item is released only after Add has returned.
  TLevel<TItem>::List(this->fAlignment).Add(this->fOwned.get(), true);
  this->fOwned.release();
}

template <class TItem>
void TAddLevel<TItem>::Undo()
{
  if (this->fOwned)
    return;
  if (!TLevel<TItem>::List(this->fAlignment).Extract(this->fItem))
    Missing(TLevel<TItem>::kName, this->fItem->ID());
  this->fOwned.reset(this->fItem);
}

template <class TItem>
TDeleteLevel<TItem>::TDeleteLevel(TSalesForceAlignment* alignment, TItem* item) : TOwningTask<TItem>(alignment, item)
{
}

template <class TItem>
TDeleteLevel<TItem>::~TDeleteLevel() = default;

template <class TItem>
void TDeleteLevel<TItem>::CheckRedo() const
{
  // The pointer is compared, so another item that now has the same ID counts as missing too.
  if (this->fOwned || TLevel<TItem>::List(this->fAlignment).Find(this->fItem->ID()) != this->fItem)
    Missing(TLevel<TItem>::kName, this->fItem->ID());
}

template <class TItem>
void TDeleteLevel<TItem>::Redo()
{
  if (this->fOwned)
    return;
  auto& list = TLevel<TItem>::List(this->fAlignment);
  // Ownership is taken only after the list has given the item up; otherwise list and task would
  // both hold it.
  if (!list.Extract(this->fItem))
    Missing(TLevel<TItem>::kName, this->fItem->ID());
  this->fOwned.reset(this->fItem);
  if constexpr (TLevel<TItem>::kReIndexOnDelete)
    list.ReIndex();
}

template <class TItem>
void TDeleteLevel<TItem>::Undo()
{
  if (!this->fOwned)
    return;
  auto& list = TLevel<TItem>::List(this->fAlignment);
  list.Add(this->fOwned.get(), false);
  this->fOwned.release();
  // Unconditional, unlike in Redo: the returning item needs an index at every level.
  list.ReIndex();
}

// With kText set, fOldColor holds the text colour, otherwise the fill. fOldTextColor is the text
// colour in both cases, since undoing a fill change needs it as well.
template <class TItem, bool kText>
TRecolorLevel<TItem, kText>::TRecolorLevel(TItem* item, TColor newColor)
    : fItem(item), fOldColor(kText ? item->TextColor() : item->Color()), fNewColor(newColor),
      fOldTextColor(item->TextColor())
{
}

template <class TItem, bool kText>
void TRecolorLevel<TItem, kText>::Redo()
{
  if constexpr (kText) {
    fItem->SetTextColor(fNewColor);
    MarkDirty(fItem);
  } else {
    fItem->SetColor(fNewColor);
  }
}

template <class TItem, bool kText>
void TRecolorLevel<TItem, kText>::Undo()
{
  if constexpr (kText) {
    fItem->SetTextColor(fOldColor);
  } else {
    fItem->SetColor(fOldColor);
    // The text colour returns with the fill, in case it was changed along with it.
    fItem->SetTextColor(fOldTextColor);
  }
  MarkDirty(fItem);
}

template <class TItem>
TChangeLevelName<TItem>::TChangeLevelName(TItem* item, const QString& newName)
    : fItem(item), fOldName(item->Name()), fNewName(newName)
{
}

template <class TItem>
void TChangeLevelName<TItem>::Redo()
{
  fItem->SetName(fNewName);
}

template <class TItem>
void TChangeLevelName<TItem>::Undo()
{
  fItem->SetName(fOldName);
}

// Trimmed once here, so CheckRedo, Apply and the entry in the list work with the same text: " D7 "
// becomes "D7".
template <class TItem>
TChangeLevelID<TItem>::TChangeLevelID(TSalesForceAlignment* alignment, TItem* item, const QString& newID)
    : TChangeIDTask<TItem>(alignment, item, item->ID(), newID.trimmed())
{
}

template <class TItem>
void TChangeLevelID<TItem>::CheckRedo() const
{
  TItem* holder = TLevel<TItem>::List(this->fAlignment).Find(this->fNewID);
  if (holder && holder != this->fItem)
    Taken(TLevel<TItem>::kName, this->fNewID);
}

template <class TItem>
void TChangeLevelID<TItem>::Apply(const QString& fromID, const QString& toID)
{
  auto& list = TLevel<TItem>::List(this->fAlignment);
  TItem* holder = list.Find(toID);
  if (holder && holder != this->fItem)
    Taken(TLevel<TItem>::kName, toID);
  // The same order as for territories: if both IDs are equal, extracting after adding would leave
  // the item without an entry.
  list.ExtractID(fromID);
  list.AddID(toID, this->fItem);
  this->fItem->SetID(toID);
}

template <class TItem, class TParent>
TChangeLevelParent<TItem, TParent>::TChangeLevelParent(TItem* item, TParent* newParent)
    : fItem(item), fNewParent(newParent), fOldParent(TLevel<TItem>::Parent(item))
{
  // The place is recorded now, as Redo takes the item away. For B among A, B and C it is 1.
  // Without a former parent there is no place to keep.
  if (fOldParent) {
    const auto& members = TLevel<TItem>::Members(fOldParent);
    fOldPosition = std::size_t(std::find(members.begin(), members.end(), item) - members.begin());
  }
}

template <class TItem, class TParent>
void TChangeLevelParent<TItem, TParent>::Redo()
{
  TLevel<TItem>::SetParent(fItem, fNewParent);
}

template <class TItem, class TParent>
void TChangeLevelParent<TItem, TParent>::Undo()
{
  // SetParent gives back membership but not the position, which Move then corrects. Move is
  // skipped when the parent never changed, since the item did not leave.
  TLevel<TItem>::SetParent(fItem, fOldParent);
  // Back in its old place among the parent's members.
  if (fOldParent && fOldParent != fNewParent)
    TLevel<TItem>::Move(fOldParent, fItem, fOldPosition);
}

// A null item means that the person is only to give up the post. Levels and roles are read before
// Redo changes them, and fOldManager must be declared before fOldManagerRoles.
template <class TItem>
TChangeLevelManager<TItem>::TChangeLevelManager(TItem* item, TSalesRep* newManager)
    : fItem(item), fNewManager(newManager), fOldManager(item ? AsSalesRep(item->Manager()) : nullptr),
      fOldLevel(newManager ? TLevel<TItem>::OfManager(newManager) : nullptr), fNewManagerRoles(RolesOf(newManager)),
      fOldManagerRoles(RolesOf(fOldManager))
{
}

template <class TItem>
void TChangeLevelManager<TItem>::Redo()
{
  if (fItem)
    fItem->SetManager(fNewManager);
  else if (fNewManager)
    TLevel<TItem>::SetOfManager(fNewManager, nullptr);
}

template <class TItem>
void TChangeLevelManager<TItem>::Undo()
{
  // If M went from D1 to D2, which N managed, D2 first gets N back and M then returns to D1. A
  // person who managed nothing before gets null.
  if (fItem)
    fItem->SetManager(fOldManager);
  if (fNewManager)
    TLevel<TItem>::SetOfManager(fNewManager, fOldLevel);
  // After both assignments, which may switch roles on or off.
  RestoreRoles(fOldManager, fOldManagerRoles);
  RestoreRoles(fNewManager, fNewManagerRoles);
}

// The template bodies are visible only here, so other code can link just to the combinations
// listed. Adding, renaming and re-keying a territory are absent because TAddTerritory and
// TTerritoryIDName do that work.
template class TDeleteLevel<TTerritory>;
template class TRecolorLevel<TTerritory, false>;
template class TRecolorLevel<TTerritory, true>;
template class TChangeLevelParent<TTerritory, TDistrict>;

template class TAddLevel<TDistrict>;
template class TDeleteLevel<TDistrict>;
template class TRecolorLevel<TDistrict, false>;
template class TRecolorLevel<TDistrict, true>;
template class TChangeLevelName<TDistrict>;
template class TChangeLevelID<TDistrict>;
template class TChangeLevelManager<TDistrict>;
template class TChangeLevelParent<TDistrict, TRegion>;

template class TAddLevel<TRegion>;
template class TDeleteLevel<TRegion>;
template class TRecolorLevel<TRegion, false>;
template class TRecolorLevel<TRegion, true>;
template class TChangeLevelName<TRegion>;
template class TChangeLevelID<TRegion>;
template class TChangeLevelManager<TRegion>;
