// The query windows on the national alignment (500 territories in 50
// districts and 10 regions, 200,000 accounts): the territory window on 100
// territories and the region window on all ten regions, each until its
// first paint; a check toggle (member lists and the merged highlight, the
// repaint handler counted); the account page shown and sorted by a header
// click on a new column; the region window's change to its zip-code page.
// The zip-code window on a lasso of 10,000 zip codes until its first paint
// and its filter change; the paste wizard's parsing of 50,000 cells and a
// check toggle among 5,000 zip codes.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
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
#include "query/MapQueryZipForm.h"
#include "query/PasteForm.h"
#include "model/Zipcode.h"
#include "support/Random.h"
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

// The zip-code window's selection: the 10,000 zip codes nearest to a point
// in the middle of the country (a lasso's worth) and the first 50,000 of
// the accounts they host.
constexpr int kLassoZips = 10000;
constexpr std::size_t kLassoAccounts = 50000;

void SelectLasso(TQueryProject& q)
{
  TMapSelection& s = *q.fSelection;
  s.SelectedTerritories().Clear();
  s.SelectedRegions().Clear();
  s.SelectedZips().Clear();
  s.SelectedAccounts().clear();
  s.SelectedShape().Clear();
  TAlignmentZipcodes& zips = q.fProject->Alignment().Zipcode();
  std::vector<std::pair<double, TZipcode*>> near;
  const TGeoPoint centre = zips.Zipcode(zips.Count() / 2)->Location();
  for (std::int32_t i = 0; i < zips.Count(); ++i)
    near.emplace_back(zips.Zipcode(i)->Location().Distance2(centre), zips.Zipcode(i));
  std::partial_sort(near.begin(), near.begin() + std::min<std::size_t>(kLassoZips, near.size()), near.end(),
                    [](const auto& x, const auto& y) { return x.first < y.first; });
  near.resize(std::min<std::size_t>(kLassoZips, near.size()));
  for (const auto& [d, z] : near) {
    s.SelectedZips().TryAdd(z);
    for (const TZipAccounts::TEntry& e : z->Accounts().Entries())
      if (s.SelectedAccounts().size() < kLassoAccounts)
        s.SelectedAccounts().push_back(static_cast<TAccount*>(e.fAccount));
  }
}

std::unique_ptr<TMapQueryZipForm> OpenZipWindow(TQueryProject& q)
{
  auto form = std::make_unique<TMapQueryZipForm>();
  form->Prepare(*q.fCenter, *q.fProject, *q.fSelection, TAppMode(), [&q] { ++q.fRefreshes; }, *q.fPreferences,
                QPoint(100, 100));
  form->show();
  form->repaint();
  return form;
}

void BM_ZipQueryOpen(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  std::string label;
  for (auto _ : state) {
    state.PauseTiming();
    SelectLasso(q);
    state.ResumeTiming();
    auto form = OpenZipWindow(q);
    state.PauseTiming();
    label = std::to_string(form->DisplayZips().size()) + " zip codes, " +
            std::to_string(form->DisplayAccounts().size()) + " accounts";
    form.reset();
    state.ResumeTiming();
  }
  state.SetLabel(label);
}
BENCHMARK(BM_ZipQueryOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The territory filter between all items and the territory holding most.
void BM_ZipQueryFilter(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  SelectLasso(q);
  auto form = OpenZipWindow(q);
  int item = 2;
  for (auto _ : state) {
    form->cbxTerritoryFilter()->setCurrentIndex(item);
    item = item == 0 ? 2 : 0;
  }
  state.SetLabel(std::to_string(form->cbxTerritoryFilter()->count() - 2) + " territories in the filter");
}
BENCHMARK(BM_ZipQueryFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// 50,000 pasted cells: zip codes and account IDs, a fifth of them repeats.
QString PastedText(TQueryProject& q)
{
  TSalesForceAlignment& a = q.fProject->Alignment();
  TRandomSource rnd(3);
  QString text;
  for (int i = 0; i < 50000; ++i) {
    if (i % 5 == 4)
      text += QStringLiteral("ACC%1").arg(rnd.NextInt(100), 7, 10, QLatin1Char('0'));
    else if (i % 2 == 0)
      text += a.Zipcode().Zipcode(std::int32_t(rnd.NextInt(a.Zipcode().Count())))->ID();
    else
      text += QStringLiteral("ACC%1").arg(rnd.NextInt(kAccounts), 7, 10, QLatin1Char('0'));
    text += i % 3 == 2 ? QStringLiteral("\r\n") : QStringLiteral("\t");
  }
  return text;
}

void BM_PasteParse(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  const QString text = PastedText(q);
  std::size_t kept = 0;
  for (auto _ : state)
    kept = TPasteForm::ParseText(text, cdtBoth, q.fProject->Alignment()).size();
  state.SetLabel("50000 entries, " + std::to_string(kept) + " kept");
}
BENCHMARK(BM_PasteParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One check toggle with 5,000 zip codes checked: the box, the selection and
// the merged highlight.
void BM_PasteToggle(benchmark::State& state)
{
  TQueryProject& q = Query();
  if (!q.Ready(state))
    return;
  TAlignmentZipcodes& zips = q.fProject->Alignment().Zipcode();
  QString text;
  for (std::int32_t i = 0; i < 5000 && i < zips.Count(); ++i)
    text += zips.Zipcode(i * (zips.Count() / 5000))->ID() + QStringLiteral("\n");
  QApplication::clipboard()->setText(text);
  q.fSelection->SelectedTerritories().Clear();
  TPasteForm form;
  if (!form.Prepare(*q.fCenter, *q.fSelection, *q.fPreferences, [&q] { ++q.fRefreshes; })) {
    state.SkipWithError("nothing pasted");
    return;
  }
  for (auto _ : state)
    form.PasteGrid().UserToggleCheck(0, 1);
  state.SetLabel(std::to_string(form.IncludedCount()) + " zip codes checked");
}
BENCHMARK(BM_PasteToggle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the windows are widgets
  QCoreApplication::setApplicationName(QStringLiteral("Terivane"));
  return RunBenchmarks(argc, argv);
}
