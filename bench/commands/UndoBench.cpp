#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

// The national zip-code cells in 32 compact territories (the location
// box split at the median, across longitude and latitude in turn), and one
// undo step that moves 1,000 zip codes of each of 20 territories to
// another territory: 20,000 zip codes.
struct TNationalUndo {
  TSalesForceAlignment fAlignment;
  TCommandCenter fCenter{&fAlignment, nullptr, {}};

  TNationalUndo()
  {
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    fAlignment.LoadBaseGeography(entry);
    AssignCompactTerritories(fAlignment, 32);
    TTerritoryList& list = fAlignment.Territory();

    fCenter.BeginAction();
    for (int s = 0; s < 20; ++s) {
      TTerritory* source = list.Territory(s);
      TTerritory* target = list.Territory(31 - s % 12);
      TTerritoryZips moved;
      for (TZipcode* z : source->Zipcodes()) {
        moved.TryAdd(z);
        if (moved.Count() == 1000)
          break;
      }
      fCenter.AssignZips(target, moved);
    }
    fCenter.EndAction();
  }

};

TNationalUndo& National()
{
  static TNationalUndo undo;
  return undo;
}

// One way timed, the other way run untimed to get back.
void Run(benchmark::State& state, bool timeUndo)
{
  if (!VoronoiReady(state))
    return;
  TCommandCenter& center = National().fCenter;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (timeUndo)
      center.Undo();
    else
      center.Redo();
    const auto t1 = std::chrono::steady_clock::now();
    if (timeUndo)
      center.Redo();
    else
      center.Undo();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["zips"] = 20000;
}

void BM_UndoAssign20000Zips(benchmark::State& state)
{
  Run(state, true);
}
BENCHMARK(BM_UndoAssign20000Zips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Starts undone: Redo is timed, Undo restores the start.
void BM_RedoAssign20000Zips(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  National().fCenter.Undo();
  Run(state, false);
  National().fCenter.Redo();
}
BENCHMARK(BM_RedoAssign20000Zips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
