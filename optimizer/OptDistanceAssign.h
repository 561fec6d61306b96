#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Territory.h"
#include "optimizer/Munkres.h"

class TOptCriteria;
class TOptScope;
class TOptTerritory;
class TOptTerritoryList;
class TZipcode;

// Matches what the overlap left unmatched: the new territories without a
// Territory (and with zip codes; an empty one is left out) and the scope's
// territories no new territory names, so that the sum of squared miles
// between each existing territory's anchor and its new territory's centre is
// least. The anchor is the representative's host zip code (with a
// representative location affinity) or the territory's centre zip code; a
// territory without either is measured from its account centre.
class TOptDistanceAssign {
public:
  // An existing territory named by two new territories raises
  // std::invalid_argument "Duplicates not allowed".
  TOptDistanceAssign(TOptScope& xScope, const TOptCriteria& xCriteria, TOptTerritoryList& xOptTerritoryList);
  // Finds the anchors on the calling thread; the new territories' centres
  // and the rows of distances may be computed in parallel.
  void Execute();

private:
  void FindCenters();

  TSimpleTerritoryList fTerritoryList;
  std::vector<TZipcode*> fCenters;
  std::vector<TOptTerritory*> fOptTerritoryList;
  const TOptCriteria& fCriteria;
  std::unique_ptr<TMunkres> fMunkres;
};
