#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <malloc.h>
#include <optional>
#include <tbb/global_control.h>

#include "GridGeography.h"
#include "VoronoiGeography.h"
#include "model/BaseGeography.h"
#include "model/BaseGeographyFile.h"
#include "support/DataRoot.h"
#include "support/Streams.h"

namespace {

// 40,000 units of 201 points: about 8 M points, a national geography.
const QByteArray& NationalImage()
{
  static const QByteArray image = [] {
    TBaseGeography header;
    header.SetCountry("US");
    header.SetShapeTypeID("ZIP");
    return WriteBaseGeography(header, MakeGrid(200, 50));
  }();
  return image;
}

// Argument: the most threads the rings are built on (0: all cores).
void BM_ReadNationalBaseGeography(benchmark::State& state)
{
  const QByteArray& image = NationalImage();
  std::optional<tbb::global_control> limit;
  if (state.range(0) > 0)
    limit.emplace(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
  for (auto _ : state) {
    TBaseGeography header;
    auto units = ReadBaseGeography(image, header, true, 4, 0);
    benchmark::DoNotOptimize(units.fUnits.data());
  }
  state.counters["MB"] = double(image.size()) / 1e6;
}
// Budget: the limit is on all cores (0); one and two threads are figures.
BENCHMARK(BM_ReadNationalBaseGeography)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteNationalBaseGeography(benchmark::State& state)
{
  const auto units = MakeGrid(200, 50);
  TBaseGeography header;
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteBaseGeography(header, units).size());
}
// No budget limit: no limit was set for writing a base geography.
BENCHMARK(BM_WriteNationalBaseGeography)->Unit(benchmark::kMillisecond)->Iterations(3);

// The catalogue's scan of 50 installed files of 4 MB reads their headers only.
void BM_CatalogueScan50Files(benchmark::State& state)
{
  QTemporaryDir dir;
  SetDataRoot(dir.filePath("root"));  // the settings stay out of the user's folders
  const QByteArray& image = NationalImage();
  for (int i = 0; i < 50; ++i) {
    TBaseGeography header;
    header.SetCountry(QString("Country %1").arg(i % 5));
    header.SetShapeTypeID(QString("TYPE%1").arg(i % 3));
    header.SetFileVersion(i);
    QByteArray head;
    TBinaryWriter w(head);
    header.WriteHeader(w, 40000);
    QDir().mkpath(dir.filePath(header.Country()));
    QFile f(dir.filePath(header.Country() + QString("/g%1.vbf").arg(i)));
    if (!f.open(QIODevice::WriteOnly))
      state.SkipWithError("cannot write the files");
    f.write(head);
    f.write(image.mid(head.size(), 4 * 1024 * 1024));
  }
  for (auto _ : state) {
    TBaseGeographyList list(false, dir.path());
    benchmark::DoNotOptimize(list.Count());
  }
  SetDataRoot(QString());
}
// No budget limit: no limit was set for the catalogue scan.
BENCHMARK(BM_CatalogueScan50Files)->Unit(benchmark::kMillisecond);

// Bytes the heap holds in use: small blocks in every arena and the blocks of
// their own mappings (large arrays), allocator headers and slack included.
std::size_t HeapInUse()
{
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The heap an alignment retains once the 37,396 national cells are loaded
// from their base-geography file as the program loads a geography, per
// vertex and per unit. Points and segment lengths take 24 bytes a vertex;
// the rest, per unit, is overhead. Target: at most 100 bytes a vertex.
void BM_NationalGeographyRetainedHeap(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  std::size_t bytes = 0;
  std::int64_t units = 0, vertices = 0;
  for (auto _ : state) {
    auto alignment = std::make_unique<TSalesForceAlignment>();
    const std::size_t before = HeapInUse();
    LoadVoronoiAlignment(*alignment);
    const std::size_t after = HeapInUse();
    bytes = after - before;
    units = alignment->Zipcode().Count();
    vertices = 0;
    for (std::int32_t i = 0; i < units; ++i)
      if (const TGeoShape* shape = alignment->Zipcode().Zipcode(i)->Shape())
        for (int p = 0; p < shape->Count(); ++p)
          vertices += shape->Part(p).PointCount();
    state.PauseTiming();
    alignment.reset();
    state.ResumeTiming();
  }
  if (units == 0 || vertices == 0) {
    state.SkipWithError("no units loaded");
    return;
  }
  state.counters["units"] = double(units);
  state.counters["vertices"] = double(vertices);
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["bytes_per_vertex"] = double(bytes) / double(vertices);
  state.counters["bytes_per_unit"] = double(bytes) / double(units);
  state.counters["overhead_per_unit"] = (double(bytes) - 24.0 * double(vertices)) / double(units);
}
BENCHMARK(BM_NationalGeographyRetainedHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

// The resident memory of the process, in bytes: all of it, and the part
// that maps files (code and data of the libraries).
struct TResident {
  std::size_t fAll = 0, fFiles = 0;
};

TResident ResidentBytes()
{
  TResident out;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return out;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 2)
      continue;
    if (f[0] == "VmRSS:")
      out.fAll = std::size_t(f[1].toULongLong()) * 1024;
    else if (f[0] == "RssFile:")
      out.fFiles = std::size_t(f[1].toULongLong()) * 1024;
  }
  return out;
}

constexpr const char* kRssChildFile = "TERIVANE_BENCH_RSS_FILE";

// The same load as the system sees it: the growth of the resident memory of
// a fresh process (a child run of this benchmark), so that no earlier work
// of this run lends it pages or has moved the allocator's thresholds.
// Allocator slack, arenas, worker threads and pages touched by the load
// count too. Target: at most 100 bytes a vertex.
void BM_NationalGeographyRetainedRss(benchmark::State& state)
{
  const QByteArray childFile = qgetenv(kRssChildFile);
  if (!childFile.isEmpty()) {
    // The child: one load, measured.
    for (auto _ : state) {
      TSalesForceAlignment alignment;
      TBaseGeography entry;
      entry.SetFileName(QString::fromLocal8Bit(childFile));
      const TResident before = ResidentBytes();
      alignment.LoadBaseGeography(entry);
      const TResident after = ResidentBytes();
      std::int64_t vertices = 0;
      for (std::int32_t i = 0; i < alignment.Zipcode().Count(); ++i)
        if (const TGeoShape* shape = alignment.Zipcode().Zipcode(i)->Shape())
          for (int p = 0; p < shape->Count(); ++p)
            vertices += shape->Part(p).PointCount();
      const double grown = after.fAll > before.fAll ? double(after.fAll - before.fAll) : 0.0;
      state.counters["MB"] = grown / 1e6;
      state.counters["file_MB"] = (double(after.fFiles) - double(before.fFiles)) / 1e6;
      state.counters["rss_bytes_per_vertex"] = vertices > 0 ? grown / double(vertices) : 0.0;
    }
    return;
  }
  if (!VoronoiReady(state))
    return;
  double perVertex = 0, megabytes = 0, fileMegabytes = 0;
  for (auto _ : state) {
    qputenv(kRssChildFile, Voronoi().fFileName.toLocal8Bit());
    QProcess child;
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--benchmark_filter=^BM_NationalGeographyRetainedRss"),
                 QStringLiteral("--benchmark_format=json")});
    const bool done = child.waitForFinished(300000);
    qunsetenv(kRssChildFile);
    const QJsonArray runs = QJsonDocument::fromJson(child.readAllStandardOutput()).object().value("benchmarks").toArray();
    if (!done || child.exitCode() != 0 || runs.isEmpty()) {
      state.SkipWithError("the child run failed");
      return;
    }
    const QJsonObject run = runs.first().toObject();
    perVertex = std::max(perVertex, run.value("rss_bytes_per_vertex").toDouble());
    megabytes = std::max(megabytes, run.value("MB").toDouble());
    fileMegabytes = std::max(fileMegabytes, run.value("file_MB").toDouble());
  }
  state.counters["MB"] = megabytes;
  state.counters["file_MB"] = fileMegabytes;
  state.counters["rss_bytes_per_vertex"] = perVertex;
}
BENCHMARK(BM_NationalGeographyRetainedRss)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
