/*
 * Implements the stored position used by rings and points: latitude is held as Mercator y, and is
 * turned into true latitude only for distances and at the binary and JSON boundaries. The setters
 * and Copy report changes through the handler table, while the readers write the fields directly
 * and stay silent. PutVertex and GetVertex define the binary layout that TGeoPoint's Put and Get
 * reuse.
 */
#include "geometry/GeoPoint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "support/JsonHelpers.h"
#include "support/Streams.h"

// The caller provides room for points.size() - 1 lengths; with a single point nothing is written.
void StoredSegmentMiles(std::span<const TGeoVertex> points, double* lengths)
{
  if (points.empty())
    return;
  TGreatCirclePoint previous = GreatCirclePoint(MercatorToLatitude(points[0].fLatitude), points[0].fLongitude);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const TGreatCirclePoint current = GreatCirclePoint(MercatorToLatitude(points[i].fLatitude), points[i].fLongitude);
    lengths[i - 1] = GreatCircleDistance(previous, current, true);
    previous = current;
  }
}

void TGeoPoint::SetLatitude(double v)
{
  // The comparison is exact, and a NaN on either side counts as a change, so setting NaN over NaN
  // fires again.
  if (v != fLatitude || std::isnan(v) || std::isnan(fLatitude)) {
    fLatitude = v;
    Changed();
  }
}

void TGeoPoint::SetLongitude(double v)
{
  if (v != fLongitude || std::isnan(v) || std::isnan(fLongitude)) {
    fLongitude = v;
    Changed();
  }
}

void TGeoPoint::Copy(const TGeoPoint& o) { Copy(o.Vertex()); }

void TGeoPoint::Copy(const TGeoVertex& v)
{
  // Within the tolerance the old coordinates stay, unlike in the setters, which take the smallest
  // difference.
  if (Vertex().Agrees(v))
    return;
  fLatitude = v.fLatitude;
  fLongitude = v.fLongitude;
  Changed();
}

bool TGeoPoint::Equal(const TGeoPoint& o, double precision) const
{
  auto same = [precision](double a, double b) {
    double p = precision;
    // Zero selects a relative tolerance with a floor: values near 100 may differ by about 1e-10,
    // values below 1 by 1e-12.
    if (p == 0)
      p = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= p;
  };
  return same(fLatitude, o.fLatitude) && same(fLongitude, o.fLongitude);
}

int TGeoPoint::Compare(const TGeoPoint& o) const
{
  if (std::fabs(fLongitude - o.fLongitude) > kZeroTolerance)
    return fLongitude < o.fLongitude ? -1 : 1;
  if (std::fabs(fLatitude - o.fLatitude) > kZeroTolerance)
    return fLatitude < o.fLatitude ? -1 : 1;
  return 0;
}

void PutVertex(TBinaryWriter& stream, const TGeoVertex& v)
{
  stream.WriteDouble(MercatorToLatitude(v.fLatitude));
  stream.WriteDouble(v.fLongitude);
}

double ReadFiniteDouble(TBinaryReader& stream, const char* what)
{
  const double v = stream.ReadDouble(what);
  // The position is already past the value, so its size is subtracted: a double read at 16 leaves
  // 24, and 16 is reported.
  if (!std::isfinite(v))
    stream.Fail(std::string(what) + " at offset " + std::to_string(stream.Position() - sizeof v) +
                " is not a finite number");
  return v;
}

TGeoVertex GetVertex(TBinaryReader& stream, const char* what)
{
  TGeoVertex v;
  // Latitude must be read first, matching PutVertex, although the struct declares longitude first.
  v.fLatitude = LatitudeToMercator(ReadFiniteDouble(stream, what));
  v.fLongitude = ReadFiniteDouble(stream, what);
  return v;
}

void TGeoPoint::Put(TBinaryWriter& stream) const { PutVertex(stream, Vertex()); }

void TGeoPoint::Get(TBinaryReader& stream)
{
  const TGeoVertex v = GetVertex(stream, "point");
  fLatitude = v.fLatitude;
  fLongitude = v.fLongitude;
}

void TGeoPoint::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteFloat(writer, MercatorToLatitude(fLatitude), "Latitude");
  JsonWriteFloat(writer, fLongitude, "Longitude");
  writer.EndObject();
}

void TGeoPoint::ReadProperties(const TJsonValue& obj)
{
  // Only a latitude actually read is converted; a missing one stays stored.
  const TJsonValue* lat = JsonMember(obj, "Latitude");
  if (lat && lat->IsNumber())
    fLatitude = LatitudeToMercator(lat->GetDouble());
  JsonReadFloat(obj, fLongitude, "Longitude");
}
