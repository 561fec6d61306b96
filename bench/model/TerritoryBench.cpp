#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "VoronoiGeography.h"
#include "model/Account.h"
#include "model/Territory.h"
#include "support/Random.h"

namespace {

// Two neighbouring territories of 2,000 zip codes each, grown by a breadth
// first walk from a Chicago zip code, with three accounts per zip code, and
// a brush stroke of 20 zip codes of B along the border with A.
struct TTwoTerritories {
  TTerritory fA{"A", 2, 3}, fB{"B", 2, 3};
  std::vector<std::unique_ptr<TAccount>> fAccounts;
  TTerritoryZips fStroke;
  bool fReady = false;

  explicit TTwoTerritories(TAlignmentZipcodes& set)
  {
    TZipcode* seed = set.Zipcode(QStringLiteral("60601"));
    if (!seed)
      seed = set.Zipcode(set.Count() / 2);
    std::vector<TZipcode*> order;
    TZipcodeSet seen;
    std::deque<TZipcode*> queue{seed};
    seen.Add(seed);
    while (!queue.empty() && order.size() < 4000) {
      TZipcode* z = queue.front();
      queue.pop_front();
      order.push_back(z);
      for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i) {
        TZipcode* n = z->Neighbors()[i]->Zipcode();
        if (seen.TryAdd(n))
          queue.push_back(n);
      }
    }
    if (order.size() < 4000)
      return;
    TRandomSource random(3);
    TTerritoryZips a, b;
    for (std::size_t i = 0; i < order.size(); ++i) {
      (i < 2000 ? a : b).Add(order[i]);
      order[i]->SetNumericDataCount(2);
      order[i]->SetNumbericData(0, double(random.NextInt(1000)));
      for (int k = 0; k < 3; ++k) {
        auto acc = std::make_unique<TAccount>(QString("%1-%2").arg(order[i]->ID()).arg(k), 2, 0);
        acc->SetData(0, 1);
        acc->SetSegmentIndex(std::int32_t(random.NextInt(3)));
        acc->SetLatitude(order[i]->Location().Latitude());
        acc->SetLongitude(order[i]->Location().Longitude());
        acc->SetHostZip(order[i]);
        fAccounts.push_back(std::move(acc));
      }
    }
    fA.AssignZips(a, true);
    fB.AssignZips(b, true);
    for (std::size_t i = 2000; i < 2020; ++i)
      fStroke.Add(order[i]);
    fReady = true;
  }

  ~TTwoTerritories()
  {
    for (TTerritory* t : {&fA, &fB}) {
      t->UnassignAccounts(t->Accounts());
      t->UnassignZips(t->Zipcodes(), false);
    }
    for (auto& a : fAccounts)
      a->SetHostZip(nullptr);
  }
};

// The two territories, or nullptr when the benchmark is skipped.
std::unique_ptr<TTwoTerritories> Prepare(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return nullptr;
  auto two = std::make_unique<TTwoTerritories>(LoadedVoronoi());
  if (!two->fReady) {
    state.SkipWithError("the walk found fewer than 4,000 zip codes");
    return nullptr;
  }
  return two;
}

// One brush step: 20 zip codes with their accounts move between two
// territories of 2,000 zip codes, totals and both shapes updated. The
// stroke goes back and forth, so every iteration is a full move.
void BM_TerritoryBrushStep(benchmark::State& state)
{
  const std::unique_ptr<TTwoTerritories> pair = Prepare(state);
  if (!pair)
    return;
  TTwoTerritories& two = *pair;
  bool toA = true;
  for (auto _ : state) {
    (toA ? two.fA : two.fB).AssignZips(two.fStroke, true);
    toA = !toA;
  }
  state.counters["zipsA"] = two.fA.Zipcodes().Count();
  state.counters["partsA"] = two.fA.Shape()->Count();
}
BENCHMARK(BM_TerritoryBrushStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The rebuild of a 2,000-zip territory's shape from scratch.
void BM_TerritoryCreateShape(benchmark::State& state)
{
  const std::unique_ptr<TTwoTerritories> pair = Prepare(state);
  if (!pair)
    return;
  TTwoTerritories& two = *pair;
  for (auto _ : state) {
    two.fA.CreateShape();
    benchmark::DoNotOptimize(two.fA.Shape()->Area());
  }
  state.counters["parts"] = two.fA.Shape()->Count();
}
BENCHMARK(BM_TerritoryCreateShape)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

// The flood fills of a 2,000-zip territory: contiguity with the box of its
// smallest group, and the centre of its largest group.
void BM_TerritoryGroups(benchmark::State& state)
{
  const std::unique_ptr<TTwoTerritories> pair = Prepare(state);
  if (!pair)
    return;
  TTwoTerritories& two = *pair;
  two.fA.SetCenterLargestArea(true);
  for (auto _ : state) {
    TGeoBox box;
    benchmark::DoNotOptimize(two.fA.IsContiguous(&box));
    two.fA.CalculateCenter(ctArea);
    benchmark::DoNotOptimize(two.fA.CenterLatitude());
  }
}
// No budget limit: no limit was set for the flood fills alone.
BENCHMARK(BM_TerritoryGroups)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
