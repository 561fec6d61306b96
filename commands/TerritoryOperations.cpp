/*
 * Carries out edits of territories, districts and regions as tasks that can be undone. An edit of
 * several steps opens a TActionScope, performs a task per step and ends the scope, so that the
 * steps belong to one action. Lists are copied before such a walk because the steps may change
 * them. Locking and showing a district or region comes down to ChangeLock and ChangeVisible on its
 * territories, and a deletion first detaches the item from what it is linked to, each link through
 * its own task, before the item leaves its list.
 */
#include <stdexcept>

#include "commands/AutoRename.h"
#include "commands/CommandCenter.h"
#include "commands/TerritoryTasks.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

// Copies of a level's members, so that the walk survives changes of the list.
template <class T> std::vector<T*> Members(const std::vector<T*>& list)
{
  // Returned by value: in a range-based for the temporary lives until the loop ends, so callers
  // need no named copy.
  return list;
}

// The two passes of a palette recolouring: every item in list order takes
// the palette's next colour (the palette advances for skipped items too);
// then each open item that shares its colour with a neighbour tries further
// colours, at most once per palette colour.
template <class T, class Open, class Clash, class Record>
void PaletteRecolor(const std::vector<T*>& list, TColorPalette& palette, Open open, Clash clash, Record record)
{
  // The colour is drawn before the item is tested. With colours A, B and C and a locked second
  // item, the first takes A and the third takes C; B is used up.
  for (T* item : list) {
    const TColor color = palette.GetNext();
    if (open(item))
      record(item, color);
  }
  // A separate pass, since a clash can be judged only after the neighbours have their colours from
  // the first one.
  for (T* item : list) {
    if (!open(item))
      continue;
    // The clash is tested before each try, and record must apply the colour at once for the next
    // test to see it. With three palette colours an item gets at most three tries; after that it
    // keeps the last colour even if it still clashes.
    for (int i = 0; i < palette.Count() && clash(item); ++i)
      record(item, palette.GetNext());
  }
}

}  // namespace

// --- territories -----------------------------------------------------------

TTerritory* TCommandCenter::AddTerritory()
{
  auto territory = std::make_unique<TTerritory>(QString(), fAlignment->DataDefinition().NumericCount(),
                                                fAlignment->Account().Segment().Count());
  // The cast relies on RecordPerform returning the task it was given. The territory is then read
  // from the task, as the local pointer was emptied by the move.
  auto* task = static_cast<TAddTerritory*>(
      RecordPerform(std::make_unique<TAddTerritory>(fAlignment, std::move(territory))));
  DoUpdateStatusBar();
  return task->Territory();
}

// The caller opens the action scope and refreshes the display. TDeleteTerritory brings back just
// the list entry, so zip codes, accounts, person and district are detached first through tasks of
// their own, which put them back on undo.
void TCommandCenter::DeleteTerritorySteps(TTerritory* territory)
{
  // The sets are copied by the tasks before anything moves.
  UnassignZips(territory->Zipcodes());
  UnassignAccounts(territory->Accounts());
  if (territory->Rep())
    ChangeRep(territory, nullptr);
  // Without a district there is no link to undo, so no task is recorded.
  if (territory->District())
    DistrictAssignTerritory(territory, nullptr);
  PerformRecord(std::make_unique<TDeleteTerritory>(fAlignment, territory));
}

void TCommandCenter::DeleteTerritory(TTerritory* territory)
{
  TActionScope scope(*this);
  DeleteTerritorySteps(territory);
  DoUpdateStatusBar();
  scope.End();
}

void TCommandCenter::DeleteCheckedTerritories()
{
  TActionScope scope(*this);
  // A copy, because each deletion takes a territory out of the alignment's list. It is walked from
  // the end: with the second and fourth checked, the fourth goes first.
  const std::vector<TTerritory*> list = fAlignment->Territory().List();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->Checked())
      DeleteTerritorySteps(*it);
  DoSetViewState(msDirty);
  DoUpdateStatusBar();
  scope.End();
}

void TCommandCenter::ChangeTerritoryID(TTerritory* territory, const QString& newID)
{
  // An ID held by another territory is dropped silently here, before the task could throw. The
  // territory's own ID passes.
  TTerritory* holder = fAlignment->Territory().Find(newID);
  if (holder && holder != territory)
    return;
  // One task covers ID and name, so the unchanged name is handed over along with the new ID.
  PerformRecord(std::make_unique<TTerritoryIDName>(fAlignment, territory, newID, territory->Name()),
                [this] { DoSetViewState(msPartiallyDirty); });
}

void TCommandCenter::ChangeTerritoryName(TTerritory* territory, const QString& newName)
{
  PerformRecord(std::make_unique<TTerritoryIDName>(fAlignment, territory, territory->ID(), newName),
                [this] { DoSetViewState(msPartiallyDirty); });
}

void TCommandCenter::Recolor(TTerritory* territory, TColor color)
{
  if (color == territory->Color())
    return;
  // The task is built before SetColor because its constructor reads the colours that Undo will
  // restore. The change is then made directly, and InternalAddTask receives a task whose effect is
  // already in place.
  auto task = std::make_unique<TRecolorTerritory>(territory, color);
  territory->SetColor(color);
  territory->SetDirty(true);
  DoSetViewState(msPartiallyDirty);
  InternalAddTask(std::move(task));
}

void TCommandCenter::RecolorTerritoryText(TTerritory* territory, TColor color)
{
  if (color == territory->TextColor())
    return;
  PerformRecord(std::make_unique<TRecolorTerritoryText>(territory, color),
                [this] { DoSetViewState(msPartiallyDirty); });
}

void TCommandCenter::RecolorTerritories(TColorPalette& palette)
{
  // An empty list returns before the scope is opened, so no action without steps is begun.
  const std::vector<TTerritory*> list = fAlignment->Territory().List();
  if (list.empty())
    return;
  TActionScope scope(*this);
  // Locked or hidden territories keep their colour but still count as neighbours. A territory that
  // needs two further tries gets three tasks, each holding the colour that was there just before
  // it.
  PaletteRecolor(
      list, palette, [](const TTerritory* t) { return !t->Locked() && t->Visible(); },
      [](TTerritory* t) { return t->IsNeighborColor(t->Color()); },
      [this](TTerritory* t, TColor c) { PerformRecord(std::make_unique<TRecolorTerritory>(t, c)); });
  DoSetViewState(msDirty);
  scope.End();
}

void TCommandCenter::ChangeLock(TTerritory* territory, bool lock)
{
  // More than a saving: TLockTerritory undoes by setting the opposite of the new state, so a task
  // for an unchanged lock would flip it on undo.
  if (territory->Locked() == lock)
    return;
  PerformRecord(std::make_unique<TLockTerritory>(territory, lock), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeVisible(TTerritory* territory, bool visible)
{
  // Needed for the same reason as in ChangeLock, since TTerritoryVisible also undoes by inverting
  // the new state.
  if (territory->Visible() == visible)
    return;
  PerformRecord(std::make_unique<TTerritoryVisible>(territory, visible), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeAllTerritoriesLocked(bool lock)
{
  // ChangeLock skips territories already in the wanted state, so the action holds tasks just for
  // those that change.
  TActionScope scope(*this);
  for (TTerritory* t : Members(fAlignment->Territory().List()))
    ChangeLock(t, lock);
  scope.End();
}

void TCommandCenter::ChangeAllTerritoriesVisible(bool visible)
{
  TActionScope scope(*this);
  for (TTerritory* t : Members(fAlignment->Territory().List()))
    ChangeVisible(t, visible);
  scope.End();
}

// --- districts -------------------------------------------------------------

TDistrict* TCommandCenter::DistrictAdd(const QString& id, const QString& name)
{
  // The ID is checked (trimmed, as district IDs are kept) before the task
  // is recorded: a taken one raises and leaves the history as it was.
  auto district = std::make_unique<TDistrict>(id.trimmed());
  district->SetName(name);
  // Kept before the move; the district itself stays at this address, whether the list or the task
  // owns it.
  TDistrict* added = district.get();
  RecordPerform(std::make_unique<TAddDistrict>(fAlignment, std::move(district)));
  DoUpdateStatusBar();
  DoSetViewState(msDirty);
  return added;
}

TDistrict* TCommandCenter::DistrictAdd()
{
  // The generated ID doubles as the first name.
  const QString id = fAlignment->District().GetNewID();
  return DistrictAdd(id, id);
}

void TCommandCenter::DistrictAssignTerritory(TTerritory* territory, TDistrict* district)
{
  // A null district takes the territory out of its present one.
  PerformRecord(std::make_unique<TTerritoryChangeDistrict>(territory, district));
  DoSetViewState(msDirty);
}

void TCommandCenter::DeleteDistrict(TDistrict* district)
{
  TActionScope scope(*this);
  // Copied, since each step shrinks the district's own list. Going from the end, territories A, B
  // and C are recorded at positions 2, 1 and 0, which are their places in the full list.
  const TSimpleTerritoryList territories = district->Territory();
  for (auto it = territories.rbegin(); it != territories.rend(); ++it)
    PerformRecord(std::make_unique<TTerritoryChangeDistrict>(*it, nullptr));
  if (district->Region())
    PerformRecord(std::make_unique<TDistrictChangeRegion>(district, nullptr));
  if (district->Manager())
    PerformRecord(std::make_unique<TChangeDistrictManager>(district, nullptr));
  PerformRecord(std::make_unique<TDeleteDistrict>(fAlignment, district));
  // When this call did not open the action, as under DeleteCheckedDistricts, the closing steps are
  // left to the outer method, which re-indexes and refreshes once after its loop.
  if (scope.Opened()) {
    scope.End();
    fAlignment->District().ReIndex();
    DoUpdateStatusBar();
    DoSetViewState(msDirty);
  }
}

void TCommandCenter::DeleteCheckedDistricts()
{
  TActionScope scope(*this);
  const std::vector<TDistrict*> list = fAlignment->District().List();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->Checked())
      DeleteDistrict(*it);
  fAlignment->District().ReIndex();
  DoSetViewState(msDirty);
  DoUpdateStatusBar();
  scope.End();
}

void TCommandCenter::RenameDistrict(TDistrict* district, const QString& name)
{
  PerformRecord(std::make_unique<TDistrictChangeName>(district, name));
}

void TCommandCenter::ChangeDistrictID(TDistrict* district, const QString& newID)
{
  // Any holder blocks the change, this district included, so entering the present ID records
  // nothing. The untrimmed text may go to the task because its constructor trims it as well. The
  // refresh below runs in both cases.
  if (!fAlignment->District().Find(newID.trimmed()))
    PerformRecord(std::make_unique<TDistrictChangeID>(fAlignment, district, newID));
  DoSetViewState(msDirty);
}

void TCommandCenter::RecolorDistrict(TDistrict* district, TColor color)
{
  if (color == district->Color())
    return;
  PerformRecord(std::make_unique<TRecolorDistrict>(district, color), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::RecolorDistrictText(TDistrict* district, TColor color)
{
  if (color == district->TextColor())
    return;
  PerformRecord(std::make_unique<TRecolorDistrictText>(district, color), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::RecolorDistricts(TColorPalette& palette)
{
  TDistrictList& districts = fAlignment->District();
  const std::vector<TDistrict*> list = districts.List();
  if (list.empty())
    return;
  TActionScope scope(*this);
  // Visibility and lock have more than two states here. A district is passed over only when none
  // of it is visible or all of it is locked, so a partly locked one is recoloured.
  PaletteRecolor(
      list, palette, [](TDistrict* d) { return d->Visible() != mltNone && d->Locked() != mltAll; },
      [&districts](TDistrict* d) { return districts.IsNeigborColor(*d); },
      [this](TDistrict* d, TColor c) { PerformRecord(std::make_unique<TRecolorDistrict>(d, c)); });
  DoSetViewState(msDirty);
  scope.End();
}

void TCommandCenter::ChangeDistrictLock(TDistrict* district, bool lock)
{
  // There is no lock task for a district: its territories are locked one by one, and the scope
  // ties those tasks together.
  TActionScope scope(*this);
  for (TTerritory* t : Members(district->Territory()))
    ChangeLock(t, lock);
  scope.End();
}

void TCommandCenter::ChangeDistrictVisible(TDistrict* district, bool visible)
{
  TActionScope scope(*this);
  for (TTerritory* t : Members(district->Territory()))
    ChangeVisible(t, visible);
  scope.End();
}

void TCommandCenter::ChangeAllDistrictLock(bool lock)
{
  // Goes through the alignment's territory list, so territories without a district are covered
  // too.
  ChangeAllTerritoriesLocked(lock);
}

void TCommandCenter::ChangeAllDistrictVisible(bool visible)
{
  ChangeAllTerritoriesVisible(visible);
}

// --- regions ---------------------------------------------------------------

TRegion* TCommandCenter::RegionAdd(const QString& id, const QString& name)
{
  auto region = std::make_unique<TRegion>(id.trimmed());
  region->SetName(name);
  // Ownership moves on to the overload that takes a finished region, so both ways of adding share
  // one path.
  return RegionAdd(std::move(region));
}

TRegion* TCommandCenter::RegionAdd()
{
  const QString id = fAlignment->Region().GetNewID();
  return RegionAdd(id, id);
}

TRegion* TCommandCenter::RegionAdd(std::unique_ptr<TRegion> region)
{
  // Remembered before the move empties region. If the ID is taken, the exception passes to the
  // caller and nothing is returned.
  TRegion* added = region.get();
  RecordPerform(std::make_unique<TAddRegion>(fAlignment, std::move(region)));
  DoUpdateStatusBar();
  DoSetViewState(msDirty);
  return added;
}

void TCommandCenter::RegionAssignDistrict(TDistrict* district, TRegion* region)
{
  PerformRecord(std::make_unique<TDistrictChangeRegion>(district, region));
  DoSetViewState(msDirty);
}

void TCommandCenter::DeleteRegion(TRegion* region)
{
  TActionScope scope(*this);
  // Copied because every assignment to null takes a district out of the region's own list. The
  // districts stay in the alignment, without a region.
  const std::vector<TDistrict*> districts = region->Districts();
  for (auto it = districts.rbegin(); it != districts.rend(); ++it)
    RegionAssignDistrict(*it, nullptr);
  if (region->Manager())
    ChangeManager(region, nullptr);
  PerformRecord(std::make_unique<TDeleteRegion>(fAlignment, region));
  // As with districts, a deletion inside a larger action leaves closing and refreshing to the
  // method that opened it.
  if (scope.Opened()) {
    scope.End();
    DoUpdateStatusBar();
    DoSetViewState(msDirty);
  }
}

void TCommandCenter::DeleteCheckedRegions()
{
  TActionScope scope(*this);
  const std::vector<TRegion*> list = fAlignment->Region().List();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->Checked())
      DeleteRegion(*it);
  // Done once more after the loop, when the last checked region has gone.
  fAlignment->Region().ReIndex();
  DoSetViewState(msDirty);
  DoUpdateStatusBar();
  scope.End();
}

void TCommandCenter::ChangeRegionID(TRegion* region, const QString& newID)
{
  // As for districts, a present holder of the trimmed ID, this region included, means no task.
  if (!fAlignment->Region().Find(newID.trimmed()))
    PerformRecord(std::make_unique<TRegionChangeID>(fAlignment, region, newID));
  DoSetViewState(msDirty);
}

void TCommandCenter::ChangeRegionName(TRegion* region, const QString& name)
{
  // An unchanged name would leave a history entry without effect.
  if (name == region->Name())
    return;
  PerformRecord(std::make_unique<TRegionChangeName>(region, name));
}

void TCommandCenter::RecolorRegion(TRegion* region, TColor color)
{
  if (color == region->Color())
    return;
  PerformRecord(std::make_unique<TRecolorRegion>(region, color), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::RecolorRegionText(TRegion* region, TColor color)
{
  if (color == region->TextColor())
    return;
  PerformRecord(std::make_unique<TRecolorRegionText>(region, color), [this] { DoSetViewState(msPartiallyDirty); });
}

void TCommandCenter::RecolorRegions(TColorPalette& palette)
{
  TRegionList& regions = fAlignment->Region();
  const std::vector<TRegion*> list = regions.List();
  if (list.empty())
    return;
  TActionScope scope(*this);
  // Same rule as for districts: one visible, unlocked territory is enough for the region to take a
  // new colour.
  PaletteRecolor(
      list, palette, [](TRegion* r) { return r->Visible() != mltNone && r->Locked() != mltAll; },
      [&regions](TRegion* r) { return regions.IsNeigborColor(*r); },
      [this](TRegion* r, TColor c) { PerformRecord(std::make_unique<TRecolorRegion>(r, c)); });
  DoSetViewState(msDirty);
  scope.End();
}

void TCommandCenter::ChangeRegionLock(TRegion* region, bool lock)
{
  TActionScope scope(*this);
  // Both levels are copied, and territories are reached only through a district of this region.
  for (TDistrict* d : Members(region->Districts()))
    for (TTerritory* t : Members(d->Territory()))
      ChangeLock(t, lock);
  scope.End();
}

void TCommandCenter::ChangeRegionVisible(TRegion* region, bool visible)
{
  TActionScope scope(*this);
  for (TDistrict* d : Members(region->Districts()))
    for (TTerritory* t : Members(d->Territory()))
      ChangeVisible(t, visible);
  scope.End();
}

void TCommandCenter::ChangeAllRegionLock(bool lock)
{
  TActionScope scope(*this);
  // ChangeRegionLock opens a scope of its own inside this one. Territories outside any region are
  // not reached, unlike in ChangeAllTerritoriesLocked.
  for (TRegion* r : Members(fAlignment->Region().List()))
    ChangeRegionLock(r, lock);
  scope.End();
}

void TCommandCenter::ChangeAllRegionVisible(bool visible)
{
  TActionScope scope(*this);
  for (TRegion* r : Members(fAlignment->Region().List()))
    for (TDistrict* d : Members(r->Districts()))
      for (TTerritory* t : Members(d->Territory()))
        ChangeVisible(t, visible);
  scope.End();
}

void TCommandCenter::BatchRename(std::unique_ptr<TAutoRename> autoRename)
{
  // The rename object goes to the task, which owns it from here on; no refresh is requested in
  // this method.
  RecordPerform(std::make_unique<TBatchRenameTask>(std::move(autoRename)));
}
