#pragma once
#include "geometry/GeoLine.h"

// An axis-aligned box in stored coordinates. A box whose four corner values
// lie within the zero tolerance of 0 is Empty: it has no extent yet, and Add
// copies what is added instead of growing.
class TGeoBox {
public:
  TGeoBox() = default;
  TGeoBox(const TGeoBox& o) : fMaximum(o.fMaximum), fMinimum(o.fMinimum) {}
  TGeoBox& operator=(const TGeoBox& o)
  {
    Assign(o);
    return *this;
  }

  // Corner updates go through the points' setters (their OnChange fires).
  TGeoPoint& Maximum() { return fMaximum; }
  TGeoPoint& Minimum() { return fMinimum; }
  const TGeoPoint& Maximum() const { return fMaximum; }
  const TGeoPoint& Minimum() const { return fMinimum; }
  TGeoPoint Center() const
  {
    return TGeoPoint((fMinimum.Longitude() + fMaximum.Longitude()) / 2, (fMinimum.Latitude() + fMaximum.Latitude()) / 2);
  }
  bool Empty() const;

  void Add(const TGeoBox& b);
  void Add(const TGeoPoint& p) { Add(p.Longitude(), p.Latitude()); }
  void Add(const TGeoVertex& v) { Add(v.fLongitude, v.fLatitude); }
  // Longitude first.
  void Add(double longitude, double latitude);
  void Assign(const TGeoBox& b);
  void Assign(const TGeoPoint& p) { Assign(p.Longitude(), p.Latitude()); }
  void Assign(double longitude, double latitude);

  // Edges count as inside. Longitude first.
  bool PointInBox(double longitude, double latitude) const
  {
    return longitude >= fMinimum.Longitude() && longitude <= fMaximum.Longitude() &&
           latitude >= fMinimum.Latitude() && latitude <= fMaximum.Latitude();
  }
  bool PointInBox(const TGeoPoint& p) const { return PointInBox(p.Longitude(), p.Latitude()); }
  bool Contains(const TGeoBox& b) const { return PointInBox(b.fMinimum) && PointInBox(b.fMaximum); }
  // Overlap or touch.
  bool Intersect(const TGeoBox& b) const
  {
    return !(b.fMinimum.Longitude() > fMaximum.Longitude() || b.fMaximum.Longitude() < fMinimum.Longitude() ||
             b.fMinimum.Latitude() > fMaximum.Latitude() || b.fMaximum.Latitude() < fMinimum.Latitude());
  }
  // An end point inside, or a proper crossing of either diagonal.
  bool Intersect(const TGeoLine& line) const;
  bool Overlaps(const TGeoBox& b) const { return Intersect(b) && !Contains(b); }
  bool Equal(const TGeoBox& b) const { return fMaximum.Equal(b.fMaximum) && fMinimum.Equal(b.fMinimum); }
  double Width() const { return fMaximum.Longitude() - fMinimum.Longitude(); }
  double Height() const { return fMaximum.Latitude() - fMinimum.Latitude(); }
  bool IsPoint() const { return std::fabs(Width()) <= kZeroTolerance && std::fabs(Height()) <= kZeroTolerance; }
  bool IsZeroArea() const { return std::fabs(Width()) <= kZeroTolerance || std::fabs(Height()) <= kZeroTolerance; }
  bool Integrity() const
  {
    return fMaximum.Latitude() >= fMinimum.Latitude() && fMaximum.Longitude() >= fMinimum.Longitude();
  }
  void Expand(double degrees);
  void SetMargin(double fraction);
  void Inflate(double fraction);
  // Both corners to (0, 0) without events.
  void Reset()
  {
    fMaximum.Reset();
    fMinimum.Reset();
  }

  // 32 bytes: the maximum point record, then the minimum one.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);

private:
  TGeoPoint fMaximum;
  TGeoPoint fMinimum;
};
