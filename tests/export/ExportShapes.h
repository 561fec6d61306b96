#pragma once
// Synthetic shapes for the export tests, in true latitude (stored as the
// model's Mercator y): solid rings clockwise, holes counter-clockwise.

#include <initializer_list>
#include <memory>
#include <utility>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"

// A ring through the points (longitude, true latitude), closed.
inline std::unique_ptr<TGeoPart> RingOf(std::initializer_list<std::pair<double, double>> points)
{
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : points)
    part->AddPoint(lon, LatitudeToMercator(lat));
  const auto& first = *points.begin();
  part->AddPoint(first.first, LatitudeToMercator(first.second));
  return part;
}

// A clockwise square (solid), or counter-clockwise (a hole).
inline std::unique_ptr<TGeoPart> Square(double west, double south, double east, double north, bool hole = false)
{
  if (hole)
    return RingOf({{west, south}, {east, south}, {east, north}, {west, north}});
  return RingOf({{west, south}, {west, north}, {east, north}, {east, south}});
}

// Land with a lake that holds an island with a pond: four nested squares.
inline void AddIslandInLake(TGeoShape& shape, double west = -80, double south = 35)
{
  shape.Add(Square(west, south, west + 10, south + 10));
  shape.Add(Square(west + 2, south + 2, west + 8, south + 8, true));
  shape.Add(Square(west + 3, south + 3, west + 7, south + 7));
  shape.Add(Square(west + 4, south + 4, west + 6, south + 6, true));
}
