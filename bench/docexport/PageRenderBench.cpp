#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "docexport/render/GeoClip.h"
#include "docexport/render/HighResExport.h"
#include "geometry/Projection.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"

// Pages of the national alignment (37,396 zip-code cells, 500 territories,
// 50 districts, 10 regions, 200,000 accounts) over the contiguous states, on
// one thread, and the ring clipper on its cells.

namespace {

TGeoBox Contiguous()
{
  TGeoBox box;
  box.Assign(-125, LatitudeToMercator(24));
  box.Add(-66, LatitudeToMercator(50));
  return box;
}

struct TNation : TVoronoiAlignment {
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  TRoadsLayerList fRoads{&fZoom};
  std::unique_ptr<TTerritoryMapView> fView;
  std::unique_ptr<THighResExport> fPage;

  TNation()
  {
    if (!fError.isEmpty())
      return;
    FillNationalAlignment(fAlignment);
    ColorTerritories(fAlignment.Territory(), 10);
    fView = std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, &fRoads, nullptr, nullptr);
    fView->SetShowTerritoryBoundary(true);
    fView->SetShowDistricts(true);
    fView->SetShowRegions(true);
    fView->ZipcodeLayer()->SetShowZipsAt(0); // zip mode at the national scale
    fPage = std::make_unique<THighResExport>(fView.get(), Contiguous());
    fPage->SetPaperSize(psLetter);
    fPage->SetOrientation(poLandscape);
    fPage->SetResolution(300);
    fPage->SetOpenAfterSave(false);
    fPage->SetShowBoundaries(true);
    fPage->Prepare();
  }
};

TNation& Nation()
{
  static TNation nation;
  return nation;
}

bool Ready(benchmark::State& state)
{
  EnsureApplication();
  return Nation().Ready(state);
}

void BM_NationalPageDraw(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetPaperSize(psLetter);
  for (auto _ : state) {
    page.SetView(Contiguous());
    QImage image = page.CreatePageBitmap(page.View(), false);
    QPainter painter(&image);
    page.DrawView(painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_NationalPageDraw)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NationalPagePNGFile(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetPaperSize(psLetter);
  QTemporaryDir dir;
  const QString file = dir.filePath("page.png");
  for (auto _ : state) {
    page.SetView(Contiguous());
    QImage image;
    page.DrawTerritories(image, nullptr, false);
    THighResExport::SavePNG(image, file);
  }
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_NationalPagePNGFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void PdfFile(benchmark::State& state, THiResPaperSize size)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetPaperSize(size);
  QTemporaryDir dir;
  const QString file = dir.filePath("page.pdf");
  for (auto _ : state) {
    page.SetView(Contiguous());
    page.DrawView(file);
  }
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
  page.SetPaperSize(psLetter);
}

void BM_NationalPagePDFFile(benchmark::State& state) { PdfFile(state, psLetter); }
BENCHMARK(BM_NationalPagePDFFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NationalPageA0PDFFile(benchmark::State& state) { PdfFile(state, psA0); }
BENCHMARK(BM_NationalPageA0PDFFile)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every cell against a box over the middle of the country that takes about
// a fifth of them; only those crossing its edge are cut.
void BM_ClipAllCells(benchmark::State& state)
{
  if (!Ready(state))
    return;
  const TAlignmentZipcodes& zips = Nation().fAlignment.Zipcode();
  TGeoBox box;
  box.Assign(-100, LatitudeToMercator(33));
  box.Add(-85, LatitudeToMercator(43));
  TGeoClip clip;
  std::int64_t inside = 0, crossing = 0;
  for (auto _ : state) {
    inside = crossing = 0;
    for (const auto& zip : zips.ZipcodeList()) {
      const TGeoShape* shape = zip->Shape();
      if (!shape || !box.Intersect(shape->Box()))
        continue;
      ++inside;
      if (box.Contains(shape->Box()))
        continue;
      ++crossing;
      benchmark::DoNotOptimize(clip.Clip(*shape, box));
    }
  }
  state.counters["cells"] = double(zips.Count());
  state.counters["meeting"] = double(inside);
  state.counters["cut"] = double(crossing);
}
BENCHMARK(BM_ClipAllCells)->Unit(benchmark::kMillisecond);

// One ring of 100,000 vertices (a circle) against a box through its middle.
void BM_ClipLargeRing(benchmark::State& state)
{
  constexpr int kPoints = 100000;
  TGeoShape shape;
  auto part = std::make_unique<TGeoPart>();
  part->SetCapacity(kPoints + 1);
  for (int i = 0; i < kPoints; ++i) {
    const double a = -2 * M_PI * i / kPoints; // clockwise
    part->AddPoint(-95 + 5 * std::cos(a), 40 + 5 * std::sin(a));
  }
  part->AddPoint(-90, 40);
  shape.Add(std::move(part));
  TGeoBox box;
  box.Assign(-97, 36);
  box.Add(-88, 42);
  TGeoClip clip;
  for (auto _ : state)
    benchmark::DoNotOptimize(clip.Clip(shape, box));
  state.counters["points"] = double(shape.Part(0).PointCount());
}
BENCHMARK(BM_ClipLargeRing)->Unit(benchmark::kMillisecond);

// A renderer made while the defaults file holds what it would write.
void BM_CreateWithUnchangedDefaults(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport first(Nation().fView.get(), Contiguous());
  for (auto _ : state) {
    THighResExport page(Nation().fView.get(), Contiguous());
    benchmark::DoNotOptimize(page.Resolution());
  }
}
BENCHMARK(BM_CreateWithUnchangedDefaults)->Unit(benchmark::kMicrosecond);

} // namespace
