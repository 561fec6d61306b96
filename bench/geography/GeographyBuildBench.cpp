/*
 * Times the way from a polygon shapefile to a saved base geography and country outline, over
 * counties, zip-code cells and a generated grid. EndToEnd holds the steps for the two shared data
 * sets, and the grid benchmark repeats them with settings of its own because its shapefile is
 * first written by a Python script. Two further benchmarks time the outline alone and the world
 * layer. Output goes to temporary folders created outside the loops, so each iteration overwrites
 * the files of the one before.
 */
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/common/BenchSupport.h"
#include "geography/GeographyBuild.h"
#include "geometry/Dbf.h"
#include "geometry/GeoShape.h"
#include "geometry/Shapefile.h"
#include "map/layers/WorldLayer.h"
#include "model/AlignmentZipcodes.h"

namespace {

// Turns column names into the field indices the build settings hold, by opening the DBF that lies
// beside the shapefile. The path must end in a four-character extension, which is cut off:
// us_counties.shp becomes us_counties.dbf.
TBaseGeographySettings SettingsFor(const QString& relative, const char* id, const char* name)
{
  TBaseGeographySettings s;
  s.fPolygonFile = SharedData(relative);
  TDBFReader dbf(s.fPolygonFile.chopped(4) + QStringLiteral(".dbf"));
  s.fPolygonID = dbf.GetFieldIndex(QLatin1String(id));
  s.fPolygonName = dbf.GetFieldIndex(QLatin1String(name));
  s.fCountry = QStringLiteral("US");
  s.fDescription = QStringLiteral("Bench");
  s.fCopyright = QStringLiteral("Bench");
  s.fShapeName = QStringLiteral("Unit");
  s.fShapeNamePlural = QStringLiteral("Units");
  s.fShapeTypeID = QStringLiteral("BENCH");
  return s;
}

// Load, build, save, outline and its save.
void EndToEnd(benchmark::State& state, const QString& relative, const char* id, const char* name)
{
  const TBaseGeographySettings s = SettingsFor(relative, id, name);
  QTemporaryDir dir;
  // Reset after the settings are read, so that peak_MB covers the loop and not the preparation.
  ResetPeakRss();
  for (auto _ : state) {
    TBuildReport report;
    // Loading is inside the loop on purpose: each iteration starts from a freshly read source, and
    // nothing a build did to it carries over to the next.
    std::unique_ptr<TSHP> shp = LoadBuildSource(s, {});
    std::unique_ptr<TAlignmentZipcodes> set = CreateBaseGeography(*shp, s, report);
    // SkipWithError does not leave the loop body, so the outline is still built and saved in this
    // iteration before the benchmark stops.
    if (!set->SaveBaseFile(dir.filePath(QStringLiteral("bench.vbf"))))
      state.SkipWithError("cannot save");
    // The outline is taken from the same source object the build was given, so shp has to stay
    // alive until here.
    const std::unique_ptr<TGeoShape> outline = CountryOutlineOf(*shp);
    SaveCountryOutline(dir.filePath(QStringLiteral("bench.cbf")), s.fCountry, *outline);
    state.counters["units"] = set->Count();
  }
  // Read once after the loop, so it is the highest value over all iterations and not an average.
  state.counters["peak_MB"] = PeakRssMB();
}

void BM_CountiesEndToEnd(benchmark::State& state)
{
  EndToEnd(state, QStringLiteral("us-counties-2017/us_counties.shp"), "GEOID", "NAME");
}
BENCHMARK(BM_CountiesEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ZipVoronoiEndToEnd(benchmark::State& state)
{
  EndToEnd(state, QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"), "ZIP", "PLACE");
}
BENCHMARK(BM_ZipVoronoiEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading and merging duplicates happen once before the loop, so the time is that of
// CountryOutlineOf alone. The source is reused, which means every iteration outlines the same
// shapes.
void BM_ZipVoronoiOutline(benchmark::State& state)
{
  const TBaseGeographySettings s =
      SettingsFor(QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"), "ZIP", "PLACE");
  TBuildReport report;
  std::unique_ptr<TSHP> shp = LoadBuildSource(s, {});
  shp->MergeDuplicates(true);
  for (auto _ : state) {
    const std::unique_ptr<TGeoShape> outline = CountryOutlineOf(*shp);
    benchmark::DoNotOptimize(outline->Count());
  }
}
BENCHMARK(BM_ZipVoronoiOutline)->Unit(benchmark::kMillisecond)->Iterations(5);

// The name column is looked up once in front of the loop, while building the layer from the path
// and saving it are both timed.
void BM_WorldCountries50m(benchmark::State& state)
{
  EnsureApplication();  // the label places measure text
  const QString shp = SharedData(QStringLiteral("world-countries-natural-earth/countries_50m.shp"));
  TDBFReader dbf(shp.chopped(4) + QStringLiteral(".dbf"));
  const int name = dbf.GetFieldIndex(QStringLiteral("NAME"));
  QTemporaryDir dir;
  for (auto _ : state) {
    const std::unique_ptr<TWorldLayer> layer = BuildWorldLayer(shp, name);
    layer->SaveToFile(dir.filePath(QStringLiteral("World.wbf")));
    state.counters["countries"] = layer->Count();
  }
}
BENCHMARK(BM_WorldCountries50m)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// A 200 x 200 grid of cells, each edge cut into 62 segments shared exactly by
// its two cells: 40,000 cells of 249 points (10 M vertices).
const char kGridPython[] = R"(
import sys
from osgeo import ogr
out = sys.argv[1]
n, k, size = 200, 62, 0.05
ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(out)
layer = ds.CreateLayer('grid', geom_type=ogr.wkbPolygon)
layer.CreateField(ogr.FieldDefn('ID', ogr.OFTString))
defn = layer.GetLayerDefn()
for i in range(n):
    for j in range(n):
        x0, y0 = -100 + i * size, 30 + j * size
        ring = ogr.Geometry(ogr.wkbLinearRing)
        pts = [(x0, y0 + size * t / k) for t in range(k)]
        pts += [(x0 + size * t / k, y0 + size) for t in range(k)]
        pts += [(x0 + size, y0 + size - size * t / k) for t in range(k)]
        pts += [(x0 + size - size * t / k, y0) for t in range(k)]
        pts.append(pts[0])
        for px, py in pts:
            ring.AddPoint_2D(px, py)
        g = ogr.Geometry(ogr.wkbPolygon); g.AddGeometry(ring)
        f = ogr.Feature(defn); f.SetField('ID', '%03d%03d' % (i, j)); f.SetGeometry(g); layer.CreateFeature(f)
ds = None
)";

// Scales the end-to-end run up to a synthetic grid whose size is known in advance, which makes the
// unit and vertex counters easy to check.
void BM_GeneratedGridEndToEnd(benchmark::State& state)
{
  // Static, so the folder outlives the call and the existence test below finds the grid again if
  // the function is entered a second time.
  static QTemporaryDir dir;
  const QString shp = dir.filePath(QStringLiteral("grid.shp"));
  if (!QFileInfo::exists(shp)) {
    QProcess python;
    // With -c, the argument after the script text arrives as sys.argv[1], the path the script
    // writes to.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kGridPython), shp});
    // Allows up to ten minutes (600,000 ms). The wait lies before the loop and does not count as
    // benchmark time.
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
      state.SkipWithError("cannot generate the grid");
      return;
    }
  }
  TBaseGeographySettings s;
  s.fPolygonFile = shp;
  // The script creates a single field, ID, so column 0 serves as both identifier and name.
  s.fPolygonID = s.fPolygonName = 0;
  s.fCountry = s.fDescription = s.fCopyright = s.fShapeName = s.fShapeNamePlural = QStringLiteral("Grid");
  ResetPeakRss();
  for (auto _ : state) {
    TBuildReport report;
    std::unique_ptr<TSHP> source = LoadBuildSource(s, {});
    std::unique_ptr<TAlignmentZipcodes> set = CreateBaseGeography(*source, s, report);
    if (!set->SaveBaseFile(dir.filePath(QStringLiteral("grid.vbf"))))
      state.SkipWithError("cannot save");
    const std::unique_ptr<TGeoShape> outline = CountryOutlineOf(*source);
    SaveCountryOutline(dir.filePath(QStringLiteral("grid.cbf")), s.fCountry, *outline);
    state.counters["units"] = set->Count();
    // Each ring has 4 * 62 points plus the closing one, 249 in all, so 200 * 200 cells hold
    // 9,960,000 vertices before any merging.
    state.counters["vertices"] = double(source->PointCount());
  }
  state.counters["peak_MB"] = PeakRssMB();
}
BENCHMARK(BM_GeneratedGridEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
