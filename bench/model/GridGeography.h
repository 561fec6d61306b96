/*
 * Builds a synthetic geography of equal square units in memory, for benchmarks that need a known
 * size. A first pass creates the units row by row from the south-west corner; a second links them,
 * because a unit's east and north neighbours do not exist yet when it is made.
 */
#pragma once
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "model/Zipcode.h"

// A grid of side × side square units with 4 × pointsPerSide + 1 points each,
// every unit linked to its east and north neighbours.
inline std::vector<std::unique_ptr<TZipcode>> MakeGrid(int side, int pointsPerSide)
{
  std::vector<std::unique_ptr<TZipcode>> units;
  const double size = 0.1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      auto z = std::make_unique<TZipcode>(QString::number(10000 + y * side + x), 4, 0);
      z->SetIndex(int(units.size()));
      const double lon0 = -120 + x * size, lat0 = 25 + y * size;
      auto part = std::make_unique<TGeoPart>();
      part->SetCapacity(4 * pointsPerSide + 1);
      // Each edge leaves out its end corner, which the next edge starts with, so no corner is
      // doubled. The ring runs north, east, south, then west.
      for (int k = 0; k < pointsPerSide; ++k)
        part->AddPoint(lon0, lat0 + size * k / pointsPerSide);
      for (int k = 0; k < pointsPerSide; ++k)
        part->AddPoint(lon0 + size * k / pointsPerSide, lat0 + size);
      for (int k = 0; k < pointsPerSide; ++k)
        part->AddPoint(lon0 + size, lat0 + size - size * k / pointsPerSide);
      for (int k = 0; k < pointsPerSide; ++k)
        part->AddPoint(lon0 + size - size * k / pointsPerSide, lat0);
      // Repeats the first point to close the ring, the + 1 in the capacity.
      part->AddPoint(lon0, lat0);
      z->Shape()->Add(std::move(part));
      z->Location() = TGeoPoint(lon0 + size / 2, lat0 + size / 2);
      units.push_back(std::move(z));
    }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Row-major position: with side 200, x = 3, y = 2 is unit 403.
      TZipcode* z = units[std::size_t(y * side + x)].get();
      if (x + 1 < side)
        z->Neighbors().Add(units[std::size_t(y * side + x + 1)].get(), 10);
      if (y + 1 < side)
        z->Neighbors().Add(units[std::size_t((y + 1) * side + x)].get(), 10);
    }
  return units;
}

