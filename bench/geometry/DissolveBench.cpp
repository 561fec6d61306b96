#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <chrono>

#include "bench/common/BenchSupport.h"
#include "bench/geometry/DissolveTiming.h"
#include "geometry/Dbf.h"
#include "geometry/GeoShape.h"
#include "tests/geometry/PolygonFileReader.h"

namespace {

constexpr double kLon0 = -100, kStep = 0.01;
const double kLat0 = LatitudeToMercator(35);

// A cell of the lattice whose horizontal sides have h vertices and vertical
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
  const TGrid grid(200, 1, 1); // 160,000 vertices
  for (auto _ : state) {
    auto merged = TGeoShape::Merge(grid.fList);
    if (merged->Count() != 1)
      state.SkipWithError("expected one outline");
    benchmark::DoNotOptimize(merged);
  }
  state.counters["vertices"] = 160000;
}
BENCHMARK(BM_MergeGridOfUnitCells)->Unit(benchmark::kMillisecond);

void BM_MergeGridOf50VertexCells(benchmark::State& state)
{
  const TGrid grid(200, 12, 13); // 40,000 cells of 50 vertices
  for (auto _ : state) {
    auto merged = TGeoShape::Merge(grid.fList);
    if (merged->Count() != 1)
      state.SkipWithError("expected one outline");
    benchmark::DoNotOptimize(merged);
  }
  state.counters["vertices"] = 2000000;
}
// No budget limit: no limit was set for the 2 M-segment merge.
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

// The national zip-code cells and the shapes of the county file, read once.
struct TNationalCells {
  std::vector<std::unique_ptr<TGeoShape>> fZips;
  std::vector<QString> fStates;  // STATEFP of each cell
  std::vector<std::unique_ptr<TGeoShape>> fCounties;
  QString fError;

  TNationalCells()
  {
    const QString zips = SharedData(QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"));
    const QString counties = SharedData(QStringLiteral("us-counties-2017/us_counties.shp"));
    if (!QFileInfo::exists(zips) || !QFileInfo::exists(counties)) {
      fError = QStringLiteral("us-zip-voronoi or us-counties-2017 not found (set TERIVANE_SHARED_DATA)");
      return;
    }
    try {
      fZips = ReadPolygonFile(zips);
      fCounties = ReadPolygonFile(counties);
      TDBFReader dbf(SharedData(QStringLiteral("us-zip-voronoi/us_zip_voronoi.dbf")));
      const int field = dbf.GetFieldIndex(QStringLiteral("STATEFP"));
      // Next reads the record it moves to; the records are the shapes in order.
      for (dbf.First(); dbf.Next();)
        fStates.push_back(dbf.GetString(field));
    } catch (const std::exception& e) {
      fError = QString::fromUtf8(e.what());
    }
    if (fError.isEmpty() && fStates.size() != fZips.size())
      fError = QStringLiteral("the cells' table and shapes differ in length");
  }
};

const TNationalCells* Cells(benchmark::State& state)
{
  static const TNationalCells cells;
  if (!cells.fError.isEmpty()) {
    state.SkipWithError(cells.fError.toStdString().c_str());
    return nullptr;
  }
  return &cells;
}

// The first percent of the 37,396 cells (they are in zip-code order, so a
// part is a compact piece of the nation) dissolved into one outline.
// Target: all of them within 50 ns per vertex.
void BM_NationalDissolveIntoNation(benchmark::State& state)
{
  const TNationalCells* cells = Cells(state);
  if (!cells)
    return;
  const std::size_t n = cells->fZips.size() * std::size_t(state.range(0)) / 100;
  TGeoShapeList list;
  for (std::size_t i = 0; i < n; ++i)
    list.Add(cells->fZips[i].get());
  TimeDissolve(state, list);
}
BENCHMARK(BM_NationalDissolveIntoNation)->Arg(25)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The counties of the county file dissolved into the nation. Target: 4 ms.
void BM_CountiesDissolveIntoNation(benchmark::State& state)
{
  const TNationalCells* cells = Cells(state);
  if (!cells)
    return;
  TGeoShapeList list;
  for (const auto& county : cells->fCounties)
    list.Add(county.get());
  TimeDissolve(state, list);
}
BENCHMARK(BM_CountiesDissolveIntoNation)->UseManualTime()->Unit(benchmark::kMillisecond);

// The national cells dissolved into their states (one dissolve per state,
// the cells grouped by the state of their zip code).
void BM_NationalDissolveIntoStates(benchmark::State& state)
{
  const TNationalCells* cells = Cells(state);
  if (!cells)
    return;
  QHash<QString, int> position;
  std::vector<TGeoShapeList> states;
  for (std::size_t i = 0; i < cells->fZips.size(); ++i) {
    const QString& fp = cells->fStates[i];
    if (!position.contains(fp)) {
      position.insert(fp, int(states.size()));
      states.emplace_back();
    }
    states[std::size_t(position[fp])].Add(cells->fZips[i].get());
  }
  std::vector<std::unique_ptr<TGeoShape>> outlines(states.size());
  double seconds = 0;
  for (auto _ : state) {
    for (auto& outline : outlines)
      outline.reset();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t s = 0; s < states.size(); ++s)
      outlines[s] = TGeoShape::Merge(states[s]);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(t);
    seconds += t;
  }
  std::size_t parts = 0;
  std::int64_t vertices = 0;
  for (std::size_t s = 0; s < states.size(); ++s) {
    parts += outlines[s] ? std::size_t(outlines[s]->Count()) : 0;
    vertices += Vertices(states[s]);
  }
  state.counters["states"] = double(states.size());
  state.counters["outline_parts"] = double(parts);
  state.counters["ns_per_vertex"] =
      seconds * 1e9 / double(std::max<std::int64_t>(1, state.iterations())) / double(std::max<std::int64_t>(1, vertices));
}
BENCHMARK(BM_NationalDissolveIntoStates)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
