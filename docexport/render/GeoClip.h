#pragma once
#include <memory>
#include <vector>

#include "geometry/GeoPoint.h"

class TGeoBox;
class TGeoPart;
class TGeoShape;

// Cuts the rings of a shape to an axis-aligned box of longitude and stored
// latitude. Each ring is clipped against the box's four half-planes in turn
// (exact for a rectangle), so a ring keeps its direction and holes stay
// holes under even-odd fill; a ring that leaves and re-enters through one
// side may come back as one ring joined along that side. A result ring is
// kept when it has at least 4 points (closing point included) and an area
// more than 1e-4 from zero. One clipper may serve many calls; its scratch
// arrays only grow.
class TGeoClip {
public:
  // A new shape holding the parts of the source that lie in the box; the
  // source and the box are not changed.
  std::unique_ptr<TGeoShape> Clip(const TGeoShape& source, const TGeoBox& box);

private:
  // Clips one ring (closing point excluded) into fOut.
  void ClipRing(const TGeoPart& part, const TGeoBox& box);
  std::unique_ptr<TGeoPart> MakePart(const std::vector<TGeoVertex>& ring);

  std::vector<TGeoVertex> fIn;
  std::vector<TGeoVertex> fOut;
  std::vector<double> fLengths;
};
