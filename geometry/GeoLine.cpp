/*
 * Measures the distance from a position to a segment and compares edges regardless of direction.
 */
#include "geometry/GeoLine.h"

double MilesToSegment(const TGeoVertex& s, const TGeoVertex& e, double latitude, double longitude)
{
  const double dx = e.fLongitude - s.fLongitude, dy = e.fLatitude - s.fLatitude;
  const double l = dx * dx + dy * dy;
  if (l < 1e-12)
    return -1;
  // The foot of the perpendicular as a fraction of the segment, 0 at s and 1 at e; beyond the ends
  // the nearer end point is measured instead.
  const double t = ((longitude - s.fLongitude) * dx + (latitude - s.fLatitude) * dy) / l;
  if (t < 1e-6 || t > 1) {
    auto d2 = [&](const TGeoVertex& v) {
      const double a = v.fLongitude - longitude, b = v.fLatitude - latitude;
      return a * a + b * b;
    };
    const TGeoVertex& nearer = d2(s) < d2(e) ? s : e;
    return StoredMiles(nearer.fLatitude, nearer.fLongitude, latitude, longitude);
  }
  return StoredMiles(s.fLatitude + t * dy, s.fLongitude + t * dx, latitude, longitude);
}

bool TGeoLine::Equal(const TGeoLine& o) const
{
  return (fStart.Agrees(o.fStart) && fEnd.Agrees(o.fEnd)) || (fStart.Agrees(o.fEnd) && fEnd.Agrees(o.fStart));
}
