// The personnel assignment wizard's summary pages on the national alignment
// with 2,000 people, and the conurbation link editor opening 50,000 links.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "dialogs/AssignPersonnelForm.h"
#include "dialogs/tools/ConurbationLinkEditForm.h"
#include "optimizer/AssignPersonnel.h"
#include "optimizer/OptConurbations.h"
#include "project/Project.h"
#include "support/DataRoot.h"
#include "support/Preferences.h"

namespace {

constexpr int kPeople = 2000;
constexpr int kLinks = 50000;

// Every fifth territory vacant, the people beyond one per territory, district
// and region reps without a territory at random homes.
struct TAssignModel {
  QTemporaryDir fRoot;
  TSalesForceAlignment fA;
  std::unique_ptr<TCommandCenter> fCenter;
  TPreferences fPreferences{fRoot.filePath("Terivane.ini"), fRoot.filePath("ColorStyles.ini")};
  TAssignPersonnel fAssign;

  TAssignModel()
  {
    SetDataRoot(fRoot.filePath("root"));
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    fA.LoadBaseGeography(entry);
    FillNationalAlignment(fA, 20000);
    TRandomSource rnd(11);
    for (int t = 0; t < kTerritories; t += 5)
      fA.Rep().List()[std::size_t(t)]->SetTerritory(nullptr);  // "Rep t"
    for (int k = fA.Rep().Count(); k < kPeople; ++k)
      fA.Rep()
          .Add(std::make_unique<TSalesRep>(QString("Extra %1").arg(k),
                                           fA.Zipcode().Zipcode(std::int32_t(rnd.NextInt(fA.Zipcode().Count())))))
          ->SetIsRep(true);
    fCenter = std::make_unique<TCommandCenter>(&fA, nullptr, TOnCommandNotify{});
  }
};

TAssignModel& Model()
{
  EnsureApplication();
  static TAssignModel model;
  return model;
}

// Clicks the choices page by page (Next after each but the last), then
// times entering the summary page after them: its figures computed and
// shown. Returns the model for the counters, nullptr without the data.
TAssignModel* RunSummary(benchmark::State& state,
                         std::initializer_list<QRadioButton* (TAssignPersonnelForm::*)() const> choices)
{
  if (!VoronoiReady(state))
    return nullptr;
  TAssignModel& m = Model();
  TAssignPersonnelForm form;
  form.Prepare(m.fA, *m.fCenter, m.fAssign, m.fPreferences);
  form.show();
  bool first = true;
  for (const auto choice : choices) {
    if (!first)
      form.Next();
    first = false;
    (form.*choice)()->click();
  }
  for (auto _ : state) {
    form.Next();
    benchmark::DoNotOptimize(form.CurrentIndex());
    state.PauseTiming();
    form.Back();
    state.ResumeTiming();
  }
  form.Cancel();
  return &m;
}

void BM_AssignPersonnelUnassignSummary(benchmark::State& state)
{
  if (TAssignModel* m =
          RunSummary(state, {&TAssignPersonnelForm::rbUnassignReps, &TAssignPersonnelForm::rbUnassignNotLivingIn}))
    state.counters["unassigned"] = m->fAssign.UnassignedCount();
}
BENCHMARK(BM_AssignPersonnelUnassignSummary)->Unit(benchmark::kMillisecond);

// The solver included.
void BM_AssignPersonnelAssignSummary(benchmark::State& state)
{
  if (TAssignModel* m = RunSummary(state, {&TAssignPersonnelForm::rbAssignReps, &TAssignPersonnelForm::rbCloseCompetes,
                                           &TAssignPersonnelForm::rbEdgeOrCenter, &TAssignPersonnelForm::rbTiebreakCenter}))
    state.counters["assigned"] = m->fAssign.AssignedCount();
}
BENCHMARK(BM_AssignPersonnelAssignSummary)->Unit(benchmark::kMillisecond);

// A geography file name whose ".conurbations" sibling holds 10,000 square
// conurbations in a row of rows, each linked to its next five.
struct TLinkFile {
  QTemporaryDir fDir;
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TProject fProject{&fPreferences};

  TLinkFile()
  {
    fProject.Alignment().Zipcode().SetFileName(fDir.filePath("links.gbf"));
    TOptConurbations con;
    con.SetFileName(fProject.ConurbationFileName());
    constexpr int kCount = kLinks / 5;
    std::vector<TOptConurbation*> list;
    for (int i = 0; i < kCount; ++i) {
      auto c = std::make_unique<TOptConurbation>(QString("C%1").arg(i, 5, 10, QLatin1Char('0')));
      const double x = -100 + (i % 100) * 0.1, y = 30 + (i / 100) * 0.1;
      TGeoPart part;
      part.AddPoint(x, y);
      part.AddPoint(x + 0.1, y);
      part.AddPoint(x + 0.1, y + 0.1);
      part.AddPoint(x, y + 0.1);
      c->Shape().Add(std::move(part));
      list.push_back(con.AddConurbation(std::move(c)));
    }
    for (int i = 0; i < kCount; ++i)
      for (int j = 1; j <= 5; ++j)
        con.AddLink(list[std::size_t(i)], list[std::size_t((i + j) % kCount)], 1 + (i + j) % 7);
    con.Save();
  }
};

void BM_ConurbationLinkEditorOpen(benchmark::State& state)
{
  EnsureApplication();
  static TLinkFile file;
  for (auto _ : state) {
    TConurbationLinkEditForm form;
    benchmark::DoNotOptimize(form.Prepare(file.fProject, file.fPreferences));
    form.show();
    benchmark::DoNotOptimize(form.LinkGrid().RowCount());
  }
  state.counters["links"] = kLinks;
}
BENCHMARK(BM_ConurbationLinkEditorOpen)->Unit(benchmark::kMillisecond);

}  // namespace
