#pragma once
#include <initializer_list>
#include <memory>
#include <utility>

#include "geometry/GeoPart.h"

// A ring through (longitude, stored latitude) pairs, closed on the first.
inline std::unique_ptr<TGeoPart> Ring(std::initializer_list<std::pair<double, double>> points, bool close = true)
{
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : points)
    part->AddPoint(lon, lat);
  if (close)
    part->AddPoint(points.begin()->first, points.begin()->second);
  return part;
}

// An axis-aligned square, clockwise (solid) unless counterclockwise is asked.
inline std::unique_ptr<TGeoPart> Square(double lon, double lat, double side, bool clockwise = true)
{
  if (clockwise)
    return Ring({{lon, lat}, {lon, lat + side}, {lon + side, lat + side}, {lon + side, lat}});
  return Ring({{lon, lat}, {lon + side, lat}, {lon + side, lat + side}, {lon, lat + side}});
}
