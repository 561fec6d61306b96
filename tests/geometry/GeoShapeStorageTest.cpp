#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GeometryTestSupport.h"
#include "geometry/GeoShape.h"

namespace {
// A square of the side, told apart by its tag.
std::unique_ptr<TGeoPart> Tagged(double lon, double side, int tag)
{
  auto p = Square(lon, 0, side);
  p->SetTag(tag);
  return p;
}
std::vector<int> Tags(const TGeoShape& shape)
{
  std::vector<int> tags;
  for (int i = 0; i < shape.Count(); ++i)
    tags.push_back(shape.Part(i).Tag());
  return tags;
}
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
void ExpectValues(const TGeoShape& s, const TGeoBox& box, const TGeoPoint& center, double area, double perimeter)
{
  EXPECT_TRUE(SameBits(s.Box().Minimum().Longitude(), box.Minimum().Longitude()));
  EXPECT_TRUE(SameBits(s.Box().Minimum().Latitude(), box.Minimum().Latitude()));
  EXPECT_TRUE(SameBits(s.Box().Maximum().Longitude(), box.Maximum().Longitude()));
  EXPECT_TRUE(SameBits(s.Box().Maximum().Latitude(), box.Maximum().Latitude()));
  EXPECT_TRUE(SameBits(s.Center().Longitude(), center.Longitude()));
  EXPECT_TRUE(SameBits(s.Center().Latitude(), center.Latitude()));
  EXPECT_TRUE(SameBits(s.Area(), area));
  EXPECT_TRUE(SameBits(s.Perimiter(), perimeter));
}
} // namespace

// Adds, deletes and transfers at the front, middle and end keep the parts
// (tags included) in area order, across the change from one part to many.
TEST(GeoShapeStorage, PartsKeepTheirOrderAndTags)
{
  struct TStep {
    bool fAdd;
    double fSide;  // of the square added
    int fAt;       // of the part deleted
    std::vector<int> fTags;
  };
  const std::vector<TStep> steps = {
      {true, 2, 0, {1}},          {true, 3, 0, {2, 1}},       {true, 1, 0, {2, 1, 3}},   {true, 2.5, 0, {2, 4, 1, 3}},
      {false, 0, 0, {4, 1, 3}},   {false, 0, 2, {4, 1}},      {false, 0, 0, {1}},        {false, 0, 0, {}},
      {true, 1.5, 0, {9}},        {true, 0.5, 0, {9, 10}},    {false, 0, 1, {9}}};
  TGeoShape shape;
  int next = 1;
  double lon = 0;
  for (const TStep& step : steps) {
    if (step.fAdd) {
      shape.Add(Tagged(lon, step.fSide, next));
      lon += 10;
    } else {
      shape.Delete(step.fAt);
    }
    ++next;
    ASSERT_EQ(Tags(shape), step.fTags);
  }
  EXPECT_THROW(shape.Part(1), std::out_of_range);
  EXPECT_THROW(shape.EditPart(-1), std::out_of_range);

  TGeoShape other;
  other.Add(Tagged(100, 4, 20));
  other.Add(Tagged(110, 0.25, 21));
  const double otherArea = other.Area();
  shape.TransferPart(other, 0);
  EXPECT_EQ(Tags(shape), (std::vector<int>{20, 9}));
  EXPECT_EQ(Tags(other), (std::vector<int>{21}));
  // The part leaves without bookkeeping: the other shape keeps its values.
  EXPECT_EQ(other.Area(), otherArea);
  EXPECT_NE(other.Area(), other.Part(0).Area());
}

// A shape of one part has the part's values while they are the same bits,
// and its own as soon as an operation gives it others; the part's stay.
TEST(GeoShapeStorage, OnePartValuesAreThePartsUntilTheShapesDiffer)
{
  // As a geography is read: the centre and box at the unit's location
  // first, then the ring.
  auto shapeAt = [](double lon, double lat) {
    auto s = std::make_unique<TGeoShape>();
    s->EditCenter() = TGeoPoint(lon, lat);
    s->EditBox().Add(lon, lat);
    s->Add(Square(0, 0, 2));
    return s;
  };
  const auto inside = shapeAt(0.5, 0.5);
  const TGeoPart& part = inside->Part(0);
  ExpectValues(*inside, part.Box(), part.Center(), part.Area(), part.Perimiter());

  // A location outside the ring stays in the box.
  const auto outside = shapeAt(5, 1);
  TGeoBox wide = outside->Part(0).Box();
  wide.Add(5, 1);
  ExpectValues(*outside, wide, outside->Part(0).Center(), outside->Part(0).Area(), outside->Part(0).Perimiter());
  EXPECT_EQ(outside->Part(0).Box().Maximum().Longitude(), 2);

  // A box widened in place, a part changed in place: each keeps its own.
  auto edited = shapeAt(0.5, 0.5);
  edited->EditBox().Expand(1);
  EXPECT_EQ(edited->Box().Maximum().Longitude(), 3);
  EXPECT_EQ(edited->Part(0).Box().Maximum().Longitude(), 2);
  auto changed = shapeAt(0.5, 0.5);
  const double area = changed->Area();
  changed->EditPart(0).SetArea(7);
  EXPECT_EQ(changed->Part(0).Area(), 7);
  EXPECT_EQ(changed->Area(), area);

  // The last part deleted: no parts, the box at the centre, as before.
  auto emptied = shapeAt(0.5, 0.5);
  const TGeoPoint center = emptied->Center();
  emptied->Delete(0);
  EXPECT_EQ(emptied->Count(), 0);
  TGeoBox atCenter;
  atCenter.Add(center);
  ExpectValues(*emptied, atCenter, center, 0, 0);
  emptied->Add(Square(0, 0, 2));
  EXPECT_EQ(emptied->Box().Minimum().Longitude(), 0);
  EXPECT_EQ(emptied->Count(), 1);
}

// AddAt gives what setting the centre and box at the point, then Add, gives:
// inside the ring, outside it, and for a ring refused as too small.
TEST(GeoShapeStorage, AddAtIsTheStartThenAdd)
{
  struct TCase {
    double fLon, fLat;
    bool fRing;  // a square, else three points
  };
  for (const TCase& c : {TCase{0.5, 0.5, true}, TCase{5, 1, true}, TCase{0.5, 0.5, false}, TCase{0, 0, true}}) {
    auto part = [&] { return c.fRing ? Square(0, 0, 2) : Ring({{0, 0}, {0, 1}, {1, 1}}, false); };
    TGeoShape stepwise;
    stepwise.EditCenter() = TGeoPoint(c.fLon, c.fLat);
    stepwise.EditBox().Add(c.fLon, c.fLat);
    stepwise.Add(part());
    TGeoShape at;
    at.AddAt(TGeoPoint(c.fLon, c.fLat), std::move(*part()));
    ASSERT_EQ(at.Count(), stepwise.Count());
    ExpectValues(at, stepwise.Box(), stepwise.Center(), stepwise.Area(), stepwise.Perimiter());
    // Once more on a shape that has its part: AddAt is then a plain Add.
    at.AddAt(TGeoPoint(9, 9), TGeoPart(*Square(20, 0, 1)));
    stepwise.EditCenter() = TGeoPoint(9, 9);
    stepwise.EditBox().Add(9, 9);
    stepwise.Add(Square(20, 0, 1));
    ASSERT_EQ(at.Count(), stepwise.Count());
    ExpectValues(at, stepwise.Box(), stepwise.Center(), stepwise.Area(), stepwise.Perimiter());
  }
  // A new shape has the values of no parts.
  const TGeoShape fresh;
  EXPECT_EQ(fresh.Count(), 0);
  ExpectValues(fresh, TGeoBox(), TGeoPoint(), 0, 0);
}
