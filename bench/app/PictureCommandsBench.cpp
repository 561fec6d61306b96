// The map and chart picture commands of the main window on the national
// zip-code cells in 500 compact territories, the map 1920 x 1080: the map
// copied to the clipboard, the map saved as a PNG (compression level 9), and
// the value chart of EST_POP saved as PDF and as SVG.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/DataLists.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/SimpleTerritoryChartView.h"

namespace {

// Times four picture commands on one main window that is built once and kept for the run. Each
// benchmark gets the window, queues any file answer the command needs, and hands the command to
// one shared timing loop, which reports the median and the 95th percentile. The chart benchmarks
// first make the chart the current view and set its export size, then put the preferences back,
// because the window outlives them.
struct TPictureWindow {
  TScriptedPrompts fPrompts;
  // Declared before the form, so the form is built and destroyed while the scripted prompts are in
  // place.
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
  QTemporaryDir fFolder;
  // Empty when the setup succeeded; the constructor stops at the first failure and leaves the
  // reason here.
  QString fError;

  TPictureWindow()
  {
    fForm = std::make_unique<TMainForm>(QStringList());
    ShowWithMapSize(*fForm, QSize(1920, 1080));
    // The picture size drives the cost, so another map size would give times that cannot be
    // compared.
    if (fForm->MapPaintBox()->size() != QSize(1920, 1080)) {
      fError = "the map is not 1920 x 1080";
      return;
    }
    TSalesForceAlignment& alignment = *fForm->Alignment();
    fError = AddPopulationColumn(alignment);
    if (!fError.isEmpty())
      return;
    AssignCompactTerritories(alignment, 500);
    // Redraws with the new territories here, so that this work does not fall into the first timed
    // sample.
    fForm->RefreshView();
    fForm->MapPaintBox()->repaint();
  }
  ~TPictureWindow() { fForm->SetProjectDirty(false); }

  bool Run(const char* id) { return fForm->Commands()->Execute(QString::fromLatin1(id)); }

  // The value chart of EST_POP as the current view, made once.
  bool ShowValueChart()
  {
    // The type of the current view serves as the mark that the chart is already made.
    if (dynamic_cast<TSimpleTerritoryChartView*>(fForm->CurrentView()))
      return true;
    TSalesForceAlignment& alignment = *fForm->Alignment();
    fForm->Commands()->UpdateAll();
    if (!Run("actAddTerritoryChart"))
      return false;
    // Relies on the population column being the last numeric one: with 4 numeric columns the index
    // is 3.
    const int item = FullDataItemOf(tdtData, alignment.DataDefinition().NumericCount() - 1,
                                    alignment.Account().Segment().Count());
    fForm->findChild<TRibbonCombo*>(QStringLiteral("beDataToPlot"))->Editor()->setCurrentIndex(item);
    auto* view = dynamic_cast<TSimpleTerritoryChartView*>(fForm->CurrentView());
    // Confirms that the choice in the combo reached the chart.
    return view && view->ChartSeries() == tdtData;
  }
};

TPictureWindow* Window(benchmark::State& state)
{
  // Qt needs the application object before any widget, and the window may be built below.
  EnsureApplication();
  if (!VoronoiDataRootReady(state))
    return nullptr;
  return KeptForRun<TPictureWindow>(state);
}

void Report(benchmark::State& state, const std::vector<double>& samples)
{
  state.counters["p50_ms"] = Percentile(samples, 0.50);
  state.counters["p95_ms"] = Percentile(samples, 0.95);
}

// Times one run of the command; prepare runs untimed before each.
template <class Prepare>
void TimeCommand(benchmark::State& state, TPictureWindow& w, const char* id, Prepare prepare)
{
  std::vector<double> samples;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    if (!w.Run(id)) {
      state.SkipWithError("the command did not run");
      return;
    }
    samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    // The samples are in milliseconds, but the iteration time is in seconds: 25,000,000 ns gives
    // about 25 and 0.025.
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  // A command can report that it ran and still have raised a prompt; the last recorded text then
  // becomes the error.
  if (!w.fPrompts.fRecords.empty())
    state.SkipWithError(w.fPrompts.fRecords.back().fText.toStdString().c_str());
  Report(state, samples);
}

void BM_CopyMap(benchmark::State& state)
{
  TPictureWindow* w = Window(state);
  if (!w)
    return;
  TimeCommand(state, *w, "actCopyMapToClipboard", [] {});
}
BENCHMARK(BM_CopyMap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_SaveMap(benchmark::State& state)
{
  TPictureWindow* w = Window(state);
  if (!w)
    return;
  int n = 0;
  TimeCommand(state, *w, "actSaveMap",
              [&] { w->fPrompts.QueueFile(w->fFolder.filePath(QStringLiteral("map%1.png").arg(++n))); });
}
BENCHMARK(BM_SaveMap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The chart at 1920 x 1080 in a format (5 PDF, 0 SVG).
void SaveChart(benchmark::State& state, int format)
{
  TPictureWindow* w = Window(state);
  if (!w)
    return;
  if (!w->ShowValueChart()) {
    state.SkipWithError("the value chart does not show EST_POP");
    return;
  }
  TPreferences& preferences = w->fForm->Preferences();
  const int width = preferences.ExportChartWidth(), height = preferences.ExportChartHeight(),
            kept = preferences.ExportChartFileFormat();
  preferences.SetExportChartWidth(1920);
  preferences.SetExportChartHeight(1080);
  int n = 0;
  TimeCommand(state, *w, "actSaveChart", [&] {
    // The second argument is one above the format: 5 queues 6 and 0 queues 1. The name has no
    // suffix.
    w->fPrompts.QueueFile(w->fFolder.filePath(QStringLiteral("chart%1").arg(++n)), format + 1);
  });
  // Reached even when a command fails, since the timing loop returns normally after marking the
  // error.
  preferences.SetExportChartWidth(width);
  preferences.SetExportChartHeight(height);
  preferences.SetExportChartFileFormat(kept);
}

void BM_SaveChartPDF(benchmark::State& state) { SaveChart(state, 5); }
BENCHMARK(BM_SaveChartPDF)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_SaveChartSVG(benchmark::State& state) { SaveChart(state, 0); }
BENCHMARK(BM_SaveChartSVG)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
