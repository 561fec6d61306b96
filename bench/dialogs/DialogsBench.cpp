/*
 * Times refilling the people list, sorting territories for one person and opening the property
 * dialogs, on one large alignment. The benchmarks share the model that Model() builds on its first
 * call and that RunBenchmarks frees through AtBenchmarksEnd. The dialogs are widgets, so main
 * creates its own application before it hands over to RunBenchmarks, and that application outlives
 * the model.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "bench/dialogs/BenchLevels.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "bench/common/BenchSupport.h"
#include "dialogs/PropertyForms.h"
#include "dialogs/RepEditForm.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/DataRoot.h"
#include "support/Random.h"

namespace {

constexpr int kTerritories = 5000;
constexpr int kPeople = 10000;

// The national geography in 5,000 territories, 100 districts and 10 regions,
// with 10,000 people at random homes: a rep on every territory, then
// district and regional managers and unassigned reps.
struct TDialogModel {
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  std::unique_ptr<TCommandCenter> fCenter;

  TDialogModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    fA.LoadBaseGeography(entry);
    AddBenchLevels(fA, kTerritories, 100, 10);
    TAlignmentZipcodes& zips = fA.Zipcode();
    TTerritoryList& territories = fA.Territory();
    TRandomSource rnd(3);
    for (int k = 0; k < kPeople; ++k) {
      TSalesRep* p = fA.Rep().Add(std::make_unique<TSalesRep>(
          QString("Person %1").arg(k), zips.Zipcode(std::int32_t(rnd.NextInt(zips.Count())))));
      // People 0 to 4999 get territories, 5000 to 5099 manage districts 0 to 99, and 5100 to 5109
      // manage regions 0 to 9. The remaining 4,890 have neither. The offsets 100 and 110 follow
      // from the counts passed to AddBenchLevels and must change with them.
      if (k < kTerritories) {
        p->SetTerritory(territories.Territory(k));
      } else if (k < kTerritories + 100) {
        p->SetRoles(TRepRoles{rrFirstLineManager});
        fA.District().District(k - kTerritories)->SetManager(p);
      } else if (k < kTerritories + 110) {
        p->SetRoles(TRepRoles{rrSecondLineManager});
        fA.Region().Region(k - kTerritories - 100)->SetManager(p);
      }
    }
    for (TTerritory* t : territories.List())
      t->CreateShape();
    fCenter = std::make_unique<TCommandCenter>(&fA, nullptr, TOnCommandNotify{});
  }
};

// Built once and deleted by the registered function rather than at static destruction, so the
// model goes before the scratch folder and main's application.
TDialogModel& Model()
{
  static TDialogModel* model = [] {
    auto* m = new TDialogModel;
    AtBenchmarksEnd([m] { delete m; });
    return m;
  }();
  return *model;
}

}  // namespace

// Target: under 100 ms.
static void BM_PeopleListRefill(benchmark::State& state)
{
  TDialogModel& m = Model();
  // Made and prepared once outside the loop, so only the refill is timed.
  TRepEditForm2 form;
  form.Prepare(*m.fCenter);
  for (auto _ : state)
    form.PopulatePeopleList();
  form.reject();
  state.counters["people"] = double(form.Listed().size());
}
BENCHMARK(BM_PeopleListRefill)->Unit(benchmark::kMillisecond)->UseRealTime();

// Target: under 20 ms.
static void BM_TerritoriesNearestFirst(benchmark::State& state)
{
  TDialogModel& m = Model();
  // Number 7000 lies beyond the reps and managers, so this person has a home but no territory.
  const TSalesRep& person = *m.fA.Rep().GetSalesRep(std::int32_t(7000));
  for (auto _ : state)
    benchmark::DoNotOptimize(SortForPerson(m.fA.Territory().List(), person, true));
}
BENCHMARK(BM_TerritoriesNearestFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// Target: each under 100 ms.
static void BM_PropertyDialogOpen(benchmark::State& state)
{
  TDialogModel& m = Model();
  // The forms get a size file in a folder of this benchmark's own, which is removed when the
  // function returns.
  QTemporaryDir sizes;
  const QString sizeFile = sizes.filePath("FormSize.ini");
  for (auto _ : state) {
    // The argument picks the dialog: 0 territory, 1 district, anything else region. Each iteration
    // times the form's whole life, from construction through Prepare and reject to destruction,
    // always for the same object of the alignment.
    switch (state.range(0)) {
    case 0: {
      TTerritoryPropertiesForm form;
      form.SetFormSizeFile(sizeFile);
      form.Prepare(m.fA.Territory().Territory(42), m.fA, nullptr, *m.fCenter, {}, QPoint(100, 100), TGeoPoint());
      form.reject();
      break;
    }
    case 1: {
      TDistrictPropertyForm form;
      form.SetFormSizeFile(sizeFile);
      form.Prepare(m.fA.District().District(7), m.fA, nullptr, *m.fCenter, {}, QPoint(100, 100), TGeoPoint());
      form.reject();
      break;
    }
    default: {
      TRegionPropertyForm form;
      form.SetFormSizeFile(sizeFile);
      form.Prepare(m.fA.Region().Region(3), m.fA, nullptr, *m.fCenter, {}, QPoint(100, 100), TGeoPoint());
      form.reject();
      break;
    }
    }
  }
}
BENCHMARK(BM_PropertyDialogOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  // Has to come before the QApplication, which picks its platform plugin while it is constructed;
  // the same setting in RunBenchmarks would come too late here.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the dialogs are widgets
  QCoreApplication::setApplicationName(QStringLiteral("Terivane"));
  return RunBenchmarks(argc, argv);
}
