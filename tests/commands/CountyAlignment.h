/*
 * Fills an alignment for tests: counties from a base file are spread over territories, these are
 * grouped into districts and regions, and people and accounts are placed on them. The order
 * matters, since an account takes the territory its county already has. The same base file and
 * seed give the same random picks.
 */
#pragma once
// The county alignment of the editing tests, built on the county base file
// (WriteCountyBaseFile).

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tests/model/AlignmentZipcodesFixture.h"

// The counties in twelve territories (by position), four districts of
// three, two regions; a person on most territories, district and region
// managers; 120 accounts on random counties, assigned with them.
inline void BuildCountyAlignment(TSalesForceAlignment& a, const QString& baseFile, std::uint32_t seed)
{
  TBaseGeography entry;
  entry.SetFileName(baseFile);
  a.LoadBaseGeography(entry);
  // A failed assertion returns from this function alone, so the caller has to check for a fatal
  // failure itself. The random picks below rely on there being 100 counties.
  ASSERT_EQ(a.Zipcode().Count(), 100);
  std::mt19937 random(seed);
  const std::int32_t segments = a.Account().Segment().Count();
  for (int t = 0; t < 12; ++t)
    a.Territory().Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 0, segments), false);
  a.Territory().SetUpdating(true);
  // Counties 9, 19 and so on up to 99 stay without a territory. The other 90 go round the twelve,
  // so county 25 lands in territory 1.
  for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
    if (i % 10 != 9)
      a.Territory().Territory(i % 12)->AssignZips(a.Zipcode().Zipcode(i), false, nullptr, false);
  a.Territory().SetUpdating(false);
  for (int d = 0; d < 4; ++d) {
    auto district = std::make_unique<TDistrict>(QString("D%1").arg(d));
    TDistrict* raw = district.get();
    a.District().Add(std::move(district), false);
    for (int t = 3 * d; t < 3 * d + 3; ++t)
      a.Territory().Territory(t)->SetDistrict(raw);
  }
  for (int r = 0; r < 2; ++r) {
    auto region = std::make_unique<TRegion>(QString("R%1").arg(r));
    TRegion* raw = region.get();
    a.Region().Add(std::move(region), false);
    for (int d = 2 * r; d < 2 * r + 2; ++d)
      a.District().District(d)->SetRegion(raw);
  }
  // Ten people go to territories 0 to 9, leaving 10 and 11 vacant; the next four manage the
  // districts and the last two the regions.
  for (int k = 0; k < 16; ++k) {
    TSalesRep* p = a.Rep().Add(
        std::make_unique<TSalesRep>(QString("P%1").arg(k), a.Zipcode().Zipcode(int(random() % 100))));
    if (k < 10)
      p->SetTerritory(a.Territory().Territory(k));
    else if (k < 14)
      a.District().District(k - 10)->SetManager(p);
    else
      a.Region().Region(k - 14)->SetManager(p);
  }
  for (int k = 0; k < 120; ++k) {
    TZipcode* host = a.Zipcode().Zipcode(int(random() % 100));
    auto account = std::make_unique<TAccount>(QString("A%1").arg(k, 3, 10, QChar('0')), 0, 0);
    account->SetName(QString("Account %1").arg(k));
    account->SetLatitude(host->Location().Latitude());
    account->SetLongitude(host->Location().Longitude());
    TAccount* raw = a.Account().Add(std::move(account));
    raw->SetHostZip(host);
    // An account in one of the unassigned counties stays without a territory.
    if (host->Territory())
      host->Territory()->AssignAccounts(raw);
  }
}

