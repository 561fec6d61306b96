/*
 * Carries out the brush strokes that move zip codes between territories, territories between
 * districts and districts between regions. A press through one of the TouchAlignDown overloads
 * opens an action, settles the target in the brush state and then makes the first step by calling
 * TouchAlignMove. Each later move picks the step for the view's kind, and TouchAlignUp closes the
 * action. The brush state carries target, scope and flags from call to call, so a press has to
 * come before moves and release; without a target, or an erase on the territory map, both do
 * nothing to the alignment.
 */
#include <Qt>
#include <stdexcept>

#include "commands/CommandCenter.h"
#include "commands/KeyState.h"
#include "commands/TouchAlignState.h"
#include "commands/TouchAlignView.h"
#include "geometry/GeoShape.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Preferences.h"

namespace {

// Each TouchAlignDown calls this before it touches the brush or opens the action, so a mismatch
// throws with nothing to roll back.
void RequireKind(const ITouchAlignView& view, TStrokeViewKind kind, const char* operation)
{
  if (view.StrokeViewKind() != kind)
    throw std::logic_error(std::string(operation) + ": the view is not of the kind this stroke serves");
}

// The stroke's state back to idle: no targets, nothing taken.
void ResetBrush(TTouchAlignState& brush)
{
  // OnlyUnassigned, IncludeAccount and the radii keep their values here; every press sets
  // OnlyUnassigned again before its first step.
  brush.SetDistrict(nullptr);
  brush.SetTerritory(nullptr);
  brush.SetRegion(nullptr);
  brush.SelectedZips().Clear();
  brush.SelectedAccounts().Clear();
  brush.SelectedTerritories().clear();
  brush.ZipsInScope().Clear();
  brush.SetErase(false);
  brush.SetInProgress(false);
}

}  // namespace

// A step or a press that raises ends the stroke: the action keeps what was
// recorded and becomes a step, the brush and the view go back to idle, so
// that later edits never join a stroke that is gone.
template <class F> void TCommandCenter::StrokeGuard(ITouchAlignView& view, TTouchAlignState& brush, F&& step)
{
  try {
    step();
  } catch (...) {
    // The cleanup has its own try so that a second exception raised in it is swallowed and the
    // throw below still passes on the one that ended the stroke.
    try {
      EndAction();
      ResetBrush(brush);
      view.ClearSelection();
      view.SetViewState(msDirty);
    } catch (...) {
    }
    throw;
  }
}

// Without a key state object the brush is never paused.
bool TCommandCenter::BrushPaused() const
{
  return fKeyState && fKeyState->IsKeyDown(Qt::Key_B);
}

// Adds to the scope the zip codes inside the filter layer's element at the point. With no layers,
// no filter layer or no element there, the scope is left as it was.
void TCommandCenter::FillZipScope(ITouchAlignView& view, TTouchAlignState& brush, double latitude,
                                  double longitude)
{
  TStaticLayerList* layers = view.StaticLayer();
  TStaticLayer* filter = layers ? layers->FilterLayer() : nullptr;
  if (!filter)
    return;
  if (TStaticElement* element = filter->ItemAtPoint(latitude, longitude))
    fAlignment->Zipcode().ZipsInShape(element->Shape(), brush.ZipsInScope());
}

// --- territory map ---------------------------------------------------------

void TCommandCenter::TouchAlignDown(ITouchAlignView& view, TTouchAlignState& brush, TTerritory* territory,
                                    bool doErase, double latitude, double longitude, double radius,
                                    bool forcedAdd, bool constrain, bool includeAccounts)
{
  RequireKind(view, svTerritoryMap, "TouchAlignDown");
  brush.SetInProgress(true);
  brush.SetErase(doErase);
  BeginAction();
  // The guard covers only the target setup. TouchAlignMove runs after it under a guard of its own,
  // so one failure closes the action once, not twice.
  StrokeGuard(view, brush, [&] {
    brush.ZipsInScope().Clear();
    if (constrain)
      FillZipScope(view, brush, latitude, longitude);
    brush.SetTerritory(territory);
    // Painting from a spot without a territory creates a new one and takes unassigned zip codes
    // only. With forcedAdd on an existing territory a new one is created too, but OnlyUnassigned
    // stays false, so the stroke may also take zip codes from other territories.
    const bool fromUnassigned = !territory && !doErase;
    brush.SetOnlyUnassigned(fromUnassigned);
    if (forcedAdd || fromUnassigned)
      brush.SetTerritory(AddTerritory());
    brush.SetIncludeAccount(includeAccounts);
  });
  TouchAlignMove(view, brush, latitude, longitude, radius, constrain);
}

void TCommandCenter::TerritoryStrokeStep(ITouchAlignView& view, TTouchAlignState& brush, double latitude,
                                         double longitude, double radius, bool constrain)
{
  // A paint needs a target. This also stops moves that arrive after a failed step has reset the
  // brush, when territory is null and erase is false.
  if (!brush.Territory() && !brush.Erase())
    return;
  TAlignmentZipcodes& zipcodes = fAlignment->Zipcode();
  TZipcodeSet& scope = brush.ZipsInScope();
  // Once filled, the scope stays fixed while constrain holds, even if the brush leaves the filter
  // element. An empty scope is looked up again at each step, and dropping constrain in mid-stroke
  // empties it.
  if (!constrain) {
    if (!scope.Empty())
      scope.Clear();
  } else if (scope.Empty())
    FillZipScope(view, brush, latitude, longitude);

  TTerritoryZips& selected = brush.SelectedZips();
  zipcodes.FindSelected(TGeoPoint(longitude, latitude), radius, scope, brush.OnlyUnassigned(), true, selected);
  // Without preferences, host and point zip codes are kept together.
  if (!fPreferences || fPreferences->PointZipFollowsHost())
    zipcodes.KeepHostAndPointTogether(selected);

  TTerritoryAccounts& accounts = brush.SelectedAccounts();
  // Cleared even when accounts are not included, so no accounts of an earlier step linger in the
  // brush.
  accounts.Clear();
  if (brush.IncludeAccount()) {
    // Override accounts stay where they are unless the preferences unlock them; without
    // preferences they count as locked.
    const bool lockOverrides = !fPreferences || fPreferences->LockOverrides();
    for (TZipcode* zip : selected)
      for (const TZipAccounts::TEntry& entry : zip->Accounts().Entries()) {
        auto* account = static_cast<TAccount*>(entry.fAccount);
        if (!(lockOverrides && account->IsOverride()))
          accounts.TryAdd(account);
      }
    if (brush.Erase())
      UnassignAccounts(accounts);
    else
      AssignAccounts(brush.Territory(), accounts);
  }

  // Zip codes already where the stroke puts them stay out of the tasks.
  std::vector<TZipcode*> already;
  // Runs after the accounts are handled: if a paint covers zip A, already in the target, and zip
  // B, outside it, the accounts of both are passed on but only B reaches AssignZips. Matches are
  // gathered first because removing them inside the loop would change the set being walked.
  for (TZipcode* zip : selected)
    if (zip->Territory() == brush.Territory())
      already.push_back(zip);
  for (TZipcode* zip : already)
    selected.Remove(zip);

  if (brush.Erase()) {
    // The list is a member reused by each erase step, hence the clearing before and after. Point
    // zip codes and those without a shape add nothing to the merged outline.
    fShapeList.Clear();
    fShapeList.SetCapacity(selected.Count());
    for (TZipcode* zip : selected)
      if (!zip->IsPoint() && zip->Shape())
        fShapeList.Add(zip->Shape());
    if (fShapeList.Count() > 0 && fOnGetCurrentView)
      if (ICommandView* current = DoGetCurrentView())
        current->SetNewUnassignedShape(TGeoShape::Merge(fShapeList));
    fShapeList.Clear();
    UnassignZips(selected);
  } else {
    AssignZips(brush.Territory(), selected);
    // Read after AssignZips, so the highlight shows the territory as it stands with this step's
    // zip codes.
    view.SetSelectedShape(brush.Territory()->Shape());
  }
  view.SetViewState(msPartiallyDirty);
}

void TCommandCenter::TerritoryStrokeUp(ITouchAlignView& view, TTouchAlignState& brush)
{
  // After a failed step the guard has already closed the action and reset the brush, so the
  // release must not call EndAction again.
  if (!brush.Territory() && !brush.Erase())
    return;
  EndAction();
  ResetBrush(brush);
  view.ClearSelection();
  view.SetViewState(msDirty);
}

// --- district map ----------------------------------------------------------

void TCommandCenter::TouchAlignDown(ITouchAlignView& view, TTouchAlignState& brush, TTerritory* territory,
                                    double latitude, double longitude, double radius, bool forceAdd)
{
  RequireKind(view, svDistrictMap, "TouchAlignDown");
  // Checked before BeginAction, so a rejected press leaves no action open.
  if (!territory)
    throw std::invalid_argument("TouchAlignDown: a district stroke starts on a territory");
  brush.SetInProgress(true);
  brush.SetOnlyUnassigned(false);
  brush.SetTerritory(territory);
  brush.SetDistrict(static_cast<TDistrict*>(territory->District()));
  BeginAction();
  StrokeGuard(view, brush, [&] {
    // The pressed territory moves to the new district even if it had one. From then on the stroke
    // takes only territories without a district, unlike a forced add on the territory map.
    if (forceAdd || !territory->District()) {
      TDistrict* district = DistrictAdd();
      DistrictAssignTerritory(territory, district);
      brush.SetDistrict(district);
      brush.SetOnlyUnassigned(true);
    }
  });
  TouchAlignMove(view, brush, latitude, longitude, radius);
}

void TCommandCenter::DistrictStrokeStep(ITouchAlignView& view, TTouchAlignState& brush, double latitude,
                                        double longitude, double radius)
{
  TDistrict* district = brush.District();
  if (!district)
    return;
  const TGeoPoint point(longitude, latitude);
  // Holds just the territories taken at this step, not those of the whole stroke.
  brush.SelectedTerritories().clear();
  // Iterates over a copy of the list, so the assignments made in the loop cannot disturb the
  // iteration.
  const std::vector<TTerritory*> territories = fAlignment->Territory().List();
  for (TTerritory* t : territories) {
    if (t->Locked() || !t->Visible() || t->District() == district)
      continue;
    if (brush.OnlyUnassigned() && t->District())
      continue;
    if (!t->InRadius(point, radius))
      continue;
    DistrictAssignTerritory(t, district);
    brush.SelectedTerritories().push_back(t);
  }
  view.SetSelectedShape(district->Shape());
  view.SetViewState(msPartiallyDirty);
}

// --- region map ------------------------------------------------------------

void TCommandCenter::TouchAlignDown(ITouchAlignView& view, TTouchAlignState& brush, TDistrict* district,
                                    double latitude, double longitude, double radius, bool forceAdd)
{
  RequireKind(view, svRegionMap, "TouchAlignDown");
  if (!district)
    throw std::invalid_argument("TouchAlignDown: a region stroke starts on a district");
  brush.SetInProgress(true);
  brush.SetOnlyUnassigned(false);
  brush.SetDistrict(district);
  brush.SetRegion(static_cast<TRegion*>(district->Region()));
  BeginAction();
  StrokeGuard(view, brush, [&] {
    // Same rule one level up: the pressed district goes to the new region, and further districts
    // are taken only if they have no region.
    if (forceAdd || !district->Region()) {
      TRegion* region = RegionAdd();
      RegionAssignDistrict(district, region);
      brush.SetRegion(region);
      brush.SetOnlyUnassigned(true);
    }
  });
  TouchAlignMove(view, brush, latitude, longitude, radius);
}

void TCommandCenter::RegionStrokeStep(ITouchAlignView& view, TTouchAlignState& brush, double latitude,
                                      double longitude, double radius)
{
  TRegion* region = brush.Region();
  if (!region)
    return;
  const TGeoPoint point(longitude, latitude);
  const std::vector<TDistrict*> districts = fAlignment->District().List();
  for (TDistrict* d : districts) {
    // Lock and visibility are not plain flags here: only mltAll locks a district out and only
    // mltNone hides it from the stroke. Any other value lets it be taken whole.
    if (d->Locked() == mltAll || d->Visible() == mltNone || d->Region() == region)
      continue;
    if (brush.OnlyUnassigned() && d->Region())
      continue;
    if (!d->InRadius(point, radius))
      continue;
    RegionAssignDistrict(d, region);
  }
  view.SetSelectedShape(region->Shape());
  view.SetViewState(msPartiallyDirty);
}

// --- every map -------------------------------------------------------------

void TCommandCenter::TouchAlignMove(ITouchAlignView& view, TTouchAlignState& brush, double latitude,
                                    double longitude, double radius, bool constrain)
{
  // This holds for the first step too: a press made while paused still opens the action and may
  // create the target, but the brush takes nothing until the key is released.
  if (BrushPaused())
    return;
  StrokeGuard(view, brush, [&] {
    switch (view.StrokeViewKind()) {
    case svTerritoryMap:
      TerritoryStrokeStep(view, brush, latitude, longitude, radius, constrain);
      break;
    case svDistrictMap:
      DistrictStrokeStep(view, brush, latitude, longitude, radius);
      break;
    case svRegionMap:
      RegionStrokeStep(view, brush, latitude, longitude, radius);
      break;
    }
  });
}

// The pause key is not consulted, so a release ends the stroke even while it is held.
void TCommandCenter::TouchAlignUp(ITouchAlignView& view, TTouchAlignState& brush)
{
  switch (view.StrokeViewKind()) {
  case svTerritoryMap:
    TerritoryStrokeUp(view, brush);
    return;
  case svDistrictMap:
    if (!brush.District())
      return;
    break;
  case svRegionMap:
    if (!brush.Region())
      return;
    break;
  }
  EndAction();
  ResetBrush(brush);
  view.ClearSelection();
  view.SetViewState(msDirty);
}
