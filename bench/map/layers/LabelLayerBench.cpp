#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/HaloGlyphs.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"

// 2,000 territory labels of three lines at 1920 x 1080, one thread (the
// application object comes from the executable's main).

namespace {

// A grid of 50 x 40 territories of one square zip code each.
struct TLabelGrid {
  TSalesForceAlignment fModel;

  TLabelGrid()
  {
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 50; ++col) {
        const QString id = QString("%1").arg(row * 50 + col, 5, 10, QLatin1Char('0'));
        auto z = std::make_unique<TZipcode>(id, 0, 0);
        const double lon = -120 + col + 0.5, lat = 30 + row * 0.5 + 0.25;
        auto part = std::make_unique<TGeoPart>();
        part->AddPoint(lon - 0.4, lat - 0.2);
        part->AddPoint(lon - 0.4, lat + 0.2);
        part->AddPoint(lon + 0.4, lat + 0.2);
        part->AddPoint(lon + 0.4, lat - 0.2);
        part->AddPoint(lon - 0.4, lat - 0.2);
        z->EnsureShape().Add(std::move(part));
        z->Location() = TGeoPoint(lon, lat);
        TZipcode* zip = fModel.Zipcode().Add(std::move(z), false);
        auto t = std::make_unique<TTerritory>("T" + id, 0, 0);
        TTerritory* territory = t.get();
        fModel.Territory().Add(std::move(t), false);
        territory->SetName("Territory " + id);
        TTerritoryZips zips;
        zips.Add(zip);
        territory->AssignZips(zips, false);
      }
  }
};

// Three lines (ID, name, district) on every territory of the grid.
struct TLabelBench {
  TMapZoom fZoom;
  TTerritoryLabelLayer fLayer;

  explicit TLabelBench(bool drawn = true) : fLayer(&Grid().fModel, &fZoom)
  {
    fZoom.SetZoom(1920, 1080, TGeoPoint(-120, 30), TGeoPoint(-70, 50));
    fLayer.SetVisible(true);
    fLayer.SetShowLabelsAt(1);
    fLayer.Add(etName);
    fLayer.Add(etDistrict);
    // Centres made and lines kept by a first drawing.
    if (drawn)
      fLayer.Render();
  }

  static TLabelGrid& Grid()
  {
    static TLabelGrid grid;
    return grid;
  }
};

void BM_TerritoryLabels(benchmark::State& state)
{
  TLabelBench bench;
  for (auto _ : state) {
    bench.fLayer.SetMapState(msDirty);
    bench.fLayer.Render();
  }
  state.counters["territories"] = TLabelBench::Grid().fModel.Territory().Count();
  state.counters["ppd"] = bench.fZoom.PixelsPerDegree();
}
BENCHMARK(BM_TerritoryLabels)->Unit(benchmark::kMillisecond);

// The same at sizes taken in turn from `sizes`: with eight, every drawing is
// at a size not drawn for long (a zoom to a new size): every glyph is
// rasterised and every line composed again, the texts' shapes of before
// serve; with two (zooming in and out) the lines of both are kept.
void TerritoryLabelsAtSizes(benchmark::State& state, int sizes)
{
  TLabelBench bench;
  int step = 0;
  for (auto _ : state) {
    bench.fLayer.SetMinSizeOfLabel(12 + step++ % sizes);
    bench.fLayer.Render();
  }
}
BENCHMARK_CAPTURE(TerritoryLabelsAtSizes, NewSize, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TerritoryLabelsAtSizes, TwoSizes, 2)->Unit(benchmark::kMillisecond);

// A new size on a processor without the wider instructions.
void BM_TerritoryLabelsNewSizeNarrow(benchmark::State& state)
{
  SetHaloLineWideInstructions(false);
  TerritoryLabelsAtSizes(state, 8);
  SetHaloLineWideInstructions(true);
}
BENCHMARK(BM_TerritoryLabelsNewSizeNarrow)->Unit(benchmark::kMillisecond);

// The first drawing of a new layer: nothing kept, every text shaped, every
// glyph rasterised, every line composed.
void BM_TerritoryLabelsFirstDrawing(benchmark::State& state)
{
  {
    // The model's shapes and centres made once, as for the other cases.
    TLabelBench warm;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<TLabelBench>(false);
    state.ResumeTiming();
    bench->fLayer.Render();
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TerritoryLabelsFirstDrawing)->Unit(benchmark::kMillisecond);

}  // namespace
