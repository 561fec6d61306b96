/*
 * Tests the in-memory geometry with parts built by hand, without touching a file. Points go into
 * parts, parts into shapes, and shapes into a list that refers to them. Ring direction carries
 * meaning throughout: a clockwise ring is filled and has positive area, a counterclockwise one is
 * a hole with negative area, and sums over a shape and its inside test build on that. Coordinates
 * are degrees with x as longitude, and areas are measured on the sphere.
 */
#include "geometry/ShapefileRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A closed ring from corner points given in order; the first is repeated.
std::unique_ptr<TSHPPart> RecordRing(std::initializer_list<TSHPPoint> points) {
  // The first point is added again at the end because a part counts as closed when its last point
  // meets its first.
  auto part = std::make_unique<TSHPPart>();
  for (const TSHPPoint& p : points) part->Add(p);
  part->Add(*points.begin());
  return part;
}

// Clockwise square (x right, y up) with its south-west corner at (x, y).
std::unique_ptr<TSHPPart> RecordSquare(double x, double y, double side) {
  return RecordRing({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
}

// Same corners as RecordSquare in the opposite direction, which turns the ring into a hole.
std::unique_ptr<TSHPPart> CounterSquare(double x, double y, double side) {
  return RecordRing({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

}  // namespace

TEST(ShapefileRecords, PointsAndBoxes) {
  EXPECT_DOUBLE_EQ(TSHPPoint(0, 0).Distance2({3, 4}), 25);
  // An offset of 9e-7 on both axes still counts as equal and 2e-6 on one does not, so points are
  // compared within a tolerance.
  EXPECT_TRUE(TSHPPoint(1, 1).Equal({1 + 9e-7, 1 - 9e-7}));
  EXPECT_FALSE(TSHPPoint(1, 1).Equal({1 + 2e-6, 1}));
  TSHPBox box;
  EXPECT_TRUE(box.Empty());
  box.Expand(TSHPPoint(3, -2));  // an empty box copies
  EXPECT_EQ(box.MinX(), 3);
  // -2 and not 0: the first point replaces the empty box, so the origin does not leak into it.
  EXPECT_EQ(box.MaxY(), -2);
  box.Expand(TSHPPoint(-1, 5));
  EXPECT_EQ(box.MinX(), -1);
  EXPECT_EQ(box.MaxX(), 3);
  // The box includes its upper corner, unlike the half-open inside test of a ring.
  EXPECT_TRUE(box.IsPointInBox({3, 5}));
  EXPECT_FALSE(box.IsPointInBox({3.0001, 5}));
}

TEST(ShapefileRecords, RepeatedPointIsDropped) {
  TSHPPart part;
  part.Add({1, 1});
  part.Add({1, 1});
  EXPECT_EQ(part.PointCount(), 1);
  EXPECT_EQ(part.LineCount(), 0);
}

TEST(ShapefileRecords, RingDirectionGivesHoleAndArea) {
  auto cw = RecordSquare(0, 0, 1);
  EXPECT_EQ(cw->PointCount(), 5);
  EXPECT_EQ(cw->LineCount(), 4);
  EXPECT_TRUE(cw->Closed());
  EXPECT_FALSE(cw->Hole());
  // The 1 x 1 degree square at the equator: R^2 * d(lambda) * sin(1 degree).
  const double expected = kSHPAreaRadius2 * (std::numbers::pi / 180) * std::sin(std::numbers::pi / 180);
  EXPECT_NEAR(cw->Area(), expected, 1e-6);
  EXPECT_NEAR(cw->Area(), 4768.3, 0.1);
  for (int k = 0; k < 4; ++k) {
    const auto line = cw->Line(k);
    ASSERT_TRUE(line);
    // Neighbours wrap around in a closed ring: the line after 3 is 0, and the one before 0 is 3.
    EXPECT_EQ(line->Next(), (k + 1) % 4);
    EXPECT_EQ(line->Previous(), (k + 3) % 4);
  }
  // An index past the end gives an empty result here, whereas the shape list throws.
  EXPECT_FALSE(cw->Line(4));
  EXPECT_EQ(cw->Point(5), nullptr);
  const TSHPPoint mid = cw->Line(0)->MidPoint();
  EXPECT_DOUBLE_EQ(mid.y(), 0.5);

  auto ccw = CounterSquare(0, 0, 1);
  EXPECT_TRUE(ccw->Hole());
  EXPECT_NEAR(ccw->Area(), -expected, 1e-6);

  TSHPPart open;
  open.Add({0, 0});
  open.Add({1, 0});
  open.Add({2, 1});
  EXPECT_FALSE(open.Closed());
  // An open part does not wrap; -1 marks the missing neighbour at either end.
  EXPECT_EQ(open.Line(0)->Previous(), -1);
  EXPECT_EQ(open.Line(1)->Next(), -1);
}

TEST(ShapefileRecords, CentreOfAConcaveRingIsInside) {
  // A C shape whose centroid falls in the notch.
  auto c = RecordRing({{0, 0}, {0, 3}, {3, 3}, {3, 2}, {1, 2}, {1, 1}, {3, 1}, {3, 0}});
  EXPECT_TRUE(c->IsPointInside(c->Center()))
      << c->Center().x() << "," << c->Center().y();
  TSHPShape shape;
  shape.Add(std::move(c));
  EXPECT_TRUE(shape.IsPointInside(shape.Center()));
}

TEST(ShapefileRecords, InsideIsHalfOpen) {
  auto sq = RecordSquare(0, 0, 2);
  // Counting the bottom edge in and the top edge out means a point on the border of two stacked
  // squares belongs to one of them, not both.
  EXPECT_TRUE(sq->IsPointInside({1, 0}));   // bottom edge
  EXPECT_FALSE(sq->IsPointInside({1, 2}));  // top edge
  EXPECT_TRUE(sq->IsPointInside({1, 1}));
  EXPECT_FALSE(sq->IsPointInside({3, 1}));
}

TEST(ShapefileRecords, ShapeWithHole) {
  TSHPShape shape;
  shape.Add(RecordSquare(0, 0, 4));
  shape.Add(CounterSquare(1, 1, 2));
  EXPECT_FALSE(shape.IsPointInside({2, 2}));
  EXPECT_TRUE(shape.IsPointInside({0.5, 0.5}));
  // A plain sum is right because the hole's area is already negative.
  EXPECT_NEAR(shape.Area(), shape.Part(0)->Area() + shape.Part(1)->Area(), 1e-9);
  EXPECT_LT(shape.Area(), shape.Part(0)->Area());
  // The middle of the outer square is (2, 2), which lies in the hole, so Center must choose
  // another point.
  EXPECT_TRUE(shape.IsPointInside(shape.Center()));
  EXPECT_EQ(shape.Box().MaxX(), 4);
  EXPECT_EQ(shape.ValidCount(), 2);
  EXPECT_FALSE(shape.IsPoint());

  TSHPShape copy(shape);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_NEAR(copy.Area(), shape.Area(), 1e-9);
  EXPECT_EQ(copy.Value(), 0);
}

TEST(ShapefileRecords, DeleteSmallParts) {
  // Squares of about 5000, 30 and 60 square miles near the equator.
  TSHPShape shape;
  shape.Add(RecordSquare(0, 0, std::sqrt(5000 / 4768.3)));
  shape.Add(RecordSquare(5, 0, std::sqrt(30 / 4768.3)));
  shape.Add(RecordSquare(8, 0, std::sqrt(60 / 4768.3)));
  ASSERT_NEAR(shape.Part(1)->Area(), 30, 0.1);
  shape.Part(1)->SetIsland(true);
  shape.Part(2)->SetIsland(true);
  // One hundredth of the shape's roughly 5000 square miles is about 50, so the island of 30 goes
  // and the one of 60 stays, moving up to index 1.
  shape.DeleteSmallParts(0.01);
  ASSERT_EQ(shape.Count(), 2);
  EXPECT_NEAR(shape.Part(1)->Area(), 60, 0.1);
  EXPECT_EQ(shape.Box().MinX(), 0);
  EXPECT_NEAR(shape.Box().MaxX(), 8 + std::sqrt(60 / 4768.3), 1e-12);
}

TEST(ShapefileRecords, ShapeListDuplicates) {
  // These shapes live on the stack, so the list must hold plain references and not delete them.
  TSHPShape a, b, c;
  TSHPShapeList list;
  for (TSHPShape* s : {&a, &b, &a, &c, &b}) list.Add(s);
  EXPECT_EQ(list.Count(), 5);
  // Switching duplicates off also cleans what is already there, keeping first occurrences: a, b,
  // a, c, b becomes a, b, c. Later repeats are ignored.
  list.SetAllowDuplicates(false);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Shape(0), &a);
  EXPECT_EQ(list.Shape(1), &b);
  EXPECT_EQ(list.Shape(2), &c);
  list.Add(&a);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_THROW(list.Shape(3), std::out_of_range);
}

TEST(ShapefileRecords, DeleteRemovesOnlyTheLastPoint) {
  TSHPPart part;
  part.Add({0, 0});
  part.Add({1, 0});
  part.Add({1, 1});
  // An index other than the last is ignored without an error.
  part.Delete(0);
  EXPECT_EQ(part.PointCount(), 3);
  part.Delete(2);
  EXPECT_EQ(part.PointCount(), 2);
  EXPECT_EQ(part.LineCount(), 1);
  EXPECT_EQ(part.Line(0)->Next(), -1);
}
