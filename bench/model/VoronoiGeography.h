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


inline bool WriteFile(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The shapes of a shapefile of the shared data as a base file, neighbours by
// shared edges; the fields give the units' codes and names.
struct TVoronoiFile {
  QTemporaryDir fDir;
  QString fFileName;
  QString fError;

  explicit TVoronoiFile(const QString& shapefile = QStringLiteral("us-zip-voronoi/us_zip_voronoi.shp"),
                        int codeField = 0, int nameField = 1)
  {
    try {
      TSHP shp;
      shp.LoadFromFile(SharedData(shapefile), codeField, nameField);
      if (shp.Count() == 0)
        throw std::runtime_error(shapefile.toStdString() + " not found (set TERIVANE_SHARED_DATA)");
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
