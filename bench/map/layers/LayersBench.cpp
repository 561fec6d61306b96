/*
 * Measures ranking and drawing towns, drawing and joining roads, drawing the world's countries,
 * and drawing and hit-testing county outlines. Towns come from a CSV file and also seed the
 * generated roads; country and county outlines come from shapefiles and pass through one
 * conversion into stored parts. Vertical positions are Mercator values throughout, while
 * longitudes stay in degrees. The towns, the drawn roads and the counties are each built on first
 * use and kept for the whole run. A case whose data is absent reports an error and returns before
 * its timed loop.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/common/BenchSupport.h"
#include "geometry/Projection.h"
#include "geometry/GeoPart.h"
#include "geometry/Shapefile.h"
#include "geometry/ShapefileRecords.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/Random.h"

namespace {

// The towns of the United States: name, population, latitude, longitude.
struct TTownRow {
  QString fName;
  int fPopulation;
  double fLatitude, fLongitude;
};

// Splits one CSV line with double-quoted fields.
QStringList CsvFields(const QString& line)
{
  // Reads character by character, with one flag telling whether a comma ends the field or belongs
  // to it. The line "a ""b"", c",5 gives two fields: a "b", c and 5.
  QStringList fields;
  QString field;
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one quote character. This test must come before
      // the one for a closing quote, and the extra step skips the second character of the pair.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so it is added here. An empty line therefore gives one
  // empty field, not none.
  fields << field;
  return fields;
}

// The file is read once, on the first call. A file that can't be opened gives an empty list, which
// is kept too, so callers check the size instead of expecting an exception.
const std::vector<TTownRow>& UsTowns()
{
  static const std::vector<TTownRow> rows = [] {
    std::vector<TTownRow> r;
    QFile f(SharedData("cities-geonames/us_cities.csv"));
    if (!f.open(QIODevice::ReadOnly))
      return r;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    // The first line is read and dropped, so it never becomes a town.
    in.readLine();
    while (!in.atEnd()) {
      const QStringList c = CsvFields(in.readLine());
      // A line with any other number of fields is left out. Text that isn't a number becomes 0 in
      // the conversions and doesn't drop the row.
      if (c.size() == 8)
        r.push_back({c[1], c[5].toInt(), c[6].toDouble(), c[7].toDouble()});
    }
    return r;
  }();
  return rows;
}

// The towns in a list, the larger font from 100,000 people.
void FillTowns(TCityList& list, const std::vector<TTownRow>& rows)
{
  list.BeginUpdate();
  for (const TTownRow& row : rows) {
    auto town = std::make_unique<TCity>();
    town->Name = row.fName;
    town->Population = row.fPopulation;
    // The list holds Mercator latitudes, while the rows keep the plain ones; a view compared with
    // the towns must convert its own latitude as well.
    town->Latitude = LatitudeToMercator(row.fLatitude);
    town->Longitude = row.fLongitude;
    list.Add(std::move(town));
  }
  list.EndUpdate();
  list.SetPopulationThreshold(100000);
}

void BM_TownRanking(benchmark::State& state)
{
  const std::vector<TTownRow>& rows = UsTowns();
  // The exact count is required, so that a shortened or different file can't produce figures that
  // look comparable.
  if (rows.size() != 16677) {
    state.SkipWithError("cities-geonames not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  for (auto _ : state) {
    // The list is built afresh with the clock stopped, so every iteration ranks towns that have
    // not been ranked before.
    state.PauseTiming();
    TCityList list;
    FillTowns(list, rows);
    int reports = 0;
    // The callback is set for the measured call too, so the time includes the cost of reporting
    // progress.
    list.SetOnCityProgress([&](const void*, const QString&, double) { ++reports; });
    state.ResumeTiming();
    list.CalculateVisibility();
    benchmark::DoNotOptimize(list.GetCity(0, tiAppearance));
    state.counters["towns"] = double(list.Count());
    state.counters["reports"] = reports;
  }
}
BENCHMARK(BM_TownRanking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 500,000 short road pieces scattered round the towns (as many round every
// town), 2 to 8 points each, a few hundred metres long: dense where towns are.
struct TRoadWorld {
  // The layer is given this zoom's address, so the zoom is declared first and outlives it.
  TMapZoom zoom;
  std::unique_ptr<TRoadsLayer> layer;
  TGeoBox densest;  // the 1920 x 1080 view at 300 pixels per degree holding most pieces
};

constexpr int kPieces = 500000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr double kViewPPD = 300;

// The world is made on the heap and only its pointer is moved into the static, so the zoom stays
// at the address the layer was given. Without towns the layer is returned empty, and DrawRoads
// recognises that by the count.
TRoadWorld& Roads()
{
  static const std::unique_ptr<TRoadWorld> world = [] {
    auto built = std::make_unique<TRoadWorld>();
    TRoadWorld& w = *built;
    const std::vector<TTownRow>& towns = UsTowns();
    w.layer = std::make_unique<TRoadsLayer>("Streets", &w.zoom);
    w.layer->SetColor(RGBColor(120, 90, 40));
    if (towns.empty())
      return built;
    TRandomSource random(42);
    for (int i = 0; i < kPieces; ++i) {
      // Going round the towns spreads the pieces evenly: with 16,677 towns, the first 16,367 get
      // 30 pieces and the rest 29.
      const TTownRow& town = towns[std::size_t(i) % towns.size()];
      auto road = std::make_unique<TRoad>("Road " + QString::number(i % 5000));
      double lat = LatitudeToMercator(town.fLatitude) + (random.NextDouble() - 0.5) * 0.4;
      double lon = town.fLongitude + (random.NextDouble() - 0.5) * 0.4;
      const int points = 2 + int(random.NextInt(7));
      // One heading is drawn per road, and every step strays from it by at most half a radian for
      // draws between 0 and 1. The pieces therefore wander onward like streets instead of curling
      // up in place.
      const double angle = random.NextDouble() * 6.283185307179586;
      for (int p = 0; p < points; ++p) {
        road->Add(TGeoVertex{lon, lat});
        const double step = 0.001 + random.NextDouble() * 0.002;
        lon += std::cos(angle + (random.NextDouble() - 0.5)) * step;
        lat += std::sin(angle + (random.NextDouble() - 0.5)) * step;
      }
      w.layer->Add(std::move(road));
    }
    w.layer->SortRoads();

    // The densest view: counts of piece boxes on a grid of 0.1 degree, summed
    // over windows of the view's size.
    const double cell = 0.1;
    // The grid has 3600 x 1200 cells and covers Mercator heights from -10 to 110. Pieces centred
    // beyond it are not counted.
    const double west = -180, south = -10;
    const int cols = int(360 / cell), rows = int(120 / cell);
    std::vector<int> grid(std::size_t(cols * rows));
    for (int i = 0; i < w.layer->Count(); ++i) {
      // A piece counts in the single cell that holds the centre of its box, so the totals are a
      // close estimate of what a view holds, not an exact count.
      const TGeoPoint c = w.layer->GetRoad(i).Box().Center();
      const int x = int((c.Longitude() - west) / cell), y = int((c.Latitude() - south) / cell);
      if (x >= 0 && y >= 0 && x < cols && y < rows)
        ++grid[std::size_t(y * cols + x)];
    }
    // 1920 pixels at 300 per degree are 6.4 degrees, or 64 cells; 1080 pixels are 3.6 degrees, or
    // 36 cells.
    const int wx = int(kViewWidth / kViewPPD / cell), wy = int(kViewHeight / kViewPPD / cell);
    // A table of running sums: at(x, y) holds the pieces in all cells west of column x and south
    // of row y. The extra row and column stay zero, so the first cells need no special case.
    std::vector<long> sum(std::size_t((cols + 1) * (rows + 1)));
    auto at = [&](int x, int y) -> long& { return sum[std::size_t(y * (cols + 1) + x)]; };
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        at(x + 1, y + 1) = grid[std::size_t(y * cols + x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
    long best = -1;
    int bx = 0, by = 0;
    for (int y = 0; y + wy <= rows; ++y)
      for (int x = 0; x + wx <= cols; ++x) {
        // Four look-ups give the count of a window of any size: the whole corner, less the strips
        // to the west and to the south, plus the part taken away twice. For the window at (0, 0)
        // only at(64, 36) is not zero by construction.
        const long n = at(x + wx, y + wy) - at(x, y + wy) - at(x + wx, y) + at(x, y);
        // Starting from -1 accepts the first window even if it is empty. On a tie the earlier
        // window stays, which is the southernmost and then the westernmost.
        if (n > best) {
          best = n;
          bx = x;
          by = y;
        }
      }
    // Turns the cell indexes back into coordinates: column 900 starts at longitude -90.
    w.densest.Add(west + bx * cell, south + by * cell);
    w.densest.Add(west + bx * cell + kViewWidth / kViewPPD, south + by * cell + kViewHeight / kViewPPD);
    return built;
  }();
  return *world;
}

// Takes the view's north-west corner and works out the other edges from the picture size and the
// scale, so that the zoom and the corner passed to Draw agree.
void DrawRoads(benchmark::State& state, double left, double top)
{
  TRoadWorld& w = Roads();
  // Roads are only made from towns, so a layer without its full count means that the town file was
  // not found.
  if (w.layer->Count() != kPieces) {
    state.SkipWithError("cities-geonames not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  TGeoBox box;
  box.Add(left, top - kViewHeight / kViewPPD);
  box.Add(left + kViewWidth / kViewPPD, top);
  w.zoom.ZoomBoxAtPPD(box, kViewPPD);
  QImage picture = NewLayerPicture(kViewWidth, kViewHeight);
  for (auto _ : state) {
    w.layer->Draw(picture, left, top);
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.counters["pieces"] = w.layer->Count();
  state.counters["pieces_in_view"] = w.layer->DrawnCount();
  state.counters["width"] = w.layer->LineWidth(kViewPPD);
}

void BM_RoadsDrawDensestView(benchmark::State& state)
{
  // Without towns nothing was added to this box. Its edges are then passed on but not used,
  // because DrawRoads returns first.
  const TGeoBox& d = Roads().densest;
  DrawRoads(state, d.Minimum().Longitude(), d.Maximum().Latitude());
}
BENCHMARK(BM_RoadsDrawDensestView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoadsDrawWestOfEveryRoad(benchmark::State& state)
{
  // The view runs from longitude -179 to -172.6. Its height is taken at 40 degrees north, a
  // latitude where the country has roads, so longitude is what sets this view apart.
  DrawRoads(state, -179, LatitudeToMercator(40));
}
BENCHMARK(BM_RoadsDrawWestOfEveryRoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RoadsDrawEastOfEveryRoad(benchmark::State& state)
{
  // The counterpart at the other end, from longitude -60 to -53.6.
  DrawRoads(state, -60, LatitudeToMercator(40));
}
BENCHMARK(BM_RoadsDrawEastOfEveryRoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 100,000 pieces of 1,000 roads, each road 100 pieces end to end in random
// order: every join restarts the scan of its name.
void BM_RoadsSimplify(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    // No zoom is given, as this layer is only sorted and joined and never drawn.
    TRoadsLayer layer("Highways", nullptr);
    // Seeding inside the loop gives every iteration the same shuffled order.
    TRandomSource random(7);
    for (int name = 0; name < 1000; ++name) {
      std::vector<int> pieces(100);
      for (int i = 0; i < 100; ++i)
        pieces[std::size_t(i)] = i;
      // A Fisher-Yates shuffle: each place from the end takes one of the pieces not yet placed,
      // itself included, hence the i + 1.
      for (int i = 99; i > 0; --i)
        std::swap(pieces[std::size_t(i)], pieces[std::size_t(random.NextInt(i + 1))]);
      for (int i : pieces) {
        auto road = std::make_unique<TRoad>("Route " + QString::number(name));
        const double lat = 30 + name * 0.01;
        road->Add(TGeoVertex{-100 + i * 0.01, lat});
        road->Add(TGeoVertex{-100 + i * 0.01 + 0.005, lat + 0.001});
        // The end uses the same expression as the start of piece i + 1, so neighbouring pieces
        // meet at exactly equal coordinates. Piece 3 ends at -100 + 4 * 0.01, which is where piece
        // 4 begins.
        road->Add(TGeoVertex{-100 + (i + 1) * 0.01, lat});
        layer.Add(std::move(road));
      }
    }
    // Sorting comes after the last piece and before the clock starts again, so only the joining is
    // timed.
    layer.SortRoads();
    state.ResumeTiming();
    layer.Simplify();
    // Starts from 100,000; 1,000 would mean that the pieces of every name became one road.
    state.counters["roads_left"] = layer.Count();
  }
}
// No budget limit: a guard against a quadratic join scan, set no limit.
BENCHMARK(BM_RoadsSimplify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The outline of a shapefile record as stored parts.
std::unique_ptr<TGeoShape> OutlineOf(const TSHPShape& record)
{
  // Parts and points keep the order of the record. Only the latitude is converted, to match the
  // Mercator heights of the views.
  auto shape = std::make_unique<TGeoShape>();
  for (int p = 0; p < record.Count(); ++p) {
    auto part = std::make_unique<TGeoPart>();
    for (const TSHPPoint& point : record.Part(p)->Points())
      part->AddPoint(point.x(), LatitudeToMercator(point.y()));
    shape->Add(std::move(part));
  }
  return shape;
}

// The towns of the United States ranked, drawn over the north-east at 100
// pixels per degree.
void BM_TownsDraw(benchmark::State& state)
{
  const std::vector<TTownRow>& rows = UsTowns();
  if (rows.size() != 16677) {
    state.SkipWithError("cities-geonames not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  TMapZoom zoom;
  TCitiesLayer layer(&zoom);
  // Filling, ranking and sorting all happen before the loop, so the drawing works on a finished
  // list and none of this is timed.
  FillTowns(layer.CityList(), rows);
  layer.CityList().CalculateVisibility();
  layer.CityList().Sort();
  const double left = -80, top = LatitudeToMercator(44);
  TGeoBox box;
  // The divisor is written as 100.0 because the sizes are integers: the view is 10.8 high and 19.2
  // wide, where integer division would give 10 and 19.
  box.Add(left, top - kViewHeight / 100.0);
  box.Add(left + kViewWidth / 100.0, top);
  zoom.ZoomBoxAtPPD(box, 100);
  QImage picture = NewLayerPicture(kViewWidth, kViewHeight);
  for (auto _ : state) {
    layer.Draw(picture, left, top);
    benchmark::DoNotOptimize(picture.constBits());
  }
  int shown = 0;
  // Comes to (100 - 10) / 2.5 + 10 = 46 for the scale of 100 used here, so a town counts as shown
  // when its AppearsAt is below 46 and it lies in the view. Another scale above needs the same
  // change here.
  const double d = (100 - 10) / 2.5 + 10;
  for (int i = 0; i < layer.CityList().Count(); ++i) {
    const TCity* t = layer.CityList().GetCity(i, tiAppearance);
    shown += d > t->AppearsAt && box.PointInBox(t->Longitude, t->Latitude);
  }
  state.counters["towns_shown"] = shown;
}
// No budget limit: no limit was set for drawing towns; their ranking has one.
BENCHMARK(BM_TownsDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The world of the 1:110m countries over the Atlantic at 10 and 40 pixels
// per degree.
void BM_WorldDraw(benchmark::State& state)
{
  TSHP shp;
  shp.LoadFromFile(FixtureData("world/naturalearth_lowres.shp"), 3, 2);
  // No shapes at all is taken as a missing file, so the layer is not set up for nothing.
  if (shp.Count() == 0) {
    state.SkipWithError("world fixture not found");
    return;
  }
  TMapZoom zoom;
  TWorldLayer world(&zoom);
  world.SetSeaColor(RGBColor(170, 200, 230));
  world.SetWorldColor(RGBColor(230, 225, 210));
  world.SetBoundaryColor(RGBColor(120, 120, 120));
  world.BeginUpdate();
  for (int i = 0; i < shp.Count(); ++i) {
    auto country = std::make_unique<TCountryShape>(shp.Shape(i)->Name());
    country->SetShape(OutlineOf(*shp.Shape(i)));
    world.Add(std::move(country));
  }
  world.EndUpdate();
  // At 10 pixels per degree the view is 192 wide and 108 high, at 40 it is 48 by 27; both share
  // the north-west corner.
  const double ppd = double(state.range(0));
  const double left = -60, top = LatitudeToMercator(60);
  TGeoBox box;
  box.Add(left, top - kViewHeight / ppd);
  box.Add(left + kViewWidth / ppd, top);
  zoom.ZoomBoxAtPPD(box, ppd);
  QImage picture = NewLayerPicture(kViewWidth, kViewHeight);
  for (auto _ : state) {
    world.Draw(picture, left, top);
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.counters["countries"] = world.Count();
}
// No budget limit: no limit was set for the world layer.
BENCHMARK(BM_WorldDraw)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counties of the United States as a static layer: the whole country,
// and hit tests over it.
struct TCountyLayer {
  TMapZoom zoom;
  std::unique_ptr<TStaticLayer> layer;
  std::int64_t points = 0;
};

// Built once on the heap, as the layer is given the address of the zoom beside it. A file without
// shapes leaves an empty layer, which both benchmarks check for.
TCountyLayer& Counties()
{
  static const std::unique_ptr<TCountyLayer> counties = [] {
    auto c = std::make_unique<TCountyLayer>();
    c->layer = std::make_unique<TStaticLayer>(&c->zoom);
    TSHP shp;
    shp.LoadFromFile(SharedData("us-counties-2017/us_counties.shp"), 0, 3);
    for (int i = 0; i < shp.Count(); ++i) {
      auto element = std::make_unique<TStaticElement>();
      element->SetName(shp.Shape(i)->Name());
      auto outline = OutlineOf(*shp.Shape(i));
      // The points are counted on the converted outline, across all its parts, for the figure
      // reported with the drawing.
      for (int p = 0; p < outline->Count(); ++p)
        c->points += outline->Part(p).PointCount();
      element->Shape().Copy(*outline);
      c->layer->Add(std::move(element));
    }
    c->layer->SortElements();
    // The drawing benchmark runs at 30 pixels per degree, between the 5 set here and the 60 set
    // below; moving either past 30 could change what it measures.
    c->layer->SetAppearAt(5);
    c->layer->SetLineWidth(3);
    c->layer->SetShowFullWidthAt(60);
    c->layer->SetColor(RGBColor(128, 128, 128));
    return c;
  }();
  return *counties;
}

// The county outlines only (a static layer draws no fill).
void BM_StaticLayerCountyOutlinesDraw(benchmark::State& state)
{
  TCountyLayer& c = Counties();
  if (c.layer->Count() == 0) {
    state.SkipWithError("us-counties-2017 not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  // At this scale the picture covers 64 degrees of longitude, from -125 to -61.
  const double ppd = 30, left = -125, top = LatitudeToMercator(50);
  TGeoBox box;
  box.Add(left, top - kViewHeight / ppd);
  box.Add(left + kViewWidth / ppd, top);
  c.zoom.ZoomBoxAtPPD(box, ppd);
  QImage picture = NewLayerPicture(kViewWidth, kViewHeight);
  for (auto _ : state) {
    c.layer->Draw(picture, left, top);
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.counters["elements"] = c.layer->Count();
  state.counters["points"] = double(c.points);
}
// No budget limit: no limit was set for a static layer's drawing.
BENCHMARK(BM_StaticLayerCountyOutlinesDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StaticLayerHitTest(benchmark::State& state)
{
  TCountyLayer& c = Counties();
  if (c.layer->Count() == 0) {
    state.SkipWithError("us-counties-2017 not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  TRandomSource random(3);
  // The points are made before the loop, so neither the random numbers nor the Mercator conversion
  // is timed. They fall between longitudes -120 and -75 and latitudes 30 and 47 for draws from 0
  // to 1.
  std::vector<TGeoPoint> points;
  for (int i = 0; i < 256; ++i)
    points.emplace_back(-120 + random.NextDouble() * 45, LatitudeToMercator(30 + random.NextDouble() * 17));
  std::size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    // The comparison adds 1 for a point on an element and 0 for a miss, and the points are reused
    // in turn after 256. With 192 hits in 256 iterations the reported rate is 0.75.
    hits += c.layer->ItemAtPoint(points[i++ % points.size()]) != nullptr;
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
// No budget limit: no limit was set for the static-layer hit test.
BENCHMARK(BM_StaticLayerHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

// The BENCHMARK macros register their cases before main starts, but the bodies run only inside
// RunBenchmarks, so the application object exists by the time one of them needs a font.
int main(int argc, char** argv)
{
  EnsureApplication();  // fonts for the towns and labels
  return RunBenchmarks(argc, argv);
}
