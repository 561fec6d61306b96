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

// The cells as the alignment's zip codes, and 500 compact territories on
// request.
struct TNation : TVoronoiAlignment {
  TAlignmentLists fLists{&fAlignment};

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

// Every zip code filled with its border.
void BM_ZipcodeLayerFullZipRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TView view(Nation());
  view.fLayer.SetDrawMode(zdmZips);
  view.fLayer.SetShowZipsAt(10);
  for (auto _ : state) {
    view.fLayer.SetMapState(msDirty);
    view.fLayer.Render();
  }
  state.counters["zips"] = Nation().fAlignment.Zipcode().Count();
  state.counters["ppd"] = view.fZoom.PixelsPerDegree();
}
BENCHMARK(BM_ZipcodeLayerFullZipRender)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ZipcodeLayerTerritoryRender)->Unit(benchmark::kMillisecond);

// A brush step moves 50 zip codes between two territories; the partial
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
    if (step.Count() == 50)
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
BENCHMARK(BM_TerritoryBoundaryRender)->Unit(benchmark::kMillisecond);

}  // namespace
