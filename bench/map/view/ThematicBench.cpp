#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"

#include <memory>

#include "geometry/Projection.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ThematicLegend.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/ThematicMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/DataDefinition.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// The thematic, over-and-under and bivariate maps of the national zip-code
// cells at 1920 x 1080 over the contiguous states: EST_POP as the one numeric
// column, 500 compact territories.

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct TThematicNation : TVoronoiAlignment {
  bool fBuilt = false;

  void Build()
  {
    fBuilt = true;
    if (!fError.isEmpty())
      return;
    fError = AddPopulationColumn(fAlignment);
    if (!fError.isEmpty())
      return;
    AssignCompactTerritories(fAlignment, 500);
    ColorTerritories(fAlignment.Territory(), 10);
  }
};

TThematicNation& Nation()
{
  static TThematicNation nation;
  if (!nation.fBuilt)
    nation.Build();
  return nation;
}

bool Ready(benchmark::State& state)
{
  EnsureApplication();
  return Nation().Ready(state);
}

// The world a view draws into; the view itself is made by the caller.
struct TBenchWorld {
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  TRoadsLayerList fRoads{&fZoom};

  TBenchWorld()
  {
    fZoom.SetZoom(kWidth, kHeight, TGeoPoint(-125, LatitudeToMercator(24)), TGeoPoint(-66, LatitudeToMercator(50)));
  }

  template <class TView> std::unique_ptr<TView> Make()
  {
    return std::make_unique<TView>(&Nation().fAlignment, &fZoom, &fMaster, nullptr, &fRoads, nullptr, nullptr);
  }
};

// A zip thematic view of EST_POP in ten equal-range categories.
std::unique_ptr<TThematicZipcodeMapView> ZipThematic(TBenchWorld& world)
{
  auto view = world.Make<TThematicZipcodeMapView>();
  view->Style()->SetCount(10);
  view->Style()->SetDistribution(tdEqualRange);
  view->SetDataType(zdtData, 0);
  return view;
}

std::unique_ptr<TTerritoryMapOverUnder> OverUnder(TBenchWorld& world)
{
  auto view = world.Make<TTerritoryMapOverUnder>();
  view->SetDataType(tdtData, 0);
  view->SetUpperBoundPercentage(0.15);
  view->SetLowerBoundPercentage(-0.15);
  return view;
}

std::unique_ptr<TBivariateThematicMap> Bivariate(TBenchWorld& world)
{
  auto view = world.Make<TBivariateThematicMap>();
  view->SetXDataType(tdtData, 0);
  view->SetYDataType(tdtZipCount, 0);
  return view;
}

// The zip-code layer alone, every cell filled, on the one thread a layer
// draws on.
void RenderLayer(benchmark::State& state, TZipcodeLayer& layer)
{
  layer.SetDrawMode(zdmZips);
  for (auto _ : state) {
    layer.SetMapState(msDirty);
    layer.Render();
  }
  state.counters["zips"] = Nation().fAlignment.Zipcode().Count();
}

// The plain map's zip-code layer in territory colours, the reference of
// the thematic layer.
void BM_PlainZipcodeLayer(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = world.Make<TMapView>();
  TZipcodeLayer& layer = *view->ZipcodeLayer();
  layer.SetOnGetZipcodeColor([](TZipcode* z) {
    return z->Territory() ? z->Territory()->Color() : RGBColor(179, 221, 253);
  });
  layer.SetOnGetZipcodeTextColor([](TZipcode*) { return clBlack; });
  layer.SetOnGetTerritoryColor([](TTerritory* t) { return t->Color(); });
  RenderLayer(state, layer);
}
// No budget limit: the reference the thematic layer is compared with.
BENCHMARK(BM_PlainZipcodeLayer)->Unit(benchmark::kMillisecond);

// The zip thematic view's zip-code layer: each cell in its category colour.
void BM_ThematicZipcodeLayer(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = ZipThematic(world);
  RenderLayer(state, *view->ZipcodeLayer());
  state.counters["categories"] = view->Style()->Count();
}
BENCHMARK(BM_ThematicZipcodeLayer)->Unit(benchmark::kMillisecond);

// Every layer of a view dirty: the render list drawn in parallel, composed,
// the legend drawn on it.
void RenderView(benchmark::State& state, TMapView& view, TBenchWorld& world)
{
  for (auto _ : state) {
    view.SetViewState(msDirty);
    world.fZoom.SetToDirty();
    benchmark::DoNotOptimize(view.GetMap().constBits());
  }
  state.counters["layers"] = view.MapLayers().Count();
}

void BM_ThematicZipMapRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = ZipThematic(world);
  RenderView(state, *view, world);
}
BENCHMARK(BM_ThematicZipMapRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThematicTerritoryMapRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = world.Make<TThematicTerritoryMapView>();
  view->Style()->SetCount(10);
  view->SetDataType(zdtData, 0);
  RenderView(state, *view, world);
}
BENCHMARK(BM_ThematicTerritoryMapRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverUnderMapRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = OverUnder(world);
  RenderView(state, *view, world);
}
BENCHMARK(BM_OverUnderMapRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BivariateMapRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = Bivariate(world);
  RenderView(state, *view, world);
}
BENCHMARK(BM_BivariateMapRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// Point zip codes switched on: the zip style re-splits over them.
void BM_ThematicResplitPointZips(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = ZipThematic(world);
  for (auto _ : state) {
    state.PauseTiming();
    view->SetShowPointZips(false);
    state.ResumeTiming();
    view->SetShowPointZips(true);
  }
}
BENCHMARK(BM_ThematicResplitPointZips)->Unit(benchmark::kMillisecond);

// The over-and-under statistics of a changed value over 500 territories.
void BM_OverUnderSetDataType(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = OverUnder(world);
  bool data = false;
  for (auto _ : state) {
    data = !data;
    view->SetDataType(data ? tdtData : tdtZipCount, 0);
  }
  state.counters["territories"] = Nation().fAlignment.Territory().Count();
}
BENCHMARK(BM_OverUnderSetDataType)->Unit(benchmark::kMicrosecond);

// Both bivariate medians over 500 territories.
void BM_BivariateMedians(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = Bivariate(world);
  for (auto _ : state) {
    benchmark::DoNotOptimize(view->Median(tdtData, 0));
    benchmark::DoNotOptimize(view->Median(tdtZipCount, 0));
  }
}
BENCHMARK(BM_BivariateMedians)->Unit(benchmark::kMicrosecond);

// One legend's picture drawn again.
void RedrawLegend(benchmark::State& state, TCustomLegend& legend)
{
  for (auto _ : state)
    legend.Redraw();
}

void BM_ThematicLegendRedraw(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = ZipThematic(world);
  RedrawLegend(state, *view->ThematicLegend());
}
BENCHMARK(BM_ThematicLegendRedraw)->Unit(benchmark::kMicrosecond);

void BM_OverUnderLegendRedraw(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = OverUnder(world);
  RedrawLegend(state, *view->OverUnderLegend());
}
BENCHMARK(BM_OverUnderLegendRedraw)->Unit(benchmark::kMicrosecond);

void BM_BivariateLegendRedraw(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TBenchWorld world;
  auto view = Bivariate(world);
  RedrawLegend(state, *view->BivariateLegend());
}
BENCHMARK(BM_BivariateLegendRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
