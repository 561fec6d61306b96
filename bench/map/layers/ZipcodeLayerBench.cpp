#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"

#include <QGuiApplication>
#include <memory>

#include "geometry/Projection.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// The national zip-code cells at 1920 x 1080 over the contiguous states, one
// thread (a layer always draws on one thread).

namespace {

// The cells (or the counties) as the alignment's zip codes, and 500 compact
// territories on request.
struct TNation : TVoronoiAlignment {
  TAlignmentLists fLists{&fAlignment};

  explicit TNation(const TVoronoiFile& file = Voronoi()) : TVoronoiAlignment(file) {}

  void Assign()
  {
    if (fAlignment.Territory().Count())
      return;
    AssignCompactTerritories(fAlignment, 500);
    ColorTerritories(fAlignment.Territory());
  }
};

TNation& Nation()
{
  static TNation nation;
  return nation;
}

TNation& Counties()
{
  static TNation counties(CountyFile());
  return counties;
}

struct TView {
  TMapZoom fZoom;
  TZipcodeLayer fLayer;
  explicit TView(TNation& n) : fLayer(&fZoom, n.fLists)
  {
    fZoom.SetZoom(1920, 1080, TGeoPoint(-125, LatitudeToMercator(24)), TGeoPoint(-66, LatitudeToMercator(50)));
    fLayer.SetOnGetZipcodeColor([](TZipcode* z) {
      return z->Territory() ? z->Territory()->Color() : RGBColor(179, 221, 253);
    });
    fLayer.SetOnGetZipcodeTextColor([](TZipcode*) { return clBlack; });
    fLayer.SetOnGetTerritoryColor([](TTerritory* t) { return t->Color(); });
  }
};

bool Ready(benchmark::State& state)
{
  EnsureApplication();
  return Nation().Ready(state);
}

// Every zip code of the view filled in its colour; borders as the layer's
// threshold gives them at this zoom.
void RenderZips(benchmark::State& state, TNation& n, bool assigned, bool forceBorders)
{
  if (!Ready(state) || !n.Ready(state))
    return;
  if (assigned)
    n.Assign();
  TView view(n);
  view.fLayer.SetDrawMode(zdmZips);
  if (forceBorders)
    view.fLayer.SetShowZipsAt(10);
  for (auto _ : state) {
    view.fLayer.SetMapState(msDirty);
    view.fLayer.Render();
  }
  state.counters["zips"] = n.fAlignment.Zipcode().Count();
  state.counters["territories"] = n.fAlignment.Territory().Count();
  state.counters["ppd"] = view.fZoom.PixelsPerDegree();
  state.counters["borders"] = view.fZoom.PixelsPerDegree() > view.fLayer.ShowZipsAt() ? 1 : 0;
}

// The 37,396 cells unassigned, with their borders forced on (the border
// threshold below the national view).
void BM_ZipcodeLayerUnassignedZipsBordersForced(benchmark::State& state) { RenderZips(state, Nation(), false, true); }
BENCHMARK(BM_ZipcodeLayerUnassignedZipsBordersForced)->Unit(benchmark::kMillisecond);

// The 37,396 cells in the colours of 500 territories with the layer's default
// border threshold (no borders at the national view).
void BM_ZipcodeLayerZipsByTerritory(benchmark::State& state) { RenderZips(state, Nation(), true, false); }
BENCHMARK(BM_ZipcodeLayerZipsByTerritory)->Unit(benchmark::kMillisecond);

// The 3,231 counties filled in the colours of 500 territories, each with its
// outline in the layer's border pen.
void BM_ZipcodeLayerCountiesFillAndOutline(benchmark::State& state) { RenderZips(state, Counties(), true, true); }
// No budget limit: asked for as a figure beside the zip-cell renders, without a limit.
BENCHMARK(BM_ZipcodeLayerCountiesFillAndOutline)->Unit(benchmark::kMillisecond);

// Whole territory shapes in their colours.
void BM_ZipcodeLayerTerritoryRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Assign();
  TView view(Nation());
  view.fLayer.SetDrawMode(zdmTerritories);
  for (auto _ : state) {
    view.fLayer.SetMapState(msDirty);
    view.fLayer.Render();
  }
  state.counters["territories"] = Nation().fAlignment.Territory().Count();
}
// No budget limit: a figure beside the zip-cell renders, without a limit.
BENCHMARK(BM_ZipcodeLayerTerritoryRender)->Unit(benchmark::kMillisecond);

// A brush step moves 25 zip codes between two territories; the partial
// redraw paints the two of them (zip mode: and every unassigned zip code).
void PartialBench(benchmark::State& state, TZipcodeDrawMode mode)
{
  if (!Ready(state))
    return;
  TNation& n = Nation();
  n.Assign();
  TTerritoryList& territories = n.fAlignment.Territory();
  TView view(n);
  view.fLayer.SetDrawMode(mode);
  view.fLayer.SetShowZipsAt(10);
  view.fLayer.Render();
  // The biggest territory and the one listed after it.
  TTerritory* from = territories.Territory(0);
  for (TTerritory* t : territories.List())
    if (t->Zipcodes().Count() > from->Zipcodes().Count())
      from = t;
  TTerritory* to = territories.Territory((from->Index() + 1) % territories.Count());
  TTerritoryZips step;
  for (TZipcode* z : from->Zipcodes()) {
    if (step.Count() == 25)
      break;
    step.Add(z);
  }
  bool forth = true;
  for (auto _ : state) {
    state.PauseTiming();
    territories.SetAllDirty(false);
    (forth ? to : from)->AssignZips(step, false);
    forth = !forth;
    view.fLayer.SetMapState(msPartiallyDirty);
    state.ResumeTiming();
    view.fLayer.Render();
  }
  state.counters["moved"] = step.Count();
  state.counters["territories"] = territories.Count();
}

void BM_ZipcodeLayerPartialTerritories(benchmark::State& state) { PartialBench(state, zdmTerritories); }
BENCHMARK(BM_ZipcodeLayerPartialTerritories)->Unit(benchmark::kMillisecond);

void BM_ZipcodeLayerPartialZips(benchmark::State& state) { PartialBench(state, zdmZips); }
BENCHMARK(BM_ZipcodeLayerPartialZips)->Unit(benchmark::kMillisecond);

// Territory outlines at full width.
void BM_TerritoryBoundaryRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Assign();
  TMapZoom zoom;
  zoom.SetZoom(1920, 1080, TGeoPoint(-125, LatitudeToMercator(24)), TGeoPoint(-66, LatitudeToMercator(50)));
  TTerritoryLayer layer(&zoom, Nation().fLists);
  layer.SetAppearAt(1);
  layer.SetShowFullWidthAt(2);
  for (auto _ : state) {
    layer.SetMapState(msDirty);
    layer.Render();
  }
}
// No budget limit: a figure beside the zip-cell renders, without a limit.
BENCHMARK(BM_TerritoryBoundaryRender)->Unit(benchmark::kMillisecond);

}  // namespace
