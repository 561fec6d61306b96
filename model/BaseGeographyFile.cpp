#include "model/BaseGeographyFile.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "support/Streams.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

QByteArray WriteBaseGeography(const TBaseGeography& header, const std::vector<std::unique_ptr<TZipcode>>& units)
{
  // The image is sized first: growing it piecewise would copy it many times.
  auto stringSize = [](const QString& s) { return qsizetype(s.isEmpty() ? 4 : 8 + 2 * s.size()); };
  qsizetype size = 4096;
  for (const auto& u : units) {
    size += stringSize(u->ID()) + stringSize(u->Name()) + 16 + 4 + 4 + 8 * u->Neighbors().Count();
    if (const TGeoShape* shape = u->Shape())
      for (std::int32_t p = 0; p < shape->Count(); ++p)
        size += 4 + 16 * qsizetype(shape->Part(p).PointCount());
  }
  QByteArray bytes;
  bytes.reserve(size);
  TBinaryWriter w(bytes);
  static_assert(std::endian::native == std::endian::little);
  std::vector<double> latLon;
  header.WriteHeader(w, std::int32_t(units.size()));
  for (const auto& u : units)
    StreamWriteString(w, u->ID());
  for (const auto& u : units) {
    StreamWriteString(w, u->Name());
    w.WriteDouble(u->Location().Longitude());
    w.WriteDouble(MercatorToLatitude(u->Location().Latitude()));
    const TGeoShape* shape = u->Shape();
    const std::int32_t parts = shape ? shape->Count() : 0;
    w.WriteInt32(parts);
    for (std::int32_t p = 0; p < parts; ++p) {
      const TGeoPart* part = &shape->Part(p);
      const auto vertices = part->Vertices();
      w.WriteInt32(std::int32_t(vertices.size()));
      // One write per ring: true latitude, longitude per point.
      latLon.resize(2 * vertices.size());
      for (std::size_t k = 0; k < vertices.size(); ++k) {
        latLon[2 * k] = MercatorToLatitude(vertices[k].fLatitude);
        latLon[2 * k + 1] = vertices[k].fLongitude;
      }
      w.WriteBytes(latLon.data(), latLon.size() * sizeof(double));
    }
    const TNeighborList& links = u->Neighbors();
    w.WriteInt32(links.Count());
    for (std::int32_t i = 0; i < links.Count(); ++i) {
      const TNeighbor* n = links.GetNeighbor(i);
      w.WriteInt32(n->Zipcode() ? n->Zipcode()->Index() : -1);
      w.WriteInt32(n->TravelTime());
    }
  }
  return bytes;
}

namespace {

// The smallest unit record: empty name, location, part count, link count.
constexpr std::size_t kMinUnitRecord = 4 + 16 + 4 + 4;

}  // namespace

TBaseGeographyUnits ReadBaseGeography(const QByteArray& bytes, TBaseGeography& header, bool withGeography,
                                      std::int32_t dataCount, std::int32_t textCount,
                                      const TBaseGeographyProgress& progress)
{
  TBinaryReader r(bytes);
  header.ReadHeader(r);
  const std::int32_t n = header.ShapeCount();
  // Every unit takes a code (4 bytes at least) and a record.
  r.CheckCount(n, 4 + kMinUnitRecord, "unit count");
  if (n < 0)
    r.Fail("unit count is negative (" + std::to_string(n) + ")");

  TBaseGeographyUnits result;
  std::vector<std::unique_ptr<TZipcode>>& units = result.fUnits;
  units.reserve(std::size_t(n));
  QHash<QString, std::int32_t> codes;
  codes.reserve(n);
  for (std::int32_t i = 0; i < n; ++i) {
    const QString code = StreamReadString(r);
    if (codes.contains(code))
      throw std::invalid_argument("Duplicate zip code \"" + code.toStdString() + "\" (units " +
                                  std::to_string(codes.value(code) + 1) + " and " + std::to_string(i + 1) +
                                  ") in the base geography");
    codes.insert(code, i);
    units.push_back(std::make_unique<TZipcode>(code, dataCount, textCount));
    units.back()->SetIndex(i);
  }

  // The records are read in file order first (all checks, the links); the
  // rings, which cost a few conversions per point, are then built in
  // parallel, a block of units at a time with progress before each block.
  struct TRingSpan {
    std::size_t fOffset;  // of the first point in the image
    std::int32_t fCount;
    std::unique_ptr<TGeoPart> fPart;
  };
  std::vector<std::size_t> firstRing(std::size_t(n) + 1, 0);
  std::vector<TRingSpan> rings;
  for (std::int32_t i = 0; i < n; ++i) {
    TZipcode& u = *units[std::size_t(i)];
    u.SetName(StreamReadString(r));
    const double longitude = r.ReadDouble("unit longitude");
    const double latitude = LatitudeToMercator(r.ReadDouble("unit latitude"));
    u.Location() = TGeoPoint(longitude, latitude);

    firstRing[std::size_t(i)] = rings.size();
    const std::int32_t parts = r.ReadCount("part count", 4);
    for (std::int32_t p = 0; p < parts; ++p) {
      const std::int32_t k = r.ReadCount("point count", 16);
      rings.push_back({r.Position(), k, nullptr});
      r.Skip(16 * std::size_t(k), "points");
    }

    const std::int32_t links = r.ReadCount("link count", 8);
    for (std::int32_t l = 0; l < links; ++l) {
      const std::int32_t position = r.ReadInt32("link position");
      const std::int32_t minutes = r.ReadInt32("link travel time");
      if (!withGeography)
        continue;
      if (position < 0 || position >= n)
        throw std::invalid_argument("Zip code \"" + u.ID().toStdString() + "\" links to unit " +
                                    std::to_string(position) + ", outside the " + std::to_string(n) +
                                    " units of the base geography");
      u.Neighbors().Add(units[std::size_t(position)].get(), minutes, 0);
    }
  }
  firstRing[std::size_t(n)] = rings.size();

  // Units whose location lies outside their shape; their new centres draw
  // from the model's random source, so they are found in file order.
  std::vector<char> outside(std::size_t(n), 0);
  const char* image = bytes.constData();
  // latLon: the points of one ring, copied out of the image (whose doubles
  // need not be aligned).
  auto build = [&](std::size_t i, std::vector<double>& latLon) {
    TZipcode& u = *units[i];
    TGeoShape& shape = *u.Shape();
    shape.Center() = u.Location();
    shape.Box().Add(u.Location().Longitude(), u.Location().Latitude());
    for (std::size_t ring = firstRing[i]; ring < firstRing[i + 1]; ++ring) {
      latLon.resize(2 * std::size_t(rings[ring].fCount));
      std::memcpy(latLon.data(), image + rings[ring].fOffset, latLon.size() * sizeof(double));
      rings[ring].fPart->AssignTrueRing(latLon);
      shape.Add(std::move(rings[ring].fPart));
    }
    outside[i] = shape.Count() > 0 && !shape.IsPointInShape(u.Location());
  };
  // Shapes and parts with their point arrays are allocated on the calling
  // thread, a block ahead of the workers that fill them: allocations from
  // many threads at once contend in the allocator and the kernel while
  // memory grows.
  constexpr std::int32_t kBlock = 1024;
  auto allocate = [&](std::int32_t from) {
    const std::int32_t to = std::min(n, from + kBlock);
    for (std::int32_t i = from; i < to; ++i) {
      units[std::size_t(i)]->EnsureShape();
      for (std::size_t ring = firstRing[std::size_t(i)]; ring < firstRing[std::size_t(i) + 1]; ++ring) {
        rings[ring].fPart = std::make_unique<TGeoPart>();
        rings[ring].fPart->SetCapacity(rings[ring].fCount);
      }
    }
  };
  allocate(0);
  for (std::int32_t from = 0; from < n; from += kBlock) {
    if (progress)
      progress(from, n);
    const std::int32_t to = std::min(n, from + kBlock);
    tbb::task_group group;
    group.run([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(std::size_t(from), std::size_t(to), 16),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          std::vector<double> latLon;
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                            build(i, latLon);
                        });
    });
    try {
      if (to < n)
        allocate(to);
    } catch (...) {
      group.wait();
      throw;
    }
    group.wait();
  }

  for (std::int32_t i = 0; i < n; ++i) {
    TZipcode& u = *units[std::size_t(i)];
    if (u.Shape()->Count() == 0)
      result.fPointUnits.push_back(i);
    else if (outside[std::size_t(i)])
      u.DefineCenter();
    if (!withGeography)
      u.RemoveGeography();
  }
  return result;
}
