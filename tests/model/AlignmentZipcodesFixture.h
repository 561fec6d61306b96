#pragma once
// Base geographies for the zip-code set tests, written by the independent
// python peer: a grid of shapely boxes with two point units, and the North
// Carolina counties converted from the shapefile with ogr2ogr (neighbours by
// shared borders, locations at shapely's representative points).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include "BaseGeographyPeer.h"
#include "TestSupport.h"

//   grid <out.json>              a 10 x 10 grid of 0.5 degree cells and two
//                                point units (P1 linked to its host, P2 not)
//   geojson <in.geojson> <out.json>
//   contains <in.geojson> <probes.json> <out.json>
//                                the FIPS code of the county holding each
//                                [lat, lon] probe (true latitude), or ""
inline const char* kZipFixturePython = R"PY(
import json, sys
from shapely.geometry import box, shape, Point
from shapely.geometry.polygon import orient

def parts_of(geom):
    polys = [geom] if geom.geom_type == "Polygon" else list(geom.geoms)
    out = []
    for p in polys:
        p = orient(p, -1)
        out.append([[y, x] for x, y in p.exterior.coords])
        for ring in p.interiors:
            out.append([[y, x] for x, y in ring.coords])
    return out

def links_of(geoms):
    links = [[] for _ in geoms]
    for i, a in enumerate(geoms):
        for j, b in enumerate(geoms):
            if i != j and a.touches(b) and a.intersection(b).length > 0:
                links[i].append([j, 5])
    return links

HEADER = {"Title": "Test Geography", "Format": 1, "Country": "United States", "Description": "Test Codes", "ShapeName": "Zip Code",
          "ShapeNamePlural": "Zip Codes", "ShapeType": 0, "CharacterCount": 5,
          "ShapeTypeID": "TESTZIP", "Currency": "USD", "CurrencyPrefix": "$", "FileVersion": 3}

cmd = sys.argv[1]
if cmd == "grid":
    cells = []
    for row in range(10):
        for col in range(10):
            cells.append(box(-100 + 0.5 * col, 30 + 0.5 * row, -99.5 + 0.5 * col, 30.5 + 0.5 * row))
    units = []
    links = links_of(cells)
    for k, c in enumerate(cells):
        p = c.centroid
        units.append({"code": "%05d" % (27000 + k), "name": "Cell %d" % k, "lon": p.x, "lat": p.y,
                      "parts": parts_of(c), "links": links[k]})
    # P1 lies in cell 12 and is linked both ways; P2 lies in cell 77, unlinked.
    units.append({"code": "28001", "name": "P1", "lon": -98.9, "lat": 30.6, "parts": [], "links": [[12, 0]]})
    units[12]["links"].append([100, 0])
    units.append({"code": "28002", "name": "P2", "lon": -96.4, "lat": 33.6, "parts": [], "links": []})
    json.dump({"header": HEADER, "units": units}, open(sys.argv[2], "w"))
elif cmd == "geojson":
    feats = json.load(open(sys.argv[2]))["features"]
    geoms = [shape(f["geometry"]) for f in feats]
    links = links_of(geoms)
    units = []
    for k, (f, g) in enumerate(zip(feats, geoms)):
        p = g.representative_point()
        units.append({"code": str(f["properties"]["FIPS"]), "name": f["properties"]["NAME"],
                      "lon": p.x, "lat": p.y, "parts": parts_of(g), "links": links[k]})
    json.dump({"header": HEADER, "units": units}, open(sys.argv[3], "w"))
elif cmd == "contains":
    feats = json.load(open(sys.argv[2]))["features"]
    geoms = [(str(f["properties"]["FIPS"]), shape(f["geometry"])) for f in feats]
    out = []
    for lat, lon in json.load(open(sys.argv[3])):
        pt = Point(lon, lat)
        out.append(next((code for code, g in geoms if g.contains(pt)), ""))
    json.dump(out, open(sys.argv[4], "w"))
)PY";

// Runs the fixture script, then the base-geography peer, leaving
// folder/name.gbf.
inline void WriteFixtureBaseFile(const QString& folder, const QString& name, const QStringList& fixtureArgs)
{
  TPeerResult r = RunPeerPython(kZipFixturePython, fixtureArgs);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  r = RunPeerPython(kBaseGeographyPeer, {"write", fixtureArgs.last(), folder + "/" + name + ".gbf"});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

inline void WriteGridBaseFile(const QString& folder)
{
  WriteFixtureBaseFile(folder, "grid", {"grid", folder + "/grid.json"});
}

// nc.gbf in the folder, with nc.geojson beside it.
inline void WriteCountyBaseFile(const QString& folder)
{
  const QString geojson = folder + "/nc.geojson";
  QProcess ogr;
  ogr.start("ogr2ogr", {"-f", "GeoJSON", geojson, TestDataPath("nc-counties/nc.shp")});
  ASSERT_TRUE(ogr.waitForFinished(60000));
  ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
  WriteFixtureBaseFile(folder, "nc", {"geojson", geojson, folder + "/nc.json"});
}
