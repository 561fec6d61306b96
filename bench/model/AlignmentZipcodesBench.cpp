#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <random>
#include <sys/resource.h>

#include "GridGeography.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeographyFile.h"

namespace {

const char* kVoronoi = "/work/shared/data/us-zip-voronoi/us_zip_voronoi.shp";

double MaxResidentMB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

bool WriteFile(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The national zip-code cells as a base file, neighbours by shared edges.
struct TVoronoiFile {
  QTemporaryDir fDir;
  QString fFileName;
  QString fError;

  TVoronoiFile()
  {
    try {
      TSHP shp;
      shp.LoadFromFile(kVoronoi, 0, 1);
      shp.CalculateAdjacents();
      std::vector<std::unique_ptr<TZipcode>> units;
      for (int i = 0; i < shp.Count(); ++i) {
        const TSHPShape* s = shp.Shape(i);
        auto z = std::make_unique<TZipcode>(s->ID(), 0, 0);
        z->SetName(s->Name());
        z->SetIndex(i);
        z->Location() = TGeoPoint(s->Center().x(), LatitudeToMercator(s->Center().y()));
        for (int p = 0; p < s->Count(); ++p) {
          auto part = std::make_unique<TGeoPart>();
          part->SetCapacity(s->Part(p)->PointCount());
          for (const TSHPPoint& pt : s->Part(p)->Points())
            part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
          z->EnsureShape().Add(std::move(part));
        }
        units.push_back(std::move(z));
      }
      QHash<const TSHPShape*, int> position;
      for (int i = 0; i < shp.Count(); ++i)
        position.insert(shp.Shape(i), i);
      for (int i = 0; i < shp.Count(); ++i)
        for (const TSHPShape* n : shp.Shape(i)->Adjacent())
          if (position.contains(n) && !units[std::size_t(i)]->Neighbors().Contains(units[std::size_t(position[n])].get()))
            units[std::size_t(i)]->Neighbors().Add(units[std::size_t(position[n])].get(), 0);
      TBaseGeography header;
      header.SetCountry("United States");
      header.SetShapeTypeID("ZIPVORONOI");
      header.SetShapeNamePlural("Zip Codes");
      fFileName = fDir.filePath("zip.gbf");
      if (!WriteFile(fFileName, WriteBaseGeography(header, units)))
        fError = "cannot write the base file";
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }
};

const TVoronoiFile& Voronoi()
{
  static const TVoronoiFile file;
  return file;
}

bool VoronoiReady(benchmark::State& state)
{
  if (Voronoi().fError.isEmpty())
    return true;
  state.SkipWithError(Voronoi().fError.toStdString().c_str());
  return false;
}

TAlignmentZipcodes& LoadedVoronoi()
{
  static TAlignmentZipcodes set;
  if (set.Count() == 0) {
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    set.LoadBaseFile(entry, true);
  }
  return set;
}

// Random units' locations.
std::vector<TGeoPoint> RandomLocations(const TAlignmentZipcodes& set, std::uint32_t seed)
{
  std::mt19937 random(seed);
  std::vector<TGeoPoint> points;
  for (int i = 0; i < 1024; ++i)
    points.push_back(set.Zipcode(std::int32_t(random() % std::uint32_t(set.Count())))->Location());
  return points;
}

struct TNationalFile {
  QTemporaryDir fDir;
  QString fFileName;
  TNationalFile()
  {
    TBaseGeography header;
    header.SetCountry("US");
    header.SetShapeTypeID("ZIP");
    fFileName = fDir.filePath("national.gbf");
    WriteFile(fFileName, WriteBaseGeography(header, MakeGrid(200, 50)));
  }
};

void LoadBench(benchmark::State& state, const QString& fileName)
{
  TBaseGeography entry;
  entry.SetFileName(fileName);
  std::int32_t count = 0;
  for (auto _ : state) {
    TAlignmentZipcodes set;
    set.LoadBaseFile(entry, true);
    count = set.Count();
    benchmark::DoNotOptimize(count);
  }
  state.counters["units"] = count;
  state.counters["maxRSS_MB"] = MaxResidentMB();
}

void BM_LoadVoronoiZipcodes(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  LoadBench(state, Voronoi().fFileName);
}
BENCHMARK(BM_LoadVoronoiZipcodes)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadNationalGrid8MPoints(benchmark::State& state)
{
  static const TNationalFile file;
  LoadBench(state, file.fFileName);
}
BENCHMARK(BM_LoadNationalGrid8MPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

// One brush move over dense city cells: form 6 with a radius of about two
// miles, centred on random cells' locations.
void BM_BrushSearch(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& set = LoadedVoronoi();
  const std::vector<TGeoPoint> centres = RandomLocations(set, 5);
  const TZipcodeSet scope;
  TZipcodeSet result;
  std::size_t i = 0;
  double hits = 0;
  for (auto _ : state) {
    set.FindSelected(centres[i++ % centres.size()], 0.03, scope, false, true, result);
    hits += result.Count();
  }
  state.counters["hits"] = hits / double(state.iterations());
}
BENCHMARK(BM_BrushSearch)->Unit(benchmark::kMicrosecond);

void BM_FindByPoint(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TAlignmentZipcodes& set = LoadedVoronoi();
  const std::vector<TGeoPoint> points = RandomLocations(set, 9);
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(set.Find(points[i++ % points.size()], 0));
}
BENCHMARK(BM_FindByPoint)->Unit(benchmark::kMicrosecond);

}  // namespace
