#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QHash>
#include <malloc.h>

#include "geometry/Dbf.h"
#include "geometry/GeoShape.h"
#include "tests/geometry/PolygonFileReader.h"

namespace {

constexpr double kLon0 = -100, kStep = 0.01;
const double kLat0 = LatitudeToMercator(35);

// A cell of the lattice whose horizontal sides have h segments and vertical
// sides v, so that neighbours share identical vertices.
std::unique_ptr<TGeoShape> Cell(int i, int j, int h = 1, int v = 1)
{
  auto x = [&](int k) { return kLon0 + double(i * h + k) * (kStep / h); };
  auto y = [&](int k) { return kLat0 + double(j * v + k) * (kStep / v); };
  auto part = std::make_unique<TGeoPart>();
  part->SetCapacity(2 * (h + v) + 1);
  // Clockwise: up the west side, east along the north, down, west along the south.
  for (int k = 0; k < v; ++k)
    part->AddPoint(x(0), y(k));
  for (int k = 0; k < h; ++k)
    part->AddPoint(x(k), y(v));
  for (int k = v; k > 0; --k)
    part->AddPoint(x(h), y(k));
  for (int k = h; k >= 0; --k)
    part->AddPoint(x(k), y(0));
  auto shape = std::make_unique<TGeoShape>();
  shape->Add(std::move(part));
  return shape;
}

struct TGrid {
  std::vector<std::unique_ptr<TGeoShape>> fShapes;
  TGeoShapeList fList;
  TGrid(int n, int h, int v)
  {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        fShapes.push_back(Cell(i, j, h, v));
        fList.Add(fShapes.back().get());
      }
  }
};

void BM_MergeGridOfUnitCells(benchmark::State& state)
{
  const TGrid grid(200, 1, 1); // 160,000 segments
  for (auto _ : state) {
    auto merged = TGeoShape::Merge(grid.fList);
    if (merged->Count() != 1)
      state.SkipWithError("expected one outline");
    benchmark::DoNotOptimize(merged);
  }
  state.counters["segments"] = 160000;
}
BENCHMARK(BM_MergeGridOfUnitCells)->Unit(benchmark::kMillisecond);

void BM_MergeGridOf50VertexCells(benchmark::State& state)
{
  const TGrid grid(200, 12, 13); // 40,000 cells of 50 segments
  for (auto _ : state) {
    auto merged = TGeoShape::Merge(grid.fList);
    if (merged->Count() != 1)
      state.SkipWithError("expected one outline");
    benchmark::DoNotOptimize(merged);
  }
  state.counters["segments"] = 2000000;
}
BENCHMARK(BM_MergeGridOf50VertexCells)->Unit(benchmark::kMillisecond);

// One brush step: a 2,000-segment piece beside a 50,000-segment outline.
struct TBrush {
  TGeoShape fOutline;
  TGeoShape fPiece;
  TBrush()
  {
    // The outline: a 12,500 x 12,500 lattice-step square; the piece: a
    // 500 x 500 square against its east side, on the same lattice.
    auto ring = [](int i0, int j0, int w, int h) {
      auto x = [](int i) { return kLon0 + i * (kStep / 100); };
      auto y = [](int j) { return kLat0 + j * (kStep / 100); };
      auto part = std::make_unique<TGeoPart>();
      for (int k = 0; k < h; ++k)
        part->AddPoint(x(i0), y(j0 + k));
      for (int k = 0; k < w; ++k)
        part->AddPoint(x(i0 + k), y(j0 + h));
      for (int k = h; k > 0; --k)
        part->AddPoint(x(i0 + w), y(j0 + k));
      for (int k = w; k >= 0; --k)
        part->AddPoint(x(i0 + k), y(j0));
      return part;
    };
    fOutline.Add(ring(0, 0, 12500, 12500));
    fPiece.Add(ring(12500, 6000, 500, 500));
  }
};

void BM_BrushMergeShape(benchmark::State& state)
{
  const TBrush brush;
  TGeoShape outline;
  for (auto _ : state) {
    state.PauseTiming();
    outline.Copy(brush.fOutline);
    state.ResumeTiming();
    outline.MergeShape(brush.fPiece);
  }
  if (outline.Count() != 1 || outline.Part(0).LineCount() != 50000 + 2000 - 2 * 500)
    state.SkipWithError("unexpected outline");
}
BENCHMARK(BM_BrushMergeShape)->Unit(benchmark::kMillisecond);

void BM_BrushDeMerge(benchmark::State& state)
{
  const TBrush brush;
  TGeoShape merged;
  merged.Copy(brush.fOutline);
  merged.MergeShape(brush.fPiece);
  TGeoShape outline;
  for (auto _ : state) {
    state.PauseTiming();
    outline.Copy(merged);
    state.ResumeTiming();
    outline.DeMerge(brush.fPiece);
  }
  if (outline.Count() != 1 || outline.Part(0).LineCount() != 50000)
    state.SkipWithError("unexpected outline");
}
BENCHMARK(BM_BrushDeMerge)->Unit(benchmark::kMillisecond);

QString SharedData(const QString& relative)
{
  const QByteArray env = qgetenv("TERIVANE_SHARED_DATA");
  return (env.isEmpty() ? QString(TERIVANE_SHARED_DATA) : QString::fromLocal8Bit(env)) + '/' + relative;
}

// The national zip geography dissolved into its states.
void BM_NationalDissolveIntoStates(benchmark::State& state)
{
  const QString shp = SharedData("us-zip-voronoi/us_zip_voronoi.shp");
  if (!QFileInfo::exists(shp)) {
    state.SkipWithError("us-zip-voronoi not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  const auto zips = ReadPolygonFile(shp);
  TDBFReader dbf(SharedData("us-zip-voronoi/us_zip_voronoi.dbf"));
  const int field = dbf.GetFieldIndex("STATEFP");
  QHash<QString, TGeoShapeList> states;
  std::vector<QString> order;
  int record = 0;
  for (bool ok = dbf.First(); ok && record < int(zips.size()); ok = dbf.Next(), ++record) {
    const QString fp = dbf.GetString(field);
    if (!states.contains(fp))
      order.push_back(fp);
    states[fp].Add(zips[std::size_t(record)].get());
  }
  std::size_t parts = 0;
  for (auto _ : state) {
    parts = 0;
    for (const QString& fp : order) {
      auto outline = TGeoShape::Merge(states[fp]);
      parts += std::size_t(outline->Count());
    }
  }
  state.counters["states"] = double(order.size());
  state.counters["outline_parts"] = double(parts);
}
BENCHMARK(BM_NationalDissolveIntoStates)->Unit(benchmark::kMillisecond);

// Heap bytes per vertex of a loaded shape set of about a million vertices.
void BM_BytesPerVertex(benchmark::State& state)
{
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto grid = std::make_unique<TGrid>(141, 12, 13); // 19,881 cells of 51 points
    const std::size_t after = mallinfo2().uordblks;
    std::size_t vertices = 0;
    for (const auto& s : grid->fShapes)
      vertices += std::size_t(s->Part(0).PointCount());
    state.counters["vertices"] = double(vertices);
    state.counters["bytes_per_vertex"] = double(after - before) / double(vertices);
  }
}
BENCHMARK(BM_BytesPerVertex)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
