/*
 * Times three independent jobs around static layers and towns: merging counties into states,
 * placing the national alignment's cells and accounts in counties, and reading a large town
 * workbook. Each prepares its settings and inputs before its loop, so only the build, mapping or
 * reading step is measured. The counters for elements and towns show whether a run handled the
 * expected amount of data.
 */
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "geography/FilterByStaticLayer.h"
#include "geography/SideFileBuild.h"
#include "geography/StaticLayerBuild.h"
#include "geometry/Dbf.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/TownLayer.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/IniFile.h"
#include "tests/common/CountyStaticLayer.h"

namespace {

// The 3,231 counties merged by their state code into 56 elements, the
// shapefile read included.
void BM_CountiesToStates(benchmark::State& state)
{
  TStaticLayerSettings s;
  s.fShapefile = SharedData(QStringLiteral("us-counties-2017/us_counties.shp"));
  // The merge field is given as an index, found by name in the DBF beside the shapefile; chopping
  // four characters removes ".shp".
  s.fMergeField = TDBFReader(s.fShapefile.chopped(4) + QStringLiteral(".dbf")).GetFieldIndex(QStringLiteral("STATEFP"));
  s.fDescription = QStringLiteral("US States");
  s.fRemoveHoles = false;
  for (auto _ : state) {
    // The settings carry only the path, so the shapefile is read again in each iteration and that
    // reading is part of the time.
    const auto layer = BuildStaticLayer(s);
    state.counters["elements"] = layer->Count();
  }
}
BENCHMARK(BM_CountiesToStates)->Unit(benchmark::kMillisecond)->Iterations(5);

// The zip-code cells and 200,000 accounts of the national alignment placed
// in the 3,231 counties (one element each), the mapping alone.
void BM_FilterNationalOverCounties(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  EnsureApplication();
  TProject project;
  LoadVoronoiAlignment(project.Alignment());
  FillNationalAlignment(project.Alignment());
  // The layer is given a pointer to the project's map zoom, so the project has to be declared
  // before it and outlive it.
  const auto layer =
      LoadCountyStaticLayer(SharedData(QStringLiteral("us-counties-2017/us_counties.shp")), &project.MapZoom());
  QTemporaryDir styleDir;
  // The style list is tied to a file in a new temporary folder, which keeps a user's own styles
  // out of the benchmark.
  TColorStyleList styles(TIniFile(styleDir.filePath(QStringLiteral("ColorStyles.ini"))));
  for (auto _ : state) {
    // A new filter per iteration makes CalcMapping start without results from the run before.
    TFilterByStaticLayer filter(project, *layer, styles.Current());
    filter.CalcMapping();
    benchmark::DoNotOptimize(filter.AccountList().data());
  }
  state.counters["elements"] = layer->Count();
}
BENCHMARK(BM_FilterNationalOverCounties)->Unit(benchmark::kMillisecond)->Iterations(5);

// 140,000 towns read from a workbook: the GeoNames places replicated (by
// openpyxl, so the file is a spreadsheet program's), before the ranking.
void BM_TownsFromWorkbook(benchmark::State& state)
{
  EnsureApplication();
  const QString csv = SharedData(QStringLiteral("cities-geonames/us_cities.csv"));
  QTemporaryDir dir;
  const QString xlsx = dir.filePath(QStringLiteral("towns.xlsx"));
  QProcess python;
  // Rows repeat until 140,000 are written, and each full pass moves the latitude by 0.001° so
  // copies do not coincide. With 1,000 source rows, n = 2500 takes row 500 and adds 0.002°. The
  // two paths after the script arrive as sys.argv[1] and sys.argv[2].
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import csv, sys, openpyxl
rows = list(csv.DictReader(open(sys.argv[1], encoding='utf-8')))
wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet()
ws.append(['Name', 'Latitude', 'Longitude', 'Population'])
n = 0
while n < 140000:
    r = rows[n % len(rows)]
    ws.append([r['NAME'], float(r['LAT']) + (n // len(rows)) * 0.001, float(r['LON']), int(r['POP'])])
    n += 1
wb.save(sys.argv[2])
)"), csv, xlsx});
  // Waits up to five minutes, and a nonzero exit code, such as from a missing openpyxl, skips the
  // benchmark.
  if (!python.waitForFinished(300000) || python.exitCode() != 0) {
    state.SkipWithError("the workbook could not be written");
    return;
  }
  TTownSettings s;
  s.fWorkbook = xlsx;
  // Columns count from 0 here and must follow the order of the header row the script writes.
  s.fNameColumn = 0;
  s.fLatitudeColumn = 1;
  s.fLongitudeColumn = 2;
  s.fPopulationColumn = 3;
  s.fFontName = QStringLiteral("Oswald");
  for (auto _ : state) {
    const auto towns = ReadTowns(s, nullptr);
    state.counters["towns"] = towns->Count();
  }
}
BENCHMARK(BM_TownsFromWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
