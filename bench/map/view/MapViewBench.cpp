#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <cmath>
#include <memory>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// A map view of the national zip-code cells at 1920 x 1080 over the
// contiguous states, every core.

namespace {

QString VoronoiFile()
{
  const QString beside = QStringLiteral(TERIVANE_SHARED_DATA "/us-zip-voronoi/us_zip_voronoi.shp");
  if (QFileInfo::exists(beside))
    return beside;
  return QStringLiteral("/work/shared/data/us-zip-voronoi/us_zip_voronoi.shp");
}

void EnsureApplication()
{
  static std::unique_ptr<QGuiApplication> app;
  if (!app && !QGuiApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
}

// The cells as the alignment's zip codes; about 500 territories of
// 2.5-degree squares on request, every tenth locked.
struct TNation {
  TSalesForceAlignment fAlignment;
  QString fError;

  TNation()
  {
    try {
      TSHP shp;
      shp.LoadFromFile(VoronoiFile(), 0, 1);
      for (int i = 0; i < shp.Count(); ++i) {
        const TSHPShape* s = shp.Shape(i);
        auto z = std::make_unique<TZipcode>(s->ID(), 0, 0);
        z->SetIndex(i);
        z->Location() = TGeoPoint(s->Center().x(), LatitudeToMercator(s->Center().y()));
        for (int p = 0; p < s->Count(); ++p) {
          auto part = std::make_unique<TGeoPart>();
          part->SetCapacity(s->Part(p)->PointCount());
          for (const TSHPPoint& pt : s->Part(p)->Points())
            part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
          z->EnsureShape().Add(std::move(part));
        }
        fAlignment.Zipcode().Add(std::move(z), false);
      }
      fAlignment.Zipcode().Sort();
      if (fAlignment.Zipcode().Count() == 0)
        fError = "no zip codes in " + VoronoiFile();
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }

  void Assign()
  {
    TTerritoryList& territories = fAlignment.Territory();
    if (territories.Count())
      return;
    QHash<QString, TTerritoryZips> groups;
    QStringList order;
    for (const auto& z : fAlignment.Zipcode().ZipcodeList()) {
      const TGeoPoint& at = z->Location();
      const QString key =
          QString("%1 %2").arg(int(std::floor(at.Longitude() / 2.5))).arg(int(std::floor(at.Latitude() / 2.5)));
      if (!groups.contains(key))
        order << key;
      groups[key].Add(z.get());
    }
    territories.SetUpdating(true);
    std::uint32_t hue = 0;
    for (const QString& key : order) {
      auto t = std::make_unique<TTerritory>(key, 0, 0);
      TTerritory* raw = t.get();
      territories.Add(std::move(t), false);
      raw->SetUpdating(true);
      raw->AssignZips(groups[key], false);
      raw->SetColor(RGBColor(int(hue * 37 % 256), int(hue * 91 % 256), int(hue * 53 % 256)));
      raw->SetLocked(hue % 10 == 0);
      ++hue;
    }
    territories.SetUpdating(false);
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
  if (Nation().fError.isEmpty())
    return true;
  state.SkipWithError(Nation().fError.toStdString().c_str());
  return false;
}

double MB(std::int64_t bytes)
{
  return double(bytes) / (1024.0 * 1024.0);
}

// Every layer dirty: the render list drawn in parallel, then composed.
void BM_MapViewMainRender(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Assign();
  TBenchView bench(Nation());
  bench.fView->SetShowTerritoryBoundary(true);
  for (auto _ : state) {
    bench.fView->SetViewState(msDirty);
    bench.fZoom.SetToDirty();
    benchmark::DoNotOptimize(bench.fView->GetMap().constBits());
  }
  state.counters["zips"] = Nation().fAlignment.Zipcode().Count();
}
BENCHMARK(BM_MapViewMainRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// Composition of the screen map from rendered pictures.
void BM_MapViewComposition(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Assign();
  TBenchView bench(Nation());
  bench.fView->SetShowTerritoryBoundary(true);
  bench.fView->GetMap();
  bench.fView->Render();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.fView->GetMap().constBits());
}
BENCHMARK(BM_MapViewComposition)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of a drag: the window cut out of the panning map.
void BM_MapViewPanFrame(benchmark::State& state)
{
  if (!Ready(state))
    return;
  Nation().Assign();
  TBenchView bench(Nation());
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
  Nation().Assign();
  TBenchView bench(Nation());
  for (auto _ : state) {
    state.PauseTiming();
    bench.fZoom.SetToDirty();
    bench.fView->SetViewState(msDirty);
    bench.fView->GetMap();
    state.ResumeTiming();
    bench.fView->Render();
  }
}
BENCHMARK(BM_MapViewExtendedRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Bytes of pictures per view once both renders are done.
void PictureMemory(benchmark::State& state, bool assigned, bool lowResource, bool everything)
{
  if (!Ready(state))
    return;
  TNation& nation = assigned ? Nation() : FreshNation();
  if (assigned)
    nation.Assign();
  TBenchView bench(nation);
  bench.fView->SetLowResourceMode(lowResource);
  if (everything) {
    bench.fView->SetShowTerritoryBoundary(true);
    bench.fView->SetShowDistricts(true);
    bench.fView->SetShowRegions(true);
    bench.fView->SetShowAccountLabels(true);
    bench.fView->SetShowCenters(true);
    bench.fView->SetShowTerritoryCenters(true);
    bench.fView->SetShowDistrictCenters(true);
    bench.fView->SetShowRegionCenters(true);
  }
  for (auto _ : state) {
    bench.fView->SetViewState(msDirty);
    bench.fView->GetMap();
    bench.fView->Render();
    bench.fView->GetAdjustedMap(10, 10);
    bench.fView->GetZoomedMap(100, 100, 2);
  }
  state.counters["MB"] = MB(bench.fView->PictureBytes());
}
void BM_PictureMemoryFresh(benchmark::State& state) { PictureMemory(state, false, false, false); }
void BM_PictureMemoryAligned(benchmark::State& state) { PictureMemory(state, true, false, false); }
void BM_PictureMemoryLowResourceEverything(benchmark::State& state) { PictureMemory(state, true, true, true); }
void BM_PictureMemoryEverything(benchmark::State& state) { PictureMemory(state, true, false, true); }
BENCHMARK(BM_PictureMemoryFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PictureMemoryAligned)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PictureMemoryLowResourceEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PictureMemoryEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
