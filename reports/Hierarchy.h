#pragma once
// The objects above an item of the sales hierarchy, and head counts of the
// people who live in a territory, district or region. Every accessor takes a
// real object and returns nullptr wherever a link is missing.

#include <QHash>
#include <array>
#include <cstdint>

#include "model/Person.h"

class TAccount;
class TDistrict;
class TRegion;
class TSalesForceAlignment;
class TTerritory;
class TZipcode;

namespace reports {

TSalesRep* RegionManager(const TRegion* region);
TRegion* DistrictRegion(const TDistrict* district);
TSalesRep* DistrictManager(const TDistrict* district);
TSalesRep* DistrictRegionManager(const TDistrict* district);
TDistrict* TerritoryDistrict(const TTerritory* territory);
TRegion* TerritoryRegion(const TTerritory* territory);
TSalesRep* TerritoryDistrictManager(const TTerritory* territory);
TSalesRep* TerritoryRegionManager(const TTerritory* territory);
TSalesRep* TerritoryRep(const TTerritory* territory);
TTerritory* ZipcodeTerritory(const TZipcode* zipcode);
TDistrict* ZipcodeDistrict(const TZipcode* zipcode);
TRegion* ZipcodeRegion(const TZipcode* zipcode);
TSalesRep* ZipcodeRep(const TZipcode* zipcode);
TSalesRep* ZipcodeDistrictManager(const TZipcode* zipcode);
TSalesRep* ZipcodeRegionManager(const TZipcode* zipcode);
// The account's own territory decides (an override account's host may lie
// elsewhere).
TDistrict* AccountDistrict(const TAccount* account);
TRegion* AccountRegion(const TAccount* account);
TSalesRep* AccountRep(const TAccount* account);
TSalesRep* AccountDistrictManager(const TAccount* account);
TSalesRep* AccountRegionManager(const TAccount* account);
// The person's own district, else the district of the person's territory.
TDistrict* RepDistrict(const TSalesRep* rep);
// The person's own region, else the region of the person's own district
// (nullptr when that district has none), else the territory's region.
TRegion* RepRegion(const TSalesRep* rep);

// People of a role counted where they live (their host zip code), whatever
// they are assigned to; a person of several roles counts once per role.
class TAlignmentStatistics {
public:
  TAlignmentStatistics() = delete;
  static std::int32_t PeopleInTerritory(const TSalesForceAlignment& aAlignment, const TTerritory* aTerritory,
                                        TRepRole aRole);
  static std::int32_t PeopleInDistrict(const TSalesForceAlignment& aAlignment, const TDistrict* aDistrict,
                                       TRepRole aRole);
  static std::int32_t PeopleInRegion(const TSalesForceAlignment& aAlignment, const TRegion* aRegion,
                                     TRepRole aRole);
};

// The same counts gathered in one pass over the people, for a whole export.
class THeadCounts {
public:
  explicit THeadCounts(const TSalesForceAlignment& aAlignment);
  std::int32_t InTerritory(const TTerritory* territory, TRepRole role) const;
  std::int32_t InDistrict(const TDistrict* district, TRepRole role) const;
  std::int32_t InRegion(const TRegion* region, TRepRole role) const;

private:
  QHash<const TTerritory*, std::array<std::int32_t, 3>> fCounts;
};

}  // namespace reports
