/*
 * Times batch exports of one national alignment, which is built on first use together with its map
 * and table views and then shared by the benchmarks. A run has a fixed order: Choose tags the
 * items to export, Make builds and prepares a batch over the shared views, and the batch is then
 * executed or asked for a single output. The tags stay in the shared alignment, so a benchmark
 * that depends on them sets them itself. Output goes to a temporary folder made anew in each
 * iteration.
 */
#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "docexport/BatchExport.h"
#include "docexport/pptx/TemplateDeck.h"
#include "geometry/Projection.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"

// Batch runs on the national alignment (500 territories, 50 districts, 10
// regions): PDFs at Letter 300 dpi, PNG pictures, decks and workbooks.

namespace {

// Longitudes stay in degrees while latitudes go through the Mercator projection, so the box is in
// map units. Assign sets one corner and Add stretches the box to the opposite one.
TGeoBox Contiguous()
{
  TGeoBox box;
  box.Assign(-125, LatitudeToMercator(24));
  box.Add(-66, LatitudeToMercator(50));
  return box;
}

// Our own template deck, written once.
QString Template()
{
  // The folder is declared before the file name because the initializer writes into it. Both are
  // static, so the deck is written on the first call and stays on disk for later batches.
  static QTemporaryDir dir;
  static const QString file = [] {
    const QString name = dir.filePath("Template.pptx");
    WriteTemplateDeck(QStringLiteral(TERIVANE_SOURCE_DATA_DIR "/pptx-template"), name);
    return name;
  }();
  return file;
}

// The base class is built first, so the alignment and its error text exist when the constructor
// body runs. The zoom precedes the layer list that takes its address, and the views come last, so
// they are destroyed before what they point to.
struct TBatchNation : TVoronoiAlignment {
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TTerritoryMapView> fTerritoryView;
  std::unique_ptr<TDistrictMapView> fDistrictView;
  std::unique_ptr<TRegionMapView> fRegionView;
  std::unique_ptr<TTerritoryTableView> fTerritoryTable;
  std::unique_ptr<TDistrictTableView> fDistrictTable;
  std::unique_ptr<TRegionTableView> fRegionTable;

  TBatchNation()
  {
    // After a failed load the views and tables stay null, so callers must pass Ready before they
    // call Choose or Make.
    if (!fError.isEmpty())
      return;
    FillNationalAlignment(fAlignment);
    fTerritoryView =
        std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fDistrictView =
        std::make_unique<TDistrictMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fRegionView = std::make_unique<TRegionMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fTerritoryTable = std::make_unique<TTerritoryTableView>(nullptr, &fAlignment);
    fDistrictTable = std::make_unique<TDistrictTableView>(nullptr, &fAlignment);
    fRegionTable = std::make_unique<TRegionTableView>(nullptr, &fAlignment);
  }

  // Tag 1 for the first count territories of the first district (all of
  // them with -1), nothing else chosen.
  void Choose(int territories)
  {
    // A negative argument tags everything 1. Any other value first resets everything to -1, which
    // clears the choice of an earlier benchmark; with 0 it stays that way and only the national
    // outputs remain.
    for (TRegion* r : fAlignment.Region().List())
      r->SetTag(territories < 0 ? 1 : -1);
    for (TDistrict* d : fAlignment.District().List())
      d->SetTag(territories < 0 ? 1 : -1);
    for (TTerritory* t : fAlignment.Territory().List())
      t->SetTag(territories < 0 ? 1 : -1);
    if (territories < 0)
      return;
    TDistrict* d = fAlignment.District().District(0);
    // The loop also ends at the district's own count, so asking for more than it holds tags all of
    // its territories.
    for (int i = 0; i < territories && i < d->TerritoryCount(); ++i)
      d->Territory()[std::size_t(i)]->SetTag(1);
  }

  // Builds a batch that borrows the views and tables, so it must not outlive this object. All
  // options are set before Prepare, and a changed set of outputs means a new batch.
  std::unique_ptr<TBatchExport> Make(const QString& folder, bool pdf, bool png, bool decks, bool packs = false)
  {
    QDir().mkpath(folder);
    auto batch = std::make_unique<TBatchExport>(folder, &fAlignment, Contiguous(), fTerritoryView.get(),
                                                fDistrictView.get(), fRegionView.get(), nullptr, fTerritoryTable.get(),
                                                fDistrictTable.get(), fRegionTable.get());
    batch->SetExportPacks(packs);
    batch->SetPDFSize(psLetter);
    batch->SetResolution(300);
    batch->SetExportPDFs(pdf);
    batch->SetExportPNGs(png);
    batch->SetExportPowerPoint(decks);
    batch->SetExportUnassignedDistrict(false);
    batch->SetExportUnassignedTerritory(false);
    batch->SetTemplateFile(Template());
    batch->Prepare();
    return batch;
  }
};

TBatchNation& Nation()
{
  static TBatchNation nation;
  return nation;
}

// The application is created first because the first call to Nation builds views and table
// widgets. That call also takes the cost of building, ahead of the timed loops.
bool Ready(benchmark::State& state)
{
  EnsureApplication();
  return Nation().Ready(state);
}

// The whole run: every item, all four kinds of output.
void BM_BatchWholeRun(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Choose(-1);
  // Reset after the nation is built, so a peak reached during the building is not reported as the
  // run's.
  ResetPeakRss();
  for (auto _ : state) {
    QTemporaryDir dir;
    auto batch = Nation().Make(dir.path(), true, true, true, true);
    batch->Execute();
    state.counters["failures"] = double(batch->Failures().size());
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_BatchWholeRun)->Unit(benchmark::kSecond)->Iterations(1);

// Per item: the run over ten territories of the first district less the
// same run over none (the national outputs); the time is per territory.
void PerTerritory(benchmark::State& state, bool pdf, bool decks)
{
  if (!Ready(state))
    return;
  for (auto _ : state) {
    QTemporaryDir dir;
    Nation().Choose(0);
    auto base = Nation().Make(dir.filePath("a"), pdf, false, decks);
    QElapsedTimer clock;
    // The clock starts after Make, so preparing the batch and writing the template are left out of
    // both runs.
    clock.start();
    base->Execute();
    const double national = double(clock.nsecsElapsed());
    // The tags change only after the first run has finished, since both batches read the same
    // alignment.
    Nation().Choose(10);
    auto batch = Nation().Make(dir.filePath("b"), pdf, false, decks);
    clock.restart();
    batch->Execute();
    // The shared national work cancels out. If the first run takes 4 s and the second 9 s, the
    // result is (9 - 4) / 10 = 0.5 s per territory. The divisor must match the number given to
    // Choose.
    state.SetIterationTime((double(clock.nsecsElapsed()) - national) / 1e9 / 10);
  }
}

// A territory PDF at Letter 300 dpi.
void BM_BatchTerritoryPDF(benchmark::State& state) { PerTerritory(state, true, false); }
BENCHMARK(BM_BatchTerritoryPDF)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A 2476 x 1120 picture drawn for slides and encoded into the decks.
void BM_BatchTerritorySlidePicture(benchmark::State& state) { PerTerritory(state, false, true); }
BENCHMARK(BM_BatchTerritorySlidePicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A stop during the walk: the time from clearing Running to the end of the
// run (the current item finishes, the open decks are saved).
void BM_BatchStop(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Choose(-1);
  for (auto _ : state) {
    QTemporaryDir dir;
    auto batch = Nation().Make(dir.path(), true, true, true);
    // Atomic because the run's thread counts the steps while this thread reads them. It is
    // declared outside the thread and must live until the join.
    std::atomic<int> steps{0};
    batch->fOnProgress = [&](const QString&, double) { ++steps; };
    std::thread run([&] { batch->Execute(); });
    // Waiting for twelve progress reports puts the stop in the middle of the walk, so the run must
    // report at least that many. The 5 ms polling is not in the result, as the clock is read
    // afterwards.
    while (steps.load() < 12)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto stop = std::chrono::steady_clock::now();
    batch->SetRunning(false);
    // The join must come before the second clock reading, since the time sought ends when Execute
    // returns. It also keeps the batch and the folder alive until the thread is done with them.
    run.join();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count());
  }
}
BENCHMARK(BM_BatchStop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The national report: every territory, district and region through the
// table views.
void BM_BatchNationalReport(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Choose(-1);
  for (auto _ : state) {
    QTemporaryDir dir;
    // Only the packs option is on, and the report is called directly, so the walk of Execute is
    // not part of the time.
    auto batch = Nation().Make(dir.path(), false, false, false, true);
    batch->CreateNationalReport();
  }
}
BENCHMARK(BM_BatchNationalReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// One territory's workbook with 10,000 accounts, its picture drawn too (the
// one-territory command's work).
void BM_BatchTerritoryWorkbook10kAccounts(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TSalesForceAlignment& a = Nation().fAlignment;
  TTerritory* target = a.Territory().Territory(0);
  // Remembers each moved account with its former territory, null if it had none, because the
  // alignment is shared and must be put back.
  std::vector<std::pair<TAccount*, TTerritory*>> moved;
  // Stops at 10,000 accounts on the target or when the accounts run out. Those already there count
  // but are not moved: with 400 at the start, 9,600 are taken from elsewhere. The counter below
  // shows the number reached.
  for (std::int32_t i = 0; i < a.Account().Count() && target->Accounts().Count() < 10000; ++i) {
    TAccount* account = a.Account().GetAccount(i);
    if (account->Territory() != target) {
      moved.emplace_back(account, account->Territory());
      target->AssignAccounts(account);
    }
  }
  state.counters["accounts"] = target->Accounts().Count();
  for (auto _ : state) {
    QTemporaryDir dir;
    // No folder is given because the workbook's full path goes straight to the call.
    auto batch = Nation().Make(QString(), false, false, false);
    batch->CreateTerritoryExcel(target, dir.filePath("t.xlsx"));
  }
  // Puts every account back where it was; one that had no territory is only taken off the target.
  for (const auto& [account, territory] : moved)
    if (territory)
      territory->AssignAccounts(account);
    else
      target->UnassignAccounts(account);
}
BENCHMARK(BM_BatchTerritoryWorkbook10kAccounts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
