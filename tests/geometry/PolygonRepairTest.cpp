#include <gtest/gtest.h>

#include <cmath>

#include "geometry/PolygonRepair.h"

namespace {

struct TRepairCase {
  const char* fName;
  TRingPoints fRing;
  bool fSimple;
  int fRings;     // after repair
  double fArea;   // total signed area after repair
  int fClaimed;   // rings claimed from the other winding
};

double TotalArea(const std::vector<TRepairedRing>& rings)
{
  double a = 0;
  for (const TRepairedRing& r : rings)
    a += RingArea(r.fPoints);
  return a;
}

class RingRepair : public ::testing::TestWithParam<TRepairCase> {};

}  // namespace

TEST_P(RingRepair, SimpleRingsByTheEvenOddRule)
{
  const TRepairCase& c = GetParam();
  EXPECT_EQ(IsSimpleRing(c.fRing), c.fSimple);
  const std::vector<TRepairedRing> rings = RepairRing(c.fRing);
  ASSERT_EQ(int(rings.size()), c.fRings);
  EXPECT_NEAR(TotalArea(rings), c.fArea, 1e-12);
  int claimed = 0;
  for (const TRepairedRing& r : rings) {
    EXPECT_TRUE(IsSimpleRing(r.fPoints));
    EXPECT_TRUE(r.fPoints.front().x() == r.fPoints.back().x() && r.fPoints.front().y() == r.fPoints.back().y());
    claimed += r.fClaimed;
    // The inside point lies in the ring's region.
    TSHPPart part;
    for (const TSHPPoint& p : r.fPoints)
      part.Add(p);
    EXPECT_TRUE(part.IsPointInside(r.fInside));
  }
  EXPECT_EQ(claimed, c.fClaimed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingRepair,
    ::testing::Values(
        TRepairCase{"Square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, true, 1, 1, 0},
        TRepairCase{"Hole", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true, 1, -1, 0},
        // Two triangles of area 1 meeting at (1, 1); the right one is wound
        // anticlockwise and kept as a ring of its own.
        TRepairCase{"BowTie", {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {0, 0}}, false, 2, 2, 1},
        TRepairCase{"SpikeOut", {{0, 0}, {0, 1}, {1, 1}, {1.5, 1}, {1, 1}, {1, 0}, {0, 0}}, false, 1, 1, 0},
        TRepairCase{"SpikeBack", {{0, 0}, {0, 1}, {0, 0.5}, {1, 0.5}, {1, 0}, {0, 0}}, false, 1, 0.5, 0},
        TRepairCase{"SpikeAtEnd", {{0, 0.5}, {1, 0.5}, {1, 0}, {0, 0}, {0, 1}, {0, 0.5}}, false, 1, 0.5, 0},
        // Two squares meeting at a corner: a ring each.
        TRepairCase{"Touching",
                    {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}, {0, 0}},
                    false, 2, 2, 0},
        // A small loop at a corner wound the other way: 0.01 counted
        // negative, then kept; as a hole, the same the other way round.
        TRepairCase{"InvertedLoop", {{0, 0}, {0, 2}, {2, 2}, {2, 0.1}, {1.9, 0}, {2.1, 0}, {2, 0.1}, {0, 0}},
                    false, 2, 3.91, 1},
        TRepairCase{"InvertedLoopHole", {{0, 0}, {2, 0.1}, {2.1, 0}, {1.9, 0}, {2, 0.1}, {2, 2}, {0, 2}, {0, 0}},
                    false, 2, -3.91, 0},
        // A ring running twice along the same stretch, enclosing a triangle
        // twice: the triangle is cut out.
        TRepairCase{"OverlapOnEdge", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1, 0}, {1, 1}, {1.5, 0}, {0, 0}},
                    false, 1, 3.75, 0}),
    [](const auto& info) { return std::string(info.param.fName); });

TEST(RingRepair, NeighbourGainsTheVerticesOnItsEdges)
{
  TRingPoints ring{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};
  EXPECT_EQ(InsertPointsOnRing(ring, {{0, 1}, {0, 1.5}, {1, 1}, {3, 0}, {2, 2}, {1, 2 + 1e-12}}), 3);
  const TRingPoints expected{{0, 0}, {0, 1}, {0, 1.5}, {0, 2}, {1, 2 + 1e-12}, {2, 2}, {2, 0}, {0, 0}};
  ASSERT_EQ(ring.size(), expected.size());
  for (std::size_t i = 0; i < ring.size(); ++i)
    EXPECT_TRUE(ring[i].x() == expected[i].x() && ring[i].y() == expected[i].y()) << i;
}

TEST(RingRepair, RegionCutAlongSharedEdges)
{
  // The square loses its corner triangle whose two sides it shares, and an
  // inner square becomes a hole.
  const TRingPoints square{{0, 0}, {0, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}};
  const std::vector<TRingPoints> corner = CutRegion({square}, {{1, 0}, {2, 1}, {2, 0}, {1, 0}});
  ASSERT_EQ(corner.size(), 1u);
  EXPECT_DOUBLE_EQ(RingArea(corner[0]), 3.5);
  EXPECT_TRUE(IsSimpleRing(corner[0]));
  const std::vector<TRingPoints> holed = CutRegion({square}, {{0.5, 0.5}, {0.5, 1}, {1, 1}, {1, 0.5}, {0.5, 0.5}});
  ASSERT_EQ(holed.size(), 2u);
  EXPECT_DOUBLE_EQ(RingArea(holed[0]) + RingArea(holed[1]), 3.75);
}
