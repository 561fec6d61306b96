#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"
#include "commands/CommandCenter.h"
#include "commands/TouchAlignState.h"
#include "commands/TouchAlignView.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Random.h"

namespace {

// A view that asks for nothing: only the model's time is measured.
class TNullStrokeView : public ITouchAlignView {
public:
  TStrokeViewKind StrokeViewKind() const override { return svTerritoryMap; }
  TStaticLayerList* StaticLayer() const override { return nullptr; }
  void SetViewState(TViewState) override {}
  void SetNewUnassignedShape(std::unique_ptr<TGeoShape>) override {}
  void SetSelectedShape(const TGeoShape*) override {}
  void ClearSelection() override {}
};

// The national zip-code cells, every one in one of 500 compact territories
// (the locations split at the median, across longitude and latitude in
// turn, in proportion to the territories on each side).
struct TNationalStrokes {
  TSalesForceAlignment fAlignment;
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TTouchAlignState fBrush;
  TNullStrokeView fView;

  TNationalStrokes()
  {
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    fAlignment.LoadBaseGeography(entry);
    AssignCompactTerritories(fAlignment, 500);
  }


  // The radius that holds about n zip locations around the point.
  double RadiusFor(const TGeoPoint& p, std::size_t n) const
  {
    std::vector<double> d;
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      const TGeoPoint& q = fAlignment.Zipcode().Zipcode(i)->Location();
      d.push_back(std::hypot(q.Longitude() - p.Longitude(), q.Latitude() - p.Latitude()));
    }
    std::nth_element(d.begin(), d.begin() + std::ptrdiff_t(n), d.end());
    return d[n];
  }
};

TNationalStrokes& National()
{
  static TNationalStrokes strokes;
  return strokes;
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One step of a stroke: pressed in a territory, the brush moves onto a
// zip code of another territory and takes the ~40 zip codes around it
// (search, account and zip tasks, shapes patched on both sides). The press,
// the release and the undo that restores the start are not timed.
void BM_TouchAlignStep(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalStrokes& n = National();
  TRandomSource random(11);
  std::vector<double> times;
  double moved = 0;
  for (auto _ : state) {
    // A zip code with a neighbour in another territory: the brush crosses
    // the border there.
    TZipcode* from = nullptr;
    TZipcode* to = nullptr;
    while (!to) {
      from = n.fAlignment.Zipcode().Zipcode(std::int32_t(random.NextInt(n.fAlignment.Zipcode().Count())));
      for (std::int32_t i = 0; i < from->Neighbors().Count() && !to; ++i) {
        TZipcode* z = from->Neighbors()[i]->Zipcode();
        if (z->Territory() != from->Territory())
          to = z;
      }
    }
    const double radius = n.RadiusFor(to->Location(), 40);
    TTerritory* target = from->Territory();
    const std::int32_t before = target->Zipcodes().Count();
    n.fCenter.TouchAlignDown(n.fView, n.fBrush, target, false, from->Location().Latitude(),
                             from->Location().Longitude(), 1e-9, false, false, true);
    const auto t0 = std::chrono::steady_clock::now();
    n.fCenter.TouchAlignMove(n.fView, n.fBrush, to->Location().Latitude(), to->Location().Longitude(), radius);
    const auto t1 = std::chrono::steady_clock::now();
    moved += target->Zipcodes().Count() - before;
    n.fCenter.TouchAlignUp(n.fView, n.fBrush);
    n.fCenter.Undo();
    n.fCenter.ClearForward();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    times.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["median_ms"] = Median(times) * 1e3;
  state.counters["zips_moved"] = moved / double(times.size());
}
BENCHMARK(BM_TouchAlignStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// A 200-step stroke across a dense area (each step half a brush radius on),
// then undo and redo of the whole stroke.
void BM_TouchAlignStrokeUndoRedo(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalStrokes& n = National();
  // Chicago's cells, walking west to east and back north of it.
  const double lat0 = LatitudeToMercator(41.80), lon0 = -88.10;
  TZipcode* start = n.fAlignment.Zipcode().Find(lat0, lon0, 0);
  if (!start) {
    state.SkipWithError("no zip code at the start of the stroke");
    return;
  }
  const double radius = n.RadiusFor(TGeoPoint(lon0, lat0), 40);
  double moved = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    n.fCenter.TouchAlignDown(n.fView, n.fBrush, start->Territory(), false, lat0, lon0, radius, false, false, true);
    TTerritory* target = n.fBrush.Territory();
    for (int s = 1; s < 200; ++s) {
      const double lon = lon0 + (s < 100 ? s : 199 - s) * radius / 2;
      const double lat = lat0 + (s < 100 ? 0 : 2 * radius);
      n.fCenter.TouchAlignMove(n.fView, n.fBrush, lat, lon, radius);
    }
    n.fCenter.TouchAlignUp(n.fView, n.fBrush);
    moved = target->Zipcodes().Count();
    n.fCenter.Undo();
    n.fCenter.Redo();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.PauseTiming();
    n.fCenter.Undo();
    n.fCenter.ClearForward();
    state.ResumeTiming();
  }
  state.counters["radius_deg"] = radius;
  state.counters["territory_zips"] = moved;
}
BENCHMARK(BM_TouchAlignStrokeUndoRedo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
