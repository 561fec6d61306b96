/*
 * Runs one optimization over a scope and writes the result back to the alignment. Execute checks
 * the input, copies the zip codes into optimizer zip codes, lets the passes distribute those
 * copies over optimizer territories and then commits them as a single action. fZipMatch leads from
 * an alignment zip code to the optimizer zip code that carries its value, fSource from an
 * optimizer zip code back to the one it was made of. A stop shortens the search but keeps the
 * result; a cancel that arrives before Commit begins also prevents the writing.
 */
#include "optimizer/Optimizer.h"

#include <stdexcept>

#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/Islands.h"
#include "optimizer/OptConurbations.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptDistanceAssign.h"
#include "optimizer/OptFirstPass.h"
#include "optimizer/OptOverlapAssign.h"
#include "optimizer/OptScope.h"
#include "optimizer/OptSearch.h"

namespace {

[[noreturn]] void DuplicateOptimizer() { throw std::invalid_argument("Duplicates not allowed"); }

}  // namespace

TOptimizer::TOptimizer(TCommandCenter& xCommandCenter, TIslandList& xIslands, const TOptCriteria& xCriteria,
                       TOptScope& xScope, const QString& territoryPlural)
    : TOptimizer(xCommandCenter, xIslands, nullptr, xCriteria, xScope, territoryPlural)
{
}

// The conurbations may be null, in which case the natural boundaries step does nothing; otherwise
// the run works on a clone of them.
TOptimizer::TOptimizer(TCommandCenter& xCommandCenter, TIslandList& xIslands, const TOptConurbations* xConurbations,
                       const TOptCriteria& xCriteria, TOptScope& xScope, const QString& territoryPlural)
    : fCommandCenter(xCommandCenter), fAlignment(*xCommandCenter.Alignment()), fCriteria(xCriteria),
      fScope(xScope), fIslands(xIslands),
      fConurbations(xConurbations ? TOptConurbations::Clone(*xConurbations, true) : nullptr),
      fTerritoryPlural(territoryPlural)
{
}

// Gives an empty string unless the step was asked for and then left out.
QString NaturalBoundariesReport(const TOptimizerResult& result, const QString& zipPlural)
{
  if (!result.NaturalBoundariesLeftOut)
    return QString();
  return QStringLiteral("Natural boundaries left out: %1 %2 lie in no conurbation")
      .arg(result.ZipsWithoutConurbation)
      .arg(zipPlural.isEmpty() ? QStringLiteral("zip codes") : zipPlural);
}

// The territories release their zip codes, which must still exist.
TOptimizer::~TOptimizer()
{
  // The search refers to the territory list, so it goes first.
  fSearch.reset();
  fTerritoryList.Clear();
}

void TOptimizer::SetCancel(bool value)
{
  // Stored before the stop, so a run that sees the stop made here also finds the cancel.
  fCancel.store(value);
  if (value)
    SetStop(true);
}

void TOptimizer::SetStop(bool value)
{
  // The flag is stored before the lock is taken, and RunPasses reads it again under that lock
  // after creating the search, so a request is not lost whichever comes first. Passing false
  // clears only this flag; a search already told to stop stays stopped.
  fStop.store(value);
  if (value) {
    const std::lock_guard<std::mutex> lock(fSearchLock);
    if (fSearch)
      fSearch->SetStop(true);
  }
}

void TOptimizer::Check() const
{
  const std::int32_t index = fCriteria.DataIndex();
  if (index < 0 || index >= fAlignment.DataDefinition().NumericCount())
    throw std::runtime_error("The data to balance is not a numeric data field (index " + std::to_string(index) +
                             ")");
  // Marks the islands with a zip code in the scope; the others are not checked and their FTEs do
  // not count.
  std::vector<char> inScope(std::size_t(fIslands.Count()), 0);
  for (const TZipcode* z : fScope.Zipcodes())
    if (z->IslandIndex() >= 0 && z->IslandIndex() < fIslands.Count())
      inScope[std::size_t(z->IslandIndex())] = 1;
  std::int64_t dedicated = 0;
  for (std::int32_t i = 0; i < fIslands.Count(); ++i) {
    const TIsland* island = fIslands[i];
    if (!inScope[std::size_t(i)])
      continue;
    if (island->Status() == isDedicated)
      dedicated += island->FTEs();
    if (island->Status() == isRemote && !island->ServicedFrom())
      throw std::runtime_error("Island \"" + island->Name().toStdString() +
                               "\" is served from the mainland but has no serving zip code");
  }
  // Dedicated islands must leave at least one territory for the rest: 3 FTEs are refused with 3
  // territories and accepted with 4.
  if (dedicated > 0 && dedicated >= fScope.TerritoryCount())
    throw std::runtime_error("Too many dedicated island " + fTerritoryPlural.toStdString());
}

void TOptimizer::Execute()
{
  // Comes first because it throws before anything has been touched.
  Check();
  Prepare();
  RunPasses();
  Commit();
}

double TOptimizer::ZipValue(const TZipcode* zip) const
{
  return zip->GetNumbericData(fCriteria.DataIndex()) + zip->GetAccountData(fCriteria.DataIndex());
}

void TOptimizer::Merge(TZipcode* zip, TOptZipcode* into)
{
  // The zip code gets no fSource entry, as it has no optimizer zip code of its own. The match lets
  // a later deduction for one of its accounts reach the value it was added to.
  into->SetValue(into->Value() + ZipValue(zip));
  fZipMatch[zip] = into;
}

void TOptimizer::Prepare()
{
  fTerritoryLookup.clear();
  for (TTerritory* t : fScope.Territories()) {
    if (!fTerritoryLookup.insert(t).second)
      DuplicateOptimizer();
    t->Center();  // cached here, read later from other threads
  }
  // Refilled below, where TryAdd would report zip codes left from before as duplicates.
  for (const auto& island : fIslands)
    island->Zipcodes().Clear();
  const auto add = [this](TZipcode* z) {
    TOptZipcode* o = fZipList.Add(*z);
    o->SetValue(ZipValue(z));
    fZipMatch[z] = o;
    fSource[o] = z;
  };
  const auto hostOf = [this](TZipcode* point) -> TOptZipcode* {
    TZipcode* host = point->HostZipcode();
    return host ? fZipList.Find(host->ID()) : nullptr;
  };
  const auto servedFrom = [this](const TIsland& island) -> TOptZipcode* {
    return island.ServicedFrom() ? fZipList.Find(island.ServicedFrom()->ID()) : nullptr;
  };
  std::vector<TZipcode*> points;
  points.reserve(10000);
  fZipMatch.clear();
  fSource.clear();
  fZipList.Reserve(std::int32_t(fScope.Zipcodes().size()));
  for (TZipcode* z : fScope.Zipcodes())
    if (z->IslandIndex() < 0) {
      if (z->IsPoint())
        points.push_back(z);
      else
        add(z);
    }
  // Points wait until the other mainland zip codes are in, because hostOf finds only hosts already
  // in the list. A point worth 5 raises a host of 20 to 25; one without a host in the list is left
  // out of the balance.
  for (TZipcode* p : points)
    if (TOptZipcode* host = hostOf(p))
      Merge(p, host);
  points.clear();
  // Island zip codes follow the mainland, since a remote island adds its value to a serving zip
  // code that must already be in the list. Those of a dedicated island become optimizer zip codes
  // themselves; with any other status they only join the island's list.
  for (TZipcode* z : fScope.Zipcodes()) {
    if (z->IslandIndex() < 0)
      continue;
    if (z->IsPoint()) {
      points.push_back(z);
      continue;
    }
    TIsland& island = *fIslands[z->IslandIndex()];
    if (!island.Zipcodes().TryAdd(z))
      DuplicateOptimizer();
    if (island.Status() == isDedicated)
      add(z);
    else if (island.Status() == isRemote) {
      if (TOptZipcode* into = servedFrom(island))
        Merge(z, into);
    }
  }
  // Last again, so that the hosts on dedicated islands exist by now. A point with a host also
  // joins the island's list, through which CommitSteps assigns remote islands.
  for (TZipcode* p : points) {
    if (!p->HostZipcode())
      continue;
    TIsland& island = *fIslands[p->IslandIndex()];
    if (!island.Zipcodes().TryAdd(p))
      DuplicateOptimizer();
    TOptZipcode* into = island.Status() == isDedicated ? hostOf(p)
                        : island.Status() == isRemote  ? servedFrom(island)
                                                       : nullptr;
    if (into)
      Merge(p, into);
  }
  fZipList.LinkNeighbors();

  // Still empty here; the passes fill them.
  for (std::int32_t i = 0; i < fScope.TerritoryCount(); ++i)
    fTerritoryList.Add();

  fOverrides.clear();
  if (!fCriteria.ResetOverrides())
    for (TZipcode* z : fScope.Zipcodes())
      for (const auto& entry : z->Accounts().Entries()) {
        const auto* a = dynamic_cast<const TAccount*>(entry.fAccount);
        if (!a || !a->Territory() || fTerritoryLookup.count(a->Territory()))
          continue;
        // An account held by a territory outside the scope counts as an override, and its data is
        // taken off the value to balance: 30 with such an account of 4 leaves 26. For a merged
        // point the match leads to the zip code it was merged into.
        fOverrides.insert(a);
        const auto at = fZipMatch.find(z);
        if (at != fZipMatch.end())
          at->second->SetValue(at->second->Value() - a->GetData(fCriteria.DataIndex()));
      }
}

void TOptimizer::RunPasses()
{
  if (fOnRunPasses)
    fOnRunPasses();
  NaturalBoundaries();
  {
    TOptFirstPass firstPass(fZipList, fTerritoryList, fIslands, fCriteria, fTerritoryPlural);
    firstPass.Execute();
  }
  // A stop skips only the search; the steps after it still run, so that there is a result to
  // commit.
  if (!fStop && !fCancel) {
    {
      // Held only while the pointer is set or reset. Holding it during Execute would make SetStop
      // wait for the very search it wants to end.
      const std::lock_guard<std::mutex> lock(fSearchLock);
      fSearch = std::make_unique<TOptSearch>(fTerritoryList, fCriteria);
      if (fStop)  // asked for between the test and the search's creation
        fSearch->SetStop(true);
    }
    fSearch->Execute();
    const std::lock_guard<std::mutex> lock(fSearchLock);
    fSearch.reset();
  }
  if (fCriteria.LocationAffinity() != laRepLocation) {
    TOptOverlapAssign overlap(fScope, fCriteria, fTerritoryList);
    overlap.Execute();
  }
  TOptDistanceAssign distance(fScope, fCriteria, fTerritoryList);
  distance.Execute();
  // A territory the first pass could not form is neither matched nor created.
  fResult.NotFormed = 0;
  for (const auto& t : fTerritoryList)
    if (t->ZipCount() == 0) {
      // Without this, CommitSteps would take the existing territory for mapped and keep it, though
      // nothing is assigned to it.
      t->SetTerritory(nullptr);
      ++fResult.NotFormed;
    }
}

void TOptimizer::NaturalBoundaries()
{
  // Reset first, so that an early return does not leave the figures of a previous run.
  fResult.NaturalBoundariesLeftOut = false;
  fResult.ZipsWithoutConurbation = 0;
  if (!fCriteria.NaturalBoundaries() || !fConurbations)
    return;
  const std::int32_t count = std::int32_t(fConurbations->ConurbationList().size());
  // All or nothing: a single index outside 0 to count - 1 leaves the whole step out, and the
  // number of such zip codes goes into the report.
  for (const TOptZipcode* z : fZipList)
    if (z->ConurbationIndex() < 0 || z->ConurbationIndex() >= count)
      ++fResult.ZipsWithoutConurbation;
  if (fResult.ZipsWithoutConurbation > 0) {
    fResult.NaturalBoundariesLeftOut = true;
    return;
  }
  fConurbations->Optimize(fZipList, fCriteria, fScope, fIslands);
}

void TOptimizer::Commit()
{
  // The last point at which a cancel is heeded; once the action has begun it runs to its end.
  if (fCancel)
    return;
  if (!fCommandCenter.BeginAction())
    throw std::logic_error("The optimizer's result cannot be written inside another action");
  TTerritoryList& list = fAlignment.Territory();
  list.SetUpdating(true);
  const TOnCommandNotify statusBar = fCommandCenter.OnUpdateStatusBar();
  // The callback is put aside while the steps run, and both ways out restore it before ending the
  // action.
  fCommandCenter.SetOnUpdateStatusBar({});
  TSimpleTerritoryList created;
  try {
    CommitSteps(created);
  } catch (...) {
    // Back to the alignment as it was: the recorded part is undone and
    // dropped, so neither an undo nor a redo step is left.
    list.SetUpdating(false);
    fCommandCenter.SetOnUpdateStatusBar(statusBar);
    fCommandCenter.EndAction(true);
    fCommandCenter.ClearForward();
    throw;
  }
  list.SetUpdating(false);
  fCommandCenter.SetOnUpdateStatusBar(statusBar);
  fCommandCenter.EndAction(false);
  // Reached only when no step threw, so a failed commit does not set Committed.
  fResult.Created = std::int32_t(created.size());
  fResult.Committed = true;
}

void TOptimizer::CommitSteps(TSimpleTerritoryList& created)
{
  Step(2);
  // Existing territories that no optimizer territory was matched with are deleted, before new ones
  // are added.
  std::unordered_set<const TTerritory*> mapped;
  for (const auto& t : fTerritoryList)
    if (t->Territory())
      mapped.insert(t->Territory());
  fResult.Deleted = 0;
  for (TTerritory* t : fScope.Territories())
    if (!mapped.count(t)) {
      fCommandCenter.DeleteTerritory(t);
      ++fResult.Deleted;
    }

  Step(3);
  // Overrides are passed over and so stay where they are; TryAdd ignores an account already
  // collected.
  const auto addAccounts = [this](const TZipcode* z, TTerritoryAccounts& accounts) {
    for (const auto& entry : z->Accounts().Entries())
      if (auto* a = dynamic_cast<TAccount*>(entry.fAccount); a && !Override(a))
        accounts.TryAdd(a);
  };
  for (const auto& t : fTerritoryList) {
    if (t->ZipCount() == 0)
      continue;
    TTerritory* target = t->Territory();
    if (target) {
      // Copied into a list of its own, so that the target's accounts are not walked while they are
      // being unassigned; the zip codes below are handled the same way.
      TTerritoryAccounts leaving;
      for (TAccount* a : target->Accounts())
        if (!Override(a))
          leaving.TryAdd(a);
      fCommandCenter.UnassignAccounts(leaving);
      TTerritoryZips zips;
      for (TZipcode* z : target->Zipcodes())
        zips.TryAdd(z);
      fCommandCenter.UnassignZips(zips);
    } else {
      target = fCommandCenter.AddTerritory();
      created.push_back(target);
    }
    TTerritoryZips zips;
    TTerritoryAccounts accounts;
    for (const TOptZipcode* o : t->Zipcodes()) {
      TZipcode* z = fSource.at(o);
      // Prepare makes no optimizer zip code of a point, so the points added below cannot cause
      // this clash; it means the same zip code came twice.
      if (!zips.TryAdd(z))
        DuplicateOptimizer();
      // Points have no optimizer zip code and come along with a neighbouring one. A point next to
      // two zip codes of the territory is added once, and its accounts are gathered only then.
      for (std::int32_t k = 0; k < z->Neighbors().Count(); ++k)
        if (TZipcode* p = z->Neighbors()[k]->Zipcode(); p && p->IsPoint() && zips.TryAdd(p))
          addAccounts(p, accounts);
      addAccounts(z, accounts);
    }
    fCommandCenter.AssignZips(target, zips);
    fCommandCenter.AssignAccounts(target, accounts);
  }

  Step(4);
  // Runs after the loop above, because the serving zip code has its final territory only then.
  // Dedicated islands need nothing here: their zip codes were optimizer zip codes and are already
  // assigned.
  for (const auto& island : fIslands) {
    if (island->Status() != isRemote || !island->ServicedFrom() || island->Zipcodes().Empty())
      continue;
    TTerritory* target = island->ServicedFrom()->Territory();
    if (!target)
      continue;  // its zip codes stay unassigned
    fCommandCenter.AssignZips(target, island->Zipcodes());
    TTerritoryAccounts accounts;
    for (const TZipcode* z : island->Zipcodes())
      addAccounts(z, accounts);
    fCommandCenter.AssignAccounts(target, accounts);
  }

  Step(5);
  // Comes after the last assignment, so it works on the final distribution.
  fAlignment.Territory().RemoveColorClashes(&created);
}
