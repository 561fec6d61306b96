/*
 * Times the loading of table files into a project on the generated zip-code geography: opening CSV
 * and XLSX, preprocessing, the account pass and the zip-code pass. A benchmark first calls
 * Ready(), then makes a project, opens a TLoadDataEvent on a table file and, beyond mere opening,
 * maps the columns before it runs the step to be measured. The tables and the geography are
 * shared, while projects are made anew, because a pass changes the project it loads into. Where a
 * pass needs a fresh project per iteration, making and freeing it happens with the clock paused.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/geography/DataLoadTables.h"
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

using namespace data_load_bench;

// Checks the geography first and the tables second, and marks the benchmark as skipped with the
// first error found. On false the caller must return without entering its loop.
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

// Loads the geography anew on each call, so the result shares no loaded accounts or territories
// with an earlier project. The caller owns it and must keep it alive as long as an event that was
// given its pointer.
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
    // Constructed inside the loop because the opening itself is what is measured; the event's
    // destruction at the end of the pass is counted too.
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
  // The mapping is done once, before the loop, and PreProcessData() then runs repeatedly on the
  // same event, without reopening the file.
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
  // The two account benchmarks differ in these two columns alone, so the gap between their times
  // shows the effect of mapping coordinates. The Zip column stays mapped in both.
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
    // The event goes before the project whose pointer it was given. Both are freed by hand while
    // the clock is paused; at the end of the scope their destruction would fall into the timed
    // part.
    event.reset();
    project.reset();
    state.ResumeTiming();
  }
}

void BM_AccountPassZipColumn(benchmark::State& state) { RunAccountPass(state, false); }
// A fixed count of three, since the untimed set-up of each iteration reloads the geography and
// reopens the file.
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
    // Mapped while paused, so the timed part is Execute() alone, as in the account pass.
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
