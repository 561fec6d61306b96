#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "bench/common/BenchSupport.h"
#include "bench/model/VoronoiGeography.h"
#include "geography/DemographicDataFile.h"
#include "geography/TerivaneDataFile.h"
#include "geometry/Dbf.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "support/Workbook.h"

namespace {

// The ZIP cells' IDs with ten series derived from EST_POP, as a provider
// data file; and a demographic data file of twenty series.
struct TDemographicFiles {
  QTemporaryDir fDir;
  QString fJson, fTdf, fError;
  QStringList fIds;

  TDemographicFiles()
  {
    TDBFReader dbf(SharedData("us-zip-voronoi/us_zip_voronoi.dbf"));
    const int code = dbf.GetFieldIndex("ZIP"), population = dbf.GetFieldIndex("EST_POP");
    std::vector<double> pops;
    for (dbf.First(); dbf.Next();) {
      fIds << dbf.GetString(code);
      pops.push_back(dbf.GetNumber(population));
    }
    QJsonArray ids, series;
    for (const QString& id : fIds)
      ids.append(id);
    QJsonObject data;
    for (int s = 0; s < 10; ++s) {
      const QString name = QString("S%1").arg(s);
      series.append(name);
      QJsonArray values;
      for (double p : pops)
        values.append(p * (s + 1) / 10.0);
      data.insert(name, values);
    }
    QJsonObject root{{"Description", "Population"}, {"Date", "2016"}, {"Data Type", "Numeric"},
                     {"Series", series}, {"Geo IDs", ids}, {"Data", data}};
    fJson = fDir.filePath("pop.terivane_data");
    QFile f(fJson);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    f.close();

    TkvXLSFile xls(true);
    xls.NewFile(1);
    xls.SetCellValue(1, 1, TCellValue("Population"));
    xls.SetCellValue(2, 1, TCellValue("2016"));
    for (int s = 0; s < 20; ++s) {
      xls.SetCellValue(1, s + 2, TCellValue(QString("S%1").arg(s)));
      xls.SetCellValue(2, s + 2, TCellValue(QString("Series %1").arg(s)));
    }
    for (int r = 0; r < fIds.size(); ++r) {
      xls.SetCellValue(r + 6, 1, TCellValue(fIds[r]));
      for (int s = 0; s < 20; ++s)
        xls.SetCellValue(r + 6, s + 2, TCellValue(pops[std::size_t(r)] + s));
    }
    const QString source = fDir.filePath("source.xlsx");
    xls.Save(source);
    fTdf = fDir.filePath("pop.tdf");
    TTerivaneDataFile::CreateDataFile(source, fTdf, "(c) Census", 0, QString());
  }
};

const TDemographicFiles& Files()
{
  static const TDemographicFiles files;
  return files;
}

std::unique_ptr<TProject> VoronoiProject()
{
  auto project = std::make_unique<TProject>();
  TBaseGeography entry;
  entry.SetFileName(Voronoi().fFileName);
  project->LoadBaseGeography(entry);
  return project;
}

// Reading the provider file and importing its ten series.
void BM_ProviderFileParseAndImport(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiReady(state))
    return;
  Files();
  for (auto _ : state) {
    state.PauseTiming();
    auto project = VoronoiProject();
    state.ResumeTiming();
    TDemographicDataFile file(Files().fJson);
    for (int s = 0; s < file.Count(); ++s)
      file.Import(project->Alignment(), file.GetData(s), {});
    benchmark::DoNotOptimize(file.Count());
    state.PauseTiming();
    project.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProviderFileParseAndImport)->Unit(benchmark::kMillisecond)->Iterations(5);

// The header of a demographic data file, the workbook loading behind it.
void BM_DataFileHeader(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiReady(state))
    return;
  Files();
  for (auto _ : state) {
    auto file = std::make_unique<TTerivaneDataFile>(Files().fTdf);
    benchmark::DoNotOptimize(file->SeriesID().size());
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DataFileHeader)->Unit(benchmark::kMillisecond)->Iterations(10);

// The embedded workbook read alone, by the engine the file uses.
void ReadEmbeddedWorkbook()
{
  TkvXLSFile xls;
  xls.Open(Files().fDir.filePath("source.xlsx"));
  benchmark::DoNotOptimize(xls.RowCount());
}

// Opening and the first value: the background load and the unit index. The
// counter "over_workbook_ms" is how much longer it takes than the workbook
// read alone, each read after the other in every iteration.
void BM_DataFileFirstValue(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiReady(state))
    return;
  Files();
  double firstValue = 0, workbook = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    {
      TTerivaneDataFile file(Files().fTdf);
      benchmark::DoNotOptimize(file.GetData(Files().fIds.last(), "S19"));
    }
    firstValue += double(clock.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    clock.restart();
    ReadEmbeddedWorkbook();
    workbook += double(clock.nsecsElapsed()) / 1e6;
    state.ResumeTiming();
  }
  const double n = double(std::max<std::int64_t>(1, state.iterations()));
  state.counters["workbook_ms"] = workbook / n;
  state.counters["over_workbook_ms"] = (firstValue - workbook) / n;
}
BENCHMARK(BM_DataFileFirstValue)->Unit(benchmark::kMillisecond)->Iterations(3);

// The workbook read alone, for comparison with the first value.
void BM_EmbeddedWorkbookRead(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiReady(state))
    return;
  Files();
  for (auto _ : state)
    ReadEmbeddedWorkbook();
}
// No budget limit: the reference of the first value's limit.
BENCHMARK(BM_EmbeddedWorkbookRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
