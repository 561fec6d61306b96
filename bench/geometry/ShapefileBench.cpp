// Loading and neighbour search on national-size shapefiles: the US county
// file and a generated grid of 40,000 polygons with 10 million vertices.
#include "geometry/Shapefile.h"
#include "bench/common/BenchSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kGrid = 200;        // 200 x 200 cells
constexpr int kSideSteps = 62;    // 4 x 62 + 1 = 249 points per ring

void PutBig(QByteArray& out, qint32 v) {
  char b[4];
  qToBigEndian(v, b);
  out.append(b, 4);
}
void PutLittle(QByteArray& out, qint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}
void PutDouble(QByteArray& out, double v) {
  char b[8];
  qToLittleEndian(v, b);
  out.append(b, 8);
}

// Shared corner and side coordinates are computed the same way for both
// neighbours, so their vertices agree bit for bit.
double Coord(double origin, int cell, int step) {
  // The step index is summed as an integer before it is scaled, so the last step of one cell and
  // the first of the next are the same number: 3 * 62 + 62 and 4 * 62 + 0 are both 248. Scaling
  // each cell and step apart could round the two differently.
  return origin + (cell * kSideSteps + step) * (0.1 / kSideSteps);
}

// A clockwise ring around cell (i, j): up the west side, east along the
// north side, down the east side, west along the south side.
std::vector<std::pair<double, double>> CellRing(int i, int j) {
  std::vector<std::pair<double, double>> ring;
  const double x0 = -120, y0 = 30;
  // Each of the four loops stops one step short of its far corner, because the next loop begins
  // there. That gives 4 x 62 different points and no doubled corner; the copy of the first point
  // added at the end closes the ring.
  for (int s = 0; s < kSideSteps; ++s) ring.push_back({Coord(x0, i, 0), Coord(y0, j, s)});
  for (int s = 0; s < kSideSteps; ++s) ring.push_back({Coord(x0, i, s), Coord(y0, j + 1, 0)});
  for (int s = kSideSteps; s > 0; --s) ring.push_back({Coord(x0, i + 1, 0), Coord(y0, j, s)});
  for (int s = kSideSteps; s > 0; --s) ring.push_back({Coord(x0, i, s), Coord(y0, j, 0)});
  ring.push_back(ring.front());
  return ring;
}

// Writes grid.shp and grid.dbf (one ID field) into the folder.
QString WriteGrid(const QString& folder) {
  // The records are gathered first because the file header, written later, must state the total
  // length.
  QByteArray body;
  int record = 0;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const auto ring = CellRing(i, j);
      QByteArray content;
      PutLittle(content, 5);
      double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
      for (const auto& [x, y] : ring) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
      // The box has to be known before the points are written, hence the separate pass over the
      // ring above.
      for (double v : {minX, minY, maxX, maxY}) PutDouble(content, v);
      PutLittle(content, 1);
      PutLittle(content, qint32(ring.size()));
      PutLittle(content, 0);
      for (const auto& [x, y] : ring) {
        PutDouble(content, x);
        PutDouble(content, y);
      }
      PutBig(body, ++record);
      // Lengths are in 16-bit words and leave out the 8 bytes of record number and length. A ring
      // of 249 points takes 48 + 249 * 16 = 4032 bytes, so 2016 is written.
      PutBig(body, qint32(content.size() / 2));
      body += content;
    }
  QByteArray shp;
  PutBig(shp, 9994);
  for (int k = 0; k < 5; ++k) PutBig(shp, 0);
  // The file length, also in 16-bit words, does count the 100-byte header.
  PutBig(shp, qint32((100 + body.size()) / 2));
  PutLittle(shp, 1000);
  PutLittle(shp, 5);
  // These bounds are fixed numbers that fit 200 cells of 0.1 degree from (-120, 30); another kGrid
  // needs other bounds.
  for (double v : {-120.0, 30.0, -100.0, 50.0, 0.0, 0.0, 0.0, 0.0}) PutDouble(shp, v);
  shp += body;

  const int count = kGrid * kGrid;
  QByteArray dbf(32, '\0');
  dbf[0] = 0x03;
  std::memcpy(dbf.data() + 4, &count, 4);
  // Header size: 32 bytes, one field descriptor of 32 and the closing byte make 65. The record
  // size below is the 8-character field plus its leading flag byte.
  dbf[8] = char(65);
  dbf[10] = char(9);
  QByteArray field(32, '\0');
  std::memcpy(field.data(), "ID", 2);
  field[11] = 'C';
  field[16] = 8;
  dbf += field;
  dbf += char(0x0D);
  // Row r belongs to the ring written as record r + 1, so both files must keep the same order. Row
  // 42 is a space and "00000042".
  for (int r = 0; r < count; ++r) dbf += ' ' + QByteArray::number(r).rightJustified(8, '0');
  dbf += char(0x1A);

  const QString shpName = QDir(folder).filePath("grid.shp");
  for (const auto& [name, bytes] : {std::pair{shpName, shp}, std::pair{QDir(folder).filePath("grid.dbf"), dbf}}) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
  }
  return shpName;
}

// Both statics last until the process ends, so the grid is written once, on the first call, and
// its folder outlives every benchmark that reads it.
const QString& GridFile() {
  static QTemporaryDir dir;
  static const QString name = WriteGrid(dir.path());
  return name;
}

QString CountyFile() {
  // The checked-in copy of the shared US county file.
  return FixtureData(QStringLiteral("shapes/us_counties.shp"));
}

// Every iteration loads into a new TSHP, and freeing it at the end of the body is part of the
// measured time.
void Load(benchmark::State& state, const QString& file) {
  ResetPeakRss();
  for (auto _ : state) {
    TSHP shp;
    shp.LoadFromFile(file, 0, 0);
    benchmark::DoNotOptimize(shp.Count());
    state.counters["shapes"] = double(shp.Count());
    state.counters["points"] = double(shp.PointCount());
  }
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void Adjacency(benchmark::State& state, const QString& file) {
  ResetPeakRss();
  TSHP shp;
  shp.LoadFromFile(file, 0, 0);
  // The file is loaded once, outside the loop, so from the second iteration on the call runs on
  // shapes it has already handled.
  for (auto _ : state) {
    shp.CalculateAdjacents();
    benchmark::DoNotOptimize(shp.Count());
  }
  // Two shapes that list each other add two to this sum.
  long links = 0;
  for (int i = 0; i < shp.Count(); ++i) links += shp.Shape(i)->Adjacent().Count();
  state.counters["links"] = double(links);
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_LoadCounties(benchmark::State& state) { Load(state, CountyFile()); }
void BM_LoadGrid40k(benchmark::State& state) { Load(state, GridFile()); }
void BM_AdjacencyCounties(benchmark::State& state) { Adjacency(state, CountyFile()); }
void BM_AdjacencyGrid40k(benchmark::State& state) { Adjacency(state, GridFile()); }

}  // namespace

BENCHMARK(BM_LoadCounties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjacencyCounties)->Unit(benchmark::kMillisecond);
// The fixed count keeps the library from choosing its own number of repetitions for the large
// grid.
BENCHMARK(BM_LoadGrid40k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AdjacencyGrid40k)->Unit(benchmark::kMillisecond)->Iterations(2);
