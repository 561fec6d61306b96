#pragma once
#include <memory>
#include <span>
#include <vector>

#include "geometry/GeoPart.h"

class TGeoShape;
class TGeoShapeList;

// QuickHull in the stored plane (x = longitude, y = Mercator latitude): the
// hull vertices of the points from the west end (the first point with the
// smallest longitude) along the northern chain to the east end (the first
// with the largest) and back along the southern chain, ending with the west
// end again; appended to hull. For an edge a->b the next vertex is the point
// strictly left of it with the largest cross product, the first among
// equals; points on an edge are no vertices. Nothing for no points.
void AppendConvexHull(std::span<const TGeoVertex> points, std::vector<TGeoVertex>& hull);
// The same as a ring added point by point to part, then closed.
void AddConvexHull(std::span<const TGeoVertex> points, TGeoPart& part);

// The convex hull of the outer rings of polygon parts as a new closed part.
// A hole contributes nothing (except to the overload of one part), nor does
// a part of fewer than two points; a ring contributes its points without the
// last, which repeats the first.
class TConvexHull {
public:
  std::unique_ptr<TGeoPart> CreateConvexHull(const TGeoShapeList& xShapeList);
  std::unique_ptr<TGeoPart> CreateConvexHull(const TGeoShape& xShape);
  std::unique_ptr<TGeoPart> CreateConvexHull(std::span<const TGeoPart* const> xPartList);
  std::unique_ptr<TGeoPart> CreateConvexHull(const TGeoPart& xPart);

private:
  void Collect(const TGeoShape& shape);
  void Collect(const TGeoPart& part);
  std::unique_ptr<TGeoPart> Build() const;

  std::vector<TGeoVertex> fPointList;  // candidates of the current call
};
