// The island list of the national zip-code cells in 500 territories: compact
// ones (few islands), and scattered ones, zip code i in territory i mod 500,
// where nearly every zip code is an island. The text as the command writes
// it.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/IslandList.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

constexpr int kTerritories = 500;

void AssignScattered(TSalesForceAlignment& alignment)
{
  TTerritoryList& list = alignment.Territory();
  list.SetUpdating(true);
  for (int t = 0; t < kTerritories; ++t)
    list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), alignment.DataDefinition().NumericCount(),
                                          alignment.Account().Segment().Count()),
             false);
  for (std::int32_t i = 0; i < alignment.Zipcode().Count(); ++i)
    list.Territory(i % kTerritories)->AssignZips(alignment.Zipcode().Zipcode(i), false, nullptr, false);
  list.SetUpdating(false);
}

TVoronoiAlignment& Aligned(bool scattered)
{
  static const auto make = [](bool s) {
    auto a = std::make_unique<TVoronoiAlignment>();
    if (a->fError.isEmpty()) {
      if (s)
        AssignScattered(a->fAlignment);
      else
        AssignCompactTerritories(a->fAlignment, kTerritories);
    }
    return a;
  };
  static std::unique_ptr<TVoronoiAlignment> alignments[2];
  if (!alignments[scattered])
    alignments[scattered] = make(scattered);
  return *alignments[scattered];
}

void BM_IslandList(benchmark::State& state)
{
  TVoronoiAlignment& a = Aligned(state.range(0) != 0);
  if (!a.Ready(state))
    return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray text = IslandListText(a.fAlignment.Zipcode());
    bytes = std::size_t(text.size());
    benchmark::DoNotOptimize(text.constData());
  }
  state.SetLabel(state.range(0) ? "scattered" : "compact");
  state.counters["zips"] = double(a.fAlignment.Zipcode().Count());
  state.counters["bytes"] = double(bytes);
}

}  // namespace

BENCHMARK(BM_IslandList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
