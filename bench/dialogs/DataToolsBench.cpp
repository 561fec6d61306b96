// The data-series tools on the national zip-code cells: the gravity sums
// (on every core and on one), the index with its statistics and histograms
// over 200,000 accounts, and the placement of 200 territories of 120 miles.
#include <benchmark/benchmark.h>

#include <memory>

#include <tbb/task_arena.h>

#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "dialogs/tools/GravityForm.h"
#include "dialogs/tools/TerritoryPlacement.h"
#include "model/AlignmentIndex.h"
#include "views/Chart.h"

namespace {

// The alignment shared by the gravity and placement benchmarks. The population column is added
// once, in the initializer of a static, and only if loading gave no error; an error from adding it
// is kept in fError too.
TVoronoiAlignment& Cells()
{
  static TVoronoiAlignment cells;
  static const bool filled = [] {
    if (cells.fError.isEmpty())
      cells.fError = AddPopulationColumn(cells.fAlignment);
    return true;
  }();
  (void)filled;
  return cells;
}

void BM_GravityNational(benchmark::State& state)
{
  TVoronoiAlignment& cells = Cells();
  if (!cells.Ready(state))
    return;
  // Parallel arrays: entry i of both comes from the same zip code. They are filled once, outside
  // the timed loop.
  std::vector<TGeoVertex> where;
  std::vector<double> source;
  for (const auto& z : cells.fAlignment.Zipcode().ZipcodeList()) {
    where.push_back(z->Location().Vertex());
    source.push_back(z->GetNumbericData(0));
  }
  const int threads = int(state.range(0));
  // An argument of 0 leaves the number of threads to TBB, 1 limits the arena to a single thread.
  // The limit holds for TBB work started inside execute, so the sums must be called there.
  tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
  for (auto _ : state) {
    std::vector<double> g;
    arena.execute([&] { g = GravitySums(where, source, GravityLambda(0.5, 50)); });
    benchmark::DoNotOptimize(g.data());
  }
  state.counters["zips"] = double(where.size());
}
// Budget: the limit is on all cores (0); one thread is reported beside it.
BENCHMARK(BM_GravityNational)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Has cells of its own instead of those of Cells(), so the accounts, series and index settings
// added here do not reach the other benchmarks.
struct TIndexModel {
  TVoronoiAlignment fCells;
  TIndexModel()
  {
    // After a load error the model stays unfilled, and the benchmark's Ready check decides whether
    // to go on.
    if (!fCells.fError.isEmpty())
      return;
    FillNationalAlignment(fCells.fAlignment);
    auto target = std::make_unique<TDataDefinitionElement>();
    target->SetName(QStringLiteral("Index"));
    fCells.fAlignment.DataDefinition().AddNumeric(std::move(target), true);
    TDataDefinitionElement* sales = fCells.fAlignment.DataDefinition().GetData(0);
    sales->SetIndexMaximum(1000);
    sales->SetIndexWeight(0.6);
    TAlignmentIndex& index = fCells.fAlignment.AlignmentIndex();
    index.SetTeamSize(500);
    index.SetTotalAccountsWeight(0.3);
    index.SetGeographyWeight(0.1);
    // Must match the series number 2 that the benchmark reads back for its histograms.
    index.SetTargetSeries(2);
  }
};

void BM_IndexApplyStatsAndHistograms(benchmark::State& state)
{
  static TIndexModel model;
  if (!model.fCells.Ready(state))
    return;
  TSalesForceAlignment& a = model.fCells.fAlignment;
  TAlignmentIndex& index = a.AlignmentIndex();
  for (auto _ : state) {
    // Apply comes first, since the histograms below read the target series it is set up to fill.
    index.Apply(a.Zipcode(), a.Account());
    index.CalcStats(a.Zipcode(), a.Account());
    std::vector<double> accounts, zips;
    accounts.reserve(std::size_t(a.Account().Count()));
    for (std::int32_t i = 0; i < a.Account().Count(); ++i)
      accounts.push_back(a.Account().GetAccount(i)->GetData(2));
    // A zip code's figure is its own value plus that of its accounts.
    for (const auto& z : a.Zipcode().ZipcodeList())
      zips.push_back(z->GetNumbericData(2) + z->GetAccountData(2));
    benchmark::DoNotOptimize(HistogramBins(accounts, 30).data());
    benchmark::DoNotOptimize(HistogramBins(zips, 30).data());
  }
  state.counters["accounts"] = a.Account().Count();
}
BENCHMARK(BM_IndexApplyStatsAndHistograms)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Placement(benchmark::State& state)
{
  TVoronoiAlignment& cells = Cells();
  if (!cells.Ready(state))
    return;
  const int threads = int(state.range(0));
  tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
  for (auto _ : state) {
    state.PauseTiming();
    // A new command center for each iteration, built with the clock stopped, so that the Undo
    // below concerns this placement only.
    TCommandCenter center(&cells.fAlignment, nullptr, TOnCommandNotify{});
    state.ResumeTiming();
    arena.execute([&] {
      TTerritoryPlacement placement(center);
      placement.SetTerritoryCount(200);
      placement.SetRadius(120);
      placement.SetDataIndex(0);
      placement.Execute();
    });
    state.PauseTiming();
    // Counted before the Undo, while the placed territories are still in the alignment.
    state.counters["territories"] = cells.fAlignment.Territory().Count();
    // Takes the placement back, so the one-thread run starts from the same alignment as the run on
    // all cores.
    center.Undo();
    state.ResumeTiming();
  }
}
// Budget: the limit is on all cores (0); one thread is reported beside it.
BENCHMARK(BM_Placement)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
