// The base-geography reader builds its rings in parallel: every value must
// be what a plain file-order read gives (each point added with AddPoint,
// unit after unit).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/BaseGeographyFile.h"
#include "support/Random.h"
#include "support/Streams.h"

namespace {

// The reference: one unit at a time, in file order.
TBaseGeographyUnits ReadInOrder(const QByteArray& bytes, bool withGeography)
{
  TBinaryReader r(bytes);
  TBaseGeography header;
  header.ReadHeader(r);
  const std::int32_t n = header.ShapeCount();
  TBaseGeographyUnits result;
  for (std::int32_t i = 0; i < n; ++i) {
    // All codes stand before the first unit's data. Creating every unit here lets a link further
    // down point to a unit whose data has not been read yet.
    result.fUnits.push_back(std::make_unique<TZipcode>(StreamReadString(r), 0, 0));
    result.fUnits.back()->SetIndex(i);
  }
  for (std::int32_t i = 0; i < n; ++i) {
    TZipcode& u = *result.fUnits[std::size_t(i)];
    u.SetName(StreamReadString(r));
    // The location is stored longitude first, but ring points latitude first. Each value is read
    // in a statement of its own, which fixes the order of the reads.
    const double longitude = r.ReadDouble("lon");
    const double latitude = LatitudeToMercator(r.ReadDouble("lat"));
    u.Location() = TGeoPoint(longitude, latitude);
    TGeoShape& shape = u.EnsureShape();
    shape.EditCenter() = u.Location();
    // Puts the location into the box before any ring is added, so a unit without parts has a box
    // too.
    shape.EditBox().Add(longitude, latitude);
    const std::int32_t parts = r.ReadInt32("parts");
    for (std::int32_t p = 0; p < parts; ++p) {
      const std::int32_t k = r.ReadInt32("points");
      auto part = std::make_unique<TGeoPart>();
      for (std::int32_t j = 0; j < k; ++j) {
        const double lat = r.ReadDouble("lat");
        const double lon = r.ReadDouble("lon");
        part->AddPoint(lon, LatitudeToMercator(lat));
      }
      shape.Add(std::move(part));
    }
    // Asks the shape and not the count read from the file, so a ring that Add does not keep cannot
    // hide a point unit. DefineCenter may draw from the shared random source, which makes the
    // order of the units part of the result.
    if (shape.Count() == 0)
      result.fPointUnits.push_back(i);
    else if (!shape.IsPointInShape(u.Location()))
      u.DefineCenter();
    if (!withGeography)
      u.RemoveGeography();
    // The links are read even when they are not kept, because the next unit's name starts right
    // after them.
    const std::int32_t links = r.ReadInt32("links");
    for (std::int32_t l = 0; l < links; ++l) {
      const std::int32_t position = r.ReadInt32("position");
      const std::int32_t minutes = r.ReadInt32("minutes");
      if (withGeography)
        u.Neighbors().Add(result.fUnits[std::size_t(position)].get(), minutes, 0);
    }
  }
  return result;
}

// Builds the ring point by point with AddPoint, so it serves as the reference for AssignTrueRing.
// The pairs are longitude first, the reverse of the file, with true latitudes that are projected
// here.
std::unique_ptr<TGeoPart> ParallelRing(const std::vector<std::pair<double, double>>& lonLat)
{
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : lonLat)
    part->AddPoint(lon, LatitudeToMercator(lat));
  return part;
}

// Irregular rings around a centre, closed unless asked otherwise.
std::vector<std::pair<double, double>> Star(std::mt19937& random, double lon, double lat, double size, int points,
                                            bool clockwise, bool closed = true)
{
  // Each point lies at 0.4 to 1.0 of the size from the centre, while the angle moves on by equal
  // steps, 9 degrees for 40 points. The outline is ragged but does not cross itself.
  std::uniform_real_distribution<double> jitter(0.4, 1.0);
  std::vector<std::pair<double, double>> ring;
  for (int k = 0; k < points; ++k) {
    const double a = (clockwise ? -1 : 1) * 2 * M_PI * k / points;
    const double r = size * jitter(random);
    ring.emplace_back(lon + r * std::cos(a), lat + r * std::sin(a));
  }
  // Closing repeats the first point, so 40 points give a ring of 41.
  if (closed)
    ring.push_back(ring.front());
  return ring;
}

// Units of every kind the reader meets, more than three progress blocks.
std::vector<std::unique_ptr<TZipcode>> MixedUnits()
{
  std::mt19937 random(11);
  std::vector<std::unique_ptr<TZipcode>> units;
  // Three blocks of 1024 make 3072, which leaves a last, partly filled block of 228 units.
  const int count = 3300;
  for (int i = 0; i < count; ++i) {
    // The codes run from 100000 to 103299 without repeats, as the reader refuses duplicates. Of
    // the names, every fourth unit gets one of 37 shared ones; the empty name comes second, so
    // unit 5 has none but unit 16 is "Place 16".
    auto z = std::make_unique<TZipcode>(QString::number(100000 + i), 0, 0);
    z->SetIndex(i);
    // Unique names, names many units share, and no name.
    z->SetName(i % 4 == 0 ? QStringLiteral("Place %1").arg(i % 37)
                          : i % 11 == 5 ? QString() : QStringLiteral("Unit %1").arg(i));
    // Lays the units out on a grid of 100 columns and 33 rows. The integer division gives the row,
    // so unit 250 is in column 50 of row 2, at longitude -95 and latitude -51.
    const double lon = -170 + (i % 100) * 1.5, lat = -60 + (i / 100) * 4.5;
    TGeoShape& shape = z->EnsureShape();
    switch (i % 9) {
    case 0:  // a point unit
      // Takes away the empty shape that EnsureShape made above.
      z->RemoveGeography();
      break;
    case 1:  // a ring with a hole
      // The outer points lie 0.24 to 0.6 from the centre and those of the hole at most 0.1, so the
      // hole is well inside. A location left at the centre falls into the hole, and the reader has
      // to find another.
      shape.Add(ParallelRing(Star(random, lon, lat, 0.6, 40, true)));
      shape.Add(ParallelRing(Star(random, lon, lat, 0.1, 12, false)));
      break;
    case 2:  // a ring that passes through its first point halfway
      // Point 3 already equals point 0 while three more points follow, so a return to the start
      // must not be taken for the end of the ring.
      shape.Add(ParallelRing({{lon, lat}, {lon + 0.5, lat}, {lon + 0.5, lat + 0.5}, {lon, lat},
                      {lon - 0.5, lat}, {lon - 0.5, lat - 0.5}, {lon, lat}}));
      break;
    case 3:  // an open ring and a triangle the shape drops
      shape.Add(ParallelRing(Star(random, lon, lat, 0.5, 25, true, false)));
      shape.Add(ParallelRing({{lon, lat}, {lon + 0.1, lat}, {lon, lat + 0.1}, {lon, lat}}));
      break;
    case 4:  // spikes and repeated points
      // The doubled second point gives a segment of length zero, and the outline goes out to (0.7,
      // 0.6) and straight back.
      shape.Add(ParallelRing({{lon, lat}, {lon, lat + 0.5}, {lon, lat + 0.5}, {lon + 0.5, lat + 0.5}, {lon + 0.7, lat + 0.6},
                      {lon + 0.5, lat + 0.5}, {lon + 0.5, lat}, {lon, lat}}));
      break;
    case 5:  // near the pole, where the projection clamps
      // These latitudes are fixed and do not follow the grid, whose top row is at 84.
      shape.Add(ParallelRing({{lon, 89.2}, {lon + 0.5, 89.2}, {lon + 0.5, 89.8}, {lon, 89.8}, {lon, 89.2}}));
      break;
    default:  // several parts, a concave one whose centroid falls outside
      // Remainder 6 gets the concave part alone; 7 and 8 get a star of 60 to 109 points before it.
      if (i % 9 != 6)
        shape.Add(ParallelRing(Star(random, lon, lat, 0.7, 60 + i % 50, true)));
      // A bracket open to the east, with a spine and two arms 0.1 wide. In plain degrees its
      // centroid is at about (lon + 1.04, lat + 0.3), in the gap between the arms.
      shape.Add(ParallelRing({{lon + 0.8, lat}, {lon + 0.8, lat + 0.6}, {lon + 1.4, lat + 0.6}, {lon + 1.4, lat + 0.5},
                      {lon + 0.9, lat + 0.5}, {lon + 0.9, lat + 0.1}, {lon + 1.4, lat + 0.1}, {lon + 1.4, lat},
                      {lon + 0.8, lat}}));
      break;
    }
    // Every seventh location lies outside its shape: the reader moves it.
    z->Location() = i % 7 == 3 ? TGeoPoint(lon + 0.65, LatitudeToMercator(lat + 0.65))
                               : TGeoPoint(lon, LatitudeToMercator(lat));
    units.push_back(std::move(z));
  }
  // Links the units in pairs, 0 with 1, 2 with 3, both ways and with equal minutes. It runs after
  // the loop above because both partners must exist.
  for (int i = 0; i + 1 < count; i += 2) {
    units[std::size_t(i)]->Neighbors().Add(units[std::size_t(i + 1)].get(), i % 13);
    units[std::size_t(i + 1)]->Neighbors().Add(units[std::size_t(i)].get(), i % 13);
  }
  return units;
}

// Compares the bits and not the values: 0.0 and -0.0 differ, and a NaN equals one with the same
// bits. Even a sum taken in another order would be noticed.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameBox(const TGeoBox& a, const TGeoBox& b, const std::string& where)
{
  EXPECT_TRUE(Same(a.Minimum().Longitude(), b.Minimum().Longitude()) &&
              Same(a.Minimum().Latitude(), b.Minimum().Latitude()) &&
              Same(a.Maximum().Longitude(), b.Maximum().Longitude()) &&
              Same(a.Maximum().Latitude(), b.Maximum().Latitude()))
      << where;
}

// Area, perimeter, centre and box of two rings or two shapes.
template <class T> void ExpectSameOutline(const T& a, const T& b, const std::string& where)
{
  EXPECT_TRUE(Same(a.Area(), b.Area()) && Same(a.Perimiter(), b.Perimiter())) << where;
  EXPECT_TRUE(Same(a.Center().Longitude(), b.Center().Longitude()) && Same(a.Center().Latitude(), b.Center().Latitude()))
      << where;
  ExpectSameBox(a.Box(), b.Box(), where);
}

void ExpectSamePart(const TGeoPart& pa, const TGeoPart& pb, const std::string& at)
{
  // The count has to agree before the loop below uses the same index on both rings. A failure
  // leaves only this helper, and the caller goes on to the next part.
  ASSERT_EQ(pa.PointCount(), pb.PointCount()) << at;
  EXPECT_EQ(pa.IsHole(), pb.IsHole()) << at;
  EXPECT_EQ(pa.Closed(), pb.Closed()) << at;
  ExpectSameOutline(pa, pb, at);
  for (int k = 0; k < pb.PointCount(); ++k)
    ASSERT_TRUE(Same(pa.Vertex(k).fLongitude, pb.Vertex(k).fLongitude) &&
                Same(pa.Vertex(k).fLatitude, pb.Vertex(k).fLatitude))
        << at << " point " << k;
  // The stored segment lengths are compared one by one, since a matching perimeter could hide two
  // that differ.
  ASSERT_EQ(pa.Lengths().size(), pb.Lengths().size()) << at;
  for (std::size_t k = 0; k < pb.Lengths().size(); ++k)
    ASSERT_TRUE(Same(pa.Lengths()[k], pb.Lengths()[k])) << at << " segment " << k;
}

void ExpectSameUnits(const TBaseGeographyUnits& got, const TBaseGeographyUnits& want)
{
  ASSERT_EQ(got.fUnits.size(), want.fUnits.size());
  EXPECT_EQ(got.fPointUnits, want.fPointUnits);
  for (std::size_t i = 0; i < want.fUnits.size(); ++i) {
    const TZipcode& a = *got.fUnits[i];
    const TZipcode& b = *want.fUnits[i];
    const std::string where = "unit " + b.ID().toStdString();
    ASSERT_EQ(a.ID(), b.ID());
    ASSERT_EQ(a.Index(), b.Index());
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_TRUE(Same(a.Location().Longitude(), b.Location().Longitude()) &&
                Same(a.Location().Latitude(), b.Location().Latitude()))
        << where;
    ASSERT_EQ(a.Neighbors().Count(), b.Neighbors().Count()) << where;
    for (std::int32_t l = 0; l < b.Neighbors().Count(); ++l) {
      // Each read owns its own units, so the neighbours are compared by index and not by address.
      EXPECT_EQ(a.Neighbors()[l]->Zipcode()->Index(), b.Neighbors()[l]->Zipcode()->Index()) << where;
      EXPECT_EQ(a.Neighbors()[l]->TravelTime(), b.Neighbors()[l]->TravelTime()) << where;
    }
    // Either both units have a shape or neither has. After a read without geography both are null,
    // and the rest of the loop is skipped.
    ASSERT_EQ(a.Shape() == nullptr, b.Shape() == nullptr) << where;
    if (!b.Shape())
      continue;
    const TGeoShape& sa = *a.Shape();
    const TGeoShape& sb = *b.Shape();
    ASSERT_EQ(sa.Count(), sb.Count()) << where;
    ExpectSameOutline(sa, sb, where);
    for (int p = 0; p < sb.Count(); ++p)
      ExpectSamePart(sa.Part(p), sb.Part(p), where + " part " + std::to_string(p));
  }
}

}  // namespace

TEST(BaseGeographyParallelRead, SameAsAFileOrderRead)
{
  const auto units = MixedUnits();
  TBaseGeography header;
  header.SetCountry("US");
  header.SetShapeTypeID("MIXED");
  // Both readers get this one image, so any difference comes from the reading and not from the
  // units built above.
  const QByteArray image = WriteBaseGeography(header, units);

  for (const bool withGeography : {true, false}) {
    SCOPED_TRACE(withGeography ? "with geography" : "without geography");
    // Seeded alike before each read, because placing a centre can draw from this shared source.
    ModelRandom().Seed(5);
    const TBaseGeographyUnits want = ReadInOrder(image, withGeography);
    // The next value shows how far the source has moved: a read that draws more or fewer times
    // ends on a different one.
    const std::uint64_t nextWant = ModelRandom().NextBits();
    // Centres inside holes sent some units to random draws.
    EXPECT_NE(nextWant, TRandomSource(5).NextBits());

    ModelRandom().Seed(5);
    TBaseGeography read;
    std::vector<std::int32_t> progress;
    const TBaseGeographyUnits got = ReadBaseGeography(image, read, withGeography, 0, 0,
                                                      [&](std::int32_t done, std::int32_t total) {
                                                        EXPECT_EQ(total, 3300);
                                                        progress.push_back(done);
                                                      });
    // The centre draws were the same, in the same order.
    EXPECT_EQ(ModelRandom().NextBits(), nextWant);
    // One call at the start of each block, and none with the full 3300 at the end.
    EXPECT_EQ(progress, (std::vector<std::int32_t>{0, 1024, 2048, 3072}));
    ExpectSameUnits(got, want);
  }
}

TEST(BaseGeographyParallelRead, RingFromTrueLatitudesMatchesAddPoint)
{
  std::mt19937 random(3);
  // Covers both directions, an open ring, an early return to the first point, a triangle, a single
  // point and no points.
  const std::vector<std::vector<std::pair<double, double>>> rings = {
      Star(random, -90, 40, 1, 30, true),
      Star(random, -90, 40, 1, 30, false, false),
      {{-90, 40}, {-89, 40}, {-89, 41}, {-90, 40}, {-91, 40}, {-91, 39}, {-90, 40}},
      {{0, 0}, {1, 0}, {1, 1}, {0, 0}},
      {{5, 5}},
      {},
  };
  for (std::size_t r = 0; r < rings.size(); ++r) {
    // Flattens the pairs to latitude, longitude, latitude and so on, as the file has them: the
    // point {1, 0} becomes 0, 1. The latitudes stay unprojected, since AssignTrueRing is given
    // true ones.
    std::vector<double> latLon;
    for (const auto& [lon, lat] : rings[r]) {
      latLon.push_back(lat);
      latLon.push_back(lon);
    }
    TGeoPart fast;
    fast.AssignTrueRing(latLon);
    ExpectSamePart(fast, *ParallelRing(rings[r]), "ring " + std::to_string(r));
  }
}
