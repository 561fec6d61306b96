/*
 * Gathers pointers to an alignment's lists so the layers can walk each level without testing for a
 * missing alignment or list.
 */
#include "map/layers/AlignmentLists.h"

#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

// Stores addresses of the alignment's own members, so a null alignment must return before they are
// taken; the pointers then keep their nullptr defaults.
TAlignmentLists::TAlignmentLists(TSalesForceAlignment* alignment)
{
  if (!alignment)
    return;
  fZipcodes = &alignment->Zipcode();
  fTerritoryList = &alignment->Territory();
  fDistrictList = &alignment->District();
  fRegionList = &alignment->Region();
}

std::span<TTerritory* const> TAlignmentLists::Territories() const
{
  return fTerritoryList ? std::span<TTerritory* const>(fTerritoryList->List()) : std::span<TTerritory* const>();
}

std::span<TDistrict* const> TAlignmentLists::Districts() const
{
  return fDistrictList ? std::span<TDistrict* const>(fDistrictList->List()) : std::span<TDistrict* const>();
}

std::span<TRegion* const> TAlignmentLists::Regions() const
{
  return fRegionList ? std::span<TRegion* const>(fRegionList->List()) : std::span<TRegion* const>();
}
