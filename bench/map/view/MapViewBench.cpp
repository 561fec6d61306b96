#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"

#include <QGuiApplication>
#include <QHash>
#include <cmath>
#include <memory>

#include "geometry/Projection.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// A map view of the national zip-code cells at 1920 x 1080 over the
// contiguous states, every core.

namespace {

// The cells as the alignment's zip codes; 500 compact territories on
// request, every tenth locked.
struct TNation : TVoronoiAlignment {
  void Assign()
  {
    if (fAlignment.Territory().Count())
      return;
    AssignCompactTerritories(fAlignment, 500);
    ColorTerritories(fAlignment.Territory(), 10);
  }

  // One account per cell in three segments, one person per territory at
  // its first cell, districts of 10-degree squares and regions of 30-degree
  // bands of longitude.
  void AddAccountsAndLevels()
  {
    Assign();
    TAlignmentAccounts& accounts = fAlignment.Account();
    if (accounts.Count())
      return;
    const QString segments[] = {"Retail", "Clinics", "Dealers"};
    const TColor colours[] = {RGBColor(200, 30, 30), RGBColor(30, 160, 30), RGBColor(30, 30, 200)};
    accounts.SetUpdating(true);
    int i = 0;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList()) {
      auto a = std::make_unique<TAccount>(QString("A%1").arg(i), 0, 0);
      a->SetSegment(segments[i % 3]);
      a->SetLongitude(z->Location().Longitude());
      a->SetLatitude(z->Location().Latitude());
      a->SetTerritory(z->Territory());
      accounts.Add(std::move(a));
      ++i;
    }
    accounts.SetUpdating(false);
    for (int s = 0; s < 3; ++s)
      if (TSegment* segment = accounts.Segment().GetSegment(segments[s]))
        segment->SetFillColor(colours[s]);

    QHash<TTerritory*, TZipcode*> firstZip;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      if (z->Territory() && !firstZip.contains(z->Territory()))
        firstZip.insert(z->Territory(), z.get());
    QHash<QString, TDistrict*> districts;
    QHash<QString, TRegion*> regions;
    for (int t = 0; t < fAlignment.Territory().Count(); ++t) {
      TTerritory* territory = fAlignment.Territory().GetTerritory(t);
      TZipcode* home = firstZip.value(territory, nullptr);
      if (!home)
        continue;
      const TGeoPoint at = home->Location();
      const QString dKey =
          QString("D %1 %2").arg(int(std::floor(at.Longitude() / 10))).arg(int(std::floor(at.Latitude() / 10)));
      const QString rKey = QString("R %1").arg(int(std::floor(at.Longitude() / 30)));
      if (!districts.contains(dKey)) {
        auto d = std::make_unique<TDistrict>(dKey);
        districts.insert(dKey, d.get());
        fAlignment.District().Add(std::move(d), true);
      }
      if (!regions.contains(rKey)) {
        auto r = std::make_unique<TRegion>(rKey);
        regions.insert(rKey, r.get());
        fAlignment.Region().Add(std::move(r), true);
      }
      territory->SetDistrict(districts[dKey]);
      districts[dKey]->SetRegion(regions[rKey]);
      auto rep = std::make_unique<TSalesRep>(QString("P%1").arg(t), home);
      rep->SetLongitude(at.Longitude());
      rep->SetLatitude(at.Latitude());
      fAlignment.Rep().Add(std::move(rep));
    }
  }
};

TNation& Nation()
{
  static TNation nation;
  return nation;
}

// The same cells, never assigned.
TNation& FreshNation()
{
  static TNation nation;
  return nation;
}

struct TBenchView {
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  TRoadsLayerList fRoads{&fZoom};
  std::unique_ptr<TMapView> fView;

  explicit TBenchView(TNation& n)
  {
    fZoom.SetZoom(1920, 1080, TGeoPoint(-125, LatitudeToMercator(24)), TGeoPoint(-66, LatitudeToMercator(50)));
    fView = std::make_unique<TMapView>(&n.fAlignment, &fZoom, &fMaster, nullptr, &fRoads, nullptr, nullptr);
    TZipcodeLayer& layer = *fView->ZipcodeLayer();
    layer.SetOnGetZipcodeColor([](TZipcode* z) {
      return z->Territory() ? z->Territory()->Color() : RGBColor(179, 221, 253);
    });
    layer.SetOnGetZipcodeTextColor([](TZipcode*) { return clBlack; });
    layer.SetOnGetTerritoryColor([](TTerritory* t) { return t->Color(); });
    fView->SetUnassignedColor(RGBColor(179, 221, 253));
  }
};

bool Ready(benchmark::State& state)
{
  EnsureApplication();
  return Nation().Ready(state);
}

double MB(std::int64_t bytes)
{
  return double(bytes) / (1024.0 * 1024.0);
}

// What a view shows.
enum TShown {
  // The zip codes and the world's layers.
  shFresh,
  // Territories with their labels, locks and three account segments.
  shAligned,
  // Every layer of the view.
  shEverything
};

void Show(TMapView& view, TShown shown)
{
  if (shown == shFresh)
    return;
  view.SetShowLocked(true);
  view.TerritoryLabelLayer()->SetVisible(true);
  view.SetShowAccounts(true);
  if (shown != shEverything)
    return;
  view.SetShowTerritoryBoundary(true);
  view.SetShowDistricts(true);
  view.SetShowRegions(true);
  view.DistrictLabelLayer()->SetVisible(true);
  view.RegionLabelLayer()->SetVisible(true);
  view.SetShowAccountLabels(true);
  view.RepLayer()->SetVisible(true);
  view.SetShowCenters(true);
  view.SetShowTerritoryCenters(true);
  view.SetShowDistrictCenters(true);
  view.SetShowRegionCenters(true);
}

// Every layer dirty: the render list drawn in parallel, then composed. At
// the national view the zip-code layer fills the 500 territory shapes (its
// default mode draws no single cells there); territory labels, locks, the
// accounts and the territory boundaries over them.
void BM_MapViewRender500TerritoriesFilled(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().AddAccountsAndLevels();
  TBenchView bench(Nation());
  Show(*bench.fView, shAligned);
  bench.fView->SetShowTerritoryBoundary(true);
  for (auto _ : state) {
    bench.fView->SetViewState(msDirty);
    bench.fZoom.SetToDirty();
    benchmark::DoNotOptimize(bench.fView->GetMap().constBits());
  }
  state.counters["zips"] = Nation().fAlignment.Zipcode().Count();
  state.counters["accounts"] = Nation().fAlignment.Account().Count();
  state.counters["layers"] = bench.fView->MapLayers().Count();
}
BENCHMARK(BM_MapViewRender500TerritoriesFilled)->Unit(benchmark::kMillisecond)->UseRealTime();

// Composition of the screen map from rendered pictures.
void BM_MapViewComposition(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().AddAccountsAndLevels();
  TBenchView bench(Nation());
  Show(*bench.fView, shEverything);
  bench.fView->GetMap();
  bench.fView->Render();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.fView->GetMap().constBits());
  state.counters["layers"] = bench.fView->MapLayers().Count();
}
BENCHMARK(BM_MapViewComposition)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of a drag: the window cut out of the panning map.
void BM_MapViewPanFrame(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().AddAccountsAndLevels();
  TBenchView bench(Nation());
  Show(*bench.fView, shAligned);
  bench.fView->GetMap();
  bench.fView->Render();
  int step = 0;
  for (auto _ : state) {
    ++step;
    benchmark::DoNotOptimize(bench.fView->GetAdjustedMap(step % 300, -(step % 200)).constBits());
  }
}
BENCHMARK(BM_MapViewPanFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panning render of idle time.
void BM_MapViewExtendedRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().AddAccountsAndLevels();
  TBenchView bench(Nation());
  Show(*bench.fView, shAligned);
  for (auto _ : state) {
    state.PauseTiming();
    bench.fZoom.SetToDirty();
    bench.fView->SetViewState(msDirty);
    bench.fView->GetMap();
    state.ResumeTiming();
    bench.fView->Render();
  }
}
// No budget limit: idle-time work the user does not wait for; no limit was set.
BENCHMARK(BM_MapViewExtendedRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Bytes of pictures per view once both renders are done, with the pan and
// zoom pictures.
void PictureMemory(benchmark::State& state, TShown shown, bool lowResource)
{
  if (!Ready(state))
    return;
  TNation& nation = shown == shFresh ? FreshNation() : Nation();
  if (shown != shFresh)
    nation.AddAccountsAndLevels();
  TBenchView bench(nation);
  bench.fView->SetLowResourceMode(lowResource);
  Show(*bench.fView, shown);
  for (auto _ : state) {
    bench.fView->SetViewState(msDirty);
    bench.fView->GetMap();
    bench.fView->Render();
    bench.fView->GetAdjustedMap(10, 10);
    bench.fView->GetZoomedMap(100, 100, 2);
  }
  state.counters["MB"] = MB(bench.fView->PictureBytes());
  state.counters["layers"] = bench.fView->MapLayers().Count();
}
void BM_PictureMemoryFresh(benchmark::State& state) { PictureMemory(state, shFresh, false); }
void BM_PictureMemoryAligned(benchmark::State& state) { PictureMemory(state, shAligned, false); }
void BM_PictureMemoryLowResourceEverything(benchmark::State& state) { PictureMemory(state, shEverything, true); }
void BM_PictureMemoryEverything(benchmark::State& state) { PictureMemory(state, shEverything, false); }
// No budget limit: the picture-memory benchmarks report memory per view, for which no limit was set.
BENCHMARK(BM_PictureMemoryFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PictureMemoryAligned)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PictureMemoryLowResourceEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PictureMemoryEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
