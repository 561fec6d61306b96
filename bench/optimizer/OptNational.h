#pragma once
// The national zip-code cells balanced on their estimated population, the
// graph checked once before any timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/model/VoronoiGeography.h"
#include "bench/optimizer/OptQuality.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"

// The cells with their population, the graph checked before any timing.
struct TNational {
  TVoronoiAlignment fData;
  QString fError;
  int fPopulation = -1;
  std::vector<const TZipcode*> fScope;

  TNational()
  {
    fError = fData.fError;
    if (!fError.isEmpty())
      return;
    fPopulation = fData.fAlignment.DataDefinition().NumericCount();
    fError = AddPopulationColumn(fData.fAlignment);
    if (!fError.isEmpty())
      return;
    for (const auto& z : fData.fAlignment.Zipcode().ZipcodeList())
      fScope.push_back(z.get());
    std::int64_t links = 0;
    for (const TZipcode* z : fScope)
      links += z->Neighbors().Count();
    int count = 0;
    const auto component = GraphComponents(fScope, &count);
    std::vector<int> sizes(std::size_t(count), 0);
    for (const auto& [z, c] : component)
      ++sizes[std::size_t(c)];
    std::sort(sizes.rbegin(), sizes.rend());
    const std::string got = std::to_string(fScope.size()) + " units, " + std::to_string(links / 2) + " pairs, " +
                            std::to_string(count) + " components (" + std::to_string(sizes.empty() ? 0 : sizes[0]) +
                            ", " + std::to_string(sizes.size() > 1 ? sizes[1] : 0) + ")";
    if (got != "37396 units, 109675 pairs, 23 components (37002, 249)")
      fError = QString::fromStdString("unexpected national graph: " + got);
  }
  bool Ready(benchmark::State& state) const
  {
    if (fError.isEmpty())
      return true;
    state.SkipWithError(fError.toStdString().c_str());
    return false;
  }
  double Value(const TZipcode* z) const { return z->GetNumbericData(fPopulation); }
};

inline TNational& National()
{
  static TNational n;
  return n;
}

