#pragma once
// Rings that pass a point more than once. Where a dissolved outline touches
// itself (two pieces meeting at a corner, a lake reaching the shore at one
// point) the dissolve's walk comes back through that point within one ring;
// such a ring is cut into loops that each pass their points once.

#include <cstdint>
#include <span>
#include <vector>

#include "geometry/GeoPoint.h"

// The test whether a walk passes a point twice, with its table kept between
// calls.
class TRingReturns {
public:
  // Whether two points of the walk (a closed ring's points without the
  // closing one) are the same point, to the bit.
  bool PassesTwice(std::span<const TGeoVertex> walk);
  // Drops a large table.
  void Trim();

private:
  // Per slot: the stamp of the walk that filled it (high half) and the
  // point's index in that walk (low half).
  std::vector<std::uint64_t> fSeen;
  std::uint32_t fStamp = 0;
};

// A closed ring (its closing point included, lengths one fewer) cut where it
// returns to a point still on its way: each return closes the loop walked
// since that point, and the rest goes on from there; the closing point ends
// the last loop. The loops are appended to points and lengths, each as a
// closed ring, their point counts to counts, in the order they close. A loop
// whose first point is one at which the ring returned starts instead at its
// next point that is none, so that it lies off the outlines of the other
// loops (a lake is placed in its shore by its first point).
void SplitAtReturns(std::span<const TGeoVertex> ring, std::span<const double> lengths,
                    std::vector<TGeoVertex>& points, std::vector<double>& outLengths,
                    std::vector<std::size_t>& counts);
