/*
 * Times batch commands on one large national alignment: deleting the accounts of the segments,
 * undoing that, anonymizing, and renaming the levels after towns. The benchmarks share the model
 * that Model() builds on first use, so each iteration undoes its command before it ends and the
 * next one starts from a restored alignment. The half that is not measured runs between
 * PauseTiming and ResumeTiming. VoronoiReady is checked before Model(), so the costly model is not
 * built when the check fails.
 */
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/dialogs/BenchLevels.h"
#include "bench/model/VoronoiGeography.h"
#include "views/ui/ScopeTree.h"
#include "commands/AutoRename.h"
#include "commands/CommandCenter.h"
#include "dialogs/AnonymizeForm.h"
#include "dialogs/DeleteForm.h"
#include "geometry/Projection.h"
#include "map/layers/TownLayer.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Random.h"

namespace {

constexpr int kTerritories = 500;
constexpr int kAccounts = 200000;
constexpr int kPeople = 2000;

// The national geography in 500 territories, 50 districts and 10 regions,
// 2,000 people and 200,000 accounts in four segments, each account assigned
// with its host zip code.
struct TBatchModel {
  // Members are destroyed in reverse order: the command center goes before the alignment it points
  // to, and the folder goes last.
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  std::unique_ptr<TCommandCenter> fCenter;
  TCityList fTowns;

  TBatchModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    LoadVoronoiAlignment(fA);
    // The segments must exist before AddBenchLevels, which gives each new territory the segment
    // count of that moment.
    for (const char* name : {"Retail", "Hospital", "Clinic"})
      fA.Account().Segment().Add(std::make_unique<TSegment>(QString::fromLatin1(name)));
    AddBenchLevels(fA, kTerritories, 50, 10);
    TAlignmentZipcodes& zips = fA.Zipcode();
    TTerritoryList& territories = fA.Territory();
    TRandomSource rnd(5);
    for (int k = 0; k < kPeople; ++k) {
      TSalesRep* p = fA.Rep().Add(std::make_unique<TSalesRep>(
          QString("P%1").arg(k), zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())))));
      // People 0 to 499 get the territory of their own number; the other 1,500 stay without one.
      if (k < kTerritories)
        p->SetTerritory(territories.Territory(k));
    }
    // k % 4 deals the accounts out evenly, 50,000 to each entry: accounts 1, 5 and 9 go to Retail,
    // 2, 6 and 10 to Hospital.
    const QString segments[4] = {QString(), QStringLiteral("Retail"), QStringLiteral("Hospital"),
                                 QStringLiteral("Clinic")};
    TAlignmentAccounts& accounts = fA.Account();
    accounts.SetUpdating(true);
    for (int k = 0; k < kAccounts; ++k) {
      TZipcode* host = zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())));
      auto account = std::make_unique<TAccount>(QString("A%1").arg(k), 0, 0);
      account->SetName(QString("Account %1").arg(k));
      // The account sits exactly on its host's location, so position and host zip code agree.
      account->SetLatitude(host->Location().Latitude());
      account->SetLongitude(host->Location().Longitude());
      // The list takes ownership, so the steps below work through the raw pointer, on an account
      // that is already in the list.
      TAccount* raw = accounts.Add(std::move(account));
      raw->SetSegment(segments[k % 4]);
      raw->SetHostZip(host);
      if (host->Territory())
        host->Territory()->AssignAccounts(raw);
    }
    accounts.SetUpdating(false);
    for (TTerritory* t : territories.List())
      t->CreateShape();
    fCenter = std::make_unique<TCommandCenter>(&fA, nullptr, TOnCommandNotify{});

    // If the fixture cannot be opened, the town list stays empty and the rest of the model is
    // still built.
    QFile f(FixtureData(QStringLiteral("towns/us_towns_2000.tsv")));
    if (f.open(QIODevice::ReadOnly)) {
      QTextStream in(&f);
      in.setEncoding(QStringConverter::Utf8);
      fTowns.BeginUpdate();
      while (!in.atEnd()) {
        // A line counts only with exactly four tab-separated cells: name, population, latitude,
        // longitude. Others are skipped.
        const QStringList cells = in.readLine().split('\t');
        if (cells.size() != 4)
          continue;
        auto town = std::make_unique<TCity>();
        town->Name = cells[0];
        town->Population = cells[1].toInt();
        // Only the latitude is projected to Mercator; the longitude stays as read.
        town->Latitude = LatitudeToMercator(cells[2].toDouble());
        town->Longitude = cells[3].toDouble();
        fTowns.Add(std::move(town));
      }
      fTowns.EndUpdate();
    }
    // Folder and file name are joined without a separator, so the code relies on GetDataFolder
    // returning a trailing one.
    const QString folder = GetDataFolder(QStringLiteral("Terivane"));
    for (const char* file : {"Females.txt", "Males.txt", "Surnames.txt"})
      QFile::copy(FixtureData(QStringLiteral("../../data/terivane/")) + QLatin1String(file),
                  folder + QLatin1String(file));
  }
};

// The model is created once on the heap and deleted by the function registered with
// AtBenchmarksEnd, so it goes while the application and libraries are still there, which a static
// object would not. References to it must not be used after that.
TBatchModel& Model()
{
  static TBatchModel* model = [] {
    auto* m = new TBatchModel;
    AtBenchmarksEnd([m] { delete m; });
    return m;
  }();
  return *model;
}

// Deletes the accounts of every segment (200,000 accounts) through the
// wizard.
void DeleteSegments(TBatchModel& m)
{
  // The form is made anew on each call, so building and preparing it is part of the time
  // BM_BatchDeleteAccounts reports.
  TDeleteForm form;
  form.Prepare(m.fA, *m.fCenter);
  form.cbxAccounts()->setChecked(true);
  for (int i = 0; i < form.cxlSegments()->count(); ++i)
    form.cxlSegments()->item(i)->setCheckState(Qt::Checked);
  form.DoDelete();
}

}  // namespace

// Target: under 5 s for 200,000 accounts.
static void BM_BatchDeleteAccounts(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TBatchModel& m = Model();
  for (auto _ : state) {
    DeleteSegments(m);
    state.PauseTiming();
    m.fCenter->Undo();
    state.ResumeTiming();
  }
  // Read after the last Undo, so it shows the restored number of accounts, not the number left by
  // the deletion.
  state.counters["accounts"] = double(m.fA.Account().Count());
}
// The fixed count keeps the library from repeating so slow a step until its minimum running time
// is reached.
BENCHMARK(BM_BatchDeleteAccounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Target: under 5 s for 200,000 accounts.
static void BM_BatchDeleteAccountsUndo(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TBatchModel& m = Model();
  for (auto _ : state) {
    // The halves are swapped against BM_BatchDeleteAccounts: here the deletion is only preparation
    // and the Undo is measured.
    state.PauseTiming();
    DeleteSegments(m);
    state.ResumeTiming();
    m.fCenter->Undo();
  }
  state.counters["accounts"] = double(m.fA.Account().Count());
}
BENCHMARK(BM_BatchDeleteAccountsUndo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Target: under 3 s for 2,000 people and 200,000 accounts, one undo step.
static void BM_Anonymize(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TBatchModel& m = Model();
  for (auto _ : state) {
    // The form lives for the whole iteration, so its construction, preparation and destruction are
    // timed and only the Undo is left out.
    TAnonymizeForm form;
    form.Prepare(*m.fCenter);
    form.cbAnonymizeAccounts()->setChecked(true);
    if (!form.Anonymize())
      state.SkipWithError("no name lists");
    state.PauseTiming();
    m.fCenter->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Anonymize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Target: under 1 s for 500 territories, 50 districts and 10 regions.
static void BM_BatchRenameBiggestTown(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TBatchModel& m = Model();
  for (auto _ : state) {
    SetAllTags(m.fA, 1);
    auto rename = std::make_unique<TAutoRename>(&m.fA);
    rename->SetRenameScope({rsTerritoryID, rsTerritoryName, rsDistrictID, rsRegionID});
    rename->SetNamingApproach(naBiggestCity);
    rename->SetCities(&m.fTowns);
    // DoRename has to run before the move: afterwards the command center owns the object and the
    // local pointer is empty. Both calls are timed.
    rename->DoRename();
    m.fCenter->BatchRename(std::move(rename));
    state.PauseTiming();
    m.fCenter->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BatchRenameBiggestTown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
