#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/VoronoiGeography.h"
#include "dialogs/RoadEditForm.h"
#include "dialogs/RoadLinks.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"
#include "support/Random.h"

namespace {

constexpr int kRoads = 100000;
constexpr int kPointsPerRoad = 20;
constexpr double kLongestRoad = 30;  // miles
const int kSpeeds[] = {65, 55, 45, 30};

// The national cells with a road network of 100,000 straight roads of 20
// points (2 M points) between zip-code locations up to 30 miles apart, in
// four road types, in the road folder beside the geography.
struct TRoadNetwork {
  QTemporaryDir fDir;
  QString fGeography;
  std::int64_t fPoints = 0;

  TRoadNetwork()
  {
    QDir(fDir.path()).mkpath(QStringLiteral("geo"));
    QDir(fDir.path()).mkpath(QStringLiteral("Cities & Roads"));
    fGeography = fDir.filePath(QStringLiteral("geo/zip.gbf"));
    QFile::copy(Voronoi().fFileName, fGeography);
    const TAlignmentZipcodes& zips = LoadedVoronoi();
    const auto& sorted = zips.SortedZipList();
    const std::int64_t n = std::int64_t(sorted.size());
    TRandomSource rnd(7);
    std::vector<std::unique_ptr<TRoadsLayer>> types;
    for (int speed : kSpeeds) {
      types.push_back(std::make_unique<TRoadsLayer>(QStringLiteral("Roads %1").arg(speed), nullptr));
      types.back()->SetSpeed(speed);
      types.back()->SetZOrder(int(types.size()));
    }
    for (int r = 0; r < kRoads; ++r) {
      // Ends among the zip codes near in longitude, within 30 miles.
      const std::int64_t i = rnd.NextInt(n);
      const TGeoPoint& a = sorted[std::size_t(i)]->Location();
      TGeoPoint b = a;
      for (int tries = 0; tries < 1000; ++tries) {
        const std::int64_t j = std::clamp<std::int64_t>(i - 1500 + rnd.NextInt(3001), 0, n - 1);
        const TGeoPoint& candidate = sorted[std::size_t(j)]->Location();
        if (j != i && a.Miles(candidate) <= kLongestRoad) {
          b = candidate;
          break;
        }
      }
      auto road = std::make_unique<TRoad>(QStringLiteral("R%1").arg(r));
      for (int k = 0; k < kPointsPerRoad; ++k) {
        const double f = double(k) / (kPointsPerRoad - 1);
        road->Add(TGeoVertex{a.Longitude() + (b.Longitude() - a.Longitude()) * f,
                             a.Latitude() + (b.Latitude() - a.Latitude()) * f});
      }
      fPoints += road->Count();
      types[std::size_t(r % 4)]->Add(std::move(road));
    }
    for (const auto& type : types)
      type->SaveRoadFile(fDir.filePath(QStringLiteral("Cities & Roads/") + type->RoadType() + QStringLiteral(".trd")));
  }
};

const TRoadNetwork& Network()
{
  static const TRoadNetwork network;
  return network;
}

// A fresh alignment on the geography with the editor open on the network.
struct TEditorRun {
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TSalesForceAlignment fA;
  std::unique_ptr<TRoadEditForm> fForm;

  TEditorRun()
  {
    TBaseGeography entry;
    entry.SetFileName(Network().fGeography);
    fA.LoadBaseGeography(entry);
    fForm = std::make_unique<TRoadEditForm>();
    fForm->Prepare(fA);
  }
};

bool Ready(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return false;
  EnsureApplication();
  Network();
  return true;
}

}  // namespace

// Runs one command of the editor per iteration on a fresh alignment.
static void RunEditorCommand(benchmark::State& state, void (TRoadEditForm::*command)())
{
  if (!Ready(state))
    return;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<TEditorRun>();
    state.ResumeTiming();
    (run->fForm.get()->*command)();
    state.PauseTiming();
    run.reset();
    state.ResumeTiming();
  }
  state.counters["roads"] = kRoads;
  state.counters["points"] = double(Network().fPoints);
}

// Target: under 20 s on 8 cores ("Neighbors": walks with the crossing test,
// bridges applied in road order).
static void BM_RoadNeighbors(benchmark::State& state) { RunEditorCommand(state, &TRoadEditForm::CreateBridges); }
BENCHMARK(BM_RoadNeighbors)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Target: under 10 s on 8 cores ("Drivetime": the default pass, the walks,
// the backup and the save of the geography file).
static void BM_RoadDrivetime(benchmark::State& state) { RunEditorCommand(state, &TRoadEditForm::CreateDrivetime); }
BENCHMARK(BM_RoadDrivetime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Target: under 10 s on 8 cores (the road analysis's walk over every road
// merged into one type, on its own zip codes without point zip codes).
static void BM_RoadAnalysisWalk(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TEditorRun editor;
  TRoadsLayer all(QStringLiteral("All"), nullptr);
  for (const auto& type : editor.fForm->List())
    all.Merge(*type);
  for (auto _ : state) {
    state.PauseTiming();
    auto zips = std::make_unique<TAlignmentZipcodes>(Network().fGeography, TOnTaskProgress{});
    zips->DeletePointZips();
    state.ResumeTiming();
    const TLinkSnapshot links(*zips);
    const TZipPointIndex index(*zips);
    int made = 0;
    RunRoadWalks(
        all.Count(), [&](std::int32_t road, TRoadZipSteps& steps) { WalkBridges(index, links, all.GetRoad(road), false, steps); },
        [&](std::int32_t, const TRoadZipSteps& steps) {
          for (const TRoadZipStep& step : steps)
            made += LinkBothWays(step.fFrom, step.fTo, 0) ? 1 : 0;
        });
    state.counters["links"] = made;
    state.PauseTiming();
    zips.reset();
    state.ResumeTiming();
  }
  state.counters["roads"] = all.Count();
}
BENCHMARK(BM_RoadAnalysisWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
