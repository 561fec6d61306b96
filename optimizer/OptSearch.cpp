/*
 * Improves a set of territories in rounds, each of which measures the present state, ranks the
 * pairs worth dividing and divides a selection of them. The pair objects live in fPairs for the
 * whole search, so what a pair remembers carries over to later rounds; the active and process
 * lists only point into that map and are rebuilt each round. The steps build on each other:
 * indexes before pair keys, hulls before overlaps, neighbours before pairs.
 */
#include "optimizer/OptSearch.h"

#include <algorithm>

#include "optimizer/OptCriteria.h"
#include "optimizer/OptParallel.h"

namespace {

constexpr std::int32_t kLongBorder = 5;

}  // namespace

TOptSearch::TOptSearch(TOptTerritoryList& xTerritoryList, const TOptCriteria& xCriteria)
    : fTerritoryList(xTerritoryList), fCriteria(xCriteria)
{
  // Summed once, so the average that InRange compares with stays fixed as long as the number of
  // territories does.
  for (const auto& t : fTerritoryList)
    fTotalValue += t->Value();
}

std::uint64_t TOptSearch::Key(const TOptTerritory* a, const TOptTerritory* b)
{
  const std::uint32_t i = std::uint32_t(a->Index()), j = std::uint32_t(b->Index());
  // Territories 7 and 3 give (3 << 32) | 7 in either order, so both sides of a border reach the
  // same pair. Keys hold only while the indexes stay as they are.
  return (std::uint64_t(std::min(i, j)) << 32) | std::max(i, j);
}

TOptPair* TOptSearch::FindPair(const TOptTerritory* t1, const TOptTerritory* t2) const
{
  const auto it = fPairs.find(Key(t1, t2));
  return it == fPairs.end() ? nullptr : it->second.get();
}

TOptPair* TOptSearch::GetPair(TOptTerritory* t1, TOptTerritory* t2)
{
  std::unique_ptr<TOptPair>& slot = fPairs[Key(t1, t2)];
  if (!slot)
    slot = std::make_unique<TOptPair>(t1, t2);
  return slot.get();
}

bool TOptSearch::InRange(double value) const
{
  // Both tolerances are added to 1, so a bound below the average needs a negative one: with -0.1,
  // 0.2 and an average of 100, about 90 to 120 is inside.
  const double average = fTerritoryList.Count() > 0 ? fTotalValue / fTerritoryList.Count() : 0;
  return value >= (1 + fCriteria.LowerTolerance()) * average && value <= (1 + fCriteria.UpperTolerance()) * average;
}

void TOptSearch::List(TOptPair* pair, TOptimizationPriority priority)
{
  pair->SetOptimizationPriority(priority);
  fActivePairList.push_back(pair);
  fPairDict.insert(pair);
}

void TOptSearch::IndexTerritories()
{
  for (std::int32_t i = 0; i < fTerritoryList.Count(); ++i)
    fTerritoryList[i]->SetIndex(i);
}

void TOptSearch::UpdateConvexHull()
{
  OptParallelFor(fCriteria, fTerritoryList.Count(), [&](std::int32_t i) { fTerritoryList[i]->GetConvexHull(); });
}

void TOptSearch::PopulateNeighborLists()
{
  for (const auto& t : fTerritoryList)
    t->FindNeighbors(fTerritoryList);
}

void TOptSearch::CalculateOverlap()
{
  // Every hull is current (UpdateConvexHull), so the loop only reads them.
  OptParallelFor(fCriteria, fTerritoryList.Count(), [&](std::int32_t i) { fTerritoryList[i]->CalculateOverlap(); });
}

void TOptSearch::AddNotInRangePairs()
{
  for (const auto& t : fTerritoryList) {
    // A border between two territories that are both out of range is met from both sides;
    // fPairDict lets the second visit pass.
    if (InRange(t->Value()))
      continue;
    for (const TOptTerritoryNeighbor& n : t->Neighbors())
      if (TOptPair* pair = GetPair(t.get(), n.Territory()); !fPairDict.count(pair))
        List(pair, olNotInRange);
  }
}

void TOptSearch::AddOverlappingPairs()
{
  for (const auto& t : fTerritoryList)
    for (const TOptTerritoryNeighbor& n : t->Neighbors())
      if (n.Overlap() > fCriteria.OverlapThreshold())
        if (TOptPair* pair = GetPair(t.get(), n.Territory()); !fPairDict.count(pair)) {
          // The overlap differs by side, being a share of the own area. The pair keeps that of the
          // first side found above the threshold, in list order.
          pair->SetOverlap(n.Overlap());
          List(pair, olOverlapping);
        }
}

void TOptSearch::AddCompactnessPairs()
{
  for (const auto& t : fTerritoryList) {
    if (t->GetCompactness() >= fCriteria.CompactnessTarget())
      continue;
    for (const TOptTerritoryNeighbor& n : t->Neighbors())
      if (TOptPair* pair = GetPair(t.get(), n.Territory()); !fPairDict.count(pair)) {
        pair->SetBorderZips(n.BorderZipCount());
        List(pair, olCompactness);
      }
  }
}

void TOptSearch::AddNeverProcessedPairs()
{
  for (const auto& t : fTerritoryList)
    for (const TOptTerritoryNeighbor& n : t->Neighbors()) {
      // FindPair creates nothing, so a pair that no step has asked for yet is passed over.
      TOptPair* pair = FindPair(t.get(), n.Territory());
      if (!pair || fPairDict.count(pair) || pair->Processed() || pair->BorderZips() < kLongBorder)
        continue;
      pair->SetBorderZips(n.BorderZipCount());
      List(pair, olNeverProcessed);
    }
}

void TOptSearch::CreateActiveList()
{
  fActivePairList.clear();
  fPairDict.clear();
  // The order of these calls sets the priorities: a pair is listed once, under the first reason
  // that applies, and later steps skip it.
  AddNotInRangePairs();
  if (fCriteria.DepthOfOptimization() != dooSimpleBalance) {
    AddOverlappingPairs();
    AddCompactnessPairs();
  }
  AddNeverProcessedPairs();
}

void TOptSearch::CreateProcessList()
{
  // Exact keys; equal keys by the lower, then the higher territory index.
  std::stable_sort(fActivePairList.begin(), fActivePairList.end(), [](const TOptPair* a, const TOptPair* b) {
    if (a->OptimizationPriority() != b->OptimizationPriority())
      return a->OptimizationPriority() < b->OptimizationPriority();
    double ka = 0, kb = 0;
    switch (a->OptimizationPriority()) {
    case olNotInRange:
      ka = a->ValueDifference();
      kb = b->ValueDifference();
      break;
    case olOverlapping:
      ka = a->Overlap();
      kb = b->Overlap();
      break;
    // Compactness and never-processed pairs both had their border count set just before they were
    // listed.
    default:
      ka = a->BorderZips();
      kb = b->BorderZips();
    }
    // The larger measure goes first: an overlap of 0.4 is divided before one of 0.2.
    if (ka != kb)
      return ka > kb;
    const auto low = [](const TOptPair* p) { return std::min(p->Territory1()->Index(), p->Territory2()->Index()); };
    const auto high = [](const TOptPair* p) { return std::max(p->Territory1()->Index(), p->Territory2()->Index()); };
    if (low(a) != low(b))
      return low(a) < low(b);
    return high(a) < high(b);
  });
  fProcessPairList.clear();
  fTerritoryDict.assign(std::size_t(fTerritoryList.Count()), 0);
  for (TOptPair* pair : fActivePairList) {
    char& t1 = fTerritoryDict[std::size_t(pair->Territory1()->Index())];
    char& t2 = fTerritoryDict[std::size_t(pair->Territory2()->Index())];
    // A greedy choice in sorted order: of the pairs 0-1, 1-2 and 2-3 the first and last are taken,
    // as territory 1 is busy when 1-2 comes up. A pair refused for its history leaves its
    // territories free for later pairs.
    if (t1 || t2 || pair->InHistory())
      continue;
    fProcessPairList.push_back(pair);
    t1 = t2 = 1;
  }
}

void TOptSearch::OptimizePairs()
{
  // No two chosen pairs share a territory, so each body has its two territories to itself.
  OptParallelFor(fCriteria, std::int32_t(fProcessPairList.size()),
                 [&](std::int32_t i) { fProcessPairList[std::size_t(i)]->Execute(true); });
  fSplits += std::int64_t(fProcessPairList.size());
}

bool TOptSearch::CriteriaMet() const
{
  // Ends the search even with criteria unmet: no pair was divided, so another round would start
  // from the same territories.
  if (fProcessPairList.empty())
    return true;
  for (const auto& t : fTerritoryList) {
    // Without neighbours there is no pair to improve it with, so it must not keep the search
    // going.
    if (t->Neighbors().empty())
      continue;
    if (!InRange(t->Value()))
      return false;
    // These overlaps were measured at the start of the round, while value and compactness already
    // reflect the divisions just made.
    for (const TOptTerritoryNeighbor& n : t->Neighbors())
      if (n.Overlap() > fCriteria.OverlapThreshold())
        return false;
    if (t->GetCompactness() < fCriteria.CompactnessTarget())
      return false;
  }
  for (const TOptPair* pair : fActivePairList)
    if (!pair->Processed() && pair->BorderZips() >= kLongBorder)
      return false;
  return true;
}

void TOptSearch::Execute()
{
  IndexTerritories();
  for (fIterations = 1;; ++fIterations) {
    UpdateConvexHull();
    PopulateNeighborLists();
    CalculateOverlap();
    CreateActiveList();
    CreateProcessList();
    OptimizePairs();
    if (fOnIteration)
      fOnIteration(fIterations);
    // Tested after the work, so one round runs even when the stop came before Execute.
    if (fIterations >= kMaximumIterations || CriteriaMet() || Stop())
      break;
  }
}
