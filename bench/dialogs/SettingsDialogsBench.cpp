// The data definition and segment editors on the national alignment (the
// zip-code cells, 200,000 accounts): "Min Zero" over a column of both
// scopes, the histogram of that column, and deleting a segment of 100,000
// accounts.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "dialogs/DataDefinitionForm.h"
#include "dialogs/SegmentForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/Chart.h"

namespace {

// Member order matters here: the preferences name files inside fDir, the project takes the address
// of the preferences, and the command center takes the address of the project's alignment.
// Destruction runs the other way, so the center goes first and the folder last.
struct TNationalProject {
  QTemporaryDir fDir;
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TProject fProject{&fPreferences};
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TCommandCenter> fCenter;

  TNationalProject()
  {
    LoadVoronoiAlignment(fProject.Alignment());
    FillNationalAlignment(fProject.Alignment());
    // Column 0 gets both scopes because MakeNegatives writes it on zip codes and on accounts
    // alike.
    fProject.Alignment().DataDefinition().GetData(0)->SetDataScope(desBoth);
    fCenter = std::make_unique<TCommandCenter>(&fProject.Alignment(), nullptr, TOnCommandNotify{});
  }

  // Every tenth zip code and account of the first column below zero.
  void MakeNegatives()
  {
    // Indices 0, 10, 20 and so on are written, so 200,000 accounts give 20,000 negatives. The
    // values are fixed, which lets the call be repeated before each iteration with the same
    // result.
    TSalesForceAlignment& a = fProject.Alignment();
    for (std::int32_t i = 0; i < a.Zipcode().Count(); i += 10)
      a.Zipcode().Zipcode(i)->SetNumbericData(0, -1.5);
    for (std::int32_t i = 0; i < a.Account().Count(); i += 10)
      a.Account().GetAccount(i)->SetData(0, -2.5);
  }
};

// Returns null when the geography is not ready, so callers must test the result. The project is
// built on the first successful call and then shared, so what one benchmark changes in it is still
// there for the next. Its deletion is registered for the end of the benchmarks.
TNationalProject* National(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return nullptr;
  EnsureApplication();
  static TNationalProject* project = [] {
    auto* p = new TNationalProject;
    AtBenchmarksEnd([p] { delete p; });
    return p;
  }();
  return project;
}

void BM_DataDefinitionMinZero(benchmark::State& state)
{
  TNationalProject* n = National(state);
  if (!n)
    return;
  TDataDefinitionForm form;
  form.Prepare(n->fProject, n->fPreferences, n->fCenter.get());
  for (auto _ : state) {
    state.PauseTiming();
    // The negatives are put back outside the timing, so a later iteration starts from the same
    // input as the first.
    n->MakeNegatives();
    state.ResumeTiming();
    form.MinZero();
  }
  state.counters["zips"] = n->fProject.Alignment().Zipcode().Count();
  state.counters["accounts"] = n->fProject.Alignment().Account().Count();
}
// The count is fixed because paused set-up does not count towards the time from which the library
// would otherwise choose the number of iterations.
BENCHMARK(BM_DataDefinitionMinZero)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Showing the column again gathers its values; the bins are what the chart
// draws.
void BM_DataDefinitionHistogram(benchmark::State& state)
{
  TNationalProject* n = National(state);
  if (!n)
    return;
  TDataDefinitionForm form;
  form.Prepare(n->fProject, n->fPreferences, n->fCenter.get());
  QTreeWidgetItem* sales = form.NumericGroup()->child(0);
  QTreeWidgetItem* calls = form.NumericGroup()->child(1);
  for (auto _ : state) {
    state.PauseTiming();
    // Moving to the other column first is needed: setting an item that is already current is no
    // change in Qt, and the timed selection would then gather nothing.
    form.tvData->setCurrentItem(calls);
    state.ResumeTiming();
    form.tvData->setCurrentItem(sales);
    benchmark::DoNotOptimize(form.Histogram().Series(0).Bins().data());
  }
  state.counters["values"] = double(form.Histogram().Series(0).fHistogramValues.size());
}
BENCHMARK(BM_DataDefinitionHistogram)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_SegmentDelete100kAccounts(benchmark::State& state)
{
  TNationalProject* n = National(state);
  if (!n)
    return;
  TSegmentList& segments = n->fProject.Alignment().Account().Segment();
  const TAlignmentAccounts& accounts = n->fProject.Alignment().Account();
  for (auto _ : state) {
    state.PauseTiming();
    // The list takes ownership and hands back a plain pointer, which is used only until the timed
    // deletion. Each iteration adds its own segment, since the one before was deleted.
    TSegment* big = segments.Add(std::make_unique<TSegment>(QStringLiteral("Big")));
    // Accounts join the segment by name. The loop needs at least 100,000 accounts and takes the
    // first half of the 200,000.
    for (std::int32_t i = 0; i < 100000; ++i)
      accounts.GetAccount(i)->SetSegment(big->Name());
    TSegmentForm form;
    form.Prepare(n->fProject, *n->fCenter);
    // DeleteSegment takes no argument, so the form must already stand on the new segment.
    form.SetCurrentIndex(segments.IndexOf(big));
    state.ResumeTiming();
    form.DeleteSegment();
    state.PauseTiming();
    state.counters["unassigned"] = segments[0]->Count();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SegmentDelete100kAccounts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
