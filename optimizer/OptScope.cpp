/*
 * Collects what one optimization works on, a territory at a time, and tests whether enough of its
 * zip codes carry data.
 */
#include "optimizer/OptScope.h"

#include "model/Zipcode.h"

void TOptScope::AddTerritoryAndZips(TTerritory* xTerritory)
{
  fTerritories.push_back(xTerritory);
  fZipcodes.reserve(fZipcodes.size() + std::size_t(xTerritory->Zipcodes().Count()));
  for (TZipcode* z : xTerritory->Zipcodes())
    fZipcodes.push_back(z);
  fTerritoryCount = std::int32_t(fTerritories.size());
}

bool TOptScope::EnoughZipsWithData(std::int32_t xIndex) const
{
  // With 4 territories the limit is 20, and the 21st zip code with data ends the scan.
  const std::int64_t needed = 5 * std::int64_t(fTerritoryCount);
  std::int64_t count = 0;
  for (const TZipcode* z : fZipcodes)
    if (z->GetNumbericData(xIndex) + z->GetAccountData(xIndex) > 0 && ++count > needed)
      return true;
  return false;
}
