// One touch-align mouse move through the main window, end to end: the mouse
// event on the map, the command center's step, the partial render and the
// composition of the repainted map. The national zip-code cells are the
// geography (every zip code in one of 500 territories, or none assigned),
// the map is zoomed to one state and the brush is 50 pixels wide.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "app/ui/CommandRegistry.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "commands/CommandCenter.h"
#include "map/view/TouchAlign.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

constexpr int kMoves = 100;

// Strokes across Ohio, 100 moves of 4 pixels each, every move followed by the
// repaint it asks for; each stroke is undone afterwards (not timed).
void RunStrokes(benchmark::State& state, bool assigned)
{
  if (!VoronoiDataRootReady(state))
    return;
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TMainForm form({});
  ShowWithMapSize(form, QSize(1920, 1080));
  if (assigned)
    AssignCompactTerritories(*form.Alignment(), 500);
  form.Commands()->Execute(QStringLiteral("actTouchAlign"));
  form.TouchAlignBrush()->SetPixelRadius(50);
  ZoomMapTo(form, -84.82, 38.40, -80.52, 41.98);  // Ohio
  TMapPaintBox* box = form.MapPaintBox();
  const QPoint start(box->width() / 4, box->height() / 2);
  std::vector<QPoint> path;
  for (int i = 1; i <= kMoves; ++i)
    path.push_back(start + QPoint(4 * i, (i % 20) - 10));
  std::vector<double> moves;
  const auto owners = [&form] {
    std::vector<const void*> result;
    for (std::int32_t i = 0; i < form.Alignment()->Zipcode().Count(); ++i)
      result.push_back(form.Alignment()->Zipcode().Zipcode(i)->Territory());
    return result;
  };
  double taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<const void*> before = owners();
    state.ResumeTiming();
    SendMouse(box, QEvent::MouseButtonPress, start);
    box->repaint();
    state.SetIterationTime(TimedMoves(box, path, moves) / kMoves);
    state.PauseTiming();
    SendMouse(box, QEvent::MouseButtonRelease, start + QPoint(4 * kMoves, 0));
    const std::vector<const void*> after = owners();
    for (std::size_t i = 0; i < before.size(); ++i)
      taken += before[i] != after[i] ? 1 : 0;
    form.CommandCenter().Undo();
    form.RefreshView();
    box->repaint();
    state.ResumeTiming();
  }
  SetMoveCounters(state, moves);
  // Zip codes a stroke moved, on average.
  state.counters["taken"] = taken / double(std::max<std::int64_t>(1, state.iterations()));
  form.SetProjectDirty(false);
}

void BM_TouchAlignMoveInTerritories(benchmark::State& state)
{
  RunStrokes(state, true);
}
BENCHMARK(BM_TouchAlignMoveInTerritories)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_TouchAlignMoveOverUnassigned(benchmark::State& state)
{
  RunStrokes(state, false);
}
BENCHMARK(BM_TouchAlignMoveOverUnassigned)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

// main(): StartUpBench.cpp (the offscreen application).
