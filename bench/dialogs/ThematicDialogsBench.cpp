/*
 * Times three pieces of dialog work without showing a window: moving a break line across a chart,
 * building and drawing a chart of many buckets, and preparing the KML wizard. Each benchmark first
 * points the data root at a temporary folder, then makes its own project and fills it before the
 * loop, so no state passes between them through a shared project. The forms are driven by direct
 * calls to the methods that a mouse or a button would reach. Only the break line needs the
 * zip-code geography.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/dialogs/BenchLevels.h"
#include "bench/model/VoronoiGeography.h"
#include "dialogs/CustomThematicsForm.h"
#include "dialogs/tools/BivariateDivideForm.h"
#include "docexport/ExportKMLForm.h"
#include "map/layers/ThematicStyle.h"
#include "map/view/ThematicMapView.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "project/Project.h"
#include "support/DataRoot.h"
#include "support/Preferences.h"
#include "views/Chart.h"

namespace {

// Dragging the vertical break line over 5,000 territory points: one frame
// is a move of the line and a drawing of the chart.
void BM_BreakLineDragFrame(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  QTemporaryDir root;
  // The data root is set before the project is made. The folder is declared first, so it outlives
  // the project, the view and the form.
  SetDataRoot(root.filePath("root"));
  TProject project;
  TBaseGeography entry;
  entry.SetFileName(Voronoi().fFileName);
  project.Alignment().LoadBaseGeography(entry);
  AddBenchLevels(project.Alignment(), 5000, 0, 0);
  TBivariateThematicMap view(&project.Alignment(), &project.MapZoom(), &project.StaticLayerList(), nullptr, nullptr,
                             nullptr, nullptr);
  // Both axes read the zip count, so no data column has to be filled for the points.
  view.SetXDataType(tdtZipCount, 0);
  view.SetYDataType(tdtZipCount, 0);
  TPreferences preferences(root.filePath("Terivane.ini"), root.filePath("ColorStyles.ini"));
  TBivariateDivideForm form;
  form.SetFormSizeFile(root.filePath("FormSize.ini"));
  form.Prepare(project.Alignment(), view, preferences, [] {});
  const QSize size(900, 600);
  TChart& chart = form.Chart();
  // One drawing at the loop's size comes before the plot rectangle is read, so the layout matches
  // the frames that follow.
  chart.Render(size);
  const QRect plot = chart.Layout().fPlot;
  // The click on the vertical line's series comes before the moves, as it does in a real drag.
  form.BreakPointChartClickSeries(TBivariateDivideForm::kVSeries);
  int x = plot.left();
  for (auto _ : state) {
    // The line moves three pixels a frame and starts again at the left once it reaches the right
    // edge. With a plot from 60 to 860, x runs 60, 63, up to 861 and then back to 60, so it passes
    // the edge by two pixels at most.
    x = x >= plot.right() ? plot.left() : x + 3;
    form.BreakPointChartMouseMove(QPoint(x, plot.center().y()));
    benchmark::DoNotOptimize(chart.Render(size));
  }
  state.counters["points"] = double(chart.Series(0).fPoints.size());
}
BENCHMARK(BM_BreakLineDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the thematic chart of 100 buckets and drawing it once.
void BM_ThematicChart100Buckets(benchmark::State& state)
{
  QTemporaryDir root;
  SetDataRoot(root.filePath("root"));
  TProject project;
  TThematicTerritoryMapView view(&project.Alignment(), &project.MapZoom(), &project.StaticLayerList(), nullptr,
                                 nullptr, nullptr, nullptr);
  // The range and the bucket count are set before Prepare hands the view to the form. No geography
  // is loaded, so the chart rests on the style alone.
  view.Style()->SetMinimum(0);
  view.Style()->SetMaximum(1000);
  view.Style()->SetCount(100);
  TCustomThematicsForm form;
  form.Prepare(project, view, nullptr);
  for (auto _ : state) {
    form.BuildChart();
    benchmark::DoNotOptimize(form.Chart().Render(QSize(900, 500)));
  }
}
BENCHMARK(BM_ThematicChart100Buckets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the KML wizard on 200 segments and 100 data fields.
void BM_KMLWizardOpen(benchmark::State& state)
{
  QTemporaryDir root;
  SetDataRoot(root.filePath("root"));
  TProject project;
  TSalesForceAlignment& a = project.Alignment();
  for (int i = 0; i < 100; ++i) {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(QString("Data %1").arg(i));
    e->SetDataScope(desBoth);
    a.DataDefinition().AddNumeric(std::move(e), false);
  }
  // The loop adds 199 segments, numbered 1 to 199; the 200 named above include one that is in the
  // list beforehand.
  for (int s = 1; s < 200; ++s)
    a.Account().Segment().Add(std::make_unique<TSegment>(QString("Segment %1").arg(s)));
  a.Territory().Add(std::make_unique<TTerritory>("T", 100, 200), true);
  // Making, preparing and destroying the form are all inside the timing.
  for (auto _ : state) {
    TExportKMLForm form;
    form.Prepare(project);
  }
  // Leaves no settings file behind for a later reader.
  QFile::remove(TKMLExport::SettingsFileName());
}
BENCHMARK(BM_KMLWizardOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
