#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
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
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      TZipcode* z = fAlignment.Zipcode().Zipcode(i);
      for (int s = 0; s < 5; ++s) {
        auto a = std::make_unique<TAccount>(QString("%1-%2").arg(z->ID()).arg(s), 0, 0);
        a->SetSegmentIndex(s);
        z->Accounts().Add(a->ID(), a.get(), nullptr);
        fAccounts.push_back(std::move(a));
      }
    }
    AssignCompactTerritories(fAlignment, 512);
    fView = std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fView->SetShowHotspot(true);
  }

};

TNationalHotspot& National()
{
  EnsureApplication();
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
