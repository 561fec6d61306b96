#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/VoronoiGeography.h"
#include "geography/DataLoad.h"
#include "geometry/Dbf.h"
#include "model/AccountSet.h"
#include "model/BaseGeography.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Random.h"
#include "support/Workbook.h"
#include "tests/geography/DataLoadFixture.h"

namespace {

constexpr int kRows = 100000;

// 100,000 account rows: the GeoNames ZIP points again and again, each point
// moved by up to 0.01°, as CSV and as xlsx; and the zip-code rows of the
// cells with their estimated population and one of 500 territories.
struct TTables {
  QTemporaryDir fDir;
  QString fCsv, fXlsx, fZipCsv, fError;

  TTables()
  {
    QFile us(SharedData("us-zip-centroids-geonames/US.txt"));
    if (!us.open(QIODevice::ReadOnly)) {
      fError = "US.txt not found";
      return;
    }
    struct TPoint {
      QString fZip, fPlace, fState;
      double fLat, fLon;
    };
    std::vector<TPoint> points;
    for (const QByteArray& line : us.readAll().split('\n')) {
      const QList<QByteArray> p = line.split('\t');
      if (p.size() >= 11 && !p[9].isEmpty() && !p[3].isEmpty())
        points.push_back({QString::fromUtf8(p[1]), QString::fromUtf8(p[2]), QString::fromUtf8(p[4]), p[9].toDouble(),
                          p[10].toDouble()});
    }
    TRandomSource rnd(11);
    TkvXLSFile xls(true);
    xls.NewFile(1);
    const QStringList header = {"ID", "Name", "Street", "City", "State", "Zip", "Segment",
                                "Latitude", "Longitude", "Sales", "Territory", "Rep"};
    QString csv = header.join(',') + '\n';
    for (int c = 0; c < header.size(); ++c)
      xls.SetCellValue(1, c + 1, TCellValue(header[c]));
    for (int i = 0; i < kRows; ++i) {
      const TPoint& p = points[std::size_t(i) % points.size()];
      const double lat = p.fLat + (rnd.NextDouble() - 0.5) * 0.02, lon = p.fLon + (rnd.NextDouble() - 0.5) * 0.02;
      const QString id = QStringLiteral("ACC%1").arg(i, 6, 10, QLatin1Char('0'));
      const QString segment = i % 3 == 0 ? "Retail" : "Clinic";
      const QString territory = "T-" + p.fState, rep = "P-" + p.fState;
      const double sales = double(i % 97);
      const QList<TCellValue> row = {id, p.fPlace, QString("%1 Main St").arg(i), p.fPlace, p.fState, p.fZip, segment,
                                     lat, lon, sales, territory, rep};
      for (int c = 0; c < row.size(); ++c)
        xls.SetCellValue(i + 2, c + 1, row[c]);
      csv += QStringList{id, p.fPlace, QString("%1 Main St").arg(i), p.fPlace, p.fState, p.fZip, segment,
                         QString::number(lat, 'g', 10), QString::number(lon, 'g', 10), QString::number(sales),
                         territory, rep}
                 .join(',') +
             '\n';
    }
    fCsv = fDir.filePath("accounts.csv");
    fXlsx = fDir.filePath("accounts.xlsx");
    WriteFile(fCsv, csv.toUtf8());
    xls.Save(fXlsx);

    TDBFReader dbf(SharedData("us-zip-voronoi/us_zip_voronoi.dbf"));
    const int code = dbf.GetFieldIndex("ZIP"), population = dbf.GetFieldIndex("EST_POP");
    QString zips = "Zip,EST_POP,Territory\n";
    int n = 0;
    for (dbf.First(); dbf.Next(); ++n)
      zips += dbf.GetString(code) + ',' + QString::number(dbf.GetNumber(population)) + ",T" +
              QString::number(n * 500 / std::max(1, dbf.RecordCount())) + '\n';
    fZipCsv = fDir.filePath("zips.csv");
    WriteFile(fZipCsv, zips.toUtf8());
  }
};

const TTables& Tables()
{
  static const TTables tables;
  return tables;
}

bool Ready(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiReady(state))
    return false;
  if (!Tables().fError.isEmpty()) {
    state.SkipWithError(Tables().fError.toStdString().c_str());
    return false;
  }
  return true;
}

std::unique_ptr<TProject> VoronoiProject()
{
  auto project = std::make_unique<TProject>();
  TBaseGeography entry;
  entry.SetFileName(Voronoi().fFileName);
  project->LoadBaseGeography(entry);
  return project;
}

// Opening the file reads it whole and the header row.
void RunOpen(benchmark::State& state, const QString& fileName)
{
  if (!Ready(state))
    return;
  auto project = VoronoiProject();
  for (auto _ : state) {
    TLoadDataEvent event(project.get(), nullptr, fileName);
    benchmark::DoNotOptimize(event.RecordCount());
  }
}

void BM_OpenCsv(benchmark::State& state) { RunOpen(state, Tables().fCsv); }
BENCHMARK(BM_OpenCsv)->Unit(benchmark::kMillisecond);

void BM_OpenXlsx(benchmark::State& state) { RunOpen(state, Tables().fXlsx); }
BENCHMARK(BM_OpenXlsx)->Unit(benchmark::kMillisecond);

void BM_PreProcessData(benchmark::State& state)
{
  if (!Ready(state))
    return;
  auto project = VoronoiProject();
  TLoadDataEvent event(project.get(), nullptr, Tables().fCsv);
  MapColumns(event, {{"ID", dtAccountID}, {"Name", dtAccountName}, {"Segment", dtAccountSegment},
                    {"Territory", dtTerritoryID}, {"Rep", dtRepID}});
  for (auto _ : state) {
    event.PreProcessData();
    benchmark::DoNotOptimize(event.AccountCount());
  }
}
BENCHMARK(BM_PreProcessData)->Unit(benchmark::kMillisecond);

// The account pass alone, on a fresh project each time.
void RunAccountPass(benchmark::State& state, bool coordinates)
{
  if (!Ready(state))
    return;
  QMap<QString, TLoadDataElementType> types = {
      {"ID", dtAccountID},   {"Name", dtAccountName}, {"Street", dtAccountStreet},     {"City", dtAccountCity},
      {"State", dtAccountState}, {"Zip", dtAccountZipcode}, {"Segment", dtAccountSegment}, {"Sales", dtAccountData},
      {"Territory", dtTerritoryID}, {"Rep", dtRepID}};
  if (coordinates) {
    types.insert("Latitude", dtAccountLatitude);
    types.insert("Longitude", dtAccountLongitude);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto project = VoronoiProject();
    auto event = std::make_unique<TLoadDataEvent>(project.get(), nullptr, Tables().fCsv);
    MapColumns(*event, types);
    state.ResumeTiming();
    event->Execute({});
    benchmark::DoNotOptimize(project->Alignment().Account().Count());
    state.PauseTiming();
    event.reset();
    project.reset();
    state.ResumeTiming();
  }
}

void BM_AccountPassZipColumn(benchmark::State& state) { RunAccountPass(state, false); }
BENCHMARK(BM_AccountPassZipColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccountPassLatLong(benchmark::State& state) { RunAccountPass(state, true); }
BENCHMARK(BM_AccountPassLatLong)->Unit(benchmark::kMillisecond)->Iterations(3);

// The zip-code pass with the population and 500 territories, shapes rebuilt.
void BM_ZipcodePass(benchmark::State& state)
{
  if (!Ready(state))
    return;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = VoronoiProject();
    auto event = std::make_unique<TLoadDataEvent>(project.get(), nullptr, Tables().fZipCsv);
    MapColumns(*event, {{"Zip", dtZipcodeID}, {"EST_POP", dtZipcodeNumericData}, {"Territory", dtTerritoryID}});
    state.ResumeTiming();
    event->Execute({});
    benchmark::DoNotOptimize(project->Alignment().Territory().Count());
    state.PauseTiming();
    event.reset();
    project.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ZipcodePass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
