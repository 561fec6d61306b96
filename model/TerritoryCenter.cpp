// The territory's centre: the weighted means, the largest connected group,
// the fallback chain and the zip code that stands for the centre.
#include <cmath>

#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

namespace {

// The tolerance applies on both sides of zero, so a tiny negative weight sum counts as zero too.
bool IsZero(double v) { return std::fabs(v) <= kZeroTolerance; }

}  // namespace

// Sums weighted positions per group, takes the group with the largest total and divides. When that
// total is zero it calls itself with another centre type. The grouping depends on fCenterType, not
// on xCenterType, so a fallback call groups the zip codes just as the first call did.
void TTerritory::CalculateCenter(TCenterType xCenterType)
{
  // Grouping by this territory's own settings.
  std::int32_t groups = 1;
  // Without a largest-area search all zip codes share tag 0 and thus one group. Otherwise
  // FloodFill tags them, and its result sizes the list of sums.
  if (!fCenterLargestArea || fCenterType == ctAccountCentroid || fCenterType == ctPeople || fZipcodeList.Empty()) {
    for (TZipcode* z : fZipcodeList)
      z->SetTag(0);
  } else {
    groups = FloodFill(-1, 0);
  }
  // resize keeps elements that already exist, so each one is reset below; otherwise the sums of an
  // earlier calculation would be added in.
  fCenterCalcList.resize(std::size_t(groups));
  for (TCenterCalculationElement& e : fCenterCalcList)
    e = TCenterCalculationElement();
  auto element = [&](std::int32_t tag) -> TCenterCalculationElement& {
    // A tag outside 0 to groups - 1 counts in group 0 rather than indexing past the list.
    return fCenterCalcList[tag >= 0 && tag < groups ? std::size_t(tag) : 0];
  };
  auto largest = [&]() -> const TCenterCalculationElement& {
    std::size_t c = 0;
    // Groups compare by summed weight, not by number of zip codes, and on a tie the lower index
    // stays.
    for (std::size_t i = 1; i < fCenterCalcList.size(); ++i)
      if (fCenterCalcList[i].Total > fCenterCalcList[c].Total)
        c = i;
    return fCenterCalcList[c];
  };

  switch (xCenterType) {
  case ctZipCentroids:
    for (TZipcode* z : fZipcodeList) {
      TCenterCalculationElement& e = element(z->Tag());
      e.Latitude += z->Location().Latitude();
      e.Longitude += z->Location().Longitude();
      e.Total += 1;
    }
    break;
  case ctAccountCentroid:
    // Accounts all go into element 0 whatever the grouping; any other groups keep a total of 0.
    for (TAccount* a : fAccountList) {
      TCenterCalculationElement& e = fCenterCalcList[0];
      e.Latitude += a->Latitude();
      e.Longitude += a->Longitude();
      e.Total += 1;
    }
    break;
  case ctArea:
    for (TZipcode* z : fZipcodeList) {
      const double w = z->Area();
      TCenterCalculationElement& e = element(z->Tag());
      e.Latitude += z->Location().Latitude() * w;
      e.Longitude += z->Location().Longitude() * w;
      e.Total += w;
    }
    // Zip codes without area carry no weight here, so each then counts as 1 instead.
    if (IsZero(largest().Total)) {
      CalculateCenter(ctZipCentroids);
      return;
    }
    break;
  case ctData:
    for (TZipcode* z : fZipcodeList) {
      const double w = z->GetNumbericData(fCenterIndex);
      TCenterCalculationElement& e = element(z->Tag());
      e.Latitude += z->Location().Latitude() * w;
      e.Longitude += z->Location().Longitude() * w;
      e.Total += w;
    }
    for (TAccount* a : fAccountList) {
      std::int32_t tag = 0;
      // With the largest area wanted, an account counts in the group of its host zip code. One
      // without a host, or with a host in another territory, belongs to no group here and is left
      // out.
      if (fCenterLargestArea) {
        TZipcode* host = a->HostZip();
        if (!host || host->Territory() != this)
          continue;
        tag = host->Tag();
      }
      const double w = a->GetData(fCenterIndex);
      TCenterCalculationElement& e = element(tag);
      e.Latitude += a->Latitude() * w;
      e.Longitude += a->Longitude() * w;
      e.Total += w;
    }
    break;
  case ctPeople:
  case ctTerritories:
  case ctDistricts:
    break;
  }

  const TCenterCalculationElement& c = largest();
  // The fallbacks end: zip centroids total zero only without zip codes, and then accounts are
  // tried only if there are some, and the reverse holds for accounts.
  if (IsZero(c.Total)) {
    switch (xCenterType) {
    case ctZipCentroids:
      if (!fAccountList.Empty()) {
        CalculateCenter(ctAccountCentroid);
        return;
      }
      fCenterLatitude = fCenterLongitude = 0;
      break;
    case ctAccountCentroid:
      if (!fZipcodeList.Empty()) {
        CalculateCenter(ctArea);
        return;
      }
      fCenterLatitude = fCenterLongitude = 0;
      break;
    case ctData:
      if (!fZipcodeList.Empty()) {
        CalculateCenter(ctArea);
        return;
      }
      if (!fAccountList.Empty()) {
        CalculateCenter(ctAccountCentroid);
        return;
      }
      fCenterLatitude = fCenterLongitude = 0;
      break;
    case ctArea:
    case ctPeople:
      fCenterLatitude = fCenterLongitude = 0;
      break;
    // These two types leave the stored coordinates as they were.
    case ctTerritories:
    case ctDistricts:
      break;
    }
  } else {
    // For areas 1 and 3 at latitudes 40 and 44 the sums are 172 and 4, giving 43.
    fCenterLatitude = c.Latitude / c.Total;
    fCenterLongitude = c.Longitude / c.Total;
  }
  fValidCenter.store(true, std::memory_order_relaxed);
}

double TTerritory::CenterLatitude()
{
  // The centre is calculated on first use and kept until it is invalidated.
  if (!ValidCenter())
    CalculateCenter(fCenterType);
  return fCenterLatitude;
}

double TTerritory::CenterLongitude()
{
  if (!ValidCenter())
    CalculateCenter(fCenterType);
  return fCenterLongitude;
}

TZipcode* TTerritory::Center()
{
  const double latitude = CenterLatitude();
  const double longitude = CenterLongitude();
  // CalculateCenter leaves 0 and 0 when nothing carries weight, and no zip code stands for that.
  if (IsZero(latitude * longitude))
    return nullptr;
  // A territory of accounts alone asks the handler, which takes longitude before latitude.
  if (fZipcodeList.Empty())
    return fOnGetClosestZipcode ? fOnGetClosestZipcode(this, longitude, latitude) : nullptr;
  TZipcode* nearest = nullptr;
  double bound = 1e30;
  for (TZipcode* z : fZipcodeList) {
    // A shape that contains the centre wins at once, even if an earlier zip code had a nearer
    // location. The nearest location counts only when no shape contains it; on a tie the first in
    // the list stays.
    if (!z->IsPoint() && z->Shape() && z->Shape()->IsPointInShape(latitude, longitude))
      return z;
    const double d = z->Location().Distance2(latitude, longitude);
    if (d < bound) {
      bound = d;
      nearest = z;
    }
  }
  return nearest;
}

// Works apart from the stored centre: it neither reads nor changes it. An index of -1 weighs each
// account as 1, any other by that data column.
void TTerritory::FindAccountCenter(std::int32_t xDataIndex, double& xLongitude, double& xLatitude) const
{
  double total = 0, latitude = 0, longitude = 0;
  for (TAccount* a : fAccountList) {
    const double w = xDataIndex == -1 ? 1.0 : a->GetData(xDataIndex);
    total += w;
    latitude += a->Latitude() * w;
    longitude += a->Longitude() * w;
  }
  // The tolerance is held against the square of the total, which also drops the sign.
  if (IsZero(total * total)) {
    xLongitude = xLatitude = 0;
    return;
  }
  xLatitude = latitude / total;
  xLongitude = longitude / total;
}
