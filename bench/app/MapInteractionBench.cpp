// One touch-align mouse move through the main window, end to end: the mouse
// event on the map, the command center's step, the partial render and the
// composition of the repainted map. The national zip-code cells are the
// geography (every zip code in one of 500 territories, or none assigned),
// the map is zoomed to one state and the brush is 50 pixels wide.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <vector>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "commands/CommandCenter.h"
#include "map/view/TouchAlign.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

constexpr int kMoves = 400;

// Milliseconds from the call to the end of the repaint it asks for, with the
// events the call posted run first.
template <class Call> double TimedWithRepaint(QWidget* box, const Call& call)
{
  QElapsedTimer clock;
  clock.start();
  call();
  QApplication::processEvents();
  box->repaint();
  return double(clock.nsecsElapsed()) / 1e6;
}

// Strokes across Ohio, 400 moves of 3 pixels each, every move followed by the
// repaint it asks for. The release of each stroke and its undo through the
// command, each with its repaint, are timed apart (release_ms, undo_ms: the
// median of the strokes); the moves' time is the iteration's.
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
    path.push_back(start + QPoint(3 * i, (i % 20) - 10));
  std::vector<double> moves, releases, undos;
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
    releases.push_back(
        TimedWithRepaint(box, [&] { SendMouse(box, QEvent::MouseButtonRelease, path.back()); }));
    const std::vector<const void*> after = owners();
    for (std::size_t i = 0; i < before.size(); ++i)
      taken += before[i] != after[i] ? 1 : 0;
    undos.push_back(TimedWithRepaint(box, [&] { form.Commands()->Execute(QStringLiteral("actUndo")); }));
    state.ResumeTiming();
  }
  SetMoveCounters(state, moves);
  state.counters["release_ms"] = Percentile(releases, 0.5);
  state.counters["undo_ms"] = Percentile(undos, 0.5);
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
