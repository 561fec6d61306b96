#pragma once
// Which of a list of positions lie within a fixed number of great-circle
// miles of a point: a grid on true latitude and longitude narrows the
// candidates, the exact distance of TGeoPoint::Miles decides, so the answer
// equals a scan of the whole list.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "geometry/GeoPoint.h"
#include "geometry/Projection.h"

class TRadiusIndex {
public:
  // Stored positions (Mercator latitude); the index keeps their order.
  TRadiusIndex(const std::vector<TGeoVertex>& positions, double radiusMiles);

  std::int32_t Count() const { return std::int32_t(fPoints.size()); }
  const TGreatCirclePoint& Point(std::int32_t i) const { return fPoints[std::size_t(i)]; }
  // The positions of the list (ascending) whose distance from the point is
  // at most the radius.
  void Within(const TGreatCirclePoint& point, std::vector<std::int32_t>& out) const;
  // The true-latitude form of a stored position, as the distances use it.
  static TGreatCirclePoint TruePoint(const TGeoVertex& stored)
  {
    return GreatCirclePoint(MercatorToLatitude(stored.fLatitude), stored.fLongitude);
  }

private:
  std::int64_t Key(std::int32_t row, std::int32_t col) const { return (std::int64_t(row) << 32) + std::int64_t(col); }
  std::int32_t Row(double latitude) const;
  std::int32_t Col(double longitude) const;
  struct TUnit {
    double fX, fY, fZ;
  };
  static TUnit UnitOf(const TGreatCirclePoint& p);
  void Collect(std::int32_t row, double lonFrom, double lonTo, const TGreatCirclePoint& point, const TUnit& unit,
               std::vector<std::int32_t>& out) const;

  std::vector<TGreatCirclePoint> fPoints;
  // The points on the unit sphere: a dot product clearly above or below the
  // cosine of the radius's angle decides without the law of cosines.
  std::vector<TUnit> fUnits;
  double fCosInside = 1, fCosOutside = -1;
  double fRadius;
  double fReach;  // degrees of latitude the radius spans, with a margin
  double fCell;   // degrees
  std::int32_t fMinRow = 0, fMaxRow = -1, fMinCol = 0, fMaxCol = -1;
  std::unordered_map<std::int64_t, std::vector<std::int32_t>> fCells;
};
