/*
 * Times the client exports on national data: mapping counties to zip codes, writing the upload
 * workbook, saving territories as a static layer, and saving a chart picture. The first three
 * share one project that National() builds on first use, before their timed loops start. A failure
 * while building it is kept as text, and Ready() turns that text into a skipped benchmark. The
 * chart benchmark needs no project; it makes its own chart and runs once per registered format.
 */
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "export/ChartPicture.h"
#include "export/ClientExport.h"
#include "export/StaticLayerExport.h"
#include "map/layers/StaticLayer.h"
#include "project/Project.h"
#include "tests/common/CountyStaticLayer.h"
#include "support/Prompts.h"
#include "views/Chart.h"

namespace {

// The national alignment in a project, and the counties as a static layer.
struct TNationalProject {
  // Declared before the layer, so it is destroyed after it: fCounties is created with a pointer to
  // this project's MapZoom.
  TProject fProject;
  std::unique_ptr<TStaticLayer> fCounties;
  QString fError;

  TNationalProject()
  {
    // A geography that failed to load ends the construction here, with fCounties still null.
    // Callers must therefore pass Ready() before they touch the layer.
    fError = Voronoi().fError;
    if (!fError.isEmpty())
      return;
    // The alignment is loaded before it is filled. An exception from any of these steps becomes
    // fError, so one bad input skips the benchmarks that need the project and the chart benchmark
    // can still run.
    try {
      LoadVoronoiAlignment(fProject.Alignment());
      FillNationalAlignment(fProject.Alignment());
      fCounties = LoadCountyStaticLayer(SharedData(QStringLiteral("us-counties-2017/us_counties.shp")), &fProject.MapZoom());
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }
  // False means the benchmark is already marked as skipped and the caller has to return at once.
  bool Ready(benchmark::State& state) const
  {
    if (fError.isEmpty())
      return true;
    state.SkipWithError(fError.toStdString().c_str());
    return false;
  }
};

TNationalProject& National()
{
  // Built on the first call and not deleted, so no destructor of this large model runs at program
  // exit.
  static auto* model = new TNationalProject;
  return *model;
}

void BM_UploadCountyMapping(benchmark::State& state)
{
  TNationalProject& model = National();
  if (!model.Ready(state))
    return;
  // Created once outside the loop, so the time covers AssignCounties() alone, repeated on the same
  // object.
  TVarnokeSynygy upload(model.fProject, varnokePets);
  upload.SetCountyLayer(model.fCounties.get());
  for (auto _ : state) {
    upload.AssignCounties();
    benchmark::DoNotOptimize(upload.CountyAssignment().data());
  }
  state.SetLabel(std::to_string(model.fCounties->Count()) + " counties over " +
                 std::to_string(model.fProject.Alignment().Zipcode().Count()) + " zip codes");
}
BENCHMARK(BM_UploadCountyMapping)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_UploadWorkbook(benchmark::State& state)
{
  TNationalProject& model = National();
  if (!model.Ready(state))
    return;
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QTemporaryDir dir;
  for (auto _ : state) {
    // A fresh upload per iteration: its construction and the setting of the county layer are timed
    // together with the save, which rewrites the same file.
    TVarnokeSynygy upload(model.fProject, varnokePets);
    upload.SetCountyLayer(model.fCounties.get());
    upload.SaveToFile(dir.filePath("Upload.xlsx"));
  }
  state.SetLabel(std::to_string(kAccounts) + " accounts, pets");
}
BENCHMARK(BM_UploadWorkbook)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StaticLayerSbf(benchmark::State& state)
{
  TNationalProject& model = National();
  if (!model.Ready(state))
    return;
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QTemporaryDir dir;
  for (auto _ : state) {
    // The layer starts empty in each iteration, so the time covers both filling it from the
    // territories and writing the file.
    TStaticLayer layer(&model.fProject.MapZoom());
    FillStaticLayer(layer, model.fProject.Alignment(), TStaticLevel::slTerritories);
    SaveStaticLayer(model.fProject, dir.filePath("Territories.sbf"), layer);
  }
  state.SetLabel(std::to_string(kTerritories) + " territories");
}
BENCHMARK(BM_StaticLayerSbf)->Unit(benchmark::kMillisecond)->MinTime(2);

// Two bar series with titles, axis titles and a legend at 850 x 450.
void BM_ChartPicture(benchmark::State& state)
{
  EnsureApplication();
  TChart chart;
  chart.fTitle = QStringLiteral("Sales by Territory");
  chart.fBottomAxis.fTitle = QStringLiteral("Territory");
  chart.fLeftAxis.fTitle = QStringLiteral("Sales");
  chart.fLegendVisible = true;
  for (int s = 0; s < 2; ++s) {
    TChartSeries& series = chart.AddSeries(TChartSeriesKind::Bar);
    series.fTitle = QString::number(2023 + s);
    // The values rise by 7 per bar and the second series lies 25 higher: bar 39 of series 1 is 100
    // + 273 + 25 = 398.
    for (int i = 0; i < 40; ++i)
      series.Add(i, 100 + 7 * i + 25 * s);
  }
  // The format comes from the Arg() values at the registration and also picks the file extension
  // and the label.
  const int format = int(state.range(0));
  QTemporaryDir dir;
  const QString file = dir.filePath("Chart" + ChartPictureExtension(format));
  for (auto _ : state)
    SaveChartPicture(chart, format, file, QSize(850, 450));
  state.SetLabel(ChartPictureCaption(format).toStdString());
}
BENCHMARK(BM_ChartPicture)->Arg(cpfPNG)->Arg(cpfPDF)->Arg(cpfEnhancedMetafile)->Unit(benchmark::kMillisecond);

}  // namespace
