/*
 * Times circle, lasso and single-district selection on one shared map that is built on first use.
 * Each benchmark gets its own TMapSelection over that map, and the circle and lasso ones first
 * search for the pixel radius that yields the wanted number of zip codes or territories. The
 * search stays outside the timed loop. The nation is a function static because the selections are
 * given pointers to its zoom and alignment and must not outlive them.
 */
#include <benchmark/benchmark.h>

#include "bench/model/CompactTerritories.h"
#include "bench/model/VoronoiGeography.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/Projection.h"
#include "map/view/MapSelection.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Random.h"

// The selection gestures on the national zip-code cells: 500 compact
// territories, districts of 50 of them, 100,000 accounts (one segment) at
// seeded random points inside their zip codes, the map zoomed to Pennsylvania at
// 1920 x 1080.

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct TSelectionNation : TVoronoiAlignment {
  TMapZoom fZoom;
  bool fBuilt = false;

  void Build()
  {
    // Set before the error check, so a build without cells is not tried again by each benchmark.
    fBuilt = true;
    if (!fError.isEmpty())
      return;
    AssignCompactTerritories(fAlignment, 500);
    TDistrictList& districts = fAlignment.District();
    for (std::int32_t t = 0; t < fAlignment.Territory().Count(); ++t) {
      // A district is added just before its first territory needs it: territory 0 adds D0, 49
      // still uses it, and 50 adds D1. The lookup by t / 50 relies on the list keeping this order.
      if (t % 50 == 0)
        districts.Add(std::make_unique<TDistrict>(QString("D%1").arg(t / 50)), false);
      fAlignment.Territory().Territory(t)->SetDistrict(districts.District(t / 50));
    }
    TAlignmentAccounts& accounts = fAlignment.Account();
    std::vector<TZipcode*> cells;
    // Cells without a shape are left out, since the placing below reads the shape's box and tests
    // points against it.
    for (const auto& z : fAlignment.Zipcode().ZipcodeList())
      if (z->Shape() && z->Shape()->Count() > 0)
        cells.push_back(z.get());
    // The fixed seed repeats the same accounts in each run, which keeps the timings comparable.
    TRandomSource random(17);
    // Remembers each account with its zip code until the bulk add is over; hosts and territories
    // are set only then.
    std::vector<std::pair<TAccount*, TZipcode*>> hosted;
    accounts.SetUpdating(true);
    for (int k = 0; k < 100000; ++k) {
      TZipcode* zip = cells[std::size_t(random.NextInt(std::int64_t(cells.size())))];
      const TGeoBox& box = zip->Shape()->Box();
      // The zip code's own location stands if all 30 random points of the box miss the shape, as
      // can happen with a thin or ragged cell.
      double lon = zip->Location().Longitude(), lat = zip->Location().Latitude();
      for (int attempt = 0; attempt < 30; ++attempt) {
        const double x = box.Minimum().Longitude() + box.Width() * random.NextDouble();
        const double y = box.Minimum().Latitude() + box.Height() * random.NextDouble();
        // The shape test takes latitude first, hence y before x.
        if (zip->Shape()->IsPointInShape(y, x)) {
          lon = x;
          lat = y;
          break;
        }
      }
      auto account = std::make_unique<TAccount>(QString("A%1").arg(k), 0, 0);
      account->SetLongitude(lon);
      account->SetLatitude(lat);
      hosted.emplace_back(accounts.Add(std::move(account)), zip);
    }
    accounts.SetUpdating(false);
    for (auto& [account, zip] : hosted) {
      account->SetHostZip(zip);
      if (zip->Territory())
        zip->Territory()->AssignAccounts(account);
    }
    fZoom.SetZoom(kWidth, kHeight, TGeoPoint(-80.6, LatitudeToMercator(39.7)),
                  TGeoPoint(-74.7, LatitudeToMercator(42.3)));
  }
};

TSelectionNation& Nation()
{
  static TSelectionNation nation;
  if (!nation.fBuilt)
    nation.Build();
  return nation;
}

// A selection of the nation's map, its one segment visible; none (the
// benchmark skipped) without the cells.
std::unique_ptr<TMapSelection> NationSelection(benchmark::State& state)
{
  TSelectionNation& nation = Nation();
  if (!nation.Ready(state))
    return nullptr;
  auto selection = std::make_unique<TMapSelection>(&nation.fZoom, &nation.fAlignment);
  selection->SetVisibleSegments(std::vector<bool>{true});
  return selection;
}

const QPoint kCentre(kWidth / 2, kHeight / 2);

void SetCircle(TMouseData& mouse, int radius)
{
  mouse.Clear();
  // A circle gesture is the centre click plus a current click on the rim: radius 100 puts the rim
  // at (1060, 540) for the centre (960, 540).
  mouse.AddClick(kCentre);
  mouse.SetCurrentClick(kCentre + QPoint(radius, 0));
}

// The smallest pixel radius whose circle gives at least `count` from the
// counting gesture.
int RadiusFor(TMapSelection& selection, int count, const std::function<int(TMapSelection&, const TMouseData&)>& op)
{
  // Bisection over 1 to 20000, which needs a count that does not fall as the radius grows. The
  // first probe is 10000; if that gives enough, the next is 5000. If no probed radius gives
  // enough, the result is 20000.
  TMouseData mouse;
  int lo = 1, hi = 20000;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    SetCircle(mouse, mid);
    selection.BeginSelection();
    if (op(selection, mouse) < count)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int ZipCircle(TMapSelection& s, const TMouseData& m)
{
  // The flags match those of the timed zip gestures, so the radius found fits what they select.
  s.CircleSelectedZips(m, false, true, false);
  return s.SelectedZips().Count();
}

double Percentile(std::vector<double> values, double p)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank, capped at the last value: for 1,000 steps and p = 0.95, 949.05 + 0.5 is cut to
  // index 949. The sort touches only the by-value copy.
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

using TClock = std::chrono::steady_clock;
double MillisecondsSince(TClock::time_point start)
{
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// A zip circle growing in 200 steps to about 3,000 zip codes, each step
// choosing, committing and taking the accounts. Counters: the median and
// 95th-percentile step.
void BM_GrowingZipCircle(benchmark::State& state)
{
  const std::unique_ptr<TMapSelection> made = NationSelection(state);
  if (!made)
    return;
  TMapSelection& selection = *made;
  const int radius = RadiusFor(selection, 3000, ZipCircle);
  TMouseData mouse;
  std::vector<double> steps;
  for (auto _ : state) {
    // One selection spans all 200 steps, so each step grows from the one before it.
    selection.BeginSelection();
    double total = 0;
    for (int i = 1; i <= 200; ++i) {
      // Multiplying before dividing keeps the integer steps even and ends exactly on radius. With
      // radius 150, step 1 gives 0 and step 2 gives 1.
      SetCircle(mouse, radius * i / 200);
      // The clock starts after the mouse data is set, so a step covers the selection call alone.
      const auto start = TClock::now();
      selection.CircleSelectedZips(mouse, false, true, false);
      const double ms = MillisecondsSince(start);
      steps.push_back(ms);
      total += ms;
    }
    // Manual time is given in seconds, while total is in milliseconds; it covers the whole growth,
    // not one step.
    state.SetIterationTime(total / 1000);
  }
  state.counters["median_ms"] = Percentile(steps, 0.5);
  state.counters["p95_ms"] = Percentile(steps, 0.95);
  state.counters["zips"] = selection.SelectedZips().Count();
  state.counters["accounts"] = double(selection.SelectedAccounts().size());
}
BENCHMARK(BM_GrowingZipCircle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The last step of a 1,000-point zip lasso round about 3,000 zip codes: the
// step before it (999 points) is in place, untimed.
void BM_ZipLassoLastStep(benchmark::State& state)
{
  const std::unique_ptr<TMapSelection> made = NationSelection(state);
  if (!made)
    return;
  TMapSelection& selection = *made;
  const int radius = RadiusFor(selection, 3000, ZipCircle);
  std::vector<QPoint> ring;
  for (int i = 0; i < 1000; ++i) {
    // A wavy ring, as a hand draws it.
    const double angle = 2 * M_PI * i / 1000, r = radius * (1 + 0.04 * std::sin(17 * angle));
    // The wave keeps r within 4% of the radius, 480 to 520 for 500, so the lasso takes in about as
    // many zip codes as the circle.
    ring.push_back(kCentre + QPoint(int(r * std::cos(angle)), int(r * std::sin(angle))));
  }
  TMouseData before, last;
  for (int i = 0; i < 1000; ++i) {
    if (i < 999)
      before.AddClick(ring[std::size_t(i)]);
    last.AddClick(ring[std::size_t(i)]);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The timed call leaves the 1,000-point selection behind, so the 999-point state is put back
    // before each pass.
    selection.BeginSelection();
    selection.PolygonSelectedZips(before, false, true, false);
    state.ResumeTiming();
    selection.PolygonSelectedZips(last, false, true, false);
  }
  state.counters["zips"] = selection.SelectedZips().Count();
  state.counters["accounts"] = double(selection.SelectedAccounts().size());
}
BENCHMARK(BM_ZipLassoLastStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// A territory circle covering about 100 territories, one step.
void BM_CircleSelectTerritories(benchmark::State& state)
{
  const std::unique_ptr<TMapSelection> made = NationSelection(state);
  if (!made)
    return;
  TMapSelection& selection = *made;
  // Here the radius is fitted to the number of territories, not of zip codes.
  const int radius = RadiusFor(selection, 100, [](TMapSelection& s, const TMouseData& m) {
    s.CircleSelectTerritories(m);
    return s.SelectedTerritories().Count();
  });
  TMouseData mouse;
  SetCircle(mouse, radius);
  // No new selection is begun between passes, so each call meets the result of the previous one.
  for (auto _ : state)
    selection.CircleSelectTerritories(mouse);
  state.counters["territories"] = selection.SelectedTerritories().Count();
  state.counters["zips"] = selection.SelectedZips().Count();
}
BENCHMARK(BM_CircleSelectTerritories)->Unit(benchmark::kMillisecond)->UseRealTime();

// One district of 50 territories with its members and highlight.
void BM_SelectSingleDistrict(benchmark::State& state)
{
  const std::unique_ptr<TMapSelection> made = NationSelection(state);
  if (!made)
    return;
  TMapSelection& selection = *made;
  // Index 3 is the district of territories 150 to 199.
  TDistrict* district = Nation().fAlignment.District().District(3);
  for (auto _ : state)
    selection.SelectSingleDistrict(district);
  state.counters["territories"] = selection.SelectedTerritories().Count();
  state.counters["zips"] = selection.SelectedZips().Count();
  state.counters["parts"] = selection.SelectedShape().Count();
}
BENCHMARK(BM_SelectSingleDistrict)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
