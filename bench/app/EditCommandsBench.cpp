// Layer switches and radial editing commands through the main window, from
// the command to the painted frame: the national zip-code cells in 500
// compact territories on a 1920 x 1080 map, the whole country in view. The idle
// render of the panning pictures that follows a paint runs outside the
// timing, before the next command.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RadialMenu.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "commands/CommandCenter.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Colors.h"
#include "support/Prompts.h"

namespace {

constexpr int kTerritories = 500;
constexpr int kDistrictSize = 50;

// The main window on the cells with the territories coloured, painted and
// with its panning pictures rendered.
struct TTerritoryWindow {
  TScriptedPrompts fPrompts;
  std::unique_ptr<TPromptsScope> fScope;
  std::unique_ptr<TMainForm> fForm;
  std::vector<double> fSamples;

  TTerritoryWindow()
  {
    fScope = std::make_unique<TPromptsScope>(&fPrompts);
    fForm = std::make_unique<TMainForm>(QStringList());
    ShowWithMapSize(*fForm, QSize(1920, 1080));
    AssignCompactTerritories(*fForm->Alignment(), kTerritories);
    ColorTerritories(fForm->Alignment()->Territory());
    fForm->RefreshView();
    Settle();
  }
  ~TTerritoryWindow()
  {
    fForm->SetProjectDirty(false);
    fForm.reset();
  }

  TMapPaintBox* Box() const { return fForm->MapPaintBox(); }
  bool Checked(const char* id) const { return fForm->Commands()->IsChecked(QString::fromLatin1(id)); }
  bool Run(const char* id) const { return fForm->Commands()->Execute(QString::fromLatin1(id)); }

  // Paints and lets the idle render of the panning pictures run.
  void Settle() const
  {
    Box()->repaint();
    QElapsedTimer stopwatch;
    stopwatch.start();
    while (fForm->CurrentMapView()->ViewState() != msRendered && stopwatch.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // A command and the frame it paints, timed.
  void Timed(benchmark::State& state, const char* id)
  {
    const int paints = fForm->PaintCount();
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (!Run(id))
      state.SkipWithError("the command did not run");
    Box()->repaint();
    const double seconds = double(stopwatch.nsecsElapsed()) / 1e9;
    if (fForm->PaintCount() != paints + 1)
      state.SkipWithError("the map was not painted");
    state.SetIterationTime(seconds);
    fSamples.push_back(seconds * 1e3);
  }
  void Report(benchmark::State& state) const
  {
    state.counters["zips"] = double(fForm->Alignment()->Zipcode().Count());
    state.counters["map_w"] = fForm->MapZoom()->Width();
    state.counters["map_h"] = fForm->MapZoom()->Height();
    state.counters["p50_ms"] = Percentile(fSamples, 0.50);
    state.counters["max_ms"] = Percentile(fSamples, 1.0);
  }

  // A right click on a zip code of the territory (on the current map, the
  // pick of its level), the radial menu closed again.
  void Pick(const TTerritory* territory) const
  {
    const TAlignmentZipcodes& zips = fForm->Alignment()->Zipcode();
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      if (zips.Zipcode(i)->Territory() == territory) {
        const TMapZoom& zoom = *fForm->MapZoom();
        const QPoint p(zoom.LongitudeToX(zips.Zipcode(i)->Location().Longitude()),
                       zoom.LatitudeToY(zips.Zipcode(i)->Location().Latitude()));
        SendMouse(Box(), QEvent::MouseButtonPress, p, Qt::RightButton);
        SendMouse(Box(), QEvent::MouseButtonRelease, p, Qt::RightButton);
        for (TRadialMenu* menu : {fForm->TerritoryRadialMenu(), fForm->DistrictRadialMenu(), fForm->RegionRadialMenu()})
          menu->Close();
        return;
      }
  }
};

// The radial Color of a territory answered with a colour of its own, which
// records the step and repaints the territory.
void BM_RadialColorAnswered(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return;
  TTerritoryWindow w;
  TTerritory* territory = w.fForm->Alignment()->Territory().Territory(kTerritories / 2);
  int round = 0;
  for (auto _ : state) {
    w.Pick(territory);
    if (w.fForm->RadialTerritory() != territory) {
      state.SkipWithError("the right click picked no territory");
      break;
    }
    w.fPrompts.QueueColor(RGBColor(40 + 20 * (round % 8), 200, 90));
    ++round;
    const int steps = w.fForm->CommandCenter().LastAction();
    w.Timed(state, "actSelectTerritoryColor");
    if (w.fForm->CommandCenter().LastAction() != steps + 1)
      state.SkipWithError("the colour recorded no step");
    w.Settle();
  }
  w.Report(state);
}
BENCHMARK(BM_RadialColorAnswered)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Territory labels switched on while the labels show; switched off again
// outside the timing.
void BM_TerritoryLabelsOn(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return;
  TTerritoryWindow w;
  if (!w.Checked("actShowLabels"))
    w.Run("actShowLabels");
  if (w.Checked("actShowTerritoryLabels"))
    w.Run("actShowTerritoryLabels");
  w.Settle();
  for (auto _ : state) {
    w.Timed(state, "actShowTerritoryLabels");
    if (!w.Checked("actShowTerritoryLabels"))
      state.SkipWithError("the territory labels are not on");
    w.Settle();
    w.Run("actShowTerritoryLabels");
    w.Settle();
  }
  w.Report(state);
}
BENCHMARK(BM_TerritoryLabelsOn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Lock on a district of 50 territories in the district map: every other run
// unlocks them again (the same 50 changes).
void BM_DistrictLock(benchmark::State& state)
{
  if (!VoronoiDataRootReady(state))
    return;
  TTerritoryWindow w;
  TCommandCenter& center = w.fForm->CommandCenter();
  TTerritoryList& territories = w.fForm->Alignment()->Territory();
  TDistrict* target = nullptr;
  for (int first = 0; first < kTerritories; first += kDistrictSize) {
    TDistrict* district = center.DistrictAdd(QStringLiteral("D%1").arg(first / kDistrictSize),
                                             QStringLiteral("District %1").arg(first / kDistrictSize));
    for (int t = first; t < first + kDistrictSize; ++t)
      center.DistrictAssignTerritory(territories.Territory(t), district);
    if (!target)
      target = district;
  }
  if (!w.Run("actAddDistrictMap")) {
    state.SkipWithError("no district map");
    return;
  }
  w.fForm->RefreshView();
  w.Settle();
  w.Pick(territories.Territory(kDistrictSize / 2));
  if (w.fForm->RadialDistrict() != target) {
    state.SkipWithError("the right click picked no district");
    return;
  }
  int locked = 0;
  for (auto _ : state) {
    w.Timed(state, "actDistrictLock");
    locked += target->Locked() == mltAll ? 1 : 0;
    w.Settle();
  }
  w.Report(state);
  state.counters["locked_runs"] = locked;
}
BENCHMARK(BM_DistrictLock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

// main(): StartUpBench.cpp (the offscreen application).
