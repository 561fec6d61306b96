// The national zip-code cells, every cell its own territory: collecting the
// features and writing them as GeoJSON and TopoJSON, on one thread.

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "bench/model/VoronoiGeography.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/TopoJSONWriter.h"
#include "model/AccountSet.h"
#include "model/TerritoryList.h"

namespace {

// One territory per cell, built once.
struct TCellTerritories {
  TVoronoiAlignment fModel;
  std::unique_ptr<TExportFeatureCollection> fCollection;

  TCellTerritories()
  {
    if (!fModel.fError.isEmpty())
      return;
    TSalesForceAlignment& a = fModel.fAlignment;
    TTerritoryList& list = a.Territory();
    list.SetUpdating(true);
    for (const auto& z : a.Zipcode().ZipcodeList()) {
      auto t = std::make_unique<TTerritory>(z->ID(), 0, a.Account().Segment().Count());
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
  const TExportFeatureCollector collector(a);
  for (auto _ : state) {
    auto c = collector.CollectTerritories(a.Territory().List());
    benchmark::DoNotOptimize(c->Count());
    // Freeing the collection is not part of collecting it.
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  state.counters["features"] = double(Cells().fCollection->Count());
}

template <typename TWriter>
void WriteCells(benchmark::State& state, bool indent)
{
  if (!CellsReady(state))
    return;
  QTemporaryDir dir;
  const QString file = dir.filePath("cells" + TWriter::FileExtension());
  auto options = std::make_unique<TExportWriterOptions>();
  options->SetIndent(indent);
  TWriter writer(std::move(options));
  for (auto _ : state) {
    const QString error = writer.WriteCollection(file, *Cells().fCollection);
    if (!error.isEmpty()) {
      state.SkipWithError(error.toStdString().c_str());
      return;
    }
  }
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
  state.counters["ring_points"] = double(CollectionRingPoints(*Cells().fCollection));
  // GDAL reads the file back: its feature count.
  QProcess ogr;
  ogr.start("ogrinfo", {"-ro", "-al", "-so", file});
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
  if (TGeoJSONWriter(std::move(options)).WriteCollection(geojson, *Cells().fCollection).isEmpty())
    state.counters["size_vs_geojson"] = state.counters["MB"] * 1e6 / double(QFileInfo(geojson).size());
}

} // namespace

BENCHMARK(BM_CollectCellTerritories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoJSONCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoJSONIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopoJSONCompact)->Unit(benchmark::kMillisecond);
