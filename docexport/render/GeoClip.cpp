/*
 * Cuts the rings of a shape to a box and returns a new shape, leaving the source as it was. Rings
 * entirely inside are copied; the others pass through four half-plane cuts, are closed again and
 * get fresh segment lengths. The working vectors are members reused from ring to ring, so one
 * clipper must not serve two threads at once.
 */
#include "docexport/render/GeoClip.h"

#include <cmath>

#include "geometry/GeoShape.h"

namespace {

constexpr double kMinArea = 1e-4;

// One side of the box: a vertex is inside when its coordinate on the axis
// lies on the inner side of the limit (edges included).
struct TSide {
  bool fLongitude; // the axis
  bool fBelow;     // inside when the coordinate is at most the limit
  double fLimit;

  double Coord(const TGeoVertex& v) const { return fLongitude ? v.fLongitude : v.fLatitude; }
  bool Inside(const TGeoVertex& v) const { return fBelow ? Coord(v) <= fLimit : Coord(v) >= fLimit; }
  TGeoVertex Crossing(const TGeoVertex& a, const TGeoVertex& b) const
  {
    // Called for ends on different sides of the limit, so the divisor is not zero. From 4 to 16
    // with limit 10, t is 6 / 12 = 0.5.
    const double t = (fLimit - Coord(a)) / (Coord(b) - Coord(a));
    TGeoVertex v;
    if (fLongitude) {
      v.fLongitude = fLimit;
      v.fLatitude = a.fLatitude + t * (b.fLatitude - a.fLatitude);
    } else {
      v.fLatitude = fLimit;
      v.fLongitude = a.fLongitude + t * (b.fLongitude - a.fLongitude);
    }
    return v;
  }
};

// Sutherland-Hodgman against one half-plane: the open ring in becomes the
// open ring out.
void ClipSide(const TSide& side, const std::vector<TGeoVertex>& in, std::vector<TGeoVertex>& out)
{
  out.clear();
  const std::size_t n = in.size();
  if (n == 0)
    return;
  // Starting from the last vertex covers the edge that closes the ring.
  const TGeoVertex* prev = &in[n - 1];
  bool prevInside = side.Inside(*prev);
  for (std::size_t i = 0; i < n; ++i) {
    const TGeoVertex& cur = in[i];
    const bool curInside = side.Inside(cur);
    if (curInside) {
      if (!prevInside)
        out.push_back(side.Crossing(*prev, cur));
      out.push_back(cur);
    } else if (prevInside) {
      out.push_back(side.Crossing(*prev, cur));
    }
    prev = &cur;
    prevInside = curInside;
  }
}

} // namespace

std::unique_ptr<TGeoShape> TGeoClip::Clip(const TGeoShape& source, const TGeoBox& box)
{
  auto result = std::make_unique<TGeoShape>();
  for (int i = 0; i < source.Count(); ++i) {
    const TGeoPart& part = source.Part(i);
    // A closed triangle has 4 points, the first one repeated.
    if (part.PointCount() < 4 || !box.Intersect(part.Box()))
      continue;
    if (box.Contains(part.Box())) {
      if (std::fabs(part.Area()) > kMinArea)
        result->Add(std::make_unique<TGeoPart>(part));
      continue;
    }
    ClipRing(part, box);
    if (fOut.size() < 3)
      continue;
    fOut.push_back(fOut.front());
    if (auto clipped = MakePart(fOut); std::fabs(clipped->Area()) > kMinArea)
      result->Add(std::move(clipped));
  }
  return result;
}

void TGeoClip::ClipRing(const TGeoPart& part, const TGeoBox& box)
{
  const auto points = part.Vertices();
  fIn.assign(points.begin(), points.end() - 1); // the closing point is the first
  const TSide sides[4] = {
      {true, false, box.Minimum().Longitude()},
      {true, true, box.Maximum().Longitude()},
      {false, false, box.Minimum().Latitude()},
      {false, true, box.Maximum().Latitude()},
  };
  for (const TSide& side : sides) {
    ClipSide(side, fIn, fOut);
    // The output becomes the input of the next side, so the result ends up in fIn and is swapped
    // back after the loop.
    fIn.swap(fOut);
    if (fIn.empty())
      break;
  }
  fOut.swap(fIn);
}

std::unique_ptr<TGeoPart> TGeoClip::MakePart(const std::vector<TGeoVertex>& ring)
{
  // A closed ring of n points has n - 1 segments.
  fLengths.resize(ring.size() - 1);
  StoredSegmentMiles(ring, fLengths.data());
  auto part = std::make_unique<TGeoPart>();
  part->AssignRing(ring, fLengths);
  return part;
}
