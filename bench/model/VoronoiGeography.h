#pragma once
// The national zip-code cells (and the counties) of the shared data as base
// files, written once per run, and the zip-code set or an alignment loaded
// from them.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <stdexcept>

#include "bench/common/BenchSupport.h"
#include "tests/common/VoronoiBaseFile.h"
#include "geometry/Dbf.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeographyFile.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"


// The cells' base file, the shapefile named relative to the shared data.
struct TVoronoiFile : TVoronoiBaseFile {
  explicit TVoronoiFile(const QString& shapefile = QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"),
                        int codeField = 0, int nameField = 1)
      : TVoronoiBaseFile(SharedData(shapefile), codeField, nameField)
  {
  }
};

inline const TVoronoiFile& Voronoi()
{
  static const TVoronoiFile file;
  return file;
}

// The 3,231 counties of the county file.
inline const TVoronoiFile& CountyFile()
{
  static const TVoronoiFile file(QStringLiteral("us-counties-2017/us_counties.shp"), 0, 3);
  return file;
}

inline bool VoronoiReady(benchmark::State& state)
{
  if (Voronoi().fError.isEmpty())
    return true;
  state.SkipWithError(Voronoi().fError.toStdString().c_str());
  return false;
}

inline TAlignmentZipcodes& LoadedVoronoi()
{
  static TAlignmentZipcodes set;
  if (set.Count() == 0) {
    TBaseGeography entry;
    entry.SetFileName(Voronoi().fFileName);
    set.LoadBaseFile(entry, true);
  }
  return set;
}

// The alignment's base geography: the cells' base file (or another).
inline void LoadVoronoiAlignment(TSalesForceAlignment& alignment, const TVoronoiFile& file = Voronoi())
{
  TBaseGeography entry;
  entry.SetFileName(file.fFileName);
  alignment.LoadBaseGeography(entry);
}

// The cells' estimated population (EST_POP of their table) as a new numeric
// column of an alignment over the cells; empty, or why it could not be read.
inline QString AddPopulationColumn(TSalesForceAlignment& alignment)
{
  TDBFReader dbf(SharedData("us-zip-voronoi/us_zip_voronoi.dbf"));
  const int code = dbf.GetFieldIndex("ZIP"), population = dbf.GetFieldIndex("EST_POP");
  if (!dbf.Active() || code < 0 || population < 0)
    return "us_zip_voronoi.dbf has no ZIP and EST_POP";
  QHash<QString, double> values;
  for (dbf.First(); dbf.Next();)
    values.insert(dbf.GetString(code), dbf.GetNumber(population));
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("EST_POP");
  const int index = alignment.DataDefinition().NumericCount();
  alignment.DataDefinition().AddNumeric(std::move(column), true);
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    z->SetNumbericData(index, values.value(z->ID(), 0));
  return QString();
}

// An alignment over the cells (or another base file); fError says why it has
// none.
struct TVoronoiAlignment {
  TSalesForceAlignment fAlignment;
  QString fError;

  explicit TVoronoiAlignment(const TVoronoiFile& file = Voronoi()) : fError(file.fError)
  {
    if (!fError.isEmpty())
      return;
    try {
      LoadVoronoiAlignment(fAlignment, file);
      if (fAlignment.Zipcode().Count() == 0)
        fError = "no zip codes in " + file.fFileName;
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }

  // Whether the alignment is there; else the benchmark is skipped with the
  // reason.
  bool Ready(benchmark::State& state) const
  {
    if (fError.isEmpty())
      return true;
    state.SkipWithError(fError.toStdString().c_str());
    return false;
  }
};
