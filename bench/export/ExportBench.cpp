// The national zip-code cells, every cell its own territory: collecting the
// features and writing them as GeoJSON, TopoJSON, shapefiles, KML and KMZ;
// generated account points as shapefiles and a generated collection of 2 M
// points as KML; on one thread.

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "bench/model/VoronoiGeography.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TopoJSONWriter.h"
#include "model/AccountSet.h"
#include "model/TerritoryList.h"

namespace {

// One territory per cell, built once.
struct TCellTerritories {
  // The collection is made from this alignment and stays null if the geography failed, which is
  // why the benchmarks call CellsReady() before using it.
  TVoronoiAlignment fModel;
  std::unique_ptr<TExportFeatureCollection> fCollection;

  TCellTerritories()
  {
    if (!fModel.fError.isEmpty())
      return;
    TSalesForceAlignment& a = fModel.fAlignment;
    TTerritoryList& list = a.Territory();
    // The territories are added and given their zip codes between the two SetUpdating() calls; the
    // features are collected after the second one, from the finished list.
    list.SetUpdating(true);
    for (const auto& z : a.Zipcode().ZipcodeList()) {
      auto t = std::make_unique<TTerritory>(z->ID(), 0, a.Account().Segment().Count());
      // The move below empties t, so the raw pointer is kept to reach the territory once the list
      // owns it. The zip code is assigned after the territory has joined the list.
      TTerritory* raw = t.get();
      list.Add(std::move(t), false);
      raw->AssignZips(z.get(), false, nullptr, false);
    }
    list.SetUpdating(false);
    fCollection = TExportFeatureCollector(a).CollectTerritories(list.List());
  }
};

TCellTerritories& Cells()
{
  // Built on first use. CellsReady() makes that first call ahead of the timed loops, so the set-up
  // is not measured.
  static TCellTerritories cells;
  return cells;
}

bool CellsReady(benchmark::State& state)
{
  if (Cells().fModel.Ready(state))
    return true;
  return false;
}

void BM_CollectCellTerritories(benchmark::State& state)
{
  if (!CellsReady(state))
    return;
  TSalesForceAlignment& a = Cells().fModel.fAlignment;
  // The collector is made once; the loop times just the collecting.
  const TExportFeatureCollector collector(a);
  for (auto _ : state) {
    auto c = collector.CollectTerritories(a.Territory().List());
    benchmark::DoNotOptimize(c->Count());
    // Freeing the collection is not part of collecting it.
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  // Counted on the prebuilt collection, because those made in the loop are already freed.
  state.counters["features"] = double(Cells().fCollection->Count());
}

// Writes the collection as often as the state asks; false (skipped) on a
// failure.
bool WriteRepeatedly(benchmark::State& state, TExportWriter& writer, const QString& file,
                     const TExportFeatureCollection& collection)
{
  // Each pass writes to the same path, so the file left at the end is the one the callers measure.
  for (auto _ : state) {
    const QString error = writer.WriteCollection(file, collection);
    // The writer reports failure through its returned text, and empty means success.
    // SkipWithError() does not leave the loop by itself, hence the return.
    if (!error.isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      return false;
    }
  }
  return true;
}

// Times one writer type on the shared cells, then measures the file it left. TWriter must offer a
// static FileExtension() and a constructor that takes the options by unique_ptr. The counters are
// set after the loop, so neither reading sizes nor running ogrinfo is timed.
template <typename TWriter>
void WriteCells(benchmark::State& state, bool indent, bool compress = false)
{
  if (!CellsReady(state))
    return;
  QTemporaryDir dir;
  QString file = dir.filePath("cells" + TWriter::FileExtension());
  auto options = std::make_unique<TExportWriterOptions>();
  options->SetIndent(indent);
  options->SetCompress(compress);
  TWriter writer(std::move(options));
  if (!WriteRepeatedly(state, writer, file, *Cells().fCollection))
    return;
  // Compressed output is looked up under the .kmz name rather than the one passed to the writer.
  // BM_KMZCells is the one caller that asks for it.
  if (compress)
    file = dir.filePath("cells.kmz");
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
  state.counters["ring_points"] = double(CollectionRingPoints(*Cells().fCollection));
  // GDAL reads the file back: its feature count.
  QProcess ogr;
  ogr.start("ogrinfo", {"-ro", "-al", "-so", file});
  // If ogrinfo can't be started or needs more than two minutes, the counter is left out and the
  // benchmark still counts. A value of -1 means it ran but printed no feature count. With several
  // layers in the output, the first count is taken.
  if (ogr.waitForFinished(120000)) {
    const QRegularExpressionMatch m =
        QRegularExpression("Feature Count: (\\d+)").match(QString::fromLocal8Bit(ogr.readAllStandardOutput()));
    state.counters["gdal_features"] = m.hasMatch() ? m.captured(1).toDouble() : -1;
  }
}

void BM_GeoJSONCompact(benchmark::State& state) { WriteCells<TGeoJSONWriter>(state, false); }
void BM_GeoJSONIndented(benchmark::State& state) { WriteCells<TGeoJSONWriter>(state, true); }

void BM_TopoJSONCompact(benchmark::State& state)
{
  WriteCells<TTopoJSONWriter>(state, false);
  // The size against the compact GeoJSON of the same cells.
  QTemporaryDir dir;
  auto options = std::make_unique<TExportWriterOptions>();
  options->SetIndent(false);
  const QString geojson = dir.filePath("cells.geojson");
  // The MB counter set by WriteCells() is turned back into bytes and divided by the GeoJSON size:
  // 4 MB against 10 MB gives 0.4, so a value below 1 means TopoJSON is smaller. This extra write
  // lies outside the timed loop.
  if (TGeoJSONWriter(std::move(options)).WriteCollection(geojson, *Cells().fCollection).isEmpty())
    state.counters["size_vs_geojson"] = state.counters["MB"] * 1e6 / double(QFileInfo(geojson).size());
}

void BM_ShapefileCells(benchmark::State& state) { WriteCells<TShapefileWriter>(state, false); }
void BM_KMLCells(benchmark::State& state) { WriteCells<TKMLWriter>(state, false); }
void BM_KMZCells(benchmark::State& state) { WriteCells<TKMLWriter>(state, false, true); }

// 200,000 accounts with 15 properties each, as the collector makes them.
const TExportFeatureCollection& AccountPoints()
{
  // The lambda runs on the first call; later calls return the same collection.
  static const std::unique_ptr<TExportFeatureCollection> collection = [] {
    auto c = std::make_unique<TExportFeatureCollection>(eetAccount);
    const QStringList segments{"Retail", "Clinic", "Hospital", "Unassigned"};
    for (int k = 0; k < 200000; ++k) {
      auto f = std::make_unique<TExportFeature>(eetAccount);
      f->SetGeometryType(egtPoint);
      // Padded to six digits, so 42 becomes A000042 and the IDs have equal length.
      const QString id = QString("A%1").arg(k, 6, 10, QLatin1Char('0'));
      f->SetID(id);
      f->SetName("Account " + id);
      // The points form a grid of 1000 columns and 200 rows: longitude runs from -124 to about
      // -67.06 and latitude from 25 to 48.88.
      f->SetLongitude(-124 + (k % 1000) * 0.057);
      f->SetLatitude(25 + (k / 1000) * 0.12);
      f->AddProperty("Account ID", id);
      f->AddProperty("Account Name", "Account " + id);
      f->AddProperty("Street Address", QString("%1 Main Street").arg(k % 9000 + 1));
      f->AddProperty("City", QString("City %1").arg(k % 700));
      f->AddProperty("State", QStringLiteral("NC"));
      f->AddProperty("Zipcode", QString("%1").arg(27000 + k % 900));
      f->AddProperty("Segment", segments[k % 4]);
      // 40 divides 400, so a territory falls in a single district: accounts 83 and 483 both get
      // T83 and D3.
      f->AddProperty("Territory", QString("T%1").arg(k % 400));
      f->AddProperty("District", QString("D%1").arg(k % 40));
      f->AddProperty("Rep", QString("Rep %1").arg(k % 400));
      // Numeric properties, unlike the text ones above: account 10 gets 12.5, 13.5, 14.5 and 15.5.
      for (int d = 0; d < 4; ++d)
        f->AddProperty(QString("Data %1").arg(d), k * 1.25 + d);
      // Two of three accounts have an empty note, but the property is added all the same, so the
      // features share one set of 15.
      f->AddProperty("Notes", k % 3 == 0 ? QStringLiteral("Call first") : QString());
      c->Add(std::move(f));
    }
    return c;
  }();
  return *collection;
}

void BM_ShapefileAccounts(benchmark::State& state)
{
  // Fetched before the loop, so generating the accounts is not timed.
  const TExportFeatureCollection& accounts = AccountPoints();
  QTemporaryDir dir;
  TShapefileWriter writer(nullptr);
  if (!WriteRepeatedly(state, writer, dir.filePath("accounts.shp"), accounts))
    return;
  // A shapefile keeps its attributes in a .dbf beside the .shp, and here that table holds the 15
  // properties per account.
  state.counters["dbf_MB"] = double(QFileInfo(dir.filePath("accounts.dbf")).size()) / 1e6;
  state.counters["features"] = double(accounts.Count());
}

// 2,000 polygons of 1,000 points each.
void BM_KMLTwoMillionPoints(benchmark::State& state)
{
  static const std::unique_ptr<TExportFeatureCollection> collection = [] {
    auto c = std::make_unique<TExportFeatureCollection>(eetTerritory);
    for (int k = 0; k < 2000; ++k) {
      auto f = std::make_unique<TExportFeature>(eetTerritory);
      f->SetID(QString("T%1").arg(k));
      f->SetName(f->ID());
      // The unsigned product wraps modulo 2^32, which is well defined, and the mask keeps the low
      // 24 bits. Neighbouring k thus get very different colours: k = 1 gives 0x3779B1.
      f->SetFillColor(TColor(k * 2654435761u) & 0xFFFFFF);
      f->AddProperty("Sales", k * 10.5);
      TExportRing& ring = f->AddPolygon().OuterRing();
      // The centres lie on a grid of 50 columns and 40 rows: k = 51 is column 1, row 1, at -118.9
      // and 26.5.
      const double cx = -120 + (k % 50) * 1.1, cy = 26 + (k / 50) * 0.5;
      for (int i = 0; i < 999; ++i) {
        // The minus sign makes the ring run clockwise.
        const double a = -2 * 3.14159265358979 * i / 999;
        ring.AddPoint(cx + 0.5 * std::cos(a), cy + 0.2 * std::sin(a));
      }
      // Closes the ring with an exact copy of the first point, the 1,000th; computing it from a
      // full turn could differ in the last digits.
      ring.AddPoint(ring.Points().front().Longitude, ring.Points().front().Latitude);
      c->Add(std::move(f));
    }
    return c;
  }();
  QTemporaryDir dir;
  TKMLWriter writer(nullptr);
  if (!WriteRepeatedly(state, writer, dir.filePath("points.kml"), *collection))
    return;
  state.counters["ring_points"] = double(CollectionRingPoints(*collection));
  state.counters["MB"] = double(QFileInfo(dir.filePath("points.kml")).size()) / 1e6;
}

} // namespace

// Registered at the end, after all the functions named here are defined.
BENCHMARK(BM_CollectCellTerritories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoJSONCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoJSONIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopoJSONCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapefileCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KMLCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KMZCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapefileAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KMLTwoMillionPoints)->Unit(benchmark::kMillisecond);
