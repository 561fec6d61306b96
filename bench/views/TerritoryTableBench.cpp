// The territory table on the national alignment re-split into 2,000 compact
// territories with 22 data series: 40 shown columns. The grid build, a
// re-sort by another column and the workbook of the whole table.

#include <benchmark/benchmark.h>

#include <QDir>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "support/ColorStyle.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "views/TableGrid.h"
#include "views/TableSheet.h"
#include "views/TerritoryTableView.h"

namespace {

constexpr int kTableTerritories = 2000;
constexpr int kDataSeries = 22;

// The constructor re-splits the alignment first and builds the center and the view last, so the
// view's first SetupView already sees the final territories. After an error in the base fView
// stays null, hence the Ready check in each benchmark.
struct TTableAlignment : TVoronoiAlignment {
  TTableAlignment()
  {
    if (!fError.isEmpty())
      return;
    EnsureApplication();
    TSalesForceAlignment& a = fAlignment;
    FillNationalAlignment(a, kAccounts, kDataSeries);
    // The 500 territories give way to 2,000 compact ones; the accounts
    // follow their zip codes.
    TTerritoryList& list = a.Territory();
    list.SetUpdating(true);
    for (TTerritory* t : list.List()) {
      // Rep, district and zip codes are released before Clear drops the territories, which leaves
      // the zip codes free to be assigned again.
      t->SetRep(nullptr);
      t->SetDistrict(nullptr);
      t->UnassignZips(t->Zipcodes(), true);
    }
    list.Clear();
    std::vector<TZipcode*> zips;
    for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
      zips.push_back(a.Zipcode().Zipcode(i));
    std::vector<std::vector<TZipcode*>> leaves;
    SplitAtMedian(std::move(zips), kTableTerritories, true, leaves);
    for (std::size_t t = 0; t < leaves.size(); ++t) {
      // The same constant sized the data series in FillNationalAlignment, so the two have to
      // change together. Territory t sits at index t because the list was just cleared.
      list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), kDataSeries, a.Account().Segment().Count()),
               false);
      for (TZipcode* z : leaves[t])
        list.Territory(std::int32_t(t))->AssignZips(z, true, nullptr, false);
    }
    list.SetUpdating(false);
    // Colors and centers depend on the finished split, so they come after the last assignment and
    // after update mode has ended.
    ColorTerritories(list);
    list.CalculateCenters();
    // These settings files have names of their own in the temporary folder, apart from those of
    // the district and region benchmark.
    fPreferences = std::make_unique<TPreferences>(QDir::temp().filePath("bench-table.ini"),
                                                  QDir::temp().filePath("bench-styles.ini"));
    fCenter = std::make_unique<TCommandCenter>(&a, fPreferences.get(), nullptr);
    fView = std::make_unique<TTerritoryTableView>(fCenter.get());
    // The grid, icon and preferences are all set before SetupView, which builds the table with
    // them.
    fView->SetGrid(&fGrid);
    fView->SetTableIcon(&fIcon);
    fView->SetPreferences(fPreferences.get());
    fView->SetupView();
    // The fixture is never deleted, so this is where the view and then the center it was built on
    // are released.
    AtBenchmarksEnd([this] {
      fView.reset();
      fCenter.reset();
    });
  }

  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TCommandCenter> fCenter;
  TTableGrid fGrid;
  TTableIcon fIcon;
  std::unique_ptr<TTerritoryTableView> fView;
};

// One table serves all the benchmarks below, so a setting that one of them leaves on the view is
// seen by the next.
TTableAlignment& Table()
{
  static TTableAlignment* alignment = new TTableAlignment;
  return *alignment;
}

std::string Label(const TTableAlignment& a)
{
  return std::to_string(a.fAlignment.Territory().Count()) + " territories x " +
         std::to_string(a.fView->VisibleColumns().size()) + " columns";
}

// The grid rebuilt as when its tab is shown again (widths remembered).
void BM_TerritoryTableSetupView(benchmark::State& state)
{
  TTableAlignment& a = Table();
  if (!a.Ready(state))
    return;
  // The constructor has already run SetupView once, so even the first pass timed here is a
  // rebuild.
  for (auto _ : state)
    a.fView->SetupView();
  state.SetLabel(Label(a));
}
BENCHMARK(BM_TerritoryTableSetupView)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first build: every column sized to its contents.
void BM_TerritoryTableFirstSetupView(benchmark::State& state)
{
  TTableAlignment& a = Table();
  if (!a.Ready(state))
    return;
  for (auto _ : state) {
    // Resetting the widths is kept out of the time. It has to be repeated in every pass, because
    // the SetupView before it has sized the columns and later passes would otherwise measure a
    // rebuild.
    state.PauseTiming();
    for (const auto& column : a.fView->Columns())
      column->SetColumnWidth(-1);
    state.ResumeTiming();
    a.fView->SetupView();
  }
  state.SetLabel(Label(a));
}
BENCHMARK(BM_TerritoryTableFirstSetupView)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows sorted by another column each time: gains, area, a data series.
void BM_TerritoryTableResort(benchmark::State& state)
{
  TTableAlignment& a = Table();
  if (!a.Ready(state))
    return;
  // Four orders taken in turn, so no pass sorts by the key of the pass before it. With 40
  // iterations each order is timed ten times.
  const std::uint8_t kinds[] = {tsOverrides, tsArea, tsData, tsName};
  int k = 0;
  for (auto _ : state) {
    a.fView->SetSortType(kinds[k % 4]);
    // Only a data sort needs to know which series: k = 2 gives tsData with index 5, which is
    // within the 22 series, and the other three kinds get -1.
    a.fView->SetSortIndex(kinds[k % 4] == tsData ? 5 : -1);
    ++k;
    a.fView->SortData();
  }
  // The view is shared, so the sort order is put back for the benchmarks that follow.
  a.fView->SetSortType(tsNone);
  state.SetLabel(Label(a));
}
BENCHMARK(BM_TerritoryTableResort)->Unit(benchmark::kMillisecond)->Iterations(40);

// The sheet of every row and shown column, written to a file.
void BM_TerritoryTableWorkbook(benchmark::State& state)
{
  TTableAlignment& a = Table();
  if (!a.Ready(state))
    return;
  const QString file = QDir::temp().filePath("bench-territory-table.xlsx");
  const TColorStyle style(clBlack);
  // Creating, filling and saving the workbook are all inside the timed loop; each pass writes over
  // the file of the last.
  for (auto _ : state) {
    const std::unique_ptr<TkvXLSFile> xls = NewTableWorkbook(style);
    a.fView->SaveToExcel(*xls, a.fView->TerritoryList(), style);
    xls->Save(file);
  }
  // The file size has to be read before the file is removed in the next step.
  state.SetLabel(Label(a) + ", " + std::to_string(GetFileSize64(file) / 1024) + " KB");
  QFile::remove(file);
}
// Measured in wall-clock time, so that the wait for the file to be written is included.
BENCHMARK(BM_TerritoryTableWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
