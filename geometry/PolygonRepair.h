#pragma once
// Repair of invalid source rings (self-crossings, bow-ties, spikes, rings
// touching themselves) into simple rings, the way a polygon's linework is
// made valid: the ring is cut at every point where it meets itself, and the
// regions it encloses an odd number of times are kept, each bounded by rings
// that pass their points once. Rings are closed (the first point repeated at
// the end), x the longitude and y the latitude; an outer ring runs clockwise.

#include <vector>

#include "geometry/ShapefileRecords.h"

using TRingPoints = std::vector<TSHPPoint>;

// Whether a closed ring is simple: no segment meets another but its two
// neighbours, each at their shared point, and no point is passed twice.
bool IsSimpleRing(const TRingPoints& ring);

// One ring of a repair.
struct TRepairedRing {
  TRingPoints fPoints;
  // A region the source ring wound the other way round (a loop of a
  // self-crossing that took its area away), which the repair keeps as the
  // ring's own.
  bool fClaimed = false;
  // A point inside the region the ring bounds, near its first segment.
  TSHPPoint fInside;
};

// The simple rings of a closed ring by the even-odd rule: outer rings
// clockwise, holes anticlockwise; spikes and loops of no area vanish. A hole
// (an anticlockwise ring) is repaired as a hole.
std::vector<TRepairedRing> RepairRing(const TRingPoints& ring);

// Inserts into each segment of a closed ring the points of `points` that lie
// on it (within 1e-10 degrees, further than kSHPTolerance from its ends), in
// their order along it; the ring's neighbours then share its vertices.
// Returns how many were inserted.
int InsertPointsOnRing(TRingPoints& ring, const std::vector<TSHPPoint>& points);

// The rings of a shape with a region taken away whose outline it shares in
// part: the edges of the rings and the region's outline reversed, those that
// cancel (the same edge both ways) dropped, walked into rings again.
std::vector<TRingPoints> CutRegion(const std::vector<TRingPoints>& rings, const TRingPoints& region);

// The shoelace area of a closed ring in square degrees, clockwise positive.
double RingArea(const TRingPoints& ring);
