#pragma once
#include <span>
#include <vector>

class TAlignmentZipcodes;
class TTerritory;
class TTerritoryList;
class TDistrict;
class TDistrictList;
class TRegion;
class TRegionList;
class TSalesForceAlignment;

// What the alignment layers read of an alignment: its zip codes and the
// lists of its levels. The lists are the model's own and outlive the layers;
// nothing is owned. An absent list reads as empty.
struct TAlignmentLists {
  TAlignmentLists() = default;
  // The lists of an alignment root (all empty without one), so a layer takes
  // (zoom, alignment).
  TAlignmentLists(TSalesForceAlignment* alignment);

  TAlignmentZipcodes* fZipcodes = nullptr;
  TTerritoryList* fTerritoryList = nullptr;
  TDistrictList* fDistrictList = nullptr;
  TRegionList* fRegionList = nullptr;

  std::span<TTerritory* const> Territories() const;
  std::span<TDistrict* const> Districts() const;
  std::span<TRegion* const> Regions() const;
};
