/*
 * Deals zip codes to territories, territories to districts and districts to regions in turn, by
 * index alone. The levels are built from the bottom up, because each one links members of the
 * level below. New objects are looked up by index from 0, so the lists should be empty at the
 * start.
 */
#pragma once
// The levels of the dialog benchmarks' national alignments.

#include <memory>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// Territories "T0"... taking the zip codes in turn, districts "D0"... taking
// every districts-th territory, regions "R0"... every regions-th district.
inline void AddBenchLevels(TSalesForceAlignment& a, int territories, int districts, int regions)
{
  TAlignmentZipcodes& zips = a.Zipcode();
  TTerritoryList& list = a.Territory();
  list.SetUpdating(true);
  for (int t = 0; t < territories; ++t)
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 0, a.Account().Segment().Count()), false);
  // With 500 territories, zip code 1203 goes to territory 203. A count of zero would divide by
  // zero here.
  for (std::int32_t i = 0; i < zips.Count(); ++i)
    list.Territory(i % territories)->AssignZips(zips.Zipcode(i), false, nullptr, false);
  list.SetUpdating(false);
  for (int d = 0; d < districts; ++d) {
    auto district = std::make_unique<TDistrict>(QString("D%1").arg(d));
    // Taken before the move, which leaves the unique_ptr empty.
    TDistrict* raw = district.get();
    a.District().Add(std::move(district), false);
    // With 50 districts, district 3 gets territories 3, 53, 103 and so on.
    for (int t = d; t < territories; t += districts)
      list.Territory(t)->SetDistrict(raw);
  }
  for (int r = 0; r < regions; ++r) {
    auto region = std::make_unique<TRegion>(QString("R%1").arg(r));
    TRegion* raw = region.get();
    a.Region().Add(std::move(region), false);
    for (int d = r; d < districts; d += regions)
      a.District().District(d)->SetRegion(raw);
  }
}
