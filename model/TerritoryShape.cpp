// The territory's geometry: merged shape, contiguity, parts, convex hull,
// compactness, neighbours and the point tests.
#include <algorithm>
#include <cmath>

#include "geometry/ConvexHull.h"
#include "geometry/Projection.h"
#include "model/Territory.h"
#include "model/Zipcode.h"

namespace {

// Four times pi, which scales Compactness so that a circle scores 1: its area pi r² times 4 pi,
// divided by its squared perimeter 4 pi² r², is 1.
constexpr double kFourPi = 12.566370614359172;

// A flat distance in degrees, good for comparing candidates but not a length on the ground;
// EdgeToPoint converts to miles at the end.
double PlanarDistance(double lon1, double lat1, double lon2, double lat2) { return std::hypot(lon1 - lon2, lat1 - lat2); }

}  // namespace

// Outlines win over points: once one zip code has an outline, point zip codes add nothing to the
// shape. With points only, the shape is their mean, so latitudes 40 and 42 give 41. With neither
// it sits at 0, 0, so fShape is set on each of these paths.
void TTerritory::CreateShape()
{
  TGeoShapeList shapes;
  shapes.SetCapacity(fZipcodeList.Count());
  double sumLatitude = 0, sumLongitude = 0;
  std::int32_t points = 0;
  // The units come in the order of assignment, scattered in memory: each
  // unit's shape link is fetched eight units ahead, its shape four ahead.
  const auto end = fZipcodeList.end();
  // Two cursors run ahead of the main loop and each stops at the end of the list, so short lists
  // need no special case.
  auto ahead = fZipcodeList.begin(), near = ahead;
  const auto fetchAhead = [&] {
    if (ahead != end)
      (*ahead++)->PrefetchShape();
  };
  // Reading Shape() here is cheap only because fetchAhead requested that link four units earlier.
  const auto fetchNear = [&] {
    if (near == end)
      return;
    if (const TGeoShape* s = (*near++)->Shape()) {
      __builtin_prefetch(s);
      __builtin_prefetch(reinterpret_cast<const char*>(s) + 64);
    }
  };
  // Eight and four initial steps set the distances. When the loop handles unit 0 it requests the
  // link of unit 8 and the shape of unit 4, and the gaps then stay constant.
  for (int i = 0; i < 8; ++i)
    fetchAhead();
  for (int i = 0; i < 4; ++i)
    fetchNear();
  for (TZipcode* z : fZipcodeList) {
    fetchAhead();
    fetchNear();
    if (z->IsPoint()) {
      sumLatitude += z->Location().Latitude();
      sumLongitude += z->Location().Longitude();
      ++points;
    } else if (z->Shape()) {
      shapes.Add(z->Shape());
    }
  }
  if (shapes.Count() > 0)
    fShape = TGeoShape::Merge(shapes);
  else if (points > 0)
    fShape = std::make_unique<TGeoShape>(sumLatitude / points, sumLongitude / points);
  else
    fShape = std::make_unique<TGeoShape>(0.0, 0.0);
}

double TTerritory::Area() const { return fShape ? fShape->Area() : 0; }

void TTerritory::RemoveGeography()
{
  if (fShape)
    fShape->Clear();
}

// Labels each connected group of zip codes with first, first + 1 and so on, and returns the number
// of groups. Two separate groups with first = 1 get tags 1 and 2, and 2 - 1 + 1 = 2 is returned;
// an empty list gives 0. The unvisited value must lie outside the labels. Earlier tags on these
// zip codes are lost.
std::int32_t TTerritory::FloodFill(std::int32_t unvisited, std::int32_t first, std::vector<TZipcode*>& stack)
{
  for (TZipcode* z : fZipcodeList)
    z->SetTag(unvisited);
  stack.clear();
  std::int32_t g = first - 1;
  for (TZipcode* z : fZipcodeList) {
    if (z->Tag() != unvisited)
      continue;
    ++g;
    z->SetTag(g);
    stack.push_back(z);
    while (!stack.empty()) {
      TZipcode* s = stack.back();
      stack.pop_back();
      s->SetTag(g);
      const TNeighborList& links = s->Neighbors();
      for (std::int32_t i = 0; i < links.Count(); ++i) {
        TZipcode* n = links.GetNeighbor(i)->Zipcode();
        // Membership first: only this territory's zip codes are labelled.
        if (n && n->Territory() == this && n->Tag() != g) {
          // Tagging when pushing, not when popping, keeps a zip code with several neighbours in
          // the group from entering the stack repeatedly.
          n->SetTag(g);
          stack.push_back(n);
        }
      }
    }
  }
  return g - first + 1;
}

bool TTerritory::IsContiguous(TGeoBox* xBox)
{
  // The cached answer is enough only when no box is wanted. The box needs fresh tags, since other
  // fills may have overwritten them.
  if (fContiguousCalculated && !xBox)
    return fIsContiguous;
  // An empty territory counts as contiguous; the box is left untouched and nothing is cached.
  if (fZipcodeList.Empty())
    return true;
  const std::int32_t groups = FloodFill(0, 1);
  fIsContiguous = groups == 1;
  fContiguousCalculated = true;
  if (!xBox)
    return fIsContiguous;
  // In one piece, the box covers the whole territory. This relies on fShape having been built.
  if (fIsContiguous) {
    *xBox = fShape->Box();
    xBox->SetMargin(0.03);
    return true;
  }
  // One slot more than there are groups, so a tag from 1 upward is directly the index.
  std::vector<double> areas(std::size_t(groups) + 1, 0.0);
  for (TZipcode* z : fZipcodeList)
    areas[std::size_t(z->Tag())] += z->Area();
  // Finds the part with the least area. The strict comparison keeps the lower label on a tie:
  // areas 5, 2 and 2 select part 2.
  std::int32_t smallest = 0;
  double bound = 1e40;
  for (std::int32_t g = 1; g <= groups; ++g)
    if (areas[std::size_t(g)] < bound) {
      bound = areas[std::size_t(g)];
      smallest = g;
    }
  xBox->Reset();
  for (TZipcode* z : fZipcodeList) {
    if (z->Tag() != smallest)
      continue;
    if (z->Shape() && !z->IsPoint())
      xBox->Add(z->Shape()->Box());
    else
      xBox->Add(z->Location());
  }
  // A part made of a single point has a box without area, so it is expanded instead of given a
  // margin.
  if (xBox->IsZeroArea())
    xBox->Expand(0.1);
  else
    xBox->SetMargin(0.03);
  return false;
}

// A negative fPartsCount means not yet counted. Counting runs FloodFill and so rewrites the zip
// codes' tags. An empty territory has 0 parts, although IsContiguous reports true for it.
std::int32_t TTerritory::PartsCount()
{
  if (fPartsCount >= 0)
    return fPartsCount;
  fPartsCount = fZipcodeList.Empty() ? 0 : FloodFill(0, 1);
  return fPartsCount;
}

// The hull spans the zip codes' locations, not their outlines, so outlines may reach beyond it. It
// is rebuilt only while fConvexHullValid is false.
const TGeoPart& TTerritory::ConvexHull()
{
  if (fConvexHullValid)
    return *fConvexHull;
  fConvexHull->Clear();
  if (!fZipcodeList.Empty()) {
    std::vector<TGeoVertex> locations;
    locations.reserve(std::size_t(fZipcodeList.Count()));
    for (TZipcode* z : fZipcodeList)
      locations.push_back(z->Location().Vertex());
    AddConvexHull(locations, *fConvexHull);
  }
  fConvexHullValid = true;
  return *fConvexHull;
}

// An area of 1 with a hull perimeter of 4 gives 12.566 / 16, about 0.785. The area comes from
// outlines but the perimeter from locations, so the ratio can pass 1 and is capped. A perimeter
// near zero, as with a single zip code, returns 0 instead of dividing.
double TTerritory::Compactness()
{
  if (fZipcodeList.Empty())
    return 0;
  const double p = ConvexHull().Perimiter();
  if (std::fabs(p) <= kZeroTolerance)
    return 0;
  return std::min(1.0, kFourPi * Area() / (p * p));
}

// Needs two zip codes that are not points, and stops at the second.
bool TTerritory::HasEnoughZips() const
{
  std::int32_t n = 0;
  for (TZipcode* z : fZipcodeList)
    if (!z->IsPoint() && ++n >= 2)
      return true;
  return false;
}

// Add is called for each link, so one neighbouring territory can be passed many times, each time
// with that link's border alone.
void TTerritory::FindNeighbors(TDictTerritoryValue& xDict) const
{
  xDict.Clear();
  for (TZipcode* z : fZipcodeList) {
    const TNeighborList& links = z->Neighbors();
    for (std::int32_t i = 0; i < links.Count(); ++i) {
      const TNeighbor* link = links.GetNeighbor(i);
      TTerritory* other = link->Zipcode() ? link->Zipcode()->Territory() : nullptr;
      if (other && other != this)
        xDict.Add(other, link->Border());
    }
  }
}

// Passing nullptr sums the borders with zip codes that have no territory.
double TTerritory::Border(const TTerritory* xTerritory) const
{
  double sum = 0;
  for (TZipcode* z : fZipcodeList) {
    const TNeighborList& links = z->Neighbors();
    for (std::int32_t i = 0; i < links.Count(); ++i) {
      const TNeighbor* link = links.GetNeighbor(i);
      if (link->Zipcode() && link->Zipcode()->Territory() == xTerritory)
        sum += link->Border();
    }
  }
  return sum;
}

bool TTerritory::InTerritory(double longitude, double latitude) const
{
  if (!fShape || fShape->Box().IsZeroArea())
    return false;
  // The argument order changes here: latitude comes first in IsPointInShape.
  return fShape->IsPointInShape(latitude, longitude);
}

bool TTerritory::InTerritory(const TGeoPoint& point) const { return InTerritory(point.Longitude(), point.Latitude()); }

bool TTerritory::InRadius(const TGeoPoint& xPoint, double xRadius) const
{
  if (!fShape || fShape->Count() == 0)
    return false;
  // A cheap rejection first: the box must come within the radius on both axes. With radius 1 and a
  // box starting at latitude 40, a point at 38.5 reaches only 39.5 and is refused.
  const TGeoBox& box = fShape->Box();
  if (box.Minimum().Latitude() > xPoint.Latitude() + xRadius || xPoint.Latitude() - xRadius > box.Maximum().Latitude())
    return false;
  if (box.Minimum().Longitude() > xPoint.Longitude() + xRadius ||
      xPoint.Longitude() - xRadius > box.Maximum().Longitude())
    return false;
  if (fShape->IsPointInShape(xPoint))
    return true;
  // A point outside the shape counts only when the shape's centre lies within the radius; a nearer
  // edge does not suffice. Comparing squares avoids a root.
  return xPoint.Distance2(fShape->Center()) <= xRadius * xRadius;
}

double TTerritory::EdgeToPoint(double longitude, double latitude) const
{
  double best = 1e30;
  const TGeoVertex* chosen = nullptr;
  for (TZipcode* z : fZipcodeList) {
    if (z->IsPoint() || !z->Shape())
      continue;
    const TGeoShape& shape = *z->Shape();
    const TGeoPoint c = shape.Box().Center();
    // Half the box diagonal, so no vertex can be closer than the distance to the box centre minus
    // this. With the centre 10 away and a half of 3, nothing is nearer than 7, and the outline is
    // skipped if best is already 5.
    const double half = PlanarDistance(c.Longitude(), c.Latitude(), shape.Box().Maximum().Longitude(),
                                       shape.Box().Maximum().Latitude());
    if (best < PlanarDistance(c.Longitude(), c.Latitude(), longitude, latitude) - half)
      continue;
    for (int p = 0; p < shape.Count(); ++p)
      for (const TGeoVertex& v : shape.Part(p).Vertices()) {
        const double d = PlanarDistance(v.fLongitude, v.fLatitude, longitude, latitude);
        if (d < best) {
          best = d;
          chosen = &v;
        }
      }
  }
  // No zip code had an outline to measure, and -1 tells this apart from a true distance of 0.
  if (!chosen)
    return -1;
  // The search ran in degrees; only the chosen vertex is converted to miles. The result is the
  // distance to the nearest vertex, not to a point along an edge.
  return StoredMiles(chosen->fLatitude, chosen->fLongitude, latitude, longitude);
}

double TTerritory::EdgeToPoint(const TGeoPoint& point) const { return EdgeToPoint(point.Longitude(), point.Latitude()); }
