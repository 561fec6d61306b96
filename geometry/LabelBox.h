#pragma once
#include "geometry/GeoBox.h"
#include "geometry/GeoPart.h"

class TRandomSource;

// Searches over one ring beyond its closed-form measures: a large box of a
// given shape inside it (label placement), the pole of inaccessibility and
// the signed distance of a point to the ring. Coordinates are stored values
// (x longitude, y stored latitude); sizes are in stored degrees.

// A candidate box of the centre search; its value is the signed distance
// from its centre to the ring.
class TBoxValue : public TGeoBox {
public:
  double Value() const { return fValue; }
  void SetValue(double value) { fValue = value; }

private:
  double fValue = 0;
};

// Fills box with a large box of width / height = ratio inside the ring, by a
// randomised search that grows candidates and narrows its spread. A point
// part, or a ring in which no interior point is found, gives a box of no
// size at the part's centre.
void FindLargestInternalBox(const TGeoPart& part, TGeoBox& box, double ratio,
                            TRandomSource& random);
void FindLargestInternalBox(const TGeoPart& part, TGeoBox& box, double ratio);

// The older variant: the box's north-west corner on a vertex, its
// south-east corner inside the ring; an Empty box when none fits.
void FindLargestInternalBox1(const TGeoPart& part, TGeoBox& box, double ratio);

// Sets the part's centre to the interior point farthest from its border
// (boxes subdivided under a priority queue down to 0.01 degrees); (0, 0) for
// a ring of fewer than 4 points.
void AdvCalculateCenter(TGeoPart& part);

// Planar distance in degrees from the point to the nearest segment, positive
// inside the ring and negative outside.
double DistanceToPoint(const TGeoPart& part, const TGeoPoint& point);
