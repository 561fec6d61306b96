/*
 * Walks the sales hierarchy upward from an item and counts people by where they live. Each longer
 * path is built from shorter ones: a zip code or account goes to its territory, then district,
 * then region, and a manager or rep is read at the level reached. A missing link ends the walk
 * with nullptr. The head counts go the other way, summing territories into districts and districts
 * into regions, either by scanning the people on each call or from a table that THeadCounts fills
 * once in its constructor.
 */
#include "reports/Hierarchy.h"

#include "model/Account.h"
#include "model/District.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

namespace reports {

namespace {

// A dynamic_cast yields nullptr both for a null pointer and for an object of another class, so an
// empty post and a holder that is no TSalesRep look alike to callers.
TSalesRep* AsPerson(TCustomRep* rep) { return dynamic_cast<TSalesRep*>(rep); }

// Guards the one step the Territory functions leave open: they dereference their argument
// unchecked, so a zip code or account without a territory must stop here. The return type is taken
// from f, which has to return a pointer for nullptr to fit.
template <class F> auto OfTerritory(const TTerritory* territory, F f) -> decltype(f(territory))
{
  return territory ? f(territory) : nullptr;
}

}  // namespace

TSalesRep* RegionManager(const TRegion* region) { return AsPerson(region->Manager()); }

TRegion* DistrictRegion(const TDistrict* district) { return dynamic_cast<TRegion*>(district->Region()); }

TSalesRep* DistrictManager(const TDistrict* district) { return AsPerson(district->Manager()); }

TSalesRep* DistrictRegionManager(const TDistrict* district)
{
  // The region is checked before use because RegionManager dereferences its argument; the longer
  // paths below repeat this pattern at every link.
  const TRegion* region = DistrictRegion(district);
  return region ? RegionManager(region) : nullptr;
}

TDistrict* TerritoryDistrict(const TTerritory* territory) { return dynamic_cast<TDistrict*>(territory->District()); }

TRegion* TerritoryRegion(const TTerritory* territory)
{
  const TDistrict* district = TerritoryDistrict(territory);
  return district ? DistrictRegion(district) : nullptr;
}

TSalesRep* TerritoryDistrictManager(const TTerritory* territory)
{
  const TDistrict* district = TerritoryDistrict(territory);
  return district ? DistrictManager(district) : nullptr;
}

TSalesRep* TerritoryRegionManager(const TTerritory* territory)
{
  const TRegion* region = TerritoryRegion(territory);
  return region ? RegionManager(region) : nullptr;
}

TSalesRep* TerritoryRep(const TTerritory* territory) { return AsPerson(territory->Rep()); }

TTerritory* ZipcodeTerritory(const TZipcode* zipcode) { return zipcode->Territory(); }
TDistrict* ZipcodeDistrict(const TZipcode* zipcode) { return OfTerritory(zipcode->Territory(), TerritoryDistrict); }
TRegion* ZipcodeRegion(const TZipcode* zipcode) { return OfTerritory(zipcode->Territory(), TerritoryRegion); }
TSalesRep* ZipcodeRep(const TZipcode* zipcode) { return OfTerritory(zipcode->Territory(), TerritoryRep); }
TSalesRep* ZipcodeDistrictManager(const TZipcode* zipcode)
{
  return OfTerritory(zipcode->Territory(), TerritoryDistrictManager);
}
TSalesRep* ZipcodeRegionManager(const TZipcode* zipcode)
{
  return OfTerritory(zipcode->Territory(), TerritoryRegionManager);
}

TDistrict* AccountDistrict(const TAccount* account) { return OfTerritory(account->Territory(), TerritoryDistrict); }
TRegion* AccountRegion(const TAccount* account) { return OfTerritory(account->Territory(), TerritoryRegion); }
TSalesRep* AccountRep(const TAccount* account) { return OfTerritory(account->Territory(), TerritoryRep); }
TSalesRep* AccountDistrictManager(const TAccount* account)
{
  return OfTerritory(account->Territory(), TerritoryDistrictManager);
}
TSalesRep* AccountRegionManager(const TAccount* account)
{
  return OfTerritory(account->Territory(), TerritoryRegionManager);
}

TDistrict* RepDistrict(const TSalesRep* rep)
{
  // A person's own district wins over the one reached through the territory. RepRegion tests the
  // own region first, so the two can disagree: with own region R1, no own district and a territory
  // in district D of region R2, this returns D while RepRegion returns R1.
  if (rep->District())
    return rep->District();
  return OfTerritory(rep->Territory(), TerritoryDistrict);
}

TRegion* RepRegion(const TSalesRep* rep)
{
  if (rep->Region())
    return rep->Region();
  if (rep->District())
    return DistrictRegion(rep->District());
  return OfTerritory(rep->Territory(), TerritoryRegion);
}

std::int32_t TAlignmentStatistics::PeopleInTerritory(const TSalesForceAlignment& aAlignment,
                                                     const TTerritory* aTerritory, TRepRole aRole)
{
  std::int32_t count = 0;
  // Scans everyone in the alignment for one territory. A person without a host zip code is counted
  // nowhere.
  for (const TSalesRep* person : aAlignment.Rep().List())
    if (person->Roles().Contains(aRole) && person->HostZip() && aTerritory->Zipcodes().Contains(person->HostZip()))
      ++count;
  return count;
}

std::int32_t TAlignmentStatistics::PeopleInDistrict(const TSalesForceAlignment& aAlignment,
                                                    const TDistrict* aDistrict, TRepRole aRole)
{
  std::int32_t count = 0;
  // Each territory triggers a full scan of the people: 10 territories and 500 people mean 5,000
  // checks. THeadCounts avoids this when many counts are needed.
  for (const TTerritory* territory : aDistrict->Territory())
    count += PeopleInTerritory(aAlignment, territory, aRole);
  return count;
}

std::int32_t TAlignmentStatistics::PeopleInRegion(const TSalesForceAlignment& aAlignment, const TRegion* aRegion,
                                                  TRepRole aRole)
{
  std::int32_t count = 0;
  for (const TDistrict* district : aRegion->Districts())
    count += PeopleInDistrict(aAlignment, district, aRole);
  return count;
}

THeadCounts::THeadCounts(const TSalesForceAlignment& aAlignment)
{
  for (const TSalesRep* person : aAlignment.Rep().List()) {
    const TZipcode* host = person->HostZip();
    const TTerritory* territory = host ? host->Territory() : nullptr;
    // The territory's own set decides, as for the single counts.
    if (!territory || !territory->Zipcodes().Contains(host))
      continue;
    // The first access inserts a zeroed array, so counting can start at once. Territories where
    // nobody lives get no entry.
    auto& counts = fCounts[territory];
    // The role itself is the array index, so the values counted here must stay within the three
    // slots of fCounts.
    for (TRepRole role : {rrRep, rrFirstLineManager, rrSecondLineManager})
      if (person->Roles().Contains(role))
        ++counts[role];
  }
}

std::int32_t THeadCounts::InTerritory(const TTerritory* territory, TRepRole role) const
{
  // A lookup that inserts nothing; a territory without an entry counts as 0.
  const auto it = fCounts.constFind(territory);
  return it == fCounts.constEnd() ? 0 : (*it)[role];
}

std::int32_t THeadCounts::InDistrict(const TDistrict* district, TRepRole role) const
{
  std::int32_t count = 0;
  // The district's territories are read at call time, while their counts date from construction.
  // After people, roles or zip codes change, a new THeadCounts is needed.
  for (const TTerritory* territory : district->Territory())
    count += InTerritory(territory, role);
  return count;
}

std::int32_t THeadCounts::InRegion(const TRegion* region, TRepRole role) const
{
  std::int32_t count = 0;
  for (const TDistrict* district : region->Districts())
    count += InDistrict(district, role);
  return count;
}

}  // namespace reports
