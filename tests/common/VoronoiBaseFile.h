#pragma once
// The base file of a polygon shapefile (the national zip-code cells of the
// shared data, or the counties): one unit per record with its code and name,
// neighbours by shared edges, written into a temporary folder that lives as
// long as the object. Shared by the tests and the benchmarks.

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/BaseGeographyFile.h"
#include "model/Zipcode.h"
#include "support/Random.h"

// Writes the bytes to the file: whether it worked (the tests' WriteFile
// fails the test instead; this header serves the benchmarks too).
inline bool WriteBytes(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct TVoronoiBaseFile {
  QTemporaryDir fDir;
  QString fFileName;
  QString fError;

  // shapefile: the full path of the .shp file; characterCount: the code
  // length numeric codes are padded to (0: none).
  // prefixes: when given, only the records whose code starts with one of them.
  TVoronoiBaseFile(const QString& shapefile, int codeField, int nameField, int characterCount = 0,
                   const QStringList& prefixes = {})
  {
    try {
      TSHP shp;
      shp.LoadFromFile(shapefile, codeField, nameField);
      if (shp.Count() == 0)
        throw std::runtime_error(shapefile.toStdString() + " not found (set TERIVANE_SHARED_DATA)");
      if (!prefixes.isEmpty())
        for (int i = shp.Count(); i-- > 0;)
          if (std::none_of(prefixes.begin(), prefixes.end(),
                           [&](const QString& p) { return shp.Shape(i)->ID().startsWith(p); }))
            shp.Delete(i);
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
      header.SetCharacterCount(characterCount);
      fFileName = fDir.filePath("zip.gbf");
      if (!WriteBytes(fFileName, WriteBaseGeography(header, units)))
        fError = "cannot write the base file";
    } catch (const std::exception& e) {
      fError = e.what();
    }
  }
};

// For each unit of the set, in set order, the index of the nearest (planar,
// stored degrees) of `count` distinct units drawn at random: compact groups
// such as territories.
inline std::vector<int> NearestOfRandomUnits(TAlignmentZipcodes& set, int count, std::uint64_t seed)
{
  TRandomSource random(seed);
  std::vector<TGeoPoint> seeds;
  std::vector<bool> drawn(std::size_t(set.Count()), false);
  while (int(seeds.size()) < count && int(seeds.size()) < set.Count()) {
    const auto k = std::size_t(random.NextInt(set.Count()));
    if (!drawn[k]) {
      drawn[k] = true;
      seeds.push_back(set.Zipcode(std::int32_t(k))->Location());
    }
  }
  std::vector<int> nearest(std::size_t(set.Count()), 0);
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    const TGeoPoint& p = set.Zipcode(i)->Location();
    for (std::size_t s = 1; s < seeds.size(); ++s)
      if (p.Distance2(seeds[s]) < p.Distance2(seeds[std::size_t(nearest[std::size_t(i)])]))
        nearest[std::size_t(i)] = int(s);
  }
  return nearest;
}
