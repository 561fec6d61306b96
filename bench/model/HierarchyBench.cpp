#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <tbb/global_control.h>

#include "VoronoiGeography.h"
#include "model/DistrictList.h"
#include "model/Region.h"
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
// with districts of the territories nearest to `districts` seeds and regions
// of the districts nearest to `regions` seeds.
struct TNationalAlignment {
  TTerritoryList fTerritories{true};
  TDistrictList fDistricts{true};
  TRegionList fRegions;

  TNationalAlignment(int territories, int districts, int regions = 0)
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
    const std::vector<int> district = NearestOf(fTerritories.List(), districts, 23);
    for (int d = 0; d < districts; ++d)
      fDistricts.Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
    for (std::int32_t t = 0; t < fTerritories.Count(); ++t)
      fTerritories.Territory(t)->SetDistrict(fDistricts.District(district[std::size_t(t)]));
    if (regions == 0)
      return;
    const std::vector<int> region = NearestOf(fDistricts.List(), regions, 29);
    for (int r = 0; r < regions; ++r)
      fRegions.Add(std::make_unique<TRegion>(QString("R%1").arg(r)), false);
    for (std::int32_t d = 0; d < fDistricts.Count(); ++d)
      fDistricts.District(d)->SetRegion(fRegions.Region(region[std::size_t(d)]));
  }

  // For each member, the index of the seed nearest to its centre among
  // `seeds` members drawn at random.
  template <class T> static std::vector<int> NearestOf(const std::vector<T*>& members, int seeds, std::uint32_t seed)
  {
    std::vector<TGeoPoint> centres;
    for (T* m : members)
      centres.push_back(TGeoPoint(m->CenterLongitude(), m->CenterLatitude()));
    return NearestSeed(centres, RandomSeeds(centres, seeds, seed));
  }

  // Every territory dirty and in update mode, ready to leave it.
  void EnterUpdateMode() { fTerritories.SetUpdating(true); }
};

TNationalAlignment& Alignment500()
{
  static TNationalAlignment alignment(500, 50, 8);
  return alignment;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One rebuild of every district and region shape as the map views make it:
// the district list's parallel loop, then the region list's.
struct TRebuildTimes {
  double fDistricts = 0;
  double fRegions = 0;
};

TRebuildTimes RebuildDistrictsAndRegions(TNationalAlignment& a)
{
  for (TDistrict* d : a.fDistricts.List())
    d->SetDirtyShape(true);  // marks its region's shape dirty too
  TRebuildTimes times;
  const auto start = std::chrono::steady_clock::now();
  a.fDistricts.CreateShapes();
  times.fDistricts = Seconds(start);
  const auto regions = std::chrono::steady_clock::now();
  a.fRegions.CreateShapes();
  times.fRegions = Seconds(regions);
  return times;
}

// The threads, the cores, the load and, with more than one thread, the
// speed-up of the mean time over the time on one thread.
// The threads an argument names: 0 is every core (at least two), so the
// benchmark's name is the same on every machine.
int ThreadsOf(const benchmark::State& state)
{
  return state.range(0) > 0 ? int(state.range(0)) : int(std::max(2u, std::thread::hardware_concurrency()));
}

void ThreadCounters(benchmark::State& state, int threads, double single, double mean)
{
  state.counters["threads"] = threads;
  state.counters["cores"] = double(std::thread::hardware_concurrency());
  if (threads > 1)
    state.counters["speedup"] = single / mean;
  // A speed-up means little on a machine that other work keeps busy.
  double load[1] = {0};
  if (getloadavg(load, 1) == 1)
    state.counters["load1"] = load[0];
}

double LeaveUpdateModeSeconds(TNationalAlignment& a)
{
  a.EnterUpdateMode();
  const auto start = std::chrono::steady_clock::now();
  a.fTerritories.SetUpdating(false);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaving update mode rebuilds all 500 territory shapes; the argument is the
// number of threads (0: every core). With more than one thread the speed-up
// over one thread is reported beside the core count.
void BM_LeaveUpdateMode500Territories(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalAlignment& a = Alignment500();
  const int threads = ThreadsOf(state);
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
  ThreadCounters(state, threads, single, total / double(state.iterations()));
}
// Budget: the limit is on every core (0); one thread is the speed-up's reference.
BENCHMARK(BM_LeaveUpdateMode500Territories)
    ->Arg(1)
    ->Arg(0)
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

// Each district and region shape rebuilt alone on one thread, the best of
// three: their sums and the costliest of each level.
struct TShapeTimes {
  double fDistrictSum = 0, fDistrictMax = 0, fRegionSum = 0, fRegionMax = 0;
};

TShapeTimes TimeShapesAlone(TNationalAlignment& a)
{
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  auto best = [](auto& member) {
    double t = 1e30;
    for (int run = 0; run < 3; ++run) {
      member.SetDirtyShape(true);
      const auto start = std::chrono::steady_clock::now();
      member.CreateShape();
      t = std::min(t, Seconds(start));
    }
    return t;
  };
  TShapeTimes times;
  for (TDistrict* d : a.fDistricts.List()) {
    const double t = best(*d);
    times.fDistrictSum += t;
    times.fDistrictMax = std::max(times.fDistrictMax, t);
  }
  for (TRegion* r : a.fRegions.List()) {
    const double t = best(*r);
    times.fRegionSum += t;
    times.fRegionMax = std::max(times.fRegionMax, t);
  }
  return times;
}

// The rebuild of the 50 district and 8 region shapes over the 500 territories
// of the national cells; the argument is the number of threads (0: every
// core). With more than one thread the speed-up over one thread (taken first)
// is reported, and each level's share of the time.
void BM_RebuildDistrictsAndRegions(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalAlignment& a = Alignment500();
  const int threads = ThreadsOf(state);
  double single = 0;
  if (threads > 1) {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    RebuildDistrictsAndRegions(a);
    constexpr int kRuns = 3;
    for (int i = 0; i < kRuns; ++i) {
      const TRebuildTimes t = RebuildDistrictsAndRegions(a);
      single += (t.fDistricts + t.fRegions) / kRuns;
    }
  }
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
  TRebuildTimes total;
  for (auto _ : state) {
    const TRebuildTimes t = RebuildDistrictsAndRegions(a);
    state.SetIterationTime(t.fDistricts + t.fRegions);
    total.fDistricts += t.fDistricts;
    total.fRegions += t.fRegions;
  }
  const double n = double(std::max<std::int64_t>(1, state.iterations()));
  // What bounds each loop at this many threads: the sum of its shapes built
  // one at a time over the threads, or its costliest shape alone (each shape
  // timed alone on one thread, the best of three).
  const TShapeTimes shapes = TimeShapesAlone(a);
  state.counters["bound_ms"] = (std::max(shapes.fDistrictSum / threads, shapes.fDistrictMax) +
                                 std::max(shapes.fRegionSum / threads, shapes.fRegionMax)) *
                                1e3;
  state.counters["largest_district_ms"] = shapes.fDistrictMax * 1e3;
  state.counters["largest_region_ms"] = shapes.fRegionMax * 1e3;
  state.counters["districts_ms"] = total.fDistricts / n * 1e3;
  state.counters["regions_ms"] = total.fRegions / n * 1e3;
  state.counters["zips"] = a.fTerritories.TotalZipcount();
  state.counters["territories"] = a.fTerritories.Count();
  state.counters["districts"] = a.fDistricts.Count();
  state.counters["regions"] = a.fRegions.Count();
  ThreadCounters(state, threads, single, (total.fDistricts + total.fRegions) / n);
}
// No budget limit: no time limit was set; its speed-up over one thread depends on free cores, so the counters
// show it with the load beside it.
BENCHMARK(BM_RebuildDistrictsAndRegions)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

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
