// The district and region tables on the national alignment with 500
// districts (one territory each) in 200 regions and 16 data series: 30
// shown columns. The grid build and the district workbook.

#include <benchmark/benchmark.h>

#include <QDir>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "support/ColorStyle.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TableGrid.h"
#include "views/TableSheet.h"

namespace {

constexpr int kLevelDistricts = 500;
constexpr int kLevelRegions = 200;
constexpr int kDataSeries = 16;

// Tops up the national alignment to the wanted districts and regions, spreads the territories over
// them, and then wires both table views to one grid and one command center. After an error in the
// base the views stay null, so callers check Ready first.
struct TLevelAlignment : TVoronoiAlignment {
  TLevelAlignment()
  {
    if (!fError.isEmpty())
      return;
    EnsureApplication();
    TSalesForceAlignment& a = fAlignment;
    FillNationalAlignment(a, kAccounts, kDataSeries);
    // Counting starts at what the fill already made, so existing districts stay and only the
    // shortfall is added; the regions below work the same way.
    for (int d = a.District().Count(); d < kLevelDistricts; ++d)
      a.District().Add(std::make_unique<TDistrict>(QString("D%1").arg(d)), false);
    for (int r = a.Region().Count(); r < kLevelRegions; ++r)
      a.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), false);
    // The remainder wraps round: territory 499 goes to district 499, and a territory 500 would go
    // to district 0.
    for (int t = 0; t < a.Territory().Count(); ++t)
      a.Territory().Territory(t)->SetDistrict(a.District().District(t % kLevelDistricts));
    // 500 districts over 200 regions wrap twice and a half: region 0 gets districts 0, 200 and
    // 400, while region 100 gets only 100 and 300.
    for (int d = 0; d < kLevelDistricts; ++d)
      a.District().District(d)->SetRegion(a.Region().Region(d % kLevelRegions));
    fPreferences = std::make_unique<TPreferences>(QDir::temp().filePath("bench-level-table.ini"),
                                                  QDir::temp().filePath("bench-level-styles.ini"));
    fCenter = std::make_unique<TCommandCenter>(&a, fPreferences.get(), nullptr);
    fDistricts = Wire(std::make_unique<TDistrictTableView>(fCenter.get()));
    fRegions = Wire(std::make_unique<TRegionTableView>(fCenter.get()));
    // The fixture itself is never deleted, so its views and center are released here, the views
    // first because they were built on the center.
    AtBenchmarksEnd([this] {
      fDistricts.reset();
      fRegions.reset();
      fCenter.reset();
    });
  }
  // Hands the view its grid, icon and preferences before the first SetupView, then returns
  // ownership to the caller. Both views get the same grid.
  template <class View> std::unique_ptr<View> Wire(std::unique_ptr<View> view)
  {
    view->SetGrid(&fGrid);
    view->SetTableIcon(&fIcon);
    view->SetPreferences(fPreferences.get());
    view->SetupView();
    return view;
  }

  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TCommandCenter> fCenter;
  // Members are constructed before the constructor body runs, so Wire can already take the
  // addresses of the grid and the icon.
  TTableGrid fGrid;
  TTableIcon fIcon;
  std::unique_ptr<TDistrictTableView> fDistricts;
  std::unique_ptr<TRegionTableView> fRegions;
};

// Built by the first benchmark that calls it, outside the timed loop, and kept for the rest of the
// run.
TLevelAlignment& Levels()
{
  static TLevelAlignment* alignment = new TLevelAlignment;
  return *alignment;
}

// The caller passes the row count, since district and region counts come from the alignment; the
// column count comes from the view.
template <class View> std::string Label(const View& view, int rows, const char* what)
{
  return std::to_string(rows) + " " + what + " x " + std::to_string(view.VisibleColumns().size()) + " columns";
}

// The grid rebuilt as when its tab is shown again, sorted by name.
void BM_DistrictTableSetupView(benchmark::State& state)
{
  TLevelAlignment& a = Levels();
  if (!a.Ready(state))
    return;
  a.fDistricts->SetSortType(dsName);
  for (auto _ : state)
    a.fDistricts->SetupView();
  state.SetLabel(Label(*a.fDistricts, a.fAlignment.District().Count(), "districts"));
}
BENCHMARK(BM_DistrictTableSetupView)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DistrictTableWorkbook(benchmark::State& state)
{
  TLevelAlignment& a = Levels();
  if (!a.Ready(state))
    return;
  // The region view was the last one set up on the shared grid by the constructor, and a filter
  // may skip the benchmark before this one, so the district table is set up again before it is
  // saved.
  a.fDistricts->SetupView();
  const QString file = QDir::temp().filePath("bench-district-table.xlsx");
  const TColorStyle style(clBlack);
  for (auto _ : state) {
    // Each pass starts from a fresh workbook and saves to the same path, so building, filling and
    // writing are all timed.
    const std::unique_ptr<TkvXLSFile> xls = NewTableWorkbook(style);
    a.fDistricts->SaveToExcel(*xls, a.fDistricts->DistrictList(), style);
    xls->Save(file);
  }
  // The size is read before the file is removed. Integer division rounds it down, so 2,047 bytes
  // show as 1 KB.
  state.SetLabel(Label(*a.fDistricts, a.fAlignment.District().Count(), "districts") + ", " +
                 std::to_string(GetFileSize64(file) / 1024) + " KB");
  QFile::remove(file);
}
// Wall-clock time is used so that waiting on the disk counts, which CPU time would leave out.
BENCHMARK(BM_DistrictTableWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RegionTableSetupView(benchmark::State& state)
{
  TLevelAlignment& a = Levels();
  if (!a.Ready(state))
    return;
  a.fRegions->SetSortType(rsTerritoryCount);
  for (auto _ : state)
    a.fRegions->SetupView();
  state.SetLabel(Label(*a.fRegions, a.fAlignment.Region().Count(), "regions"));
}
BENCHMARK(BM_RegionTableSetupView)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
