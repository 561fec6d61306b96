// The value chart of the main window over 500 compact territories of the
// national zip-code cells, charting EST_POP: one move of a dragged bound
// line (the setter, the bound edits, the quality scores and the chart's
// repaint), and the count captions drawn after a paint.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "app/DataLists.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "views/ui/ChartWidget.h"
#include "bench/app/VoronoiWindow.h"
#include "bench/model/CompactTerritories.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "support/Prompts.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"

namespace {

// Both benchmarks work on one window of this type, which Window makes on first use and hands out
// again afterwards. The constructor loads the population column, assigns the territories and adds
// the chart. A step that fails leaves its reason in fError, and Window then returns null with the
// benchmark skipped. Each benchmark times its own loop and passes the samples, in milliseconds, to
// Report.
struct TValueChartWindow {
  TScriptedPrompts fPrompts;
  // Members are destroyed in reverse order, so the scope declared before fForm is still in place
  // while the window is torn down.
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
  TSimpleTerritoryChartView* fView = nullptr;
  QString fError;

  TValueChartWindow()
  {
    fForm = std::make_unique<TMainForm>(QStringList());
    ShowWithMapSize(*fForm, QSize(1600, 900));
    TSalesForceAlignment& alignment = *fForm->Alignment();
    fError = AddPopulationColumn(alignment);
    if (!fError.isEmpty())
      return;
    AssignCompactTerritories(alignment, 500);
    fForm->Commands()->UpdateAll();
    if (!fForm->Commands()->Execute(QStringLiteral("actAddTerritoryChart"))) {
      fError = "the value chart was not added";
      return;
    }
    fView = dynamic_cast<TSimpleTerritoryChartView*>(fForm->ViewAt(fForm->CurrentViewIndex()));
    // EST_POP was added last, so its index is the numeric column count less one.
    const int item = FullDataItemOf(tdtData, alignment.DataDefinition().NumericCount() - 1,
                                    alignment.Account().Segment().Count());
    // The column is chosen through the ribbon's combo box, as a user would; the check below
    // confirms that the choice reached the view.
    fForm->findChild<TRibbonCombo*>(QStringLiteral("beDataToPlot"))->Editor()->setCurrentIndex(item);
    if (!fView || fView->Count() != 500 || fView->ChartSeries() != tdtData)
      fError = "the value chart does not show EST_POP of 500 territories";
    // Paints at once, which keeps this first paint out of the timed samples.
    fForm->ChartWidget()->repaint();
  }
  ~TValueChartWindow() { fForm->SetProjectDirty(false); }
};

TValueChartWindow* Window(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiDataRootReady(state))
    return nullptr;
  return KeptForRun<TValueChartWindow>(state);
}

void Report(benchmark::State& state, const std::vector<double>& samples)
{
  state.counters["p50_ms"] = Percentile(samples, 0.50);
  state.counters["p95_ms"] = Percentile(samples, 0.95);
}

// The upper line dragged between 20 % and 40 % over the average, repainted
// after each move.
void BM_ValueChartBoundDrag(benchmark::State& state)
{
  TValueChartWindow* w = Window(state);
  if (!w)
    return;
  TChartWidget* widget = w->fForm->ChartWidget();
  TChart& chart = widget->Chart();
  const double average = w->fView->Average();
  // Worked out once, before the timing: with an average of 1000, these are the pixel rows of 1200
  // and 1400.
  const int rows[2] = {chart.PixelOfY(average * 1.2), chart.PixelOfY(average * 1.4)};
  w->fForm->ChartClickSeries(4);
  std::vector<double> samples;
  int turn = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // The row alternates, so each move really shifts the line.
    w->fForm->ChartMouseMove(Qt::NoModifier, rows[turn++ % 2]);
    // repaint draws before it returns, so the drawing counts in this sample.
    widget->repaint();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e3);
  }
  w->fForm->ChartMouseUp();
  Report(state, samples);
}
BENCHMARK(BM_ValueChartBoundDrag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// The three captions over a picture of the chart's size.
void BM_ValueChartAfterDraw(benchmark::State& state)
{
  TValueChartWindow* w = Window(state);
  if (!w)
    return;
  TChartWidget* widget = w->fForm->ChartWidget();
  QImage picture(widget->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  std::vector<double> samples;
  for (auto _ : state) {
    // Opened before the timer starts, and closed at the end of each iteration, so no painter is
    // active on the picture when the captions are counted below.
    QPainter painter(&picture);
    QElapsedTimer timer;
    timer.start();
    w->fForm->ChartAfterDraw(widget->Chart(), painter);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e3);
  }
  state.counters["captions"] = double(w->fForm->ChartCaptions(widget->Chart(), &picture).size());
  Report(state, samples);
}
BENCHMARK(BM_ValueChartAfterDraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

}  // namespace
