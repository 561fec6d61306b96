#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/model/VoronoiGeography.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

namespace {

// The national zip-code cells in 512 compact territories (the location box
// split at the median, across longitude and latitude in turn), five accounts
// of segments 0 to 4 hosted by every zip code, and a territory map view with
// the hot spot on.
struct TNationalHotspot {
  // Declared first: the zip codes refer to them to the end.
  std::vector<std::unique_ptr<TAccount>> fAccounts;
  TSalesForceAlignment fAlignment;
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TTerritoryMapView> fView;

  TNationalHotspot()
  {
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    fAlignment.LoadBaseGeography(entry);
    std::vector<TZipcode*> zips;
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      TZipcode* z = fAlignment.Zipcode().Zipcode(i);
      zips.push_back(z);
      for (int s = 0; s < 5; ++s) {
        auto a = std::make_unique<TAccount>(QString("%1-%2").arg(z->ID()).arg(s), 0, 0);
        a->SetSegmentIndex(s);
        z->Accounts().Add(a->ID(), a.get(), nullptr);
        fAccounts.push_back(std::move(a));
      }
    }
    std::vector<std::vector<TZipcode*>> leaves;
    Split(zips, 9, true, leaves);
    TTerritoryList& list = fAlignment.Territory();
    list.SetUpdating(true);
    for (std::size_t t = 0; t < leaves.size(); ++t) {
      list.Add(std::make_unique<TTerritory>(QString("T%1").arg(t), 0, 1), false);
      for (TZipcode* z : leaves[t])
        list.Territory(std::int32_t(t))->AssignZips(z, false, nullptr, false);
    }
    list.SetUpdating(false);
    fView = std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fView->SetShowHotspot(true);
  }

  static void Split(std::vector<TZipcode*> zips, int depth, bool byLongitude,
                    std::vector<std::vector<TZipcode*>>& leaves)
  {
    if (depth == 0) {
      leaves.push_back(std::move(zips));
      return;
    }
    const auto middle = zips.begin() + std::ptrdiff_t(zips.size() / 2);
    std::nth_element(zips.begin(), middle, zips.end(), [byLongitude](const TZipcode* a, const TZipcode* b) {
      return byLongitude ? a->Location().Longitude() < b->Location().Longitude()
                         : a->Location().Latitude() < b->Location().Latitude();
    });
    Split(std::vector<TZipcode*>(zips.begin(), middle), depth - 1, !byLongitude, leaves);
    Split(std::vector<TZipcode*>(middle, zips.end()), depth - 1, !byLongitude, leaves);
  }
};

TNationalHotspot& National()
{
  static TNationalHotspot hotspot;
  return hotspot;
}

// Every territory dirty: the preparation of a full draw.
void BM_HotspotPreparation(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalHotspot& n = National();
  n.fView->SetHotspot(THotSpotVariable(state.range(0)), 2);
  for (auto _ : state) {
    state.PauseTiming();
    for (TTerritory* t : n.fAlignment.Territory().List())
      t->SetDirty(true);
    state.ResumeTiming();
    n.fView->PrepareHotspot();
  }
  state.SetLabel(state.range(0) == hvAccounts ? "accounts" : state.range(0) == hvSegment ? "segment" : "data");
}
BENCHMARK(BM_HotspotPreparation)->Arg(hvAccounts)->Arg(hvSegment)->Arg(hvData)->Unit(benchmark::kMillisecond);

} // namespace
