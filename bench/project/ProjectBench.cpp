#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/project/NationalProject.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TerivaneFileInfo.h"
#include "support/DataRoot.h"

namespace {

void Save(benchmark::State& state, bool compressed)
{
  if (!VoronoiReady(state))
    return;
  TNationalProject& n = National();
  const QString file = n.fRoot.filePath(compressed ? "save.terivane" : "save.json");
  for (auto _ : state) {
    if (compressed)
      n.fProject->SaveFile(file);
    else
      n.fProject->SaveJSON(file);
  }
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}

void Open(benchmark::State& state, bool compressed)
{
  if (!VoronoiReady(state))
    return;
  TNationalProject& n = National();
  const QString& file = compressed ? n.fCompressed : n.fPlain;
  for (auto _ : state) {
    std::unique_ptr<TProject> opened = TProject::OpenFile(file, n.fCatalogue);
    state.PauseTiming();
    if (opened->Alignment().Account().Count() != kAccounts || opened->Alignment().Territory().Count() != kTerritories)
      state.SkipWithError("the project read back is incomplete");
    opened.reset();
    state.ResumeTiming();
  }
}

}  // namespace

// Target: under 1 s at a load of the core count.
static void BM_ProjectSaveCompressed(benchmark::State& state) { Save(state, true); }
BENCHMARK(BM_ProjectSaveCompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ProjectSaveJson(benchmark::State& state) { Save(state, false); }
BENCHMARK(BM_ProjectSaveJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The file's JSON text alone: read, inflated and decoded.
static void BM_ProjectFileText(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalProject& n = National();
  const QString& file = state.range(0) ? n.fCompressed : n.fPlain;
  for (auto _ : state)
    benchmark::DoNotOptimize(LoadProjectFileText(file).size());
}
// Budget: a part of the open, reported without a limit.
BENCHMARK(BM_ProjectFileText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The header read alone: inflating, decoding and parsing the text.
static void BM_ProjectReadHeader(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalProject& n = National();
  for (auto _ : state) {
    TTerivaneFileInfo info(n.fCompressed, n.fCatalogue);
    benchmark::DoNotOptimize(info.JSON());
  }
}
// Budget: a part of the open, reported without a limit.
BENCHMARK(BM_ProjectReadHeader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 1 s at a load of the core count, header read and project
// rebuilt with the zip-code shapes of the base file.
static void BM_ProjectOpenCompressed(benchmark::State& state) { Open(state, true); }
BENCHMARK(BM_ProjectOpenCompressed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ProjectOpenJson(benchmark::State& state) { Open(state, false); }
BENCHMARK(BM_ProjectOpenJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
