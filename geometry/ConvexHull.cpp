#include "geometry/ConvexHull.h"

#include "geometry/GeoShape.h"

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
  // Edges still to be searched, the next on top: a found vertex c splits
  // p->q into p->c, then c->q.
  struct TEdge {
    TGeoVertex p, q;
  };
  std::vector<TEdge> edges{{e, w}, {w, e}};
  while (!edges.empty()) {
    const TEdge edge = edges.back();
    edges.pop_back();
    const double px = edge.p.fLongitude, py = edge.p.fLatitude;
    const double dx = edge.q.fLongitude - px, dy = edge.q.fLatitude - py;
    double best = 0;
    const TGeoVertex* farthest = nullptr;
    for (const TGeoVertex& r : points) {
      const double c = (r.fLatitude - py) * dx - dy * (r.fLongitude - px);
      if (c > best) {
        best = c;
        farthest = &r;
      }
    }
    if (farthest) {
      edges.push_back({*farthest, edge.q});
      edges.push_back({edge.p, *farthest});
    } else {
      hull.push_back(edge.q);
    }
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
