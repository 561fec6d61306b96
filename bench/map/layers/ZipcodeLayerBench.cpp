#include <benchmark/benchmark.h>

#include "bench/GuiApplication.h"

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
#include "map/layers/ZipcodeLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// The national zip-code cells at 1920 x 1080 over the contiguous states, one
// thread (a layer always draws on one thread).

namespace {

// The shared data beside the checkout, else the workplace's copy.
QString VoronoiFile()
{
  const QString beside = QStringLiteral(TERIVANE_SHARED_DATA "/us-zip-voronoi/us_zip_voronoi.shp");
  if (QFileInfo::exists(beside))
    return beside;
  return QStringLiteral("/work/shared/data/us-zip-voronoi/us_zip_voronoi.shp");
}

// The cells as zip codes, and about 500 territories of 2.5-degree squares.
struct TNation {
  TAlignmentZipcodes fZips;
  TDistrictList fDistricts;
  TRegionList fRegions;
  TTerritoryList fTerritories;
  TAlignmentLists fLists;
  QString fError;

  TNation()
  {
    fLists.fZipcodes = &fZips;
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
        fZips.Add(std::move(z), false);
      }
      if (fZips.Count() == 0)
        fError = "no zip codes in " + VoronoiFile();
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }

  void Assign()
  {
    if (fTerritories.Count())
      return;
    QHash<QString, TTerritoryZips> groups;
    QStringList order;
    for (const auto& z : fZips.ZipcodeList()) {
      const TGeoPoint& at = z->Location();
      const QString key = QString("%1 %2").arg(int(std::floor(at.Longitude() / 2.5))).arg(int(std::floor(at.Latitude() / 2.5)));
      if (!groups.contains(key))
        order << key;
      groups[key].Add(z.get());
    }
    fTerritories.SetUpdating(true);
    std::uint32_t hue = 0;
    for (const QString& key : order) {
      auto t = std::make_unique<TTerritory>(key, 0, 0);
      TTerritory* raw = t.get();
      fTerritories.Add(std::move(t), false);
      raw->SetUpdating(true);
      raw->AssignZips(groups[key], false);
      raw->SetColor(RGBColor(int(hue * 37 % 256), int(hue * 91 % 256), int(hue * 53 % 256)));
      ++hue;
    }
    fTerritories.SetUpdating(false);
    fLists.fTerritoryList = &fTerritories;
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
  if (Nation().fError.isEmpty())
    return true;
  state.SkipWithError(Nation().fError.toStdString().c_str());
  return false;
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
  state.counters["zips"] = Nation().fZips.Count();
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
  state.counters["territories"] = Nation().fTerritories.Count();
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
  TView view(n);
  view.fLayer.SetDrawMode(mode);
  view.fLayer.SetShowZipsAt(10);
  view.fLayer.Render();
  // The biggest territory and the one listed after it.
  TTerritory* from = n.fTerritories.Territory(0);
  for (TTerritory* t : n.fTerritories.List())
    if (t->Zipcodes().Count() > from->Zipcodes().Count())
      from = t;
  TTerritory* to = n.fTerritories.Territory((from->Index() + 1) % n.fTerritories.Count());
  TTerritoryZips step;
  for (TZipcode* z : from->Zipcodes()) {
    if (step.Count() == 50)
      break;
    step.Add(z);
  }
  bool forth = true;
  for (auto _ : state) {
    state.PauseTiming();
    n.fTerritories.SetAllDirty(false);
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
