/*
 * Times turning a large alignment into JSON text and building a new alignment from that text. Both
 * benchmarks first pass VoronoiReady, then share one model that is loaded, filled and serialised
 * on first use, so that setup stays outside the timed loops. The writer serialises the shared
 * alignment again; the reader parses the stored text into a fresh alignment each time.
 */
#include "support/Json.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "NationalAlignment.h"
#include "VoronoiGeography.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/DataRoot.h"
#include "support/Random.h"

namespace {

TBaseGeography VoronoiEntry()
{
  TBaseGeography entry;
  entry.SetFileName(Voronoi().fFileName);
  return entry;
}

// The national alignment and its JSON text.
struct TNationalModel {
  // Declared before fA, so the directory is deleted only after the alignment is destroyed.
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  QByteArray fJson;

  TNationalModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    fA.LoadBaseGeography(VoronoiEntry());
    FillNationalAlignment(fA);
    TJsonWriter w(false);
    fA.WriteProperties(w);
    fJson = w.Text();
  }
};

TNationalModel& National()
{
  static TNationalModel model;
  return model;
}

}  // namespace

// Target: under 0.5 s.
static void BM_AlignmentWriteJson(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalModel& m = National();
  std::size_t bytes = 0;
  for (auto _ : state) {
    TJsonWriter w(false);
    m.fA.WriteProperties(w);
    bytes = std::size_t(w.Text().size());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_AlignmentWriteJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 1 s on 8 cores, the text parsed and the territory, district
// and region shapes rebuilt.
static void BM_AlignmentReadJson(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalModel& m = National();
  const TBaseGeography entry = VoronoiEntry();
  for (auto _ : state) {
    auto b = std::make_unique<TSalesForceAlignment>();
    // Parsing is inside the timed part, so the figure covers text to finished shapes.
    const TJsonDocument doc = JsonParse(m.fJson);
    b->ReadProperties(doc, true, entry);
    b->District().CreateShapes();
    b->Region().CreateShapes();
    benchmark::DoNotOptimize(b->Territory().Count());
    state.PauseTiming();
    // A read that drops accounts or territories would look fast, so it fails the run. The check
    // and the freeing of the model are not timed.
    if (b->Account().Count() != kAccounts || b->Territory().Count() != kTerritories)
      state.SkipWithError("the model read back is incomplete");
    b.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AlignmentReadJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
