#pragma once
// A small alignment in memory: a side x side grid of unit-degree zip codes
// (cell (r, c) is zip "r,c" spanning longitudes -80 + c .. -79 + c and
// latitudes 35 + r .. 36 + r, values (1 + index, 2), rook neighbours) in the
// alignment root, with territories, districts, regions and accounts added
// through the model's own lists.

#include <memory>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tests/model/TerritoryGrid.h"

// A new district or region of the list over its members.
template <class TLevel, class TList, class TMember, class TJoin>
TLevel* AddLevelTo(TList& list, const QString& id, std::initializer_list<TMember*> members, TJoin join)
{
  auto level = std::make_unique<TLevel>(id);
  TLevel* raw = level.get();
  list.Add(std::move(level), false);
  for (TMember* m : members)
    join(m, raw);
  return raw;
}

inline TDistrict* AddDistrictTo(TDistrictList& list, const QString& id, std::initializer_list<TTerritory*> territories)
{
  return AddLevelTo<TDistrict>(list, id, territories, [](TTerritory* t, TDistrict* d) { t->SetDistrict(d); });
}

inline TRegion* AddRegionTo(TRegionList& list, const QString& id, std::initializer_list<TDistrict*> districts)
{
  return AddLevelTo<TRegion>(list, id, districts, [](TDistrict* d, TRegion* r) { d->SetRegion(r); });
}

// The account joins the alignment at its host's location, in the territory
// when one is given.
inline TAccount* AddAccountTo(TSalesForceAlignment& alignment, std::unique_ptr<TAccount> a, TZipcode* host,
                              TTerritory* territory)
{
  a->SetLatitude(host->Location().Latitude());
  a->SetLongitude(host->Location().Longitude());
  TAccount* raw = alignment.Account().Add(std::move(a));
  raw->SetHostZip(host);
  if (territory)
    territory->AssignAccounts(raw);
  return raw;
}

class TGridAlignment {
public:
  static constexpr int kColumns = TTerritoryGrid::kColumns;
  static constexpr int kSide = 6;

  explicit TGridAlignment(int side = kSide)
  {
    TTerritoryGrid grid(side, side);
    TAlignmentZipcodes& zips = fAlignment.Zipcode();
    for (auto& z : grid.fZips)
      zips.Add(std::move(z), false);
    zips.Sort();
  }

  TZipcode* Cell(int r, int c) const { return fAlignment.Zipcode().Zipcode(QString("%1,%2").arg(r).arg(c)); }

  // A territory of the list holding the zip codes.
  TTerritory* AddTerritoryOf(const QString& id, const TTerritoryZips& zips)
  {
    auto t = std::make_unique<TTerritory>(id, kColumns, fAlignment.Account().Segment().Count());
    TTerritory* raw = t.get();
    fAlignment.Territory().Add(std::move(t), false);
    raw->AssignZips(zips, false);
    return raw;
  }

  // A new account of kColumns values; its segment is set before it joins the
  // set.
  static std::unique_ptr<TAccount> NewAccount(const QString& id) { return std::make_unique<TAccount>(id, kColumns, 0); }

  // The account at its host's location with values (v0, 1), in the territory
  // when one is given.
  TAccount* AddAccountAt(std::unique_ptr<TAccount> a, TZipcode* host, double v0, TTerritory* territory)
  {
    a->SetData(0, v0);
    a->SetData(1, 1);
    return AddAccountTo(fAlignment, std::move(a), host, territory);
  }

  TDistrict* AddDistrict(const QString& id, std::initializer_list<TTerritory*> territories)
  {
    return AddDistrictTo(fAlignment.District(), id, territories);
  }
  TRegion* AddRegion(const QString& id, std::initializer_list<TDistrict*> districts)
  {
    return AddRegionTo(fAlignment.Region(), id, districts);
  }

  TSalesForceAlignment fAlignment;
};
