// The dissolve on the program's own inputs: the zip-code shapes as a loaded
// base geography holds them, merged into one national outline and into
// territories as leaving update mode rebuilds them. A territory lists its
// zip codes in the order they were assigned (the brush, the optimizer's
// growth), not in the order the geography holds them.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "VoronoiGeography.h"
#include "bench/geometry/DissolveTiming.h"
#include "model/Territory.h"
#include "support/Random.h"

namespace {

// The loaded zip codes in the set's order, or in a random order (the order
// in which assignments reach a territory) for a seed other than 0.
std::vector<std::int32_t> ZipOrder(std::int32_t count, std::uint64_t seed)
{
  std::vector<std::int32_t> order(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    order[std::size_t(i)] = i;
  TRandomSource random(seed);
  for (std::size_t i = order.size(); seed != 0 && i > 1; --i)
    std::swap(order[i - 1], order[std::size_t(random.NextInt(std::int64_t(i)))]);
  return order;
}

// Every zip-code shape of the loaded national cells dissolved into one
// outline, in the order given by the seed.
void DissolveIntoNation(benchmark::State& state, std::uint64_t seed)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& zips = LoadedVoronoi();
  TGeoShapeList list;
  for (const std::int32_t i : ZipOrder(zips.Count(), seed))
    if (const TGeoShape* shape = zips.Zipcode(i)->Shape(); shape && shape->Count() > 0)
      list.Add(shape);
  TimeDissolve(state, list);
}

// In the set's order. Target: 50 ns per vertex.
void BM_LoadedZipsDissolveIntoNation(benchmark::State& state) { DissolveIntoNation(state, 0); }
BENCHMARK(BM_LoadedZipsDissolveIntoNation)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same in the order of assignment, as a territory holding every zip code
// lists them. Target: 50 ns per vertex.
void BM_LoadedZipsDissolveIntoNationInAssignedOrder(benchmark::State& state) { DissolveIntoNation(state, 11); }
BENCHMARK(BM_LoadedZipsDissolveIntoNationInAssignedOrder)->UseManualTime()->Unit(benchmark::kMillisecond);

// The loaded cells in 500 territories (each cell to the nearest of 500
// distinct random cells, assigned in a random order), every territory's
// shape rebuilt from its zip codes one after another on this thread, as each
// worker of leaving update mode does. Target: 50 ns per zip-code vertex.
void BM_LoadedZipsDissolveIntoTerritories(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& zips = LoadedVoronoi();
  const std::vector<int> nearest = NearestOfRandomUnits(zips, 500, 5);
  std::vector<std::unique_ptr<TTerritory>> territories;
  for (int t = 0; t < 500; ++t) {
    territories.push_back(std::make_unique<TTerritory>(QString("T%1").arg(t), 0, 1));
    territories.back()->SetUpdating(true);
  }
  TGeoShapeList all;
  for (const std::int32_t i : ZipOrder(zips.Count(), 13)) {
    territories[std::size_t(nearest[std::size_t(i)])]->AssignZips(zips.Zipcode(i), false, nullptr, false);
    if (zips.Zipcode(i)->Shape())
      all.Add(zips.Zipcode(i)->Shape());
  }
  TimePerVertex(
      state, Vertices(all), [] {},
      [&] {
        for (auto& t : territories)
          t->CreateShape();
      });
  // The cells go back unassigned for the other benchmarks of the set.
  for (auto& t : territories)
    t->UnassignZips(t->Zipcodes(), false);
}
BENCHMARK(BM_LoadedZipsDissolveIntoTerritories)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
