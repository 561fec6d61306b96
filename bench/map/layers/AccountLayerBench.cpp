/*
 * Measures drawing account symbols, finding the account at a point and drawing account labels over
 * one generated alignment. The alignment, its zoom and its segment layers are built once and
 * shared by the cases, which change settings on the shared layers before their loops. The label
 * case takes only the accounts from the shared data and brings its own zoom and layer. Random data
 * comes from fixed seeds, so repeated runs of one build work on the same accounts and points.
 */
#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"

#include <QGuiApplication>
#include <memory>
#include <random>

#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

// 100,000 accounts spread over the contiguous states in four segments, 500
// territories, drawn at 1920 x 1080 on one thread (a layer always draws on
// one thread).

namespace {

struct TAccounts {
  TSalesForceAlignment fA;
  TMapZoom fZoom;
  // Built from the addresses of fA and fZoom, so it is declared after them and is destroyed before
  // them.
  std::unique_ptr<TSegmentLayerList> fLayers;

  TAccounts()
  {
    EnsureApplication();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> lon(-124, -67), lat(25, 49);
    // Plain pointers kept for the random assignment below, since the territory list takes over the
    // objects.
    std::vector<TTerritory*> territories;
    for (int i = 0; i < 500; ++i) {
      auto t = std::make_unique<TTerritory>(QString("T%1").arg(i), 0, 4);
      territories.push_back(t.get());
      t->SetColor(RGBColor(random() % 256, random() % 256, random() % 256));
      fA.Territory().Add(std::move(t), false);
    }
    const QString segments[] = {"", "Gold", "Silver", "Bronze"};
    fA.Account().SetUpdating(true);
    for (int i = 0; i < 100000; ++i) {
      auto a = std::make_unique<TAccount>(QString::number(i), 0, 0);
      // Taking the segments in turn puts 25,000 accounts in each.
      a->SetSegment(segments[i % 4]);
      a->SetLongitude(lon(random));
      a->SetLatitude(lat(random));
      TAccount* added = fA.Account().Add(std::move(a));
      territories[std::size_t(random() % 500)]->AssignAccounts(added);
    }
    fA.Account().SetUpdating(false);
    const TSegmentShape shapes[] = {ssRectangle, ssCircle, ssDiamond, ssStar};
    for (int i = 0; i < 4; ++i) {
      // Indexes 0 to 3 rely on the accounts above having produced the four segments, so this loop
      // must follow them.
      TSegment* s = fA.Account().Segment().GetSegment(i);
      s->SetShape(shapes[i]);
      s->SetAppearsAt(0);
    }
    // The corners lie one degree outside the range of the random coordinates, so the view takes in
    // every account.
    fZoom.SetZoom(1920, 1080, TGeoPoint(-125, 24), TGeoPoint(-66, 50));
    fLayers = std::make_unique<TSegmentLayerList>(&fA, &fZoom, RGBColor(200, 200, 200));
  }
};

// Built on the first call, outside any timed loop, and then kept with whatever settings the last
// benchmark left on its layers.
TAccounts& Accounts()
{
  static TAccounts accounts;
  return accounts;
}

// Every segment's layer drawn in full; range(0) the symbol half-size in
// pixels, range(1) 0 by segment, 1 by territory.
void BM_DrawAccountsBySegment(benchmark::State& state)
{
  TAccounts& x = Accounts();
  QImage picture = NewLayerPicture(1920, 1080);
  // Size and colouring are set on every run because the layers still hold those of the previous
  // arguments.
  for (int i = 0; i < x.fLayers->Count(); ++i) {
    x.fLayers->Items(i)->SetAccountPixels(int(state.range(0)));
    x.fLayers->Items(i)->SetAccountRender(state.range(1) ? arTerritory : arSegment);
  }
  for (auto _ : state) {
    for (int i = 0; i < x.fLayers->Count(); ++i)
      x.fLayers->Items(i)->Draw(picture, x.fZoom.Minimum().Longitude(), x.fZoom.Maximum().Latitude());
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.counters["accounts"] = 100000;
}
BENCHMARK(BM_DrawAccountsBySegment)
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond);

// Find at random points, half of them on an account.
void BM_FindAccountAtPoint(benchmark::State& state)
{
  TAccounts& x = Accounts();
  for (int i = 0; i < x.fLayers->Count(); ++i) {
    x.fLayers->Items(i)->SetVisible(true);
    // Turns 4 pixels into degrees: at 32 pixels per degree this is 0.125.
    x.fLayers->Items(i)->SetAccountSize(4 / x.fZoom.PixelsPerDegree());
  }
  std::mt19937 random(9);
  std::uniform_real_distribution<double> lon(-124, -67), lat(25, 49);
  std::vector<TGeoPoint> points;
  for (int i = 0; i < 4096; ++i) {
    // Odd indexes give points 0.01 degree off an account in each direction, which is less than the
    // 4 pixels set above while the zoom is under 400 pixels per degree. Even indexes give points
    // anywhere.
    if (i % 2) {
      const TAccount* a = x.fA.Account().GetAccount(int(random() % 100000));
      points.emplace_back(a->Longitude() + 0.01, a->Latitude() - 0.01);
    } else
      points.emplace_back(lon(random), lat(random));
  }
  std::size_t k = 0;
  for (auto _ : state) {
    // The mask wraps the index after 4095 and works only because the number of points is a power
    // of two; change both together.
    benchmark::DoNotOptimize(x.fLayers->Find(points[k++ & 4095]));
  }
}
BENCHMARK(BM_FindAccountAtPoint)->Unit(benchmark::kMicrosecond);

// Labels of the accounts of one segment (about 2,000 in view) at a close zoom.
void BM_DrawAccountLabels(benchmark::State& state)
{
  TAccounts& x = Accounts();
  // A zoom of its own leaves the shared one as the other benchmarks expect it.
  TMapZoom zoom;
  zoom.SetMaxPixelsPerDegree(20000);
  zoom.SetZoom(1920, 1080, TGeoPoint(-100, 30), TGeoPoint(-93, 34));
  TSegmentLabelLayer layer(&x.fA, x.fA.Account().Segment().GetSegment(1), &zoom);
  layer.SetShowLabelsAt(0);
  QImage picture = NewLayerPicture(1920, 1080);
  for (auto _ : state) {
    layer.Draw(picture, zoom.Minimum().Longitude(), zoom.Maximum().Latitude());
    benchmark::DoNotOptimize(picture.constBits());
  }
}
// No budget limit: no limit was set for account labels; the level labels' limit is on BM_TerritoryLabels.
BENCHMARK(BM_DrawAccountLabels)->Unit(benchmark::kMillisecond);

} // namespace
