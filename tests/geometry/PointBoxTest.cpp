/*
 * Pins down how points, lines and boxes behave in stored coordinates: change events, comparison
 * within tolerances, lengths in miles, binary and JSON forms. Points are built with longitude
 * first, while the distance calls and the binary form of a point put latitude first. Latitudes are
 * held as Mercator values and go back to degrees before they are measured in miles or written out.
 * Tests build their own objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "geometry/GeoBox.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

TEST(GeoPoint, EventsFireOnlyOnRealChange)
{
  TGeoPoint p(10, 20);
  int fired = 0;
  p.SetOnChange([&](TGeoPoint&) { ++fired; });
  p.SetLatitude(20);
  EXPECT_EQ(fired, 0);
  p.SetLatitude(21);
  EXPECT_EQ(fired, 1);
  // NaN differs from itself, so setting it twice counts as two changes: 1 + 2 = 3.
  p.SetLongitude(std::nan(""));
  p.SetLongitude(std::nan(""));
  EXPECT_EQ(fired, 3);
  p.SetLongitude(10);
  fired = 0;
  // Copy treats differences of 5e-9 as no change, and a copy that changes both coordinates raises
  // one event, not two.
  p.Copy(TGeoPoint(10 + 5e-9, 21 - 5e-9));
  EXPECT_EQ(fired, 0);
  p.Copy(TGeoPoint(11, 22));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(p.Longitude(), 11);
  TGeoPoint q = p; // copies carry no handler
  q.SetLatitude(0);
  EXPECT_EQ(fired, 1);
  p.Reset();
  EXPECT_EQ(fired, 1);
}

TEST(GeoPoint, CompareEqualDistance)
{
  const TGeoPoint a(1, 2);
  // Longitude decides first: 1 is below 2, so the larger latitude does not matter. Longitudes 1e-7
  // apart count as equal, and then the latitude decides.
  EXPECT_EQ(a.Compare(TGeoPoint(2, 0)), -1);
  EXPECT_EQ(a.Compare(TGeoPoint(1 + 1e-7, 1)), 1);
  EXPECT_EQ(a.Compare(TGeoPoint(1 - 1e-7, 2 + 1e-7)), 0);
  EXPECT_TRUE(a.Equal(TGeoPoint(1 + 1e-9, 2), 1e-8));
  EXPECT_FALSE(a.Equal(TGeoPoint(1 + 1e-9, 2), 0));
  EXPECT_TRUE(a.Equal(TGeoPoint(1, 2), 0));
  EXPECT_DOUBLE_EQ(a.Distance(TGeoPoint(4, 6)), 5);
  // Distance2 takes latitude first: (6 - 2)^2 + (4 - 1)^2 = 25, where swapped arguments would give
  // 29.
  EXPECT_DOUBLE_EQ(a.Distance2(6, 4), 25);
  const TGeoPoint b(0, 0);
  EXPECT_NEAR(b.Miles(0, 1), 3963 * M_PI / 180, 1e-9);
  // Miles convert the stored latitudes back first.
  const TGeoPoint n(0, LatitudeToMercator(60));
  EXPECT_NEAR(n.Miles(LatitudeToMercator(61), 0), 3963 * M_PI / 180, 1e-9);
}

// The lengths of a polyline are bit for bit those of StoredMiles on each
// segment: repeated and nearly equal points (the zero case), a pole, the
// date line.
TEST(GeoPoint, SegmentMilesAsStoredMilesPerSegment)
{
  const std::vector<TGeoVertex> points = {{-95, 40},        {-95, 40},       {-95 + 5e-5, 40}, {-94.3, 41.7},
                                          {179.9, 10},      {-179.9, 10.2},  {0, 0},           {0, 89.9},
                                          {120, -80},       {-0.0, -0.0},    {1e-9, 2e-9},     {-95, 40}};
  // -1 is no possible length, so a slot left unwritten shows up in the comparison.
  std::vector<double> lengths(points.size() - 1, -1);
  StoredSegmentMiles(points, lengths.data());
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const TGeoVertex &a = points[i], &b = points[i + 1];
    EXPECT_EQ(std::bit_cast<std::uint64_t>(lengths[i]),
              std::bit_cast<std::uint64_t>(StoredMiles(a.fLatitude, a.fLongitude, b.fLatitude, b.fLongitude)))
        << "segment " << i;
  }
  // Fewer than two points make no segment, so the null output must not be written to.
  StoredSegmentMiles({}, nullptr);
  StoredSegmentMiles(std::span(points).first(1), nullptr);
}

TEST(GeoPoint, BinaryAndJson)
{
  const TGeoPoint p(-80.5, LatitudeToMercator(35.25));
  QByteArray buf;
  TBinaryWriter w(buf);
  p.Put(w);
  // Two doubles and no header: latitude in degrees, then longitude.
  ASSERT_EQ(buf.size(), 16);
  double lat, lon;
  std::memcpy(&lat, buf.constData(), 8);
  std::memcpy(&lon, buf.constData() + 8, 8);
  EXPECT_NEAR(lat, 35.25, 1e-12);
  EXPECT_EQ(lon, -80.5);
  TGeoPoint q;
  int fired = 0;
  q.SetOnChange([&](TGeoPoint&) { ++fired; });
  TBinaryReader r(buf);
  q.Get(r);
  EXPECT_EQ(fired, 0);
  EXPECT_NEAR(q.Latitude(), p.Latitude(), 1e-10);
  TBinaryReader shortRead(buf.left(12));
  EXPECT_THROW(q.Get(shortRead), EStreamError);

  // Beyond the clamp a stored latitude comes back at the clamp.
  QByteArray polar;
  TBinaryWriter pw(polar);
  TGeoPoint(0, 400).Put(pw);
  TBinaryReader pr(polar);
  q.Get(pr);
  EXPECT_NEAR(q.Latitude(), 271.659, 1e-3);

  TJsonWriter jw(false);
  p.WriteProperties(jw);
  EXPECT_TRUE(jw.Text().startsWith("{\"Latitude\":35.25"));
  EXPECT_TRUE(jw.Text().endsWith(",\"Longitude\":-80.5}"));
  TGeoPoint back;
  back.ReadProperties(JsonParse(jw.Text()));
  EXPECT_NEAR(back.Latitude(), p.Latitude(), 1e-10);
  EXPECT_EQ(back.Longitude(), -80.5);
  TGeoPoint keep(3, 4);
  keep.ReadProperties(JsonParse("{\"Latitude\":\"x\"}"));
  EXPECT_EQ(keep.Latitude(), 4); // not converted a second time
  EXPECT_EQ(keep.Longitude(), 3);
}

TEST(GeoLine, MiddleCrossingAndMiles)
{
  // Ends this close count as one point: the middle is exactly 0, not 1.5e-9.
  const TGeoLine tiny(TGeoPoint(0, 0), TGeoPoint(1e-9, 3e-9));
  EXPECT_EQ(tiny.Middle().Longitude(), 0);
  EXPECT_EQ(tiny.Middle().Latitude(), 0);
  const TGeoLine l(TGeoPoint(0, 0), TGeoPoint(1, 1));
  EXPECT_NEAR(l.Middle().Longitude(), 0.5, 0);
  EXPECT_NEAR(l.Length(), StoredMiles(0, 0, 1, 1), 1e-12);

  struct Cross {
    TGeoPoint a, b, c, d;
    bool cross;
  } cases[] = {
      {{0, 0}, {1, 1}, {0, 1}, {1, 0}, true},        // diagonals of a square
      {{0, 0}, {1, 1}, {1, 1}, {2, 0}, false},       // shared end point
      {{0, 0}, {2, 0}, {2, 0}, {1, 0}, false},       // overlapping, shared end
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false},       // collinear
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false},       // parallel
  };
  // The four-number overload takes longitude first, unlike Distance2 and MilesToLine, and must
  // agree with the TGeoLine one.
  for (const auto& c : cases) {
    EXPECT_EQ(TGeoLine(c.a, c.b).Intersect(TGeoLine(c.c, c.d)), c.cross);
    EXPECT_EQ(TGeoLine(c.a, c.b).Intersect(c.c.Longitude(), c.c.Latitude(), c.d.Longitude(), c.d.Latitude()), c.cross);
  }
  EXPECT_TRUE(l.Equal(TGeoLine(TGeoPoint(1, 1), TGeoPoint(0, 0))));
  EXPECT_TRUE(l.QuickEqual(TGeoLine(TGeoPoint(1, 1), TGeoPoint(0, 0))));
  TGeoLine r = l;
  r.Reverse();
  EXPECT_EQ(r.Start().fLongitude, 1);
  EXPECT_EQ(r.Length(), l.Length());

  // Beyond an end: the end point; beside the middle: the foot; no length: -1.
  const TGeoLine seg(TGeoPoint(0, 0), TGeoPoint(2, 0));
  EXPECT_NEAR(seg.MilesToLine(0, 3), GreatCircleDistance(0, 2, 0, 3), 1e-9);
  EXPECT_NEAR(seg.MilesToLine(0, -1), GreatCircleDistance(0, 0, 0, -1), 1e-9);
  // MilesToLine takes a stored latitude and GreatCircleDistance takes degrees, so the same point
  // goes in as y and as 1.
  const double y = LatitudeToMercator(1);
  EXPECT_NEAR(seg.MilesToLine(y, 1), GreatCircleDistance(0, 1, 1, 1), 1e-9);
  EXPECT_EQ(TGeoLine(TGeoPoint(1, 1), TGeoPoint(1, 1)).MilesToLine(0, 0), -1);
}

TEST(GeoBox, EmptyAddAndTests)
{
  TGeoBox b;
  EXPECT_TRUE(b.Empty());
  // A box with both corners at (0, 0) is the empty box, so adding the origin leaves it empty.
  b.Add(0.0, 0.0);
  EXPECT_TRUE(b.Empty());
  b.Add(5.0, 6.0); // replaces instead of growing from (0, 0)
  EXPECT_EQ(b.Minimum().Longitude(), 5);
  EXPECT_TRUE(b.IsPoint());
  b.Add(7.0, 2.0);
  EXPECT_EQ(b.Minimum().Latitude(), 2);
  EXPECT_EQ(b.Maximum().Longitude(), 7);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(b.Center().Longitude(), 6);
  EXPECT_TRUE(b.PointInBox(5, 2));
  EXPECT_TRUE(b.PointInBox(7, 6));
  EXPECT_FALSE(b.PointInBox(7.0001, 6));

  TGeoBox edge;
  edge.Assign(7, 0);
  edge.Add(9.0, 2.0);
  TGeoBox inner;
  inner.Assign(5.5, 3);
  inner.Add(6.0, 4.0);
  // The boxes share only the corner (7, 2), which is enough for Intersect and Overlaps. A box
  // wholly inside is contained but does not overlap.
  EXPECT_TRUE(b.Intersect(edge));
  EXPECT_TRUE(b.Overlaps(edge));
  EXPECT_TRUE(b.Contains(inner));
  EXPECT_FALSE(b.Overlaps(inner));
  EXPECT_TRUE(b.Integrity());
  EXPECT_TRUE(b.Intersect(TGeoLine(TGeoPoint(4, 4), TGeoPoint(8, 4))));
  EXPECT_FALSE(b.Intersect(TGeoLine(TGeoPoint(0, 0), TGeoPoint(1, 1))));

  int fired = 0;
  b.Maximum().SetOnChange([&](TGeoPoint&) { ++fired; });
  TGeoBox m = b;
  // The margin is a share of the size on each side: width 2 gives 7 + 1 = 8, height 4 gives 2 - 2
  // = 0.
  m.SetMargin(0.5);
  EXPECT_EQ(m.Maximum().Longitude(), 8);
  EXPECT_EQ(m.Minimum().Latitude(), 0);
  b.Expand(1);
  // Both coordinates of the corner move and each raises an event. The copy m carries no handler,
  // so SetMargin added none.
  EXPECT_EQ(fired, 2);
  TGeoBox flat;
  flat.Assign(1, 1);
  flat.Add(3.0, 1.0);
  EXPECT_TRUE(flat.IsZeroArea());
  // A share of zero height stays zero, while the width grows from 2 by 1 on each side to 4.
  flat.Inflate(0.5);
  EXPECT_EQ(flat.Height(), 0);
  EXPECT_EQ(flat.Width(), 4);

  QByteArray buf;
  TBinaryWriter w(buf);
  m.Put(w);
  ASSERT_EQ(buf.size(), 32);
  double maxLon;
  std::memcpy(&maxLon, buf.constData() + 8, 8);
  EXPECT_EQ(maxLon, 8);
  TGeoBox back;
  TBinaryReader r(buf);
  back.Get(r);
  EXPECT_TRUE(back.Equal(m));
  m.Reset();
  EXPECT_TRUE(m.Empty());
}
