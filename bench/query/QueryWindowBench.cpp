// The query windows on the national alignment (500 territories in 50
// districts and 10 regions, 200,000 accounts): the territory window on 100
// territories and the region window on all ten regions, each until its
// first paint; a check toggle (member lists and the merged highlight, the
// repaint handler counted); the account page shown and sorted by a header
// click on a new column; the region window's change to its zip-code page.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "map/view/MapSelection.h"
#include "project/Project.h"
#include "query/MapQueryRegionForm.h"
#include "query/MapQueryTerritoryForm.h"
#include "support/Preferences.h"

namespace {

constexpr int kQueryTerritories = 100;

// The project on the national alignment, kept for the run.
struct TQueryProject {
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TCommandCenter> fCenter;
  std::unique_ptr<TMapSelection> fSelection;
  QString fError;
  int fRefreshes = 0;

  TQueryProject() : fError(Voronoi().fError)
  {
    if (!fError.isEmpty())
      return;
    EnsureApplication();
    fPreferences = std::make_unique<TPreferences>(QDir::temp().filePath("bench-query.ini"),
                                                  QDir::temp().filePath("bench-query-styles.ini"));
    fProject = std::make_unique<TProject>(fPreferences.get());
    TSalesForceAlignment& a = fProject->Alignment();
    try {
      LoadVoronoiAlignment(a);
      FillNationalAlignment(a);
    } catch (const std::exception& e) {
      fError = e.what();
      return;
    }
    for (TTerritory* t : a.Territory().List())
      t->CreateShape();
    fCenter = std::make_unique<TCommandCenter>(&a, fPreferences.get(), nullptr);
    fSelection = std::make_unique<TMapSelection>(&fProject->MapZoom(), &a);
    AtBenchmarksEnd([this] {
      fSelection.reset();
      fCenter.reset();
      fProject.reset();
    });
  }
  bool Ready(benchmark::State& state) const
  {
    if (fError.isEmpty())
      return true;
    state.SkipWithError(fError.toStdString().c_str());
    return false;
  }
  void SelectTerritories()
  {
    fSelection->SelectedRegions().Clear();
    fSelection->SelectedTerritories().Clear();
    for (int t = 0; t < kQueryTerritories; ++t)
      fSelection->SelectedTerritories().Add(fProject->Alignment().Territory().Territory(t));
  }
  void SelectRegions()
  {
    fSelection->SelectedTerritories().Clear();
    fSelection->SelectedRegions().Clear();
    for (TRegion* r : fProject->Alignment().Region().List())
      fSelection->SelectedRegions().Add(r);
  }
  template <class Form> std::unique_ptr<Form> Open()
  {
    auto form = std::make_unique<Form>();
    form->Prepare(*fCenter, *fProject, *fSelection, [this] { ++fRefreshes; }, *fPreferences, QPoint(100, 100));
    form->show();
    form->repaint();
    return form;
  }
};

TQueryProject& Query()
{
  static TQueryProject* project = new TQueryProject;
  return *project;
}

std::string Members(const TMapQueryForm& form)
{
  return std::to_string(form.ZipList().size()) + " zip codes, " + std::to_string(form.AccountList().size()) +
         " accounts";
}

// Opened until the first paint, as often as the state runs.
template <class Form, class Items> void OpenUntilPainted(benchmark::State& state, TQueryProject& q, Items items)
{
  std::string label;
  for (auto _ : state) {
    auto form = q.Open<Form>();
    state.PauseTiming();
    label = std::to_string(items(*form)) + " items, " + Members(*form);
    form.reset();
    state.ResumeTiming();
  }
  state.SetLabel(label);
}

// One check toggle of the item in row 2 per iteration; the repaint handler
// counted, not run.
void ToggleChecks(benchmark::State& state, TQueryProject& q, TTableGrid& itemGrid, const std::string& what)
{
  const int before = q.fRefreshes;
  for (auto _ : state)
    itemGrid.UserToggleCheck(0, 2);
  state.SetLabel(what + ", " + std::to_string(q.fRefreshes - before) + " repaints asked");
}

void BM_TerritoryQueryOpen(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  q.SelectTerritories();
  OpenUntilPainted<TMapQueryTerritoryForm>(state, q, [](const auto& f) { return f.TerritoryList().size(); });
}
BENCHMARK(BM_TerritoryQueryOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_TerritoryQueryToggle(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  q.SelectTerritories();
  auto form = q.Open<TMapQueryTerritoryForm>();
  ToggleChecks(state, q, form->TerritoryGrid(), "the other 99 merged");
}
BENCHMARK(BM_TerritoryQueryToggle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_TerritoryQueryAccountSort(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  q.SelectTerritories();
  auto form = q.Open<TMapQueryTerritoryForm>();
  // A header click on another column each time (name, then ID): a sort by
  // a new key, never the reverse of the last.
  int column = 1;
  for (auto _ : state) {
    form->DataPageControl()->setCurrentIndex(form->AccountPage());
    form->AccountGrid().UserClickCell(column, 0);
    form->repaint();
    column = 1 - column;
    state.PauseTiming();
    form->DataPageControl()->setCurrentIndex(form->TerritoryPage());
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(form->AccountList().size()) + " accounts");
}
BENCHMARK(BM_TerritoryQueryAccountSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RegionQueryOpen(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  q.SelectRegions();
  OpenUntilPainted<TMapQueryRegionForm>(state, q, [](const auto& f) { return f.RegionList().size(); });
}
BENCHMARK(BM_RegionQueryOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RegionQueryZipPage(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  q.SelectRegions();
  auto form = q.Open<TMapQueryRegionForm>();
  for (auto _ : state) {
    form->DataPageControl()->setCurrentIndex(form->ZipPage());
    form->repaint();
    state.PauseTiming();
    form->DataPageControl()->setCurrentIndex(form->RegionPage());
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(form->ZipList().size()) + " zip codes");
}
BENCHMARK(BM_RegionQueryZipPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RegionQueryToggle(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  q.SelectRegions();
  auto form = q.Open<TMapQueryRegionForm>();
  ToggleChecks(state, q, form->RegionGrid(), "the other 9 merged");
}
BENCHMARK(BM_RegionQueryToggle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the windows are widgets
  QCoreApplication::setApplicationName(QStringLiteral("Terivane"));
  return RunBenchmarks(argc, argv);
}
