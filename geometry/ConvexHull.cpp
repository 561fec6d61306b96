#include "geometry/ConvexHull.h"

#include "geometry/GeoShape.h"

#include <algorithm>
#include <cstdint>

namespace {

// (r - p) x (q - p) with longitude as x and latitude as y: above 0 when r
// lies strictly left of p->q.
inline double Side(const TGeoVertex& p, const TGeoVertex& q, const TGeoVertex& r)
{
  return (r.fLatitude - p.fLatitude) * (q.fLongitude - p.fLongitude) -
         (q.fLatitude - p.fLatitude) * (r.fLongitude - p.fLongitude);
}

}  // namespace

void AppendConvexHull(std::span<const TGeoVertex> points, std::vector<TGeoVertex>& hull)
{
  if (points.empty())
    return;
  std::size_t west = 0, east = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].fLongitude < points[west].fLongitude)
      west = i;
    if (points[i].fLongitude > points[east].fLongitude)
      east = i;
  }
  const TGeoVertex w = points[west], e = points[east];
  hull.push_back(w);
  // The edges still to be searched, the next on top, each with the points
  // strictly left of it (in input order, so the first of equals stays
  // first) as a range of one index stack. The points left of p->c or c->q
  // all lie left of p->q, so only those are searched: the same vertices as
  // a search of every point, and the ranges shrink, so the search ends
  // even where rounding makes nearly collinear points disagree.
  struct TEdge {
    TGeoVertex p, q;
    std::size_t begin, end;
  };
  std::vector<std::uint32_t> left;
  left.reserve(points.size());
  for (std::uint32_t i = 0; i < points.size(); ++i)
    if (Side(e, w, points[i]) > 0)
      left.push_back(i);
  const std::size_t south = left.size();
  for (std::uint32_t i = 0; i < points.size(); ++i)
    if (Side(w, e, points[i]) > 0)
      left.push_back(i);
  std::vector<TEdge> edges{{e, w, 0, south}, {w, e, south, left.size()}};
  while (!edges.empty()) {
    const TEdge edge = edges.back();
    edges.pop_back();
    double best = 0;
    std::uint32_t farthest = 0;
    bool found = false;
    for (std::size_t k = edge.begin; k < edge.end; ++k) {
      const double c = Side(edge.p, edge.q, points[left[k]]);
      if (c > best) {
        best = c;
        farthest = left[k];
        found = true;
      }
    }
    if (!found) {
      hull.push_back(edge.q);
      left.resize(edge.begin);
      continue;
    }
    // The points left of c->q, then those left of p->c, replace the range.
    const TGeoVertex c = points[farthest];
    const std::size_t from = edge.end;
    for (std::size_t k = edge.begin; k < edge.end; ++k)
      if (Side(c, edge.q, points[left[k]]) > 0)
        left.push_back(left[k]);
    const std::size_t middle = left.size();
    for (std::size_t k = edge.begin; k < edge.end; ++k)
      if (Side(edge.p, c, points[left[k]]) > 0)
        left.push_back(left[k]);
    std::copy(left.begin() + std::ptrdiff_t(from), left.end(), left.begin() + std::ptrdiff_t(edge.begin));
    const std::size_t split = edge.begin + (middle - from);
    left.resize(edge.begin + (left.size() - from));
    edges.push_back({c, edge.q, edge.begin, split});
    edges.push_back({edge.p, c, split, left.size()});
  }
}

void AddConvexHull(std::span<const TGeoVertex> points, TGeoPart& part)
{
  std::vector<TGeoVertex> hull;
  AppendConvexHull(points, hull);
  part.SetCapacity(part.PointCount() + int(hull.size()));
  for (const TGeoVertex& v : hull)
    part.AddPoint(v);
  part.ClosePolygon();
}

std::unique_ptr<TGeoPart> TConvexHull::CreateConvexHull(const TGeoShapeList& xShapeList)
{
  fPointList.clear();
  for (const TGeoShape* shape : xShapeList)
    if (shape)
      Collect(*shape);
  return Build();
}

std::unique_ptr<TGeoPart> TConvexHull::CreateConvexHull(const TGeoShape& xShape)
{
  fPointList.clear();
  Collect(xShape);
  return Build();
}

std::unique_ptr<TGeoPart> TConvexHull::CreateConvexHull(std::span<const TGeoPart* const> xPartList)
{
  fPointList.clear();
  for (const TGeoPart* part : xPartList)
    if (part && !part->IsHole())
      Collect(*part);
  return Build();
}

std::unique_ptr<TGeoPart> TConvexHull::CreateConvexHull(const TGeoPart& xPart)
{
  fPointList.clear();
  Collect(xPart);
  return Build();
}

void TConvexHull::Collect(const TGeoShape& shape)
{
  for (int i = 0; i < shape.Count(); ++i)
    if (!shape.Part(i).IsHole())
      Collect(shape.Part(i));
}

void TConvexHull::Collect(const TGeoPart& part)
{
  const int n = part.PointCount();
  if (n < 2)
    return;
  for (int i = 0; i + 1 < n; ++i)
    fPointList.push_back(part.Vertex(i));
}

std::unique_ptr<TGeoPart> TConvexHull::Build() const
{
  auto hull = std::make_unique<TGeoPart>();
  AddConvexHull(fPointList, *hull);
  return hull;
}
