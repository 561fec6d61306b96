/*
 * Runs the chosen repair passes over copies of the caller's territory, zip code and account lists
 * and sends each resulting change to the command center. The passes before the incontiguous one
 * first collect candidate and target pairs from the current state and only then assign. Those that
 * fill vacancies group the pairs by territory and drop targets outside the given territories. Each
 * pass reads the state its predecessors left, so the order in Execute matters. The incontiguous
 * pass instead works part by part, changing the alignment as it goes, and counts its outcomes for
 * the result text.
 */
#include "optimizer/CleanAlignment.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "views/TerritoryParts.h"

namespace {

// Miles; the starting bound of the nearest-centre searches. It exceeds any distance on Earth, so
// the first acceptable centre replaces it.
constexpr double kFarAway = 1000000;

// Candidate -> target territory (none allowed), in the order the candidates
// were met; each candidate at most once.
template <class T> class TTargets {
public:
  // Throws before either container changes. Passes fill their targets completely before assigning,
  // so a duplicate stops a pass before its first change, though earlier passes have already been
  // applied.
  void Add(T* item, TTerritory* target)
  {
    if (fSeen.contains(item))
      throw std::invalid_argument("Duplicates not allowed");
    fSeen.insert(item);
    fList.emplace_back(item, target);
  }
  const std::vector<std::pair<T*, TTerritory*>>& List() const { return fList; }

  // The candidates of each territory in one set, in order of the targets.
  template <class TSet> QHash<const TTerritory*, TSet> Buckets() const
  {
    // Candidates with a null target are left out here; a pass that needs them reads List()
    // instead.
    QHash<const TTerritory*, TSet> buckets;
    for (const auto& [item, target] : fList)
      if (target)
        buckets[target].TryAdd(item);
    return buckets;
  }

private:
  QSet<const T*> fSeen;
  std::vector<std::pair<T*, TTerritory*>> fList;
};

// The cast is unchecked, so the entry must really refer to a TAccount. A null pointer stays null,
// and callers test for it.
TAccount* AccountOf(const TZipAccounts::TEntry& entry) { return static_cast<TAccount*>(entry.fAccount); }

}  // namespace

QString IncontiguousResultText(const TIncontiguousResult& result, const QString& threshold,
                               const QString& territoryName, const QString& territoryPlural)
{
  const auto parts = [](std::int32_t n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" part") : QStringLiteral(" parts"));
  };
  QStringList lines{QStringLiteral("Fix Incontiguous ") + territoryPlural};
  // The three counts cover each part examined, so a zero sum means no territory had a second part.
  if (result.fMoved + result.fKeptLarge + result.fKeptIsolated == 0) {
    lines << QStringLiteral("Every ") + territoryName + QStringLiteral(" is in one part: nothing to move.");
    return lines.join(QLatin1Char('\n'));
  }
  // This line appears even when nothing moved: with 0 moved and 2 kept for size, the text says "0
  // parts moved" and then "2 parts kept".
  lines << parts(result.fMoved) + QStringLiteral(" moved to the closest adjacent ") + territoryName +
               QLatin1Char('.');
  if (result.fKeptLarge > 0)
    lines << parts(result.fKeptLarge) + QStringLiteral(" kept: ") + threshold +
                 QStringLiteral(" or larger, at or above the threshold.");
  if (result.fKeptIsolated > 0)
    lines << parts(result.fKeptIsolated) + QStringLiteral(" kept: no adjacent ") + territoryName +
                 QStringLiteral(" to move to (an island or a gap in the geography).");
  return lines.join(QLatin1Char('\n'));
}

TCleanAlignment::TCleanAlignment(TCommandCenter& commandCenter)
    : fCommandCenter(commandCenter), fAlignment(commandCenter.Alignment())
{
}

// With 0, ClosestTerritory still accepts a centre at exactly the zip code's own location.
void TCleanAlignment::SetRadius(double v) { fRadius = std::max(0.0, v); }

// Zip code passes come before the account pass so that accounts can follow zip codes that have
// just received a territory. Point zip codes released for lack of a host territory are likewise
// open to the closest-territory pass that follows.
void TCleanAlignment::Execute(const TSimpleTerritoryList& territoryList, const std::vector<TZipcode*>& zipList,
                              const std::vector<TAccount*>& accountList)
{
  fTerritoryList = territoryList;
  fZipList = zipList;
  fAccountList = accountList;
  fIncontiguous = {};
  if (fMode.Contains(cmZipSegment))
    ZipSegment();
  if (fMode.Contains(cmPointZips))
    PointZips();
  if (fMode.Contains(cmClosestTerritory))
    ClosestTerritory();
  if (fMode.Contains(cmAccounts))
    Accounts();
  if (fMode.Contains(cmOverrideGain))
    Overrides(true);
  if (fMode.Contains(cmOverrideLoss))
    Overrides(false);
  if (fMode.Contains(cmIncontiguous))
    Incontiguous();
}

namespace {

// One call per scope territory with targets, in scope order, with the set of
// its candidates.
template <class TSet, class T, class TAssign>
void AssignTargets(const TSimpleTerritoryList& scope, const TTargets<T>& targets, TAssign assign)
{
  // Walking the scope rather than the hash gives a repeatable order of assignments. Buckets of
  // territories outside the scope are never visited, so their candidates stay as they are.
  auto buckets = targets.template Buckets<TSet>();
  for (TTerritory* t : scope) {
    const auto it = buckets.find(t);
    if (it == buckets.end())
      continue;
    assign(t, it.value());
    // Erasing the bucket keeps a territory listed twice in the scope from being assigned the same
    // set again.
    buckets.erase(it);
  }
}

void AssignZipTargets(TCommandCenter& center, const TSimpleTerritoryList& scope, const TTargets<TZipcode>& targets)
{
  AssignTargets<TTerritoryZips>(scope, targets,
                                [&](TTerritory* t, const TTerritoryZips& zips) { center.AssignZips(t, zips); });
}

}  // namespace

// Gives each unassigned zip code to the territory holding most of its counted accounts. If that
// winner is outside the scope, the zip code stays unassigned; the runner-up is not tried.
void TCleanAlignment::ZipSegment()
{
  TTargets<TZipcode> targets;
  std::vector<std::pair<TTerritory*, std::int32_t>> counts;
  for (TZipcode* z : fZipList) {
    if (z->Territory())
      continue;
    counts.clear();
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries()) {
      const TAccount* a = AccountOf(e);
      if (!a || !a->Territory() || (fSegment != -1 && a->SegmentIndex() != fSegment))
        continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == a->Territory(); });
      if (it == counts.end())
        counts.emplace_back(a->Territory(), 1);
      else
        ++it->second;
    }
    TTerritory* best = nullptr;
    std::int32_t most = 0;
    // The strict comparison leaves a tie with the territory met first: accounts in A, B, B, A
    // count 2 each, and A wins.
    for (const auto& [t, n] : counts)
      if (n > most) {
        most = n;
        best = t;
      }
    if (best)
      targets.Add(z, best);
  }
  AssignZipTargets(fCommandCenter, fTerritoryList, targets);
}

void TCleanAlignment::PointZips()
{
  TTargets<TZipcode> targets;
  for (TZipcode* z : fZipList) {
    if (!z->IsPoint() || z->Neighbors().Count() == 0)
      continue;
    // The first neighbor of a point zip code is taken as its host.
    const TZipcode* host = z->Neighbors().GetNeighbor(0)->Zipcode();
    if (!host)
      continue;
    if (z->Territory() != host->Territory())
      targets.Add(z, host->Territory());
  }
  AssignZipTargets(fCommandCenter, fTerritoryList, targets);
  // AssignZipTargets skips null targets, so point zip codes whose host has no territory are
  // unassigned here, whatever territory they were in.
  TTerritoryZips hostless;
  for (const auto& [z, target] : targets.List())
    if (!target && z->Territory())
      hostless.TryAdd(z);
  if (!hostless.Empty())
    fCommandCenter.UnassignZips(hostless);
}

void TCleanAlignment::ClosestTerritory()
{
  // The centres do not move before the targets are assigned.
  std::vector<std::pair<TTerritory*, const TZipcode*>> centres;
  // Centres of all territories compete, not just those in scope. A zip code closest to one outside
  // the scope therefore stays unassigned instead of going to a farther territory in scope.
  const TTerritoryList& all = fAlignment->Territory();
  for (std::int32_t i = 0; i < all.Count(); ++i) {
    TTerritory* t = all.Territory(i);
    if (const TZipcode* c = t->Center())
      centres.emplace_back(t, c);
  }
  TTargets<TZipcode> targets;
  for (TZipcode* z : fZipList) {
    if (z->Territory())
      continue;
    TTerritory* best = nullptr;
    double nearest = kFarAway;
    for (const auto& [t, c] : centres) {
      const double d = c->Location().Miles(z->Location());
      // The radius is inclusive, and equal distances keep the earlier territory. With radius 200
      // and centres at 150, 90 and 210 miles, the second wins.
      if (d <= fRadius && d < nearest) {
        nearest = d;
        best = t;
      }
    }
    if (best)
      targets.Add(z, best);
  }
  AssignZipTargets(fCommandCenter, fTerritoryList, targets);
}

void TCleanAlignment::Accounts()
{
  TTargets<TAccount> targets;
  for (TAccount* a : fAccountList)
    if (!a->Territory() && a->HostZip() && a->HostZip()->Territory())
      targets.Add(a, a->HostZip()->Territory());
  AssignTargets<TTerritoryAccounts>(fTerritoryList, targets, [&](TTerritory* t, const TTerritoryAccounts& accounts) {
    fCommandCenter.AssignAccounts(t, accounts);
  });
}

// Moves accounts to their zip code's territory, without regard to the scope. The flag decides only
// what happens where the zip code has no territory: true unassigns the account, false leaves it.
void TCleanAlignment::Overrides(bool gain)
{
  TTargets<TAccount> targets;
  for (TZipcode* z : fZipList)
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries()) {
      TAccount* a = AccountOf(e);
      if (a && a->Territory() && a->Territory() != z->Territory())
        targets.Add(a, z->Territory());
    }
  // The entries are copied first: each assignment changes the zip codes'
  // account lists.
  TTerritoryAccounts orphans;
  for (const auto& [a, target] : targets.List()) {
    if (target)
      fCommandCenter.AssignAccount(a, target);
    else
      orphans.TryAdd(a);
  }
  if (gain && !orphans.Empty())
    fCommandCenter.UnassignAccounts(orphans);
}

void TCleanAlignment::Incontiguous()
{
  const bool miles = fAlignment->Zipcode().Miles();
  TTerritoryPartsList parts;
  for (TTerritory* t : fTerritoryList) {
    parts.Execute(t, QString(), QString(), miles, false);
    // Part 0, the largest, stays, so a territory in one piece is skipped.
    for (std::int32_t i = 1; i < parts.Count(); ++i) {
      TTerritoryPart* part = parts.GetPart(i);
      // With an area of 1, a part of exactly 1 square mile is kept and one of 0.99 goes on to the
      // search.
      if (!(part->Area() < fArea)) {
        ++fIncontiguous.fKeptLarge;
        continue;
      }
      const TGeoPoint centre = part->Center();
      TTerritory* closest = nullptr;
      double nearest = kFarAway;
      // The receiver may lie outside the scope; it only has to be adjacent and have a centre.
      for (TTerritory* other : part->AdjacentTerritories()) {
        const TZipcode* c = other->Center();
        if (!c)
          continue;
        const double d = c->Location().Miles(centre);
        if (d < nearest) {
          nearest = d;
          closest = other;
        }
      }
      if (!closest) {
        ++fIncontiguous.fKeptIsolated;
        continue;
      }
      ++fIncontiguous.fMoved;
      TTerritoryZips zips;
      for (TZipcode* z : part->Zipcodes())
        zips.TryAdd(z);
      // The accounts that were with the part in this territory follow it.
      TTerritoryAccounts accounts;
      // Collected before AssignZips, while the zip codes' account lists and the accounts'
      // territories still show the state before the move. Accounts held by other territories are
      // left alone.
      for (TZipcode* z : part->Zipcodes())
        for (const TZipAccounts::TEntry& e : z->Accounts().Entries())
          if (TAccount* a = AccountOf(e); a && a->Territory() == t)
            accounts.TryAdd(a);
      fCommandCenter.AssignZips(closest, zips);
      if (!accounts.Empty())
        fCommandCenter.AssignAccounts(closest, accounts);
    }
  }
}
