#pragma once
#include "geometry/GeoPoint.h"

// The midpoint of two positions, each coordinate rounded to 8 decimals.
inline TGeoVertex RoundedMiddle(const TGeoVertex& a, const TGeoVertex& b)
{
  return {std::nearbyint((a.fLongitude + b.fLongitude) / 2 * 1e8) / 1e8,
          std::nearbyint((a.fLatitude + b.fLatitude) / 2 * 1e8) / 1e8};
}

// True when c lies to the left of the line from a to b.
inline bool Ccw(const TGeoVertex& a, const TGeoVertex& b, const TGeoVertex& c)
{
  return (c.fLatitude - a.fLatitude) * (b.fLongitude - a.fLongitude) >
         (b.fLatitude - a.fLatitude) * (c.fLongitude - a.fLongitude);
}

// Proper crossing of segment s-e with p1-p2 (x = longitude, y = stored
// latitude): shared end points and collinear segments never cross. Inline:
// the box tests call it for every edge near a box.
inline bool SegmentsCross(const TGeoVertex& s, const TGeoVertex& e, const TGeoVertex& p1, const TGeoVertex& p2)
{
  if (s.Agrees(p1) || s.Agrees(p2) || e.Agrees(p1) || e.Agrees(p2))
    return false;
  if (Ccw(s, p1, p2) == Ccw(e, p1, p2))
    return false;
  return Ccw(s, e, p1) != Ccw(s, e, p2);
}
// Miles from (latitude, longitude) to the segment s-e; -1 for a segment of
// no length.
double MilesToSegment(const TGeoVertex& s, const TGeoVertex& e, double latitude, double longitude);

// One edge of a ring: start and end, the great-circle length in miles and
// the rounded midpoint. Rings keep their edges as arrays; a TGeoLine is the
// value a ring hands out for one of them (its neighbours are the ring's
// NextLineIndex / PreviousLineIndex).
class TGeoLine {
public:
  TGeoLine(const TGeoVertex& start, const TGeoVertex& end)
      : fStart(start), fEnd(end), fLength(StoredMiles(start.fLatitude, start.fLongitude, end.fLatitude, end.fLongitude))
  {
    CalculateMiddlePoint();
  }
  TGeoLine(const TGeoVertex& start, const TGeoVertex& end, double length) : fStart(start), fEnd(end), fLength(length)
  {
    CalculateMiddlePoint();
  }
  TGeoLine(const TGeoPoint& start, const TGeoPoint& end) : TGeoLine(start.Vertex(), end.Vertex()) {}

  const TGeoVertex& Start() const { return fStart; }
  const TGeoVertex& End() const { return fEnd; }
  TGeoPoint StartPoint() const { return TGeoPoint(fStart); }
  TGeoPoint EndPoint() const { return TGeoPoint(fEnd); }
  const TGeoVertex& MiddleVertex() const { return fMiddle; }
  TGeoPoint Middle() const { return TGeoPoint(fMiddle); }
  double Length() const { return fLength; }

  void CalculateMiddlePoint() { fMiddle = RoundedMiddle(fStart, fEnd); }
  // Swaps start and end; the midpoint and length stay.
  void Reverse() { std::swap(fStart, fEnd); }
  // The same end points within the point tolerance, in either direction.
  bool Equal(const TGeoLine& o) const;
  // Midpoints agree within the zero tolerance.
  bool QuickEqual(const TGeoLine& o) const { return fMiddle.Agrees(o.fMiddle, kZeroTolerance); }
  bool Intersect(const TGeoLine& o) const { return SegmentsCross(fStart, fEnd, o.fStart, o.fEnd); }
  bool Intersect(const TGeoPoint& p1, const TGeoPoint& p2) const
  {
    return SegmentsCross(fStart, fEnd, p1.Vertex(), p2.Vertex());
  }
  // Longitude first.
  bool Intersect(double lon1, double lat1, double lon2, double lat2) const
  {
    return SegmentsCross(fStart, fEnd, {lon1, lat1}, {lon2, lat2});
  }
  // Latitude first.
  double MilesToLine(double latitude, double longitude) const { return MilesToSegment(fStart, fEnd, latitude, longitude); }

private:
  TGeoVertex fStart;
  TGeoVertex fEnd;
  TGeoVertex fMiddle;
  double fLength;
};
