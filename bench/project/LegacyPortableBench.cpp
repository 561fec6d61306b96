/*
 * Times how long a project with the national alignment takes to save and to open in two forms, the
 * legacy .tvb file and the portable .ptv workbook. The benchmarks share one fixture, built on the
 * first call of Project(), whose constructor writes the two files that the opening benchmarks
 * read. Each benchmark asks VoronoiReady() first, because the fixture is built on the Voronoi
 * geography file.
 */
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "model/BaseGeography.h"
#include "project/PortableFormat.h"
#include "project/Project.h"
#include "support/DataRoot.h"

namespace {

constexpr int kLegacyAccounts = 100000;
constexpr int kColumns = 5;

// The national alignment with 100,000 accounts and 5 numeric columns, saved
// once in each form, on a data root that holds its geography.
struct TLegacyPortableProject {
  // Declared first and so destroyed last: the folder is removed only after the project and the
  // geography are gone.
  QTemporaryDir fRoot;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TBaseGeography> fGeography;
  QString fLegacy;
  QString fPortable;

  TLegacyPortableProject()
  {
    SetDataRoot(fRoot.filePath("root"));
    fGeography = std::make_unique<TBaseGeography>(Voronoi().fFileName);
    fProject = std::make_unique<TProject>();
    fProject->LoadBaseGeography(*fGeography);
    FillNationalAlignment(fProject->Alignment(), kLegacyAccounts, kColumns);
    fLegacy = fRoot.filePath("national.tvb");
    fPortable = fRoot.filePath("national.ptv");
    fProject->SaveToFile(fLegacy);
    TPortableFormat(DataFolderOfGeography()).SaveToFile(*fProject, fPortable);
  }

  // The folder whose catalogue holds the national geography.
  QString DataFolderOfGeography() const { return QFileInfo(Voronoi().fFileName).path(); }
};

TLegacyPortableProject& Project()
{
  // The application must exist before the static below is constructed, since the constructor
  // already loads and saves a project. The fixture is built once; later calls return the same
  // object.
  EnsureApplication();
  static TLegacyPortableProject project;
  return project;
}

void CheckComplete(benchmark::State& state, const TProject& project)
{
  if (project.Alignment().Account().Count() != kLegacyAccounts ||
      project.Alignment().Territory().Count() != kTerritories)
    state.SkipWithError("the project read back is incomplete");
}

} // namespace

// Target: under 0.8 s.
static void BM_LegacySave(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TLegacyPortableProject& p = Project();
  // A file of its own, so that national.tvb, which BM_LegacyOpen reads, stays as the fixture wrote
  // it.
  const QString file = p.fRoot.filePath("save.tvb");
  for (auto _ : state)
    if (p.fProject->SaveToFile(file) != srWritten)
      state.SkipWithError("the legacy file was not written");
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_LegacySave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 1.2 s on 8 cores, the territories' shapes rebuilt.
static void BM_LegacyOpen(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TLegacyPortableProject& p = Project();
  for (auto _ : state) {
    auto opened = std::make_unique<TProject>();
    opened->LoadFromFile(p.fLegacy, *p.fGeography);
    // The check and the release of the project stay out of the measured time. Without the reset,
    // the destructor would run at the end of the loop body, after timing has resumed.
    state.PauseTiming();
    CheckComplete(state, *opened);
    opened.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LegacyOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 3.5 s; peak memory under 1.5 GB.
static void BM_PortableWrite(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TLegacyPortableProject& p = Project();
  const QString file = p.fRoot.filePath("save.ptv");
  // Reset after Project() returns, so that a peak reached while building the fixture does not
  // count here.
  ResetPeakRss();
  for (auto _ : state)
    if (TPortableFormat(p.fRoot.filePath("none")).SaveToFile(*p.fProject, file) != srWritten)
      state.SkipWithError("the workbook was not written");
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
  state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_PortableWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 4.5 s, the territories' shapes rebuilt; peak memory under
// 1.5 GB.
static void BM_PortableRead(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TLegacyPortableProject& p = Project();
  // Made once outside the loop, so its construction is not part of the measured read.
  TPortableFormat reader(p.DataFolderOfGeography());
  ResetPeakRss();
  for (auto _ : state) {
    std::unique_ptr<TProject> opened = reader.LoadFromFile(p.fPortable);
    state.PauseTiming();
    CheckComplete(state, *opened);
    opened.reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_PortableRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
