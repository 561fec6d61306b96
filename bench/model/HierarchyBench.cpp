#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <tbb/global_control.h>

#include "VoronoiGeography.h"
#include "model/DistrictList.h"
#include "model/TerritoryList.h"

namespace {

// Indexes of the seed nearest to each point (planar, stored degrees).
std::vector<int> NearestSeed(const std::vector<TGeoPoint>& points, const std::vector<TGeoPoint>& seeds)
{
  std::vector<int> owner(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    double best = 1e300;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
      const double d = points[i].Distance2(seeds[s]);
      if (d < best) {
        best = d;
        owner[i] = int(s);
      }
    }
  }
  return owner;
}

std::vector<TGeoPoint> RandomSeeds(const std::vector<TGeoPoint>& points, int count, std::uint32_t seed)
{
  std::mt19937 random(seed);
  std::vector<TGeoPoint> seeds;
  for (int i = 0; i < count; ++i)
    seeds.push_back(points[random() % points.size()]);
  return seeds;
}

// All zip codes of the national geography in compact territories (each zip
// code to the nearest of `territories` random seeds), built in update mode;
// with districts of the territories nearest to `districts` seeds.
struct TNationalAlignment {
  TTerritoryList fTerritories{true};
  TDistrictList fDistricts{true};

  TNationalAlignment(int territories, int districts)
  {
    TAlignmentZipcodes& set = LoadedVoronoi();
    std::vector<TGeoPoint> locations;
    for (std::int32_t i = 0; i < set.Count(); ++i)
      locations.push_back(set.Zipcode(i)->Location());
    const std::vector<int> owner = NearestSeed(locations, RandomSeeds(locations, territories, 17));
    fTerritories.SetUpdating(true);
    for (int t = 0; t < territories; ++t)
      fTerritories.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 0, 0), false);
    for (std::int32_t i = 0; i < set.Count(); ++i)
      fTerritories.Territory(owner[std::size_t(i)])->AssignZips(set.Zipcode(i), false, nullptr, false);
    fTerritories.SetUpdating(false);
    if (districts == 0)
      return;
    std::vector<TGeoPoint> centres;
    for (TTerritory* t : fTerritories.List())
      centres.push_back(TGeoPoint(t->CenterLongitude(), t->CenterLatitude()));
    const std::vector<int> district = NearestSeed(centres, RandomSeeds(centres, districts, 23));
    for (int d = 0; d < districts; ++d)
      fDistricts.Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
    for (std::int32_t t = 0; t < fTerritories.Count(); ++t)
      fTerritories.Territory(t)->SetDistrict(fDistricts.District(district[std::size_t(t)]));
  }

  // Every territory dirty and in update mode, ready to leave it.
  void EnterUpdateMode() { fTerritories.SetUpdating(true); }
};

TNationalAlignment& Alignment500()
{
  static TNationalAlignment alignment(500, 50);
  return alignment;
}

double LeaveUpdateModeSeconds(TNationalAlignment& a)
{
  a.EnterUpdateMode();
  const auto start = std::chrono::steady_clock::now();
  a.fTerritories.SetUpdating(false);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaving update mode rebuilds all 500 territory shapes; the argument is the
// number of threads. With more than one thread the speed-up over one thread
// is reported beside the core count.
void BM_LeaveUpdateMode500Territories(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalAlignment& a = Alignment500();
  const int threads = int(state.range(0));
  double single = 0;
  if (threads > 1) {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    single = LeaveUpdateModeSeconds(a);
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  double total = 0;
  for (auto _ : state) {
    const double seconds = LeaveUpdateModeSeconds(a);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["zips"] = a.fTerritories.TotalZipcount();
  state.counters["threads"] = threads;
  state.counters["cores"] = double(std::thread::hardware_concurrency());
  if (threads > 1)
    state.counters["speedup"] = single / (total / double(state.iterations()));
  // A speed-up means little on a machine that other work keeps busy.
  double load[1] = {0};
  if (getloadavg(load, 1) == 1)
    state.counters["load1"] = load[0];
}
BENCHMARK(BM_LeaveUpdateMode500Territories)
    ->Arg(1)
    ->Arg(int(std::max(2u, std::thread::hardware_concurrency())))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The district outlines of 50 districts of 10 territories each, in parallel.
void BM_DistrictCreateShapes50(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalAlignment& a = Alignment500();
  for (auto _ : state) {
    state.PauseTiming();
    for (TDistrict* d : a.fDistricts.List())
      d->SetDirtyShape(true);
    state.ResumeTiming();
    a.fDistricts.CreateShapes();
  }
  state.counters["districts"] = a.fDistricts.Count();
  state.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_DistrictCreateShapes50)->Unit(benchmark::kMillisecond)->Iterations(10);

// All centres of 1,000 territories, for the list's type (zip centroids) and
// for area weights over the largest connected group.
void BM_CalculateCenters1000(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  static TNationalAlignment a(1000, 0);
  const bool largest = state.range(0) != 0;
  a.fTerritories.Centers().SetCenterType(largest ? ctArea : ctZipCentroids);
  a.fTerritories.Centers().SetLargestContiguousArea(largest);
  for (auto _ : state) {
    state.PauseTiming();
    a.fTerritories.InvalidateCenters();
    state.ResumeTiming();
    a.fTerritories.CalculateCenters();
  }
  state.counters["territories"] = a.fTerritories.Count();
  state.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_CalculateCenters1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
