#pragma once
// The shapely side of the territory outline checks: the start of a script
// run as `check <in.geojson> <cases.json> <out.json>`, which loads the county
// features (`geoms` by FIPS), the equal-area transform `ea` and `rings`, the
// union of a case's solid rings less its holes; each test appends its loop.
// The C++ side writes a territory's rings in true latitude.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"

inline const char* kTerritoryUnionPeerStart = R"PY(
import json, math, sys
from shapely.geometry import shape, Polygon, MultiPoint
from shapely.ops import unary_union, transform
from shapely.validation import make_valid

feats = json.load(open(sys.argv[2]))["features"]
geoms = {str(f["properties"]["FIPS"]): shape(f["geometry"]) for f in feats}
R = 3958.8
def ea(g):
    return transform(lambda x, y, z=None: (math.radians(x) * R, math.sin(math.radians(y)) * R), g)
def rings(rs):
    solids = [make_valid(Polygon(r["pts"])) for r in rs if not r["hole"]]
    holes = [make_valid(Polygon(r["pts"])) for r in rs if r["hole"]]
    if not solids:
        return Polygon()
    g = unary_union(solids)
    return g.difference(unary_union(holes)) if holes else g
)PY";

inline QJsonArray PartPoints(const TGeoPart& part, bool trueLatitude)
{
  QJsonArray pts;
  for (const TGeoVertex& v : part.Vertices())
    pts.append(QJsonArray{v.fLongitude, trueLatitude ? MercatorToLatitude(v.fLatitude) : v.fLatitude});
  return pts;
}

// {"hole", "pts"} for each part, latitudes true.
inline QJsonArray ShapeRings(const TGeoShape* shape)
{
  QJsonArray rings;
  if (shape)
    for (int i = 0; i < shape->Count(); ++i)
      rings.append(QJsonObject{{"hole", shape->Part(i).IsHole()}, {"pts", PartPoints(shape->Part(i), true)}});
  return rings;
}
