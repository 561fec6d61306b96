// The ribbon items of the thematic, over-and-under and bivariate maps and of
// the territory map's hot spot, end to end through the main window: the item
// changed as the user changes it, then the map repainted at 1920 x 1080 over
// the contiguous states. The national zip-code cells are the geography, with
// EST_POP as the one numeric column and 500 compact territories.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/DataLists.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "widgets/ViewTabBar.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "geometry/GeoBox.h"
#include "geometry/Projection.h"
#include "map/view/ThematicMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "support/Prompts.h"

namespace {

// The window with the territory map and one view of each kind, in tabs
// 0 (territory map) to 4, made once for all the benchmarks.
struct TRibbonWindow {
  enum { tabTerritory, tabZipThematic, tabTerritoryThematic, tabOverUnder, tabBivariate };

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
  QString fError;
  int fSegments = 0;
  int fColumn = 0;  // EST_POP

  TRibbonWindow()
  {
    fForm = std::make_unique<TMainForm>(QStringList());
    ShowWithMapSize(*fForm, QSize(1920, 1080));
    TSalesForceAlignment& alignment = *fForm->Alignment();
    fError = AddPopulationColumn(alignment);
    if (!fError.isEmpty())
      return;
    AssignCompactTerritories(alignment, 500);
    ColorTerritories(alignment.Territory(), 10);
    fSegments = alignment.Account().Segment().Count();
    fColumn = alignment.DataDefinition().NumericCount() - 1;
    TGeoBox states;
    states.Assign(-125, LatitudeToMercator(24));
    states.Add(-66, LatitudeToMercator(50));
    fForm->MapZoom()->SetZoom(states);
    for (const char* id : {"actAddZipThematic", "actAddTerritoryTheratic", "actAddHiLoMap", "actAddBivariateMap"}) {
      fForm->Commands()->UpdateAll();
      if (!fForm->Commands()->Execute(QString::fromLatin1(id)))
        fError = QString("%1 did not run").arg(id);
    }
    if (fError.isEmpty() && fForm->ViewCount() != 5)
      fError = "the four views were not added";
  }
  ~TRibbonWindow() { fForm->SetProjectDirty(false); }

  void Show(int tab)
  {
    fForm->ChromeTabs()->SetActiveIndex(tab);
    fForm->RefreshView();
    fForm->MapPaintBox()->repaint();
  }
  template <class T> T* Item(const char* name) const { return fForm->findChild<T*>(QString::fromLatin1(name)); }
};

TRibbonWindow* Window(benchmark::State& state, int tab)
{
  EnsureApplication();
  if (!VoronoiDataRootReady(state))
    return nullptr;
  TRibbonWindow* window = KeptForRun<TRibbonWindow>(state);
  if (!window)
    return nullptr;
  window->Show(tab);
  return window;
}

// Each iteration makes the change of its turn (the turns alternate between
// two settings) and repaints the map; the samples' percentiles are reported.
void TimeChanges(benchmark::State& state, TRibbonWindow& window, const std::function<void(int turn)>& change)
{
  std::vector<double> samples;
  int turn = 0;
  const int paints = window.fForm->PaintCount();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    change(turn++ % 2);
    window.fForm->MapPaintBox()->repaint();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e3);
  }
  state.counters["p50_ms"] = Percentile(samples, 0.50);
  state.counters["p95_ms"] = Percentile(samples, 0.95);
  // Paints of the map per change: 1 when every change reached the screen.
  state.counters["paints"] = double(window.fForm->PaintCount() - paints) / double(std::max<std::int64_t>(1, state.iterations()));
}

// One benchmark: the tab it runs on and the change of each turn, made from
// the window's items.
struct TRibbonCase {
  const char* fName;
  int fTab;
  std::function<std::function<void(int turn)>(TRibbonWindow&)> fChange;
};

std::function<void(int)> Combo(TRibbonWindow& w, const char* name, int first, int second)
{
  QComboBox* combo = w.Item<TRibbonCombo>(name)->Editor();
  return [combo, first, second](int turn) { combo->setCurrentIndex(turn == 0 ? first : second); };
}

std::function<void(int)> Typed(TRibbonWindow& w, const char* name, const QString& first, const QString& second)
{
  QLineEdit* edit = w.Item<TRibbonNumberEdit>(name)->Editor();
  return [edit, first, second](int turn) { edit->setText(turn == 0 ? first : second); };
}

std::function<void(int)> Command(TRibbonWindow& w, const QString& first, const QString& second)
{
  TCommandRegistry* commands = w.fForm->Commands();
  commands->UpdateAll();
  return [commands, first, second](int turn) { commands->Execute(turn == 0 ? first : second); };
}

const std::vector<TRibbonCase>& Cases()
{
  using W = TRibbonWindow;
  static const std::vector<TRibbonCase> cases = {
      // "Thematic Data": the account count and EST_POP in turn; the zip
      // codes' style re-splits into equal counts.
      {"BM_RibbonThematicData", W::tabZipThematic,
       [](W& w) {
         return Combo(w, "beDataToPlot3", 0, AccountDataItemOf(TAccountDataChoice::dkData, w.fColumn, w.fSegments));
       }},
      {"BM_RibbonEqualRangeAndCount", W::tabZipThematic,
       [](W& w) { return Command(w, QStringLiteral("actEqualRange"), QStringLiteral("actEqualCount")); }},
      // A click on the first and the second style of the gallery.
      {"BM_RibbonGalleryStyle", W::tabZipThematic,
       [](W& w) -> std::function<void(int)> {
         TRibbonGallery* gallery = w.Item<TRibbonGallery>("ThematicGallery");
         if (gallery->GroupCount() == 0 || !gallery->fOnItemClick)
           return {};
         return [gallery](int turn) { gallery->fOnItemClick(turn); };
       }},
      {"BM_RibbonReverseTerritoryColors", W::tabTerritoryThematic,
       [](W& w) { return Command(w, QStringLiteral("actReverse"), QStringLiteral("actReverse")); }},
      // The lower bound typed as a percentage.
      {"BM_RibbonOverUnderPercentage", W::tabOverUnder,
       [](W& w) { return Typed(w, "bePercentage3", QStringLiteral("-30"), QStringLiteral("-15")); }},
      // "Data To Plot": the statistics over the 500 territories taken again.
      {"BM_RibbonOverUnderData", W::tabOverUnder,
       [](W& w) { return Combo(w, "beDataToPlot2", 0, FullDataItemOf(tdtData, w.fColumn, w.fSegments)); }},
      // "X Variable": the break point moves to the new series' median.
      {"BM_RibbonBivariateSeries", W::tabBivariate,
       [](W& w) { return Combo(w, "beBivariateXDataCombo", FullDataItemOf(tdtData, w.fColumn, w.fSegments), 0); }},
      {"BM_RibbonBivariateBreakPoint", W::tabBivariate,
       [](W& w) { return Typed(w, "beYDivide", QStringLiteral("60"), QStringLiteral("70")); }},
      // "Visible" of the territory map's Hotspot group, on and off.
      {"BM_RibbonHotspotVisible", W::tabTerritory,
       [](W& w) { return Command(w, QStringLiteral("actShowHotspot"), QStringLiteral("actShowHotspot")); }},
      // Between the zip thematic and the bivariate map: the tab's items
      // filled from the view and its map drawn.
      {"BM_RibbonViewSwitch", W::tabZipThematic,
       [](W& w) {
         return [&w](int turn) { w.fForm->ChromeTabs()->SetActiveIndex(turn == 0 ? W::tabBivariate : W::tabZipThematic); };
       }},
  };
  return cases;
}

const bool kRegistered = [] {
  for (const TRibbonCase& c : Cases())
    benchmark::RegisterBenchmark(c.fName,
                                 [&c](benchmark::State& state) {
                                   TRibbonWindow* w = Window(state, c.fTab);
                                   if (!w)
                                     return;
                                   const std::function<void(int)> change = c.fChange(*w);
                                   if (!change) {
                                     state.SkipWithError("no thematic styles installed");
                                     return;
                                   }
                                   TimeChanges(state, *w, change);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(10);
  return true;
}();

}  // namespace
