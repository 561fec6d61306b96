/*
 * Times the merge of edited copies of the national project into their base and, separately, two
 * later steps on a merge report: finding the conflicts and writing the workbook. The full merge
 * works on real files, which Derived() produces once from the compressed file of National(). The
 * other two benchmarks use synthetic records from ReportOf() and need no geography. In the full
 * merge the base is set and the files are added before the geography check, and Execute() runs
 * only if that check succeeds.
 */
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "bench/project/NationalProject.h"
#include "project/Merge.h"
#include "project/MergeReport.h"
#include "support/ColorStyle.h"
#include "support/Links.h"
#include "support/Random.h"

namespace {

constexpr int kDerivedFiles = 4;
constexpr int kMovedZips = 2000;
constexpr int kMovedAccounts = 5000;
constexpr int kNewTerritories = 10;

// Four files derived from the national project: each moves 2,000 zip codes
// and 5,000 accounts to other territories and adds 10 territories that take
// some of the moved zip codes.
struct TDerivedFiles {
  QStringList fFiles;
  QString fGeographyFolder;

  TDerivedFiles()
  {
    TNationalProject& n = National();
    fGeographyFolder = QFileInfo(Voronoi().fFileName).absolutePath();
    for (int k = 0; k < kDerivedFiles; ++k) {
      // Each copy is opened afresh from the base file, so one file's moves do not carry over into
      // the next and the shared project stays unchanged.
      std::unique_ptr<TProject> project = TProject::OpenFile(n.fCompressed, n.fCatalogue);
      TSalesForceAlignment& a = project->Alignment();
      TRandomSource rnd(std::uint64_t(100 + k));
      TTerritoryList& territories = a.Territory();
      std::vector<TTerritory*> added;
      for (int t = 0; t < kNewTerritories; ++t) {
        auto territory = std::make_unique<TTerritory>(QStringLiteral("F%1-%2").arg(k).arg(t),
                                                      a.DataDefinition().NumericCount(), a.Account().Segment().Count());
        added.push_back(territory.get());
        territories.Add(std::move(territory), false);
      }
      territories.SetUpdating(true);
      for (int i = 0; i < kMovedZips; ++i) {
        TZipcode* zip = a.Zipcode().Zipcode(std::int32_t(rnd.NextInt(a.Zipcode().Count())));
        // Every tenth draw goes to a new territory: i = 0 to the first, 10 to the second, 100 to
        // the first again, so each of the ten is picked 20 times this way. The other draws range
        // over the whole list. A zip can be drawn twice, so fewer than 2,000 distinct zips may
        // move.
        TTerritory* to = i % 10 == 0 ? added[std::size_t(i / 10 % kNewTerritories)]
                                     : territories.Territory(std::int32_t(rnd.NextInt(territories.Count())));
        if (zip->Territory() != to)
          to->AssignZips(zip, false, nullptr, true);
      }
      territories.SetUpdating(false);
      for (int i = 0; i < kMovedAccounts; ++i) {
        TAccount* account = a.Account().GetAccount(std::int32_t(rnd.NextInt(a.Account().Count())));
        // The bound is kTerritories and not the list's count, which the new territories have
        // raised.
        territories.Territory(std::int32_t(rnd.NextInt(kTerritories)))->AssignAccounts(account);
      }
      fFiles << n.fRoot.filePath(QStringLiteral("derived%1.terivane").arg(k));
      project->SaveFile(fFiles.back());
    }
  }
};

TDerivedFiles& Derived()
{
  static TDerivedFiles files;
  return files;
}

// A report of n conflicts: for each of n accounts, one file's move and a
// different move of another file.
std::unique_ptr<TMergeReport> ReportOf(int ids, int files)
{
  auto report = std::make_unique<TMergeReport>();
  // The shift by f gives each file a different destination for the same account: i = 499 goes from
  // T499 to T0 in file 1 and to T1 in file 2. This holds while files is below 500; at f = 500
  // source and destination would be equal.
  for (int f = files; f >= 1; --f)
    for (int i = 0; i < ids; ++i)
      report->AddAccount(QStringLiteral("/data/sub/file%1.terivane").arg(f), QStringLiteral("ACC%1").arg(i, 7, 10, QLatin1Char('0')),
                         QStringLiteral("T%1").arg(i % 500), QStringLiteral("T%1").arg((i + f) % 500));
  return report;
}

}  // namespace

// Target: under 5 s on 8 cores, the geography check and the merge of four
// derived files into the base (the check reads and parses the five files).
static void BM_MergeCheckAndExecute(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TDerivedFiles& derived = Derived();
  TNationalProject& n = National();
  for (auto _ : state) {
    TMergeTerivane merge(nullptr, derived.fGeographyFolder);
    merge.SetBaseFile(n.fCompressed);
    for (const QString& file : derived.fFiles)
      merge.Add(file);
    if (!merge.CheckGeography({})) {
      state.SkipWithError("the derived files do not fit the base");
      return;
    }
    merge.Execute({});
    // Finding the conflicts has its own benchmark, so here it runs untimed, just to fill the
    // counters.
    state.PauseTiming();
    merge.MergeReport().CreateConflicts();
    state.counters["conflicts"] = merge.MergeReport().ConflictCount();
    state.counters["zip records"] = double(merge.MergeReport().Elements(TMergeList::mlZipcodes).size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MergeCheckAndExecute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Target: under 50 ms over 20,000 records.
static void BM_MergeCreateConflicts(benchmark::State& state)
{
  std::unique_ptr<TMergeReport> report = ReportOf(5000, 4);
  for (auto _ : state) {
    report->CreateConflicts();
    benchmark::DoNotOptimize(report->ConflictCount());
  }
  state.counters["conflicts"] = report->ConflictCount();
}
BENCHMARK(BM_MergeCreateConflicts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Target: under 1 s for a report of 10,000 conflicts.
static void BM_MergeReportWrite(benchmark::State& state)
{
  EnsureApplication();
  // The stub reports success without opening anything, so a URL handed to it has no effect during
  // the run.
  SetUrlOpener([](const QUrl&) { return true; });
  std::unique_ptr<TMergeReport> report = ReportOf(10000, 2);
  report->CreateConflicts();
  TSalesForceAlignment words;
  const TColorStyle style(0);
  QTemporaryDir dir;
  const QString file = dir.filePath("Conflicts.xlsx");
  for (auto _ : state)
    report->SaveReport(words, file, style, QStringLiteral("/data/base.terivane"));
  state.counters["conflicts"] = report->ConflictCount();
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
  // Takes the stub out again, so that it does not stay in place for benchmarks that run later.
  SetUrlOpener({});
}
BENCHMARK(BM_MergeReportWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
