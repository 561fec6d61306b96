/*
 * Times loading base-geography files into a zip-code set, and searching a loaded set by radius and
 * by point. The load benchmarks share one loop that builds a new set per iteration and reports the
 * unit count and peak memory. The searches cycle through unit locations drawn beforehand, so
 * drawing them is not timed.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "GridGeography.h"
#include "VoronoiGeography.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeographyFile.h"

namespace {

// Random units' locations.
std::vector<TGeoPoint> RandomLocations(const TAlignmentZipcodes& set, std::uint32_t seed)
{
  // A fixed seed repeats the same draws in every run, keeping timings comparable. The set must not
  // be empty, since its count is the divisor below.
  std::mt19937 random(seed);
  std::vector<TGeoPoint> points;
  for (int i = 0; i < 1024; ++i)
    points.push_back(set.Zipcode(std::int32_t(random() % std::uint32_t(set.Count())))->Location());
  return points;
}

struct TNationalFile {
  QTemporaryDir fDir;
  QString fFileName;
  TNationalFile()
  {
    TBaseGeography header;
    header.SetCountry("US");
    header.SetShapeTypeID("ZIP");
    fFileName = fDir.filePath("national.gbf");
    // 200 x 200 units of 4 x 50 + 1 = 201 points give 40,000 units and about 8 million points.
    WriteBytes(fFileName, WriteBaseGeography(header, MakeGrid(200, 50)));
  }
};

void LoadBench(benchmark::State& state, const QString& fileName)
{
  TBaseGeography entry;
  entry.SetFileName(fileName);
  // Reset after the setup, so building the grid file does not count towards the reported peak.
  ResetPeakRss();
  std::int32_t count = 0;
  for (auto _ : state) {
    TAlignmentZipcodes set;
    set.LoadBaseFile(entry, true);
    count = set.Count();
    benchmark::DoNotOptimize(count);
  }
  state.counters["units"] = count;
  state.counters["maxRSS_MB"] = PeakRssMB();
}

void BM_LoadVoronoiZipcodes(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  LoadBench(state, Voronoi().fFileName);
}
BENCHMARK(BM_LoadVoronoiZipcodes)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadNationalGrid8MPoints(benchmark::State& state)
{
  // Static, so the file is written once, before the timed loop, and stays on disk until the
  // program ends.
  static const TNationalFile file;
  LoadBench(state, file.fFileName);
}
BENCHMARK(BM_LoadNationalGrid8MPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

// One brush move over dense city cells: form 6 with a radius of about two
// miles, centred on random cells' locations.
void BM_BrushSearch(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& set = LoadedVoronoi();
  const std::vector<TGeoPoint> centres = RandomLocations(set, 5);
  const TZipcodeSet scope;
  TZipcodeSet result;
  std::size_t i = 0;
  double hits = 0;
  for (auto _ : state) {
    set.FindSelected(centres[i++ % centres.size()], 0.03, scope, false, true, result);
    hits += result.Count();
  }
  // The mean number of cells per search, which shows how much work one timing stands for.
  state.counters["hits"] = hits / double(state.iterations());
}
BENCHMARK(BM_BrushSearch)->Unit(benchmark::kMicrosecond);

void BM_FindByPoint(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& set = LoadedVoronoi();
  const std::vector<TGeoPoint> points = RandomLocations(set, 9);
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(set.Find(points[i++ % points.size()], 0));
}
// No budget limit: no limit was set for the point search; the brush search has one.
BENCHMARK(BM_FindByPoint)->Unit(benchmark::kMicrosecond);

}  // namespace
