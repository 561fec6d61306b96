// The charts on the national alignment re-split into 2,000 compact
// territories: the value chart built and painted at 1200 x 800, and the
// concentration curve over its 200,000 accounts and over a million.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/TableGrid.h"
#include "views/TerritoryCenterChartView.h"

namespace {

// SplitAtMedian is asked for this many groups, but the territories built and the row count in the
// labels follow the groups it returns.
constexpr int kChartTerritories = 2000;

// The constructor leaves early when the base reports an error, so each benchmark has to call Ready
// before it touches the alignment.
struct TChartAlignment : TVoronoiAlignment {
  explicit TChartAlignment(int accounts)
  {
    if (!fError.isEmpty())
      return;
    EnsureApplication();
    TSalesForceAlignment& a = fAlignment;
    FillNationalAlignment(a, accounts);
    TTerritoryList& list = a.Territory();
    // Update mode spans the whole re-split, from emptying the old territories to the last
    // AssignZips, and the centers are calculated only after it ends.
    list.SetUpdating(true);
    for (TTerritory* t : list.List()) {
      // Each territory gives up its rep, its district and its zip codes before Clear removes it,
      // so the zip codes are free for the new territories.
      t->SetRep(nullptr);
      t->SetDistrict(nullptr);
      t->UnassignZips(t->Zipcodes(), true);
    }
    list.Clear();
    std::vector<TZipcode*> zips;
    for (std::int32_t i = 0; i < a.Zipcode().Count(); ++i)
      zips.push_back(a.Zipcode().Zipcode(i));
    std::vector<std::vector<TZipcode*>> leaves;
    SplitAtMedian(std::move(zips), kChartTerritories, true, leaves);
    for (std::size_t t = 0; t < leaves.size(); ++t) {
      // Group t becomes territory "T<t>" and is then looked up by index t. That works because the
      // list was cleared first and gains one territory per pass.
      list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), a.DataDefinition().NumericCount(),
                                            a.Account().Segment().Count()),
               false);
      for (TZipcode* z : leaves[t])
        list.Territory(std::int32_t(t))->AssignZips(z, true, nullptr, false);
    }
    list.SetUpdating(false);
    list.CalculateCenters();
  }
};

// Built on the first call and shared by the benchmarks that use it. It is never deleted, so no
// destructor runs for it at exit.
TChartAlignment& National()
{
  static TChartAlignment* alignment = new TChartAlignment(kAccounts);
  return *alignment;
}

// Kept apart from National so that the million accounts are filled in only when a benchmark asks
// for them.
TChartAlignment& Million()
{
  static TChartAlignment* alignment = new TChartAlignment(1000000);
  return *alignment;
}

void BM_ValueChartRender(benchmark::State& state)
{
  TChartAlignment& a = National();
  if (!a.Ready(state))
    return;
  // The chart and the grid are declared before the view that holds pointers to them, so the view
  // is destroyed first.
  TChart chart;
  TTableGrid grid;
  TSimpleTerritoryChartView view(&a.fAlignment);
  view.SetChartType(tdtData, 0);
  view.SetChart(&chart);
  view.SetGrid(&grid);
  for (auto _ : state)
    view.RenderChart();
  state.SetLabel(std::to_string(view.Count()) + " territories");
}
BENCHMARK(BM_ValueChartRender)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ValueChartPaint(benchmark::State& state)
{
  TChartAlignment& a = National();
  if (!a.Ready(state))
    return;
  TChart chart;
  TSimpleTerritoryChartView view(&a.fAlignment);
  view.SetChartType(tdtData, 0);
  view.SetChart(&chart);
  // Rendered once outside the loop, so the timing covers the painting alone.
  view.RenderChart();
  QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // A new painter per pass ends its work on the image within that pass; its setup is part of the
    // time measured.
    QPainter painter(&image);
    chart.Draw(painter, image.rect());
  }
  state.SetLabel(std::to_string(view.Count()) + " territories, 1200 x 800");
}
BENCHMARK(BM_ValueChartPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void Concentration(benchmark::State& state, TChartAlignment& a)
{
  if (!a.Ready(state))
    return;
  TTerritoryCenterChartView view(&a.fAlignment, nullptr);
  view.SetMetric(ccmTotalAccounts);
  for (auto _ : state) {
    view.CalculateConcentration();
    // Keeps the compiler from dropping the calculation, as nothing else in the loop reads the
    // curve.
    benchmark::DoNotOptimize(view.Concentration().data());
  }
  state.SetLabel(std::to_string(a.fAlignment.Account().Count()) + " accounts");
}

void BM_ConcentrationCurve(benchmark::State& state) { Concentration(state, National()); }
BENCHMARK(BM_ConcentrationCurve)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ConcentrationCurveMillion(benchmark::State& state) { Concentration(state, Million()); }
BENCHMARK(BM_ConcentrationCurveMillion)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
