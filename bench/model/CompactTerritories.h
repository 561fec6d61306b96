#pragma once
// Compact territories over a loaded geography: the zip codes split at the
// median, across longitude and latitude in turn, in proportion to the
// territories on each side; and their colours.

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Segment.h"
#include "model/Zipcode.h"
#include "support/Colors.h"

inline void SplitAtMedian(std::vector<TZipcode*> zips, int parts, bool byLongitude,
                          std::vector<std::vector<TZipcode*>>& leaves)
{
  if (parts == 1) {
    leaves.push_back(std::move(zips));
    return;
  }
  const int left = parts / 2;
  const auto middle = zips.begin() + std::ptrdiff_t(zips.size() * std::size_t(left) / std::size_t(parts));
  std::nth_element(zips.begin(), middle, zips.end(), [byLongitude](const TZipcode* a, const TZipcode* b) {
    return byLongitude ? a->Location().Longitude() < b->Location().Longitude()
                       : a->Location().Latitude() < b->Location().Latitude();
  });
  SplitAtMedian(std::vector<TZipcode*>(zips.begin(), middle), left, !byLongitude, leaves);
  SplitAtMedian(std::vector<TZipcode*>(middle, zips.end()), parts - left, !byLongitude, leaves);
}

// Every zip code of the alignment in one of `parts` territories "T0", "T1", ...
inline void AssignCompactTerritories(TSalesForceAlignment& alignment, int parts)
{
  std::vector<TZipcode*> zips;
  for (std::int32_t i = 0; i < alignment.Zipcode().Count(); ++i)
    zips.push_back(alignment.Zipcode().Zipcode(i));
  std::vector<std::vector<TZipcode*>> leaves;
  SplitAtMedian(std::move(zips), parts, true, leaves);
  TTerritoryList& list = alignment.Territory();
  list.SetUpdating(true);
  for (std::size_t t = 0; t < leaves.size(); ++t) {
    // As the program adds one: room for every data column and segment, so
    // the territory totals carry the columns added before.
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), alignment.DataDefinition().NumericCount(),
                                          alignment.Account().Segment().Count()),
             false);
    for (TZipcode* z : leaves[t])
      list.Territory(std::int32_t(t))->AssignZips(z, false, nullptr, false);
  }
  list.SetUpdating(false);
}

// Each territory a colour of its own by position; with lockEvery > 0 every
// lockEvery-th territory, from the first, locked.
inline void ColorTerritories(TTerritoryList& list, int lockEvery = 0)
{
  for (std::int32_t t = 0; t < list.Count(); ++t) {
    const std::uint32_t hue = std::uint32_t(t);
    TTerritory* territory = list.Territory(t);
    territory->SetColor(RGBColor(int(hue * 37 % 256), int(hue * 91 % 256), int(hue * 53 % 256)));
    if (lockEvery > 0)
      territory->SetLocked(t % lockEvery == 0);
  }
}
