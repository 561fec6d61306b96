/*
 * Finds the positions within a fixed radius of a point without measuring every distance. The
 * constructor converts each stored position to true latitude and longitude, computes its unit
 * vector and files its list number under a grid cell. Within works out which rows and longitude
 * ranges the circle can touch, and Collect tests the points in those cells. Queries only read the
 * finished index, so threads can query it together, each with its own output vector.
 */
#include "dialogs/tools/RadiusIndex.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond the radius's own angle: the 1e-4 degrees within which two positions
// are at distance 0, and rounding of the law of cosines.
constexpr double kMarginDegrees = 0.01;
// Radians by which the dot-product test stays clear of the exact test's
// boundary: far more than the rounding of either.
constexpr double kAngleMargin = 1e-9;

}  // namespace

TRadiusIndex::TRadiusIndex(const std::vector<TGeoVertex>& positions, double radiusMiles) : fRadius(radiusMiles)
{
  fReach = std::max(0.0, radiusMiles) / kEarthRadiusMiles * kRadToDeg + kMarginDegrees;
  // Cells as high as the reach keep a query to about three rows, while the 0.25 degree floor
  // limits the number of cells for a tiny radius.
  fCell = std::clamp(fReach, 0.25, 360.0);
  const double angle = std::max(0.0, radiusMiles) / kEarthRadiusMiles;
  if (angle > kAngleMargin)
    fCosInside = std::cos(angle - kAngleMargin);
  if (angle + kAngleMargin < 3.14159)
    fCosOutside = std::cos(angle + kAngleMargin);
  fPoints.reserve(positions.size());
  fUnits.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    fPoints.push_back(TruePoint(positions[i]));
    fUnits.push_back(UnitOf(fPoints.back()));
    const TGreatCirclePoint& p = fPoints.back();
    const std::int32_t row = Row(p.fLatitude), col = Col(p.fLongitude);
    if (i == 0) {
      fMinRow = fMaxRow = row;
      fMinCol = fMaxCol = col;
    }
    fMinRow = std::min(fMinRow, row);
    fMaxRow = std::max(fMaxRow, row);
    fMinCol = std::min(fMinCol, col);
    fMaxCol = std::max(fMaxCol, col);
    fCells[Key(row, col)].push_back(std::int32_t(i));
  }
}

std::int32_t TRadiusIndex::Row(double latitude) const { return std::int32_t(std::floor((latitude + 90.0) / fCell)); }

std::int32_t TRadiusIndex::Col(double longitude) const
{
  return std::int32_t(std::floor((longitude + 180.0) / fCell));
}

TRadiusIndex::TUnit TRadiusIndex::UnitOf(const TGreatCirclePoint& p)
{
  const double lon = p.fLongitude * kDegToRad;
  return {p.fCos * std::cos(lon), p.fCos * std::sin(lon), p.fSin};
}

void TRadiusIndex::Collect(std::int32_t row, double lonFrom, double lonTo, const TGreatCirclePoint& point,
                           const TUnit& unit, std::vector<std::int32_t>& out) const
{
  // The clamp to 1e6 keeps the cast in range: an open end of 1e9 over a 0.25 degree cell would
  // give 4e9, too large for 32 bits.
  const std::int32_t c0 = std::max(fMinCol, Col(std::max(lonFrom, -1e6)));
  const std::int32_t c1 = std::min(fMaxCol, Col(std::min(lonTo, 1e6)));
  for (std::int32_t c = c0; c <= c1; ++c) {
    const auto it = fCells.find(Key(row, c));
    if (it == fCells.end())
      continue;
    for (const std::int32_t i : it->second) {
      const TGreatCirclePoint& q = fPoints[std::size_t(i)];
      if (q.fLongitude < lonFrom || q.fLongitude > lonTo)
        continue;
      const TUnit& u = fUnits[std::size_t(i)];
      const double dot = unit.fX * u.fX + unit.fY * u.fY + unit.fZ * u.fZ;
      // Clearly inside is accepted and clearly outside rejected by the dot product alone; only the
      // thin band between pays for the exact distance.
      if (dot >= fCosInside || (dot > fCosOutside && GreatCircleDistance(point, q, true) <= fRadius))
        out.push_back(i);
    }
  }
}

void TRadiusIndex::Within(const TGreatCirclePoint& point, std::vector<std::int32_t>& out) const
{
  out.clear();
  const double lat0 = point.fLatitude - fReach, lat1 = point.fLatitude + fReach;
  // How far in longitude the circle reaches at its widest; all around when
  // it comes near a pole.
  const double edge = std::max(std::fabs(lat0), std::fabs(lat1));
  double halfWidth = 360.0;
  // With a reach of 1.75 degrees at latitude 40, edge is 41.75 and s about 0.041, so halfWidth is
  // about 2.36 degrees. Near a pole, or when s reaches 1, it stays 360 and whole rows are
  // searched.
  if (edge < 89.0) {
    const double angle = fReach * kDegToRad;
    const double s = std::sin(angle) / std::cos(edge * kDegToRad);
    if (s < 1.0)
      halfWidth = std::asin(s) * kRadToDeg + kMarginDegrees;
  }
  const double lon = point.fLongitude;
  const TUnit unit = UnitOf(point);
  const std::int32_t r0 = std::max(fMinRow, Row(lat0)), r1 = std::min(fMaxRow, Row(lat1));
  for (std::int32_t row = r0; row <= r1; ++row) {
    if (halfWidth >= 180.0) {
      Collect(row, -1e9, 1e9, point, unit, out);
      continue;
    }
    Collect(row, lon - halfWidth, lon + halfWidth, point, unit, out);
    // Across the date line.
    if (lon - halfWidth < -180.0)
      Collect(row, lon - halfWidth + 360.0, 1e9, point, unit, out);
    if (lon + halfWidth > 180.0)
      Collect(row, -1e9, lon + halfWidth - 360.0, point, unit, out);
  }
  // Hits arrive in grid order; sorting restores list order, on which the rounding of sums made
  // over them depends.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}
