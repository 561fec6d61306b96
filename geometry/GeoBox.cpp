/*
 * Grows a box around points and other boxes, widens it, tests it against segments and streams it.
 * Add, Assign and the widening methods go through the setters of the two corner points. Add asks
 * Empty first, because an all-zero box stands for no extent yet and must be replaced, not
 * stretched from (0, 0).
 */
#include "geometry/GeoBox.h"

bool TGeoBox::Empty() const
{
  return std::fabs(fMaximum.Latitude()) <= kZeroTolerance && std::fabs(fMaximum.Longitude()) <= kZeroTolerance &&
         std::fabs(fMinimum.Latitude()) <= kZeroTolerance && std::fabs(fMinimum.Longitude()) <= kZeroTolerance;
}

void TGeoBox::Add(const TGeoBox& b)
{
  if (Empty()) {
    Assign(b);
    return;
  }
  fMinimum.SetLongitude(std::min(fMinimum.Longitude(), b.fMinimum.Longitude()));
  fMinimum.SetLatitude(std::min(fMinimum.Latitude(), b.fMinimum.Latitude()));
  fMaximum.SetLongitude(std::max(fMaximum.Longitude(), b.fMaximum.Longitude()));
  fMaximum.SetLatitude(std::max(fMaximum.Latitude(), b.fMaximum.Latitude()));
}

void TGeoBox::Add(double longitude, double latitude)
{
  if (Empty()) {
    Assign(longitude, latitude);
    return;
  }
  // A setter runs only for an edge that moves, so a point inside the box changes nothing.
  if (longitude < fMinimum.Longitude())
    fMinimum.SetLongitude(longitude);
  if (latitude < fMinimum.Latitude())
    fMinimum.SetLatitude(latitude);
  if (longitude > fMaximum.Longitude())
    fMaximum.SetLongitude(longitude);
  if (latitude > fMaximum.Latitude())
    fMaximum.SetLatitude(latitude);
}

void TGeoBox::Assign(const TGeoBox& b)
{
  fMaximum.SetLongitude(b.fMaximum.Longitude());
  fMaximum.SetLatitude(b.fMaximum.Latitude());
  fMinimum.SetLongitude(b.fMinimum.Longitude());
  fMinimum.SetLatitude(b.fMinimum.Latitude());
}

void TGeoBox::Assign(double longitude, double latitude)
{
  fMaximum.SetLongitude(longitude);
  fMaximum.SetLatitude(latitude);
  fMinimum.SetLongitude(longitude);
  fMinimum.SetLatitude(latitude);
}

bool TGeoBox::Intersect(const TGeoLine& line) const
{
  if (PointInBox(line.Start().fLongitude, line.Start().fLatitude) ||
      PointInBox(line.End().fLongitude, line.End().fLatitude))
    return true;
  // A segment that passes through the box with both ends outside parts at least one corner from
  // its opposite, so two diagonals do the work of four sides.
  const TGeoVertex mn = fMinimum.Vertex(), mx = fMaximum.Vertex();
  return SegmentsCross(line.Start(), line.End(), mn, mx) ||
         SegmentsCross(line.Start(), line.End(), {mn.fLongitude, mx.fLatitude}, {mx.fLongitude, mn.fLatitude});
}

void TGeoBox::Expand(double degrees)
{
  fMaximum.SetLongitude(fMaximum.Longitude() + degrees);
  fMaximum.SetLatitude(fMaximum.Latitude() + degrees);
  fMinimum.SetLongitude(fMinimum.Longitude() - degrees);
  fMinimum.SetLatitude(fMinimum.Latitude() - degrees);
}

void TGeoBox::SetMargin(double fraction)
{
  // Each extent is read before its edges move, so both edges shift by the same amount: width 10
  // with fraction 0.1 becomes 12.
  const double w = Width();
  fMaximum.SetLongitude(fMaximum.Longitude() + w * fraction);
  fMinimum.SetLongitude(fMinimum.Longitude() - w * fraction);
  const double h = Height();
  fMaximum.SetLatitude(fMaximum.Latitude() + h * fraction);
  fMinimum.SetLatitude(fMinimum.Latitude() - h * fraction);
}

// Like SetMargin, but an axis without extent is skipped, so its setters are not called.
void TGeoBox::Inflate(double fraction)
{
  const double w = Width();
  if (std::fabs(w) > kZeroTolerance) {
    fMaximum.SetLongitude(fMaximum.Longitude() + w * fraction);
    fMinimum.SetLongitude(fMinimum.Longitude() - w * fraction);
  }
  const double h = Height();
  if (std::fabs(h) > kZeroTolerance) {
    fMaximum.SetLatitude(fMaximum.Latitude() + h * fraction);
    fMinimum.SetLatitude(fMinimum.Latitude() - h * fraction);
  }
}

void TGeoBox::Put(TBinaryWriter& stream) const
{
  fMaximum.Put(stream);
  fMinimum.Put(stream);
}

// Must read the corners in the order Put writes them.
void TGeoBox::Get(TBinaryReader& stream)
{
  fMaximum.Get(stream);
  fMinimum.Get(stream);
}
