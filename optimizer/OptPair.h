#pragma once
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "optimizer/OptTerritory.h"
#include "optimizer/OptZipcode.h"
#include "support/PriorityQueue.h"

// The search's first sort key, most urgent first.
enum TOptimizationPriority { olNotInRange, olOverlapping, olCompactness, olNeverProcessed };

// Two neighbouring territories of a run and the re-division of their zip
// codes: the union ordered along its value-weighted line, both territories
// grown from the two ends with the lighter one stepping, regions only one
// side reaches handed to it whole, contested border zip codes to the
// lighter side. The hashes of the unions divided before are kept, so the
// same union is never divided twice.
class TOptPair {
public:
  TOptPair(TOptTerritory* t1, TOptTerritory* t2);
  TOptPair(const TOptPair&) = delete;
  TOptPair& operator=(const TOptPair&) = delete;

  // The split may exchange the two.
  TOptTerritory* Territory1() const { return fTerritory1; }
  TOptTerritory* Territory2() const { return fTerritory2; }
  bool Processed() const { return fProcessed; }
  double Overlap() const { return fOverlap; }
  void SetOverlap(double v) { fOverlap = v; }
  std::int32_t BorderZips() const { return fBorderZips; }
  void SetBorderZips(std::int32_t v) { fBorderZips = v; }
  TOptimizationPriority OptimizationPriority() const { return fOptimizeLevel; }
  void SetOptimizationPriority(TOptimizationPriority v) { fOptimizeLevel = v; }

  // Re-divides the union unless it was divided before. With RestoreIfWorse
  // a split that widens the value difference is undone; a split that loses
  // a zip code of the union, empties a territory or leaves either
  // territory in more connected groups than before is always undone.
  void Execute(bool restoreIfWorse);
  bool InHistory() const { return fHistory.count(fTerritory1->Hash() ^ fTerritory2->Hash()) > 0; }
  bool IsStable() const { return InHistory(); }
  void ClearHistory() { fHistory.clear(); }
  double ValueDifference() const;

private:
  // The zip codes of a block, by identity.
  using TZipSet = TkvPositionMap<TOptZipcode*>;
  struct TBlock {
    TOptZipcode* fKey;
    TZipSet* fZips;
  };

  void SaveOld();
  void RestoreOld();
  void SplitZips(const std::vector<TOptZipcode*>& list);
  // Takes a step of territory `side` (0: territory 1, 1: territory 2).
  void Step(std::int32_t side);
  // Depth-first flood from the zip code over unassigned neighbours that lie
  // in the scope; each reached zip code joins the territory and the record.
  void AssignConnected(TOptTerritory& t, TOptZipcode* z, const TZipSet& scope, TZipSet* record);
  TZipSet* AcquireBlock();
  void ReleaseBlocks();
  // True when the zip codes of the union that form the territory now lie in
  // more connected groups than the old list, or when one dropped out.
  bool SplitIsBroken();
  // Connected groups of the members over the zip codes' links.
  std::int32_t Groups(const std::vector<TOptZipcode*>& members);

  TOptTerritory* fTerritory2;
  TOptTerritory* fTerritory1;
  std::unordered_set<std::uint64_t> fHistory;
  std::vector<TOptZipcode*> fZipList;
  std::vector<TOptZipcode*> fStack;
  std::vector<TOptZipcode*> fHorizontalList;
  std::vector<TOptZipcode*> fVerticalList;
  TZipSet fDistanceDict;  // rank in the chosen order; also the union's scope
  std::vector<std::unique_ptr<TZipSet>> fZipDictStore;  // every block set made, owned
  std::vector<TZipSet*> fZipDictStack;                  // the spare ones
  std::vector<TBlock> fBlockList[2];
  TZipSet fBlockKeys[2];  // key zip code -> position in fBlockList
  TkvPriorityDictionary<TOptZipcode*> fT1ZipQueue{qpMinimum, 100};
  TkvPriorityDictionary<TOptZipcode*> fT2ZipQueue{qpMaximum, 100};
  TkvPriorityDictionary<TOptZipcode*> fBorderZipQueue{qpMaximum, 100};
  std::vector<TOptZipcode*> fOldZipsTerr1;
  std::vector<TOptZipcode*> fOldZipsTerr2;
  double fOldDelta = 1e30;
  bool fProcessed = false;
  TOptimizationPriority fOptimizeLevel = olNotInRange;
  double fOverlap = 0;
  std::int32_t fBorderZips = 0;
  // Work of Groups.
  TZipSet fGroupDict;
  std::vector<char> fVisited;
};
