#pragma once
#include <functional>
#include <span>

#include "geometry/Handler.h"
#include "geometry/Projection.h"
#include "support/Json.h"

class TBinaryReader;
class TBinaryWriter;

// A compact stored position (longitude, Mercator latitude) without events:
// the vertex form that rings keep in contiguous arrays.
struct TGeoVertex {
  double fLongitude = 0;
  double fLatitude = 0;

  bool Agrees(const TGeoVertex& o, double tolerance = kPointTolerance) const
  {
    return std::fabs(fLongitude - o.fLongitude) <= tolerance && std::fabs(fLatitude - o.fLatitude) <= tolerance;
  }
};

// The lengths in miles (StoredMiles) of the segments between consecutive
// stored positions, lengths[i] from points[i] to points[i + 1]: each point's
// true latitude, sine and cosine are taken once, not once per segment.
void StoredSegmentMiles(std::span<const TGeoVertex> points, double* lengths);

// A position: latitude held as Mercator y (degrees), longitude in degrees,
// with a change event fired by the setters (the handler lives in the
// points' handler table: a point is its two coordinates).
class TGeoPoint {
public:
  using TOnChange = std::function<void(TGeoPoint&)>;

  TGeoPoint() = default;
  // Longitude first; no event.
  TGeoPoint(double longitude, double latitude) : fLatitude(latitude), fLongitude(longitude) {}
  explicit TGeoPoint(const TGeoVertex& v) : fLatitude(v.fLatitude), fLongitude(v.fLongitude) {}
  // Copies take the coordinates only, never the event handler.
  TGeoPoint(const TGeoPoint& o) : fLatitude(o.fLatitude), fLongitude(o.fLongitude) {}
  ~TGeoPoint() { THandlerTable<TOnChange>::Remove(this); }
  TGeoPoint& operator=(const TGeoPoint& o)
  {
    fLatitude = o.fLatitude;
    fLongitude = o.fLongitude;
    return *this;
  }
  static TGeoPoint Clone(const TGeoPoint& o) { return TGeoPoint(o); }

  double Latitude() const { return fLatitude; }
  double Longitude() const { return fLongitude; }
  void SetLatitude(double v);
  void SetLongitude(double v);
  TGeoVertex Vertex() const { return {fLongitude, fLatitude}; }
  const TOnChange& OnChange() const { return THandlerTable<TOnChange>::Get(this); }
  void SetOnChange(TOnChange handler) { THandlerTable<TOnChange>::Set(this, std::move(handler)); }

  // Takes both coordinates unless they agree within the point tolerance,
  // then fires OnChange once.
  void Copy(const TGeoPoint& o);
  void Copy(const TGeoVertex& v);
  // (0, 0) without an event.
  void Reset() { fLatitude = fLongitude = 0; }
  // Both coordinates agree within precision (0: a relative 1e-12).
  bool Equal(const TGeoPoint& o, double precision = kPointTolerance) const;
  // By longitude, then (longitudes within the zero tolerance) by latitude.
  int Compare(const TGeoPoint& o) const;
  // Planar distance in stored degrees.
  double Distance(const TGeoPoint& o) const { return Distance(o.fLatitude, o.fLongitude); }
  double Distance(double latitude, double longitude) const { return std::sqrt(Distance2(latitude, longitude)); }
  double Distance2(const TGeoPoint& o) const { return Distance2(o.fLatitude, o.fLongitude); }
  double Distance2(double latitude, double longitude) const
  {
    const double dy = fLatitude - latitude, dx = fLongitude - longitude;
    return dy * dy + dx * dx;
  }
  // Great-circle miles, latitude first.
  double Miles(const TGeoPoint& o) const { return Miles(o.fLatitude, o.fLongitude); }
  double Miles(double latitude, double longitude) const { return StoredMiles(fLatitude, fLongitude, latitude, longitude); }

  // 16 bytes: true latitude, longitude (doubles). Get fires no event.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // {"Latitude" (true), "Longitude"}.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

private:
  void Changed() { THandlerTable<TOnChange>::Call(this, *this); }
  double fLatitude = 0;
  double fLongitude = 0;
};

void PutVertex(TBinaryWriter& stream, const TGeoVertex& v);
// Reads a vertex; a NaN or infinite coordinate raises the stream's error.
TGeoVertex GetVertex(TBinaryReader& stream, const char* what);
// Reads a double that must be finite (a coordinate, an area).
double ReadFiniteDouble(TBinaryReader& stream, const char* what);
