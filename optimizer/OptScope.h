#pragma once
#include <cstdint>
#include <vector>

#include "model/Territory.h"

class TZipcode;

// The part of the alignment one optimization works on: the zip codes to
// distribute (in the order added), the existing territories the result
// replaces and the number of territories it has. Owns neither the zip codes
// nor the territories.
class TOptScope {
public:
  std::vector<TZipcode*>& Zipcodes() { return fZipcodes; }
  const std::vector<TZipcode*>& Zipcodes() const { return fZipcodes; }
  std::int32_t TerritoryCount() const { return fTerritoryCount; }
  void SetTerritoryCount(std::int32_t v) { fTerritoryCount = v; }
  TSimpleTerritoryList& Territories() { return fTerritories; }
  const TSimpleTerritoryList& Territories() const { return fTerritories; }

  // Appends the territory and its zip codes in the order of its set; the
  // territory count becomes the number of territories in the scope.
  void AddTerritoryAndZips(TTerritory* xTerritory);
  // More than 5 x TerritoryCount zip codes whose numeric plus account data
  // at the index is above 0.
  bool EnoughZipsWithData(std::int32_t xIndex) const;

private:
  std::vector<TZipcode*> fZipcodes;
  std::int32_t fTerritoryCount = 0;
  TSimpleTerritoryList fTerritories;
};
