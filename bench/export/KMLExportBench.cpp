// The KML export of the national project (500 territories in 50 districts,
// 200,000 accounts in 3 segments, people): the territories file as KMZ, the
// district archives with accounts and people, and batch files of single
// territories; on one thread.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "bench/project/NationalProject.h"
#include "export/KMLExport.h"
#include "model/Segment.h"

namespace {

// Adds two segments to the shared national project and spreads the accounts over three. The static
// initializer matters: running the body again would add the segments a second time.
TProject& SegmentedProject()
{
  static TProject* project = [] {
    TProject* p = National().fProject.get();
    TAlignmentAccounts& accounts = p->Alignment().Account();
    for (const char* name : {"Retail", "Clinic"})
      accounts.Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));
    int k = 0;
    // The remainder cycles through 0, 1, 2. Accounts 0, 3, 6 keep the segment they have, accounts
    // 1, 4, 7 get the one at index 1, and accounts 2, 5, 8 the one at index 2.
    for (const auto& a : accounts.AccountList())
      if (const int s = k++ % 3; s > 0)
        a->SetSegment(accounts.Segment()[s]->Name());
    return p;
  }();
  return *project;
}

// Runs the export with every folder and file answered inside a fresh folder.
void RunExport(benchmark::State& state, const std::function<void(TKMLExport&)>& choose)
{
  TProject& project = SegmentedProject();
  TKMLExport e(project);
  // The options are set once, before timing, and hold for all iterations of the same export
  // object.
  choose(e);
  std::int64_t files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    // Both callbacks capture dir by reference, and dir lives for one iteration, so they are set
    // anew each time. Returning true accepts the answer.
    e.fOnGetFolder = [&](const void*, const QString&, QString& destination) {
      destination = dir.path() + "/";
      return true;
    };
    e.fOnGetFileName = [&](const void*, const QString&, QString& destination, bool) {
      // The name the export proposes arrives in destination; it is kept and just placed inside the
      // folder.
      destination = dir.filePath(destination);
      return true;
    };
    state.ResumeTiming();
    e.DoExport(nullptr);
    state.PauseTiming();
    // Counted before dir goes out of scope and deletes the files; the counter shows the last
    // iteration's number.
    files = QDir(dir.path()).entryList(QDir::Files).size();
    state.ResumeTiming();
  }
  state.counters["files"] = double(files);
}

void BM_KMLTerritoriesKmz(benchmark::State& state)
{
  RunExport(state, [](TKMLExport& e) {
    e.SetExportScope({esTerritories});
    e.SetTerritoryExport(bsAll);
    e.SetCompress(true);
  });
}

void BM_KMLDistrictArchives(benchmark::State& state)
{
  RunExport(state, [](TKMLExport& e) {
    e.SetExportScope({esTerritories, esAccounts, esReps});
    e.SetTerritoryExport(bsGroupedByDistrict);
    e.SetAccountExport(bsOnlyExported);
    e.SetRepExport(bsOnlyExported);
    e.SetDistrictFolders(false);
    e.SetCompress(true);
  });
}

void BM_KMLBatchTerritories(benchmark::State& state)
{
  RunExport(state, [](TKMLExport& e) {
    e.SetExportScope({esTerritories, esAccounts, esReps});
    e.SetTerritoryExport(bsBatchTerritory);
    e.SetCompress(true);
  });
}

} // namespace

BENCHMARK(BM_KMLTerritoriesKmz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KMLDistrictArchives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KMLBatchTerritories)->Unit(benchmark::kMillisecond);
