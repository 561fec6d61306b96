#pragma once
#include <vector>

#include "export/ExportFeature.h"

// Geography may hold longitudes beyond ±180 degrees (islands west of the
// antimeridian kept beside their state); the exported files hold every
// longitude in [-180, 180].

// The longitude moved by whole turns into [-180, 180]; one inside stays as
// it is.
double WrapLongitude(double longitude);

// The polygons with every longitude in [-180, 180]. A polygon within that
// range stays exactly as it is; one that lies beyond it moves by whole turns;
// one that crosses the antimeridian is cut along it into polygons that each
// lie on one side of it (RFC 7946, section 3.1.9), the holes going with the
// piece that holds them. Rings are expected as the geography keeps them:
// outer rings clockwise, holes counter-clockwise (x = longitude, y =
// latitude); the pieces of a cut follow that too.
std::vector<TExportPolygon> WrapPolygons(std::vector<TExportPolygon> polygons);
