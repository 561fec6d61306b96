#include "model/BaseGeographyFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "geometry/GeoPart.h"
#include "geometry/GeoPoint.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "support/Streams.h"

#include "support/Parallel.h"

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

// Where a binary string's characters lie in the image.
struct TTextSpan {
  std::size_t fOffset = 0;
  std::int32_t fCount = 0;
};

// Reads past a binary string with the checks of StreamReadString.
TTextSpan SkipString(TBinaryReader& r)
{
  const std::int32_t count = r.ReadInt32("string length");
  if (count <= 0)
    return {};
  const std::int32_t size = r.ReadInt32("string character size");
  if (size != 2)
    r.Fail("string character size is " + std::to_string(size) + ", expected 2");
  r.CheckCount(count, 2, "string length");
  const TTextSpan span{r.Position(), count};
  r.Skip(2 * std::size_t(count), "string characters");
  return span;
}

// The strings of the spans as StreamReadString gives them (null for an
// empty span), all in one shared block, each followed by the null that ends
// a string's data: a unit's code or name takes its characters, not a block
// of its own. Each string holds the block; one that is changed is copied out
// as any shared string is.
std::vector<QString> StringsAt(const char* image, const std::vector<const TTextSpan*>& spans)
{
  std::vector<QString> strings(spans.size());
  qsizetype total = 0;
  for (const TTextSpan* span : spans)
    total += span->fCount > 0 ? qsizetype(span->fCount) + 1 : 0;
  if (total == 0)
    return strings;
  auto [header, data] = QTypedArrayData<char16_t>::allocate(total);
  if (!header)
    throw std::bad_alloc();
  // The allocation's reference goes to the first string, one more to each
  // further one.
  bool adopted = false;
  char16_t* at = data;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::int32_t n = spans[i]->fCount;
    if (n <= 0)
      continue;
    std::memcpy(at, image + spans[i]->fOffset, 2 * std::size_t(n));
    at[n] = u'\0';
    if (adopted)
      header->ref();
    adopted = true;
    strings[i] = QString(QString::DataPointer(header, at, n));
    at += n + 1;
  }
  return strings;
}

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
  const char* image = bytes.constData();
  const std::size_t count = std::size_t(n);

  // The image is walked in file order with every check, noting where each
  // part lies; the units, their strings, links and rings are then built on
  // worker threads (the allocations are most of the cost).
  std::vector<TTextSpan> codes(count);
  for (std::size_t i = 0; i < count; ++i)
    codes[i] = SkipString(r);

  TBaseGeographyUnits result;
  std::vector<std::unique_ptr<TZipcode>>& units = result.fUnits;
  units.resize(count);
  {
    std::vector<const TTextSpan*> spans(count);
    for (std::size_t i = 0; i < count; ++i)
      spans[i] = &codes[i];
    std::vector<QString> ids = StringsAt(image, spans);
    par::parallel_for(par::blocked_range<std::size_t>(0, count, 64), [&](const par::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) {
        units[i] = std::make_unique<TZipcode>(std::move(ids[i]), dataCount, textCount);
        units[i]->SetIndex(std::int32_t(i));
      }
    });
  }
  {
    // The first unit in file order whose code an earlier unit has.
    std::vector<std::int32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
      order[i] = std::int32_t(i);
    par::parallel_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      const QString& x = units[std::size_t(a)]->ID();
      const QString& y = units[std::size_t(b)]->ID();
      return x != y ? x < y : a < b;
    });
    std::int32_t first = -1, second = n;
    for (std::size_t k = 1; k < count; ++k) {
      const std::int32_t a = order[k - 1], b = order[k];
      if (b < second && units[std::size_t(a)]->ID() == units[std::size_t(b)]->ID() &&
          (k < 2 || units[std::size_t(order[k - 2])]->ID() != units[std::size_t(a)]->ID()))
        first = a, second = b;
    }
    if (first >= 0)
      throw std::invalid_argument("Duplicate zip code \"" + units[std::size_t(second)]->ID().toStdString() +
                                  "\" (units " + std::to_string(first + 1) + " and " + std::to_string(second + 1) +
                                  ") in the base geography");
  }

  struct TRecord {
    TTextSpan fName;
    std::size_t fNameOf = 0;  // the first unit of that name
    double fLongitude = 0, fLatitude = 0;  // as the file holds them
    std::size_t fLinks = 0;                // offset of the first link
    std::int32_t fLinkCount = 0;
  };
  struct TRingSpan {
    std::size_t fOffset;  // of the first point in the image
    std::int32_t fCount;
    TGeoPart fPart;
  };
  std::vector<TRecord> records(count);
  std::vector<std::size_t> firstRing(count + 1, 0);
  std::vector<TRingSpan> rings;
  std::vector<std::int32_t> linked;
  // Units of one name (places with several codes) share one string.
  std::unordered_map<std::string_view, std::size_t> firstOfName;
  firstOfName.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    TRecord& record = records[i];
    record.fName = SkipString(r);
    record.fNameOf =
        firstOfName.try_emplace(std::string_view(image + record.fName.fOffset, 2 * std::size_t(record.fName.fCount)), i)
            .first->second;
    record.fLongitude = ReadFiniteDouble(r, "unit longitude");
    record.fLatitude = ReadFiniteDouble(r, "unit latitude");

    firstRing[i] = rings.size();
    const std::int32_t parts = r.ReadCount("part count", 4);
    for (std::int32_t p = 0; p < parts; ++p) {
      const std::int32_t k = r.ReadCount("point count", 16);
      rings.push_back({r.Position(), k, TGeoPart()});
      r.Skip(16 * std::size_t(k), "points");
    }

    const std::int32_t links = r.ReadCount("link count", 8);
    record.fLinks = r.Position();
    record.fLinkCount = withGeography ? links : 0;
    linked.clear();
    for (std::int32_t l = 0; l < links; ++l) {
      const std::int32_t position = r.ReadInt32("link position");
      r.ReadInt32("link travel time");
      if (!withGeography)
        continue;
      if (position < 0 || position >= n)
        throw std::invalid_argument("Zip code \"" + units[i]->ID().toStdString() + "\" links to unit " +
                                    std::to_string(position) + ", outside the " + std::to_string(n) +
                                    " units of the base geography");
      if (std::find(linked.begin(), linked.end(), position) != linked.end()) {
        // The list raises its own error for the second link.
        TNeighborList list;
        for (std::int32_t earlier : linked)
          list.Add(units[std::size_t(earlier)].get(), 0, 0);
        list.Add(units[std::size_t(position)].get(), 0, 0);
      }
      linked.push_back(position);
    }
  }
  firstRing[count] = rings.size();

  // Units whose location lies outside their shape; their new centres draw
  // from the model's random source, so they are found in file order.
  std::vector<char> outside(std::size_t(n), 0);
  // latLon: the points of one ring, copied out of the image (whose doubles
  // need not be aligned).
  auto build = [&](std::size_t i, std::vector<double>& latLon) {
    TZipcode& u = *units[i];
    const TRecord& record = records[i];
    u.Location() = TGeoPoint(record.fLongitude, LatitudeToMercator(record.fLatitude));
    if (record.fLinkCount > 0) {
      TNeighborList& neighbors = u.Neighbors();
      neighbors.Reserve(record.fLinkCount);
      for (std::int32_t l = 0; l < record.fLinkCount; ++l) {
        std::int32_t link[2];
        std::memcpy(link, image + record.fLinks + 8 * std::size_t(l), sizeof link);
        neighbors.Add(units[std::size_t(link[0])].get(), link[1], 0);
      }
    }
    TGeoShape& shape = *u.Shape();
    // The centre and box start at the location (the first ring's AddAt).
    if (firstRing[i] == firstRing[i + 1]) {
      shape.EditCenter() = u.Location();
      shape.EditBox().Add(u.Location().Longitude(), u.Location().Latitude());
    }
    for (std::size_t ring = firstRing[i]; ring < firstRing[i + 1]; ++ring) {
      latLon.resize(2 * std::size_t(rings[ring].fCount));
      std::memcpy(latLon.data(), image + rings[ring].fOffset, latLon.size() * sizeof(double));
      if (!std::all_of(latLon.begin(), latLon.end(), [](double v) { return std::isfinite(v); }))
        throw EStreamError("Damaged data: a point of unit \"" + u.ID().toStdString() + "\" is not a finite number");
      rings[ring].fPart.AssignTrueRing(latLon);
      if (ring == firstRing[i])
        shape.AddAt(u.Location(), std::move(rings[ring].fPart));
      else
        shape.Add(std::move(rings[ring].fPart));
    }
    outside[i] = shape.Count() > 0 && !shape.IsPointInShape(u.Location());
  };
  // Shapes and the parts' point arrays are allocated on the calling
  // thread, a block ahead of the workers that fill them: allocations from
  // many threads at once contend in the allocator and the kernel while
  // memory grows.
  constexpr std::int32_t kBlock = 1024;
  auto allocate = [&](std::int32_t from) {
    const std::int32_t to = std::min(n, from + kBlock);
    for (std::int32_t i = from; i < to; ++i) {
      units[std::size_t(i)]->EnsureShape();
      for (std::size_t ring = firstRing[std::size_t(i)]; ring < firstRing[std::size_t(i) + 1]; ++ring) {
        rings[ring].fPart.SetCapacity(rings[ring].fCount);
      }
    }
  };
  {
    // The first unit of each name gets it, the others share it.
    std::vector<const TTextSpan*> firstNames;
    for (std::size_t i = 0; i < count; ++i)
      if (records[i].fNameOf == i)
        firstNames.push_back(&records[i].fName);
    std::vector<QString> names = StringsAt(image, firstNames);
    for (std::size_t i = 0, k = 0; i < count; ++i)
      if (records[i].fNameOf == i)
        units[i]->SetName(std::move(names[k++]));
    par::parallel_for(par::blocked_range<std::size_t>(0, count, 256), [&](const par::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i)
        if (records[i].fNameOf != i)
          units[i]->SetName(units[records[i].fNameOf]->Name());
    });
  }
  allocate(0);
  for (std::int32_t from = 0; from < n; from += kBlock) {
    if (progress)
      progress(from, n);
    const std::int32_t to = std::min(n, from + kBlock);
    par::task_group group;
    group.run([&] {
      par::parallel_for(par::blocked_range<std::size_t>(std::size_t(from), std::size_t(to), 16),
                        [&](const par::blocked_range<std::size_t>& range) {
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
