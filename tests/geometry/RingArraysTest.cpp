#include <gtest/gtest.h>

#include <vector>

#include "geometry/GeoPart.h"

namespace {
std::vector<double> Longitudes(const TRingArrays& r)
{
  std::vector<double> v;
  for (std::size_t i = 0; i < r.PointCount(); ++i)
    v.push_back(r.Points()[i].fLongitude);
  return v;
}
std::vector<double> Lengths(const TRingArrays& r) { return {r.Lengths(), r.Lengths() + r.LengthCount()}; }
} // namespace

// Both arrays keep their entries while the block grows under either of them,
// and through erases and resizes.
TEST(RingArrays, GrowthKeepsBothArrays)
{
  TRingArrays r;
  std::vector<double> lons, lengths;
  for (int i = 0; i < 40; ++i) {
    r.PushPoint({double(i), -double(i)});
    lons.push_back(i);
    if (i > 0) {
      r.PushLength(i + 0.5);
      lengths.push_back(i + 0.5);
    }
    ASSERT_EQ(Longitudes(r), lons);
    ASSERT_EQ(Lengths(r), lengths);
    ASSERT_GE(r.Capacity(), r.PointCount());
  }
  r.ErasePoints(3, 7);
  r.EraseLengths(3, 7);
  lons.erase(lons.begin() + 3, lons.begin() + 7);
  lengths.erase(lengths.begin() + 3, lengths.begin() + 7);
  EXPECT_EQ(Longitudes(r), lons);
  EXPECT_EQ(Lengths(r), lengths);
  r.ShrinkToFit();
  EXPECT_EQ(r.Capacity(), r.PointCount());
  EXPECT_EQ(Lengths(r), lengths);
  r.SetLengthCount(r.LengthCount() - 2);
  lengths.resize(lengths.size() - 2);
  r.SetLengthCount(r.LengthCount() + 1);
  lengths.push_back(0);
  EXPECT_EQ(Lengths(r), lengths);
  EXPECT_EQ(Longitudes(r), lons);
}

// An assignment uses the room there is when it is enough, else exactly the
// room it needs; a move takes the block along.
TEST(RingArrays, AssignReusesRoomAndMovesTake)
{
  TRingArrays r;
  r.Reserve(10);
  const TGeoVertex* block = r.Points();
  const std::vector<TGeoVertex> pts = {{1, 1}, {2, 2}, {3, 3}};
  const std::vector<double> lens = {10, 20};
  r.Assign(pts, lens);
  EXPECT_EQ(r.Points(), block);
  EXPECT_EQ(r.Capacity(), 10u);
  EXPECT_EQ(Lengths(r), lens);
  TRingArrays small;
  small.Assign(pts, lens);
  EXPECT_EQ(small.Capacity(), 3u);
  TRingArrays moved = std::move(r);
  EXPECT_EQ(moved.Points(), block);
  EXPECT_EQ(r.Capacity(), 0u);
  EXPECT_EQ(r.PointCount(), 0u);
  EXPECT_EQ(Lengths(moved), lens);
}
