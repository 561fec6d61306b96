#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "optimizer/OptPair.h"

class TOptCriteria;

// The improvement of a starting alignment pair by pair: each iteration
// refreshes the territories' hulls, neighbours and overlaps, lists the
// neighbouring pairs that need work (out of the value range, overlapping,
// not compact, never processed with a long border), takes pairs that share
// no territory and whose union was not divided before, and re-divides them
// side by side. Ends after 1000 iterations, when nothing was processed,
// when every territory meets the criteria, or after the iteration in which
// it was told to stop. The criteria are read, never written.
class TOptSearch {
public:
  static constexpr std::int32_t kMaximumIterations = 1000;

  TOptSearch(TOptTerritoryList& xTerritoryList, const TOptCriteria& xCriteria);
  TOptSearch(const TOptSearch&) = delete;
  TOptSearch& operator=(const TOptSearch&) = delete;

  bool Stop() const { return fStop.load(); }
  // From any thread; the search ends after the current iteration.
  void SetStop(bool v) { fStop.store(v); }

  void Execute();

  // After each iteration, with its number (from 1), on the calling thread.
  std::function<void(std::int32_t iteration)> fOnIteration;

  std::int32_t Iterations() const { return fIterations; }
  // Pair divisions run (history hits not counted).
  std::int64_t Splits() const { return fSplits; }
  double TotalValue() const { return fTotalValue; }
  // The pair of the two territories (by Index), or nullptr.
  TOptPair* FindPair(const TOptTerritory* t1, const TOptTerritory* t2) const;
  const std::vector<TOptPair*>& ActivePairList() const { return fActivePairList; }
  const std::vector<TOptPair*>& ProcessPairList() const { return fProcessPairList; }

  // Both ends count as inside.
  bool InRange(double value) const;
  bool CriteriaMet() const;

private:
  static std::uint64_t Key(const TOptTerritory* a, const TOptTerritory* b);
  TOptPair* GetPair(TOptTerritory* t1, TOptTerritory* t2);
  void List(TOptPair* pair, TOptimizationPriority priority);
  void IndexTerritories();
  void UpdateConvexHull();
  void PopulateNeighborLists();
  void CalculateOverlap();
  void CreateActiveList();
  void AddNotInRangePairs();
  void AddOverlappingPairs();
  void AddCompactnessPairs();
  void AddNeverProcessedPairs();
  void CreateProcessList();
  void OptimizePairs();

  std::atomic<bool> fStop{false};
  TOptTerritoryList& fTerritoryList;
  const TOptCriteria& fCriteria;
  std::unordered_map<std::uint64_t, std::unique_ptr<TOptPair>> fPairs;  // by the index pair, lower first
  std::vector<TOptPair*> fActivePairList;
  std::vector<TOptPair*> fProcessPairList;
  std::vector<char> fTerritoryDict;  // by territory index: taken by a chosen pair
  std::unordered_set<const TOptPair*> fPairDict;
  double fTotalValue = 0;
  std::int32_t fIterations = 0;
  std::int64_t fSplits = 0;
};
