#pragma once
// Alignment zip codes made by hand for the optimizer tests: square cells
// with a location, an area and optional data.

#include <memory>
#include <vector>

#include "geometry/GeoShape.h"
#include "model/Zipcode.h"

// A zip code at (longitude, latitude) with a square cell of the given side
// (degrees) around it; no cell for side 0.
inline std::unique_ptr<TZipcode> MakeZip(const QString& id, double longitude, double latitude, double side = 0.1,
                                         std::int32_t dataCount = 1)
{
  auto z = std::make_unique<TZipcode>(id, dataCount, 0);
  z->Location() = TGeoPoint(longitude, latitude);
  if (side > 0) {
    auto part = std::make_unique<TGeoPart>();
    const double h = side / 2;
    for (const TGeoVertex& v : {TGeoVertex{longitude - h, latitude - h}, TGeoVertex{longitude - h, latitude + h},
                                TGeoVertex{longitude + h, latitude + h}, TGeoVertex{longitude + h, latitude - h},
                                TGeoVertex{longitude - h, latitude - h}})
      part->AddPoint(v);
    z->EnsureShape().Add(std::move(part));
  }
  return z;
}

// Links both ways with a travel time.
inline void Link(TZipcode& a, TZipcode& b, std::int32_t minutes)
{
  a.Neighbors().Add(&b, minutes);
  b.Neighbors().Add(&a, minutes);
}
