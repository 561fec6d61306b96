/*
 * Builds a full sales hierarchy on a loaded zip-code set in dependency order: columns,
 * territories, zip codes, accounts, then districts, regions and people. Accounts find their
 * territory through their host zip code, so the zip codes have to be assigned first. One random
 * source with a fixed seed feeds the territory seeds, then the accounts, then the representatives'
 * homes. Another account count therefore leaves the territories alike but shifts the homes. The
 * zip-code set must not be empty.
 */
#pragma once
// The national alignment of the benchmarks: the zip-code cells of the shared
// data in 500 compact territories (each zip code to the nearest of 500
// random seeds), 50 districts, 10 regions, 200,000 accounts hosted by random
// zip codes and a person per territory, district and region.

#include <memory>
#include <vector>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Random.h"

constexpr int kAccounts = 200000;
constexpr int kTerritories = 500;
constexpr int kDistricts = 50;
constexpr int kRegions = 10;

// Fills an alignment whose base geography is loaded; columns beyond the
// first two ("Sales", "Calls") hold values of the row number.
inline void FillNationalAlignment(TSalesForceAlignment& alignment, int accounts = kAccounts, int columns = 2)
{
  for (int c = 0; c < columns; ++c) {
    auto e = std::make_unique<TDataDefinitionElement>();
    // The number in a further name is one above the index: column 2 is "Data 3".
    e->SetName(c == 0 ? QStringLiteral("Sales") : c == 1 ? QStringLiteral("Calls") : QStringLiteral("Data %1").arg(c + 1));
    alignment.DataDefinition().AddNumeric(std::move(e), true);
  }
  TAlignmentZipcodes& zips = alignment.Zipcode();
  TRandomSource rnd(5);
  std::vector<TGeoPoint> seeds;
  for (int t = 0; t < kTerritories; ++t)
    seeds.push_back(zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())))->Location());
  TTerritoryList& territories = alignment.Territory();
  // Update mode spans the whole fill and ends in the last statement, so the territories are not
  // rebuilt for single zip codes.
  territories.SetUpdating(true);
  for (int t = 0; t < kTerritories; ++t)
    territories.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), columns, alignment.Account().Segment().Count()), false);
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    TZipcode* z = zips.Zipcode(i);
    // Zip code 100 gets 100 % 97 = 3. Column 1 is written neither here nor for the accounts.
    z->SetNumbericData(0, double(i % 97));
    for (int c = 2; c < columns; ++c)
      z->SetNumbericData(c, double((i + c) % 31));
    std::size_t best = 0;
    double bestD = 1e300;
    // The strict comparison gives a tie to the earlier seed, so of two seeds at one location the
    // later territory stays without zip codes.
    for (std::size_t s = 0; s < seeds.size(); ++s)
      if (const double d = z->Location().Distance2(seeds[s]); d < bestD) {
        bestD = d;
        best = s;
      }
    territories.Territory(std::int32_t(best))->AssignZips(z, false, nullptr, false);
  }
  alignment.Account().SetUpdating(true);
  alignment.Account().SetCapacity(accounts);
  for (int i = 0; i < accounts; ++i) {
    // The number is padded to seven digits: account 42 becomes ACC0000042.
    auto a = std::make_unique<TAccount>(QStringLiteral("ACC%1").arg(i, 7, 10, QLatin1Char('0')), columns, 0);
    TZipcode* host = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
    a->SetName(QStringLiteral("Account %1").arg(i));
    a->SetLatitude(host->Location().Latitude());
    a->SetLongitude(host->Location().Longitude());
    // The list takes ownership and the local pointer is empty afterwards, so the rest goes through
    // the returned one.
    TAccount* raw = alignment.Account().Add(std::move(a));
    raw->SetHostZip(host);
    raw->SetData(0, rnd.NextDouble() * 1000);
    // Values run from 0 to 99.9: row 3 in column 2 gives (21 + 2) % 1000 / 10 = 2.3.
    for (int c = 2; c < columns; ++c)
      raw->SetData(c, double((i * 7 + c) % 1000) / 10);
    if (host->Territory())
      host->Territory()->AssignAccounts(raw);
  }
  alignment.Account().SetUpdating(false);
  for (int d = 0; d < kDistricts; ++d)
    alignment.District().Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
  for (int r = 0; r < kRegions; ++r)
    alignment.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), false);
  // Dealt out in turn, not by location: district 0 gets territories 0, 50, 100 and so on, ten in
  // all.
  for (int t = 0; t < kTerritories; ++t)
    territories.Territory(t)->SetDistrict(alignment.District().District(t % kDistricts));
  // Region 0 gets districts 0, 10, 20, 30 and 40.
  for (int d = 0; d < kDistricts; ++d)
    alignment.District().District(d)->SetRegion(alignment.Region().Region(d % kRegions));
  for (int t = 0; t < kTerritories; ++t) {
    TTerritory* territory = territories.Territory(t);
    TZipcode* home = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
    alignment.Rep().Add(std::make_unique<TSalesRep>(QString("Rep %1").arg(t), home))->SetTerritory(territory);
  }
  // Managers live at the first zip codes of the set, which must hold at least 50.
  for (int d = 0; d < kDistricts; ++d)
    alignment.Rep().Add(std::make_unique<TSalesRep>(QString("DM %1").arg(d), zips.Zipcode(d)))->SetDistrict(
        alignment.District().District(d));
  for (int r = 0; r < kRegions; ++r)
    alignment.Rep().Add(std::make_unique<TSalesRep>(QString("RM %1").arg(r), zips.Zipcode(r)))->SetRegion(
        alignment.Region().Region(r));
  territories.SetUpdating(false);
}
