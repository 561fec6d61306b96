#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <QString>

#include "model/Territory.h"
#include "optimizer/Munkres.h"

class TOptCriteria;
class TOptScope;
class TOptTerritoryList;
class TOptZipcode;

// An optimizer zip code of a new territory and that territory's index.
struct TOptZipData {
  TOptZipcode* OptZip = nullptr;
  std::int32_t OptTerritory = -1;
};

// Matches the new territories with the scope's existing territories so that
// the optimizer value they share is greatest; a new territory that wins a
// partner sharing a positive value takes it as its Territory. Rows of the
// solver are the existing territories, columns the new ones.
class TOptOverlapAssign {
public:
  // A zip-code ID in two new territories raises std::invalid_argument
  // "Duplicates not allowed".
  TOptOverlapAssign(TOptScope& xScope, const TOptCriteria& xCriteria, TOptTerritoryList& xOptTerritoryList);
  void Execute();

  // The value existing territory i shares with new territory j (after Execute).
  double SharedValue(std::int32_t i, std::int32_t j) const { return fMunkres->GetCost(i, j); }

private:
  void FindOverlap();

  const TSimpleTerritoryList& fTerritoryList;
  TOptTerritoryList& fOptTerritoryList;
  const TOptCriteria& fCriteria;
  // Keyed by the optimizer zip codes' own IDs, which outlive the lookup.
  std::unordered_map<std::u16string_view, TOptZipData> fZipLookup;
  std::unique_ptr<TMunkres> fMunkres;
};
