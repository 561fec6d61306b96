// The optimizer through its windows on the national zip-code cells balanced
// on EST_POP: a clean sheet of 300 territories run from the wizard while a
// 10 ms timer probes the GUI thread, beside the same run made directly; a
// Ctrl touch-optimize release over ten neighbouring territories of 300; one
// touch-optimize move that collects a territory, with its repaint.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "map/view/MouseData.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/TouchAlign.h"
#include "map/zoom/MapZoom.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "optimizer/ui/OptimizerForm.h"
#include "optimizer/ui/TouchOptimize.h"
#include "project/Project.h"
#include "support/Prompts.h"
#include "support/Random.h"

namespace {

constexpr std::uint64_t kSeed = 2026;

// The settings the windows load: Enhanced, no natural boundaries, ±10 %.
void WriteCriteria()
{
  QFile file(TOptCriteria::FileName());
  if (file.open(QIODevice::WriteOnly))
    file.write(R"({"Depth of Optimization": "dooExhancedShapeAndBalance", "Natural Boundaries": false,
                   "Upper Tolerance": 0.1, "Lower Tolerance": -0.1, "Criteria": "EST_POP"})");
}

// Scripted prompts that note when a notice arrives.
class TTimedPrompts : public TScriptedPrompts {
public:
  void Notify(const QString& name, const QString& title, const QString& text) override
  {
    TScriptedPrompts::Notify(name, title, text);
    if (fOnNotify)
      fOnNotify();
  }
  std::function<void()> fOnNotify;
};

// The window on the cells with the population field, kept for the run.
struct TOptimizerWindow {
  TTimedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TMainForm fForm{{}};
  QString fError;

  TOptimizerWindow()
  {
    ShowWithMapSize(fForm, QSize(1920, 1080));
    fError = AddPopulationColumn(*fForm.Alignment());
    fForm.CommandCenter().Clear();
  }
  ~TOptimizerWindow() { fForm.SetProjectDirty(false); }
};

// The window of the run, with the settings written again.
template <class T> T* Window(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return nullptr;
  T* window = KeptForRun<T>(state);
  if (window)
    WriteCriteria();
  return window;
}

std::int32_t Population(const TSalesForceAlignment& alignment)
{
  return alignment.DataDefinition().IndexOf(QStringLiteral("EST_POP"));
}

// The run made directly with the saved settings, its commit timed apart;
// undone afterwards.
struct TDirectRun {
  double fTotalMs = 0;
  double fCommitMs = 0;
};

TDirectRun RunDirectly(TMainForm& form)
{
  TDirectRun result;
  TCommandCenter& center = form.CommandCenter();
  TOptCriteria criteria;
  criteria.Load();
  criteria.SetDataIndex(Population(*form.Alignment()));
  TOptScope scope;
  for (const auto& z : form.Alignment()->Zipcode().ZipcodeList())
    scope.Zipcodes().push_back(z.get());
  scope.SetTerritoryCount(300);
  ModelRandom().Seed(kSeed);
  TOptimizer run(center, form.Project()->Islands(), criteria, scope);
  QElapsedTimer clock;
  clock.start();
  run.Check();
  run.Prepare();
  run.RunPasses();
  const double beforeCommit = double(clock.nsecsElapsed()) / 1e6;
  run.Commit();
  result.fTotalMs = double(clock.nsecsElapsed()) / 1e6;
  result.fCommitMs = result.fTotalMs - beforeCommit;
  center.Undo();
  center.Clear();
  return result;
}

// Next on the depth page to the notice, with the GUI thread's lateness while
// the worker computes (the check and preparation before it and the commit
// after it run on this thread and are timed apart); beside the same run made
// directly (after a warm-up run).
void BM_WizardCleanSheetNational(benchmark::State& state)
{
  TOptimizerWindow* window = Window<TOptimizerWindow>(state);
  if (!window)
    return;
  TMainForm& form = window->fForm;
  TCommandCenter& center = form.CommandCenter();
  RunDirectly(form);
  double wizardMs = 0, prepareMs = 0, worstLate = 0;
  int ticks = 0;
  TDirectRun direct;
  for (auto _ : state) {
    TOptimizerForm wizard(&form);
    wizard.Setup(center, *form.Project(), TOptimizationMode::omCleanSheet, nullptr);
    wizard.show();
    wizard.seTerritoryCount()->setValue(300);
    while (wizard.CurrentPage() != wizard.wpDepthOfAnalysis())
      wizard.Next();
    window->fPrompts.fNotifications.clear();
    QEventLoop loop;
    QElapsedTimer clock;
    window->fPrompts.fOnNotify = [&] {
      wizardMs = double(clock.nsecsElapsed()) / 1e6;
      loop.quit();
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QElapsedTimer sinceTick;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const double late = double(sinceTick.nsecsElapsed()) / 1e6 - 10;
      sinceTick.restart();
      // The worker's phase only: the commit runs on this thread.
      if (wizard.Running()) {
        worstLate = std::max(worstLate, late);
        ++ticks;
      }
    });
    ModelRandom().Seed(kSeed);
    clock.start();
    wizard.Next();
    prepareMs = double(clock.nsecsElapsed()) / 1e6;
    sinceTick.start();
    probe.start();
    if (window->fPrompts.fNotifications.empty())
      loop.exec();
    probe.stop();
    window->fPrompts.fOnNotify = nullptr;
    if (window->fPrompts.fNotifications.size() != 1) {
      state.SkipWithError("the run ended without its notice");
      return;
    }
    state.PauseTiming();
    if (!QTest::qWaitFor([&] { return !wizard.isVisible(); }, 5000)) {
      state.SkipWithError("the wizard stayed open");
      return;
    }
    center.Undo();
    center.Clear();
    direct = RunDirectly(form);
    state.ResumeTiming();
  }
  state.counters["next_to_notice_ms"] = wizardMs;
  state.counters["check_prepare_ms"] = prepareMs;
  state.counters["direct_run_ms"] = direct.fTotalMs;
  state.counters["over_direct_ms"] = wizardMs - direct.fTotalMs;
  state.counters["commit_ms"] = direct.fCommitMs;
  state.counters["worst_lateness_ms"] = worstLate;
  state.counters["probe_ticks"] = ticks;
}
BENCHMARK(BM_WizardCleanSheetNational)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 300 compact territories on the map of one state, Touch Optimize chosen.
struct TTouchWindow : TOptimizerWindow {
  TTouchWindow()
  {
    if (!fError.isEmpty())
      return;
    AssignCompactTerritories(*fForm.Alignment(), 300);
    fForm.CommandCenter().Clear();
    fForm.Commands()->Execute(QStringLiteral("actTouchOptimize"));
    fForm.TouchAlignBrush()->SetPixelRadius(10);
    ZoomMapTo(fForm, -84.82, 38.40, -80.52, 41.98);  // Ohio
  }
  // The territories whose shape centres lie nearest the point, nearest first.
  TSimpleTerritoryList Nearest(const TGeoPoint& point, std::size_t count) const
  {
    TSimpleTerritoryList list = fForm.Alignment()->Territory().List();
    const auto distance = [&](const TTerritory* t) { return point.Distance2(t->Shape()->Center()); };
    std::stable_sort(list.begin(), list.end(),
                     [&](const TTerritory* a, const TTerritory* b) { return distance(a) < distance(b); });
    list.resize(std::min(count, list.size()));
    return list;
  }
  QPoint Pixel(const TGeoPoint& p) const
  {
    return QPoint(fForm.MapZoom()->LongitudeToX(p.Longitude()), fForm.MapZoom()->LatitudeToY(p.Latitude()));
  }
};

const TGeoPoint kColumbus(-82.99, LatitudeToMercator(39.96));

// Release with Ctrl to the repainted map; each run is undone (not timed).
void BM_TouchOptimizeCtrlRelease(benchmark::State& state)
{
  TTouchWindow* window = Window<TTouchWindow>(state);
  if (!window)
    return;
  TMainForm& form = window->fForm;
  TMapPaintBox* box = form.MapPaintBox();
  auto* view = dynamic_cast<TTerritoryMapView*>(form.CurrentMapView());
  if (!view) {
    state.SkipWithError("no territory map");
    return;
  }
  const TSimpleTerritoryList ten = window->Nearest(kColumbus, 10);
  std::int64_t zips = 0;
  int collected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TTouchOptimize& tool = *form.TouchOptimizer();
    tool.MouseDown(*form.Project(), *view, ten[0]->Shape()->Center().Longitude(),
                   ten[0]->Shape()->Center().Latitude(), 1e-6);
    for (const TTerritory* t : ten)
      tool.MouseMove(t->Shape()->Center().Longitude(), t->Shape()->Center().Latitude());
    collected = tool.TerritoryCount();
    zips = 0;
    for (const TTerritory* t : tool.Territories())
      zips += t->Zipcodes().Count();
    const int steps = form.CommandCenter().LastAction();
    ModelRandom().Seed(kSeed);
    state.ResumeTiming();
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ControlModifier, window->Pixel(kColumbus));
    box->repaint();
    state.PauseTiming();
    if (form.CommandCenter().LastAction() != steps + 1) {
      state.SkipWithError("the run made no step");
      return;
    }
    form.CommandCenter().Undo();
    form.RefreshView();
    box->repaint();
    state.ResumeTiming();
  }
  state.counters["territories"] = collected;
  state.counters["zip_codes"] = double(zips);
}
BENCHMARK(BM_TouchOptimizeCtrlRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One move of a stroke from a territory into its neighbour: collected, the
// outline merged, the map repainted.
void BM_TouchOptimizeMoveCollects(benchmark::State& state)
{
  TTouchWindow* window = Window<TTouchWindow>(state);
  if (!window)
    return;
  TMainForm& form = window->fForm;
  TMapPaintBox* box = form.MapPaintBox();
  const TSimpleTerritoryList two = window->Nearest(kColumbus, 2);
  const QPoint from = window->Pixel(two[0]->Shape()->Center());
  const QPoint to = window->Pixel(two[1]->Shape()->Center());
  std::vector<double> moves;
  for (auto _ : state) {
    state.PauseTiming();
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
    box->repaint();
    state.ResumeTiming();
    QElapsedTimer one;
    one.start();
    QTest::mouseMove(box, to);
    box->repaint();
    moves.push_back(double(one.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    if (form.TouchOptimizer()->TerritoryCount() < 2) {
      state.SkipWithError("the move collected nothing");
      return;
    }
    state.ResumeTiming();
  }
  // End the stroke on one territory: nothing runs.
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, from);
  // The gesture's own part: collecting and merging the outline, no paint.
  std::vector<double> collect;
  TTouchOptimize& tool = *form.TouchOptimizer();
  auto* view = dynamic_cast<TTerritoryMapView*>(form.CurrentMapView());
  for (int i = 0; view && i < 20; ++i) {
    const TGeoPoint a = two[0]->Shape()->Center(), b = two[1]->Shape()->Center();
    tool.MouseDown(*form.Project(), *view, a.Longitude(), a.Latitude(), 1e-6);
    QElapsedTimer one;
    one.start();
    tool.MouseMove(b.Longitude(), b.Latitude());
    collect.push_back(double(one.nsecsElapsed()) / 1e6);
  }
  TMouseData none;
  tool.MouseDown(*form.Project(), *view, two[0]->Shape()->Center().Longitude(),
                 two[0]->Shape()->Center().Latitude(), 1e-6);
  tool.MouseUp(none);
  state.counters["collect_p50_ms"] = Percentile(collect, 0.50);
  state.counters["p50_ms"] = Percentile(moves, 0.50);
  state.counters["max_ms"] = Percentile(moves, 1.0);
}
BENCHMARK(BM_TouchOptimizeMoveCollects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
