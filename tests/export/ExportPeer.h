/*
 * Turns an export collection into a JSON expectation and has a Python script compare the written
 * files with it. ExpectedCollection builds the expectation; RunExportPeer stores it in a folder,
 * starts the script with the paths, and turns the printed JSON into a TPeerVerdict. The export
 * files must already be on disk when RunExportPeer is called. Differences between a file and the
 * expectation don't fail the test by themselves: they come back in fErrors, which the caller has
 * to check. The order of features and properties counts, since the script pairs features by
 * position and compares member names as a sequence.
 */
#pragma once
// Independent checks of written GeoJSON and TopoJSON files, in python with
// GDAL, GEOS (through osgeo) and shapely. They know nothing of our classes.
//
//   check <expected.json> <file.geojson|-> <file.topojson|-> [<source.geojson>]
//
// expected.json: {"object": name, "features": [{"name", "fill", "stroke"
// (stored colour integers), "properties": [[name, value], ...], "rings":
// [holes of polygon 1, ...] or null for a point, "codes": [source FIPS...]
// or absent}]}. With a source file, each feature's geometry is compared
// with shapely's union of the source features of its codes. Prints
// {"errors": [...], "stats": {...}}.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"
#include "export/ExportFeature.h"

// Positive area2 means counter-clockwise: GeoJSON outer rings must be positive and holes negative,
// TopoJSON rings the reverse. TopoJSON arc points are running sums, so [[5,5],[2,0],[0,3]] gives
// (5,5), (7,5), (7,8). A negative reference r means arc ~r walked backwards: -1 is arc 0 reversed.
// Joined arcs must meet in the same point, and an arc shared by two rings must be used once in
// each direction. When both files are given, their rings must match within one grid step plus
// 1e-6, from any start point and in either direction. At most 40 errors are kept.
inline const char* kExportPeerPython = R"PY(
import json, sys, subprocess
from osgeo import gdal, ogr
from shapely.geometry import shape
from shapely.ops import unary_union
gdal.UseExceptions()

errors = []
stats = {}
def check(cond, msg):
    if not cond and len(errors) < 40:
        errors.append(msg)

def color_text(c):
    return "#%02X%02X%02X" % (c & 255, (c >> 8) & 255, (c >> 16) & 255)

def area2(ring):
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(ring, ring[1:]))

def load(path):
    raw = open(path, "rb").read()
    check(not raw.startswith(b"\xef\xbb\xbf"), path + ": byte-order mark")
    return json.loads(raw.decode("utf-8")), raw

def same_value(a, b):
    if isinstance(b, str):
        return a == b
    return a is not None and abs(float(a) - b) <= 1e-9 * max(1.0, abs(b))

def check_members(where, props, exp, style):
    names = [p[0] for p in exp["properties"]]
    check(list(props.keys()) == names + [s[0] for s in style],
          "%s: members %s" % (where, list(props.keys())))
    for name, value in exp["properties"]:
        check(same_value(props.get(name), value), "%s: %s = %r, expected %r" % (where, name, props.get(name), value))
    for name, value in style:
        check(props.get(name) == value, "%s: %s = %r, expected %r" % (where, name, props.get(name), value))

def check_gdal_fields(where, feature, exp):
    for name, value in exp["properties"]:
        i = feature.GetFieldIndex(name)
        check(i >= 0 and feature.IsFieldSetAndNotNull(i), "%s: GDAL lacks %s" % (where, name))
        if i >= 0:
            v = feature.GetFieldAsString(i) if isinstance(value, str) else feature.GetFieldAsDouble(i)
            check(same_value(v, value), "%s: GDAL %s = %r, expected %r" % (where, name, v, value))

def open_layer(path, driver, name=None):
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[driver])
    layer = ds.GetLayerByName(name) if name else ds.GetLayer(0)
    return ds, layer

def gdal_rings(geom):
    out = []
    g = ogr.ForceToMultiPolygon(geom.Clone())
    for i in range(g.GetGeometryCount()):
        poly = g.GetGeometryRef(i)
        out.append([[poly.GetGeometryRef(k).GetPoint_2D(j) for j in range(poly.GetGeometryRef(k).GetPointCount())]
                    for k in range(poly.GetGeometryCount())])
    return out

def geojson_polygons(geometry):
    if geometry["type"] == "Polygon":
        return [geometry["coordinates"]] if geometry["coordinates"] else []
    if geometry["type"] == "MultiPolygon":
        return geometry["coordinates"]
    return None

def rings_match(a, b, tx, ty):
    # a, b closed rings of (x, y); equal cyclically, in either direction,
    # every point within the tolerance (a point of a may repeat a point of b
    # where the grid merged neighbours).
    a, b = a[:-1], b[:-1]
    def dedupe(r):
        out = []
        for p in r:
            if not out or abs(p[0] - out[-1][0]) > tx or abs(p[1] - out[-1][1]) > ty:
                out.append(p)
        while len(out) > 1 and abs(out[0][0] - out[-1][0]) <= tx and abs(out[0][1] - out[-1][1]) <= ty:
            out.pop()
        return out
    a, b = dedupe(a), dedupe(b)
    if len(a) != len(b):
        return False
    near = lambda p, q: abs(p[0] - q[0]) <= tx and abs(p[1] - q[1]) <= ty
    n = len(b)
    for start in range(n):
        if not near(a[0], b[start]):
            continue
        for step in (1, -1):
            if all(near(a[k], b[(start + step * k) % n]) for k in range(n)):
                return True
    return False

args = sys.argv[1:]
expected = json.load(open(args[1]))
feats = expected["features"]
source = None
if len(args) > 4:
    source = {str(f["properties"]["FIPS"]): shape(f["geometry"]) for f in json.load(open(args[4]))["features"]}

geo = None
if args[2] != "-":
    doc, raw = load(args[2])
    geo = doc
    check(doc["type"] == "FeatureCollection", "GeoJSON type")
    check(len(doc["features"]) == len(feats), "GeoJSON feature count %d" % len(doc["features"]))
    ds, layer = open_layer(args[2], "GeoJSON")
    check(layer.GetFeatureCount() == len(feats), "GDAL GeoJSON feature count %d" % layer.GetFeatureCount())
    invalid = 0
    for k, (f, exp, gf) in enumerate(zip(doc["features"], feats, layer)):
        where = "GeoJSON %d" % k
        check_members(where, f["properties"], exp,
                      [("fill", color_text(exp["fill"])), ("fill-opacity", exp["opacity"]),
                       ("stroke", color_text(exp["stroke"])), ("stroke-width", exp["width"]),
                       ("stroke-opacity", 1), ("Source", "https://velnar.example/terivane")])
        check_gdal_fields(where, gf, exp)
        g = gf.GetGeometryRef()
        if exp["rings"] is None:
            check(f["geometry"]["type"] == "Point", where + ": not a point")
            continue
        if not g.IsValid():
            invalid += 1
            check(False, where + ": GEOS reports the geometry invalid")
        polys = geojson_polygons(f["geometry"])
        check([len(p) - 1 for p in polys] == exp["rings"], "%s: rings %s" % (where, [len(p) - 1 for p in polys]))
        for p in polys:
            check(area2(p[0]) > 0, where + ": exterior ring not counter-clockwise")
            for h in p[1:]:
                check(area2(h) < 0, where + ": hole not clockwise")
        if source is not None and "codes" in exp:
            ours = shape(f["geometry"])
            theirs = unary_union([source[c] for c in exp["codes"]])
            diff = ours.symmetric_difference(theirs).area
            check(diff <= 1e-6 * theirs.length, "%s: symmetric difference %g" % (where, diff))
    stats["geojson_invalid"] = invalid

if args[3] != "-":
    doc, raw = load(args[3])
    check(doc["type"] == "Topology", "TopoJSON type")
    name = expected["object"]
    check(list(doc["objects"].keys()) == [name], "objects %s" % list(doc["objects"].keys()))
    geoms = doc["objects"][name]["geometries"]
    check(len(geoms) == len(feats), "TopoJSON geometry count %d" % len(geoms))
    sx, sy = doc["transform"]["scale"]
    tx, ty = doc["transform"]["translate"]
    arcs = []
    for arc in doc["arcs"]:
        x = y = 0
        pts = []
        for dx, dy in arc:
            x += dx; y += dy
            pts.append((x, y))
        arcs.append(pts)
    uses = [[] for _ in arcs]
    ring_id = 0
    def decode(refs):
        global ring_id
        ring_id += 1
        pts = []
        for r in refs:
            i = r if r >= 0 else ~r
            uses[i].append((ring_id, r < 0))
            a = arcs[i] if r >= 0 else arcs[i][::-1]
            if pts:
                check(pts[-1] == a[0], "arcs %s do not join" % refs)
                pts.extend(a[1:])
            else:
                pts.extend(a)
        check(len(pts) >= 4 and pts[0] == pts[-1], "ring of arcs %s not closed" % refs)
        return pts
    topo_polys = []
    for k, (g, exp) in enumerate(zip(geoms, feats)):
        where = "TopoJSON %d" % k
        check_members(where, g.get("properties", {}), exp,
                      [("fill", color_text(exp["fill"])), ("fill-opacity", exp["opacity"]),
                       ("stroke", color_text(exp["stroke"]))])
        if exp["rings"] is None:
            check(g["type"] == "Point" and all(isinstance(v, int) for v in g["coordinates"]), where + ": point")
            topo_polys.append(None)
            continue
        polys = [g["arcs"]] if g["type"] == "Polygon" else g["arcs"]
        polys = [[decode(r) for r in p] for p in polys if p]
        topo_polys.append(polys)
        for p in polys:
            check(area2(p[0]) < 0, where + ": outer ring not in the stored (clockwise) winding")
            for h in p[1:]:
                check(area2(h) > 0, where + ": hole not in the stored (counter-clockwise) winding")
    shared = 0
    for i, u in enumerate(uses):
        rings = set(r for r, _ in u)
        check(len(rings) <= 2, "arc %d used by %d rings" % (i, len(rings)))
        if len(rings) == 2:
            shared += 1
            check(sorted(rev for _, rev in u) == [False, True], "arc %d: references %s" % (i, u))
    stats["arcs"] = len(arcs)
    stats["shared_arcs"] = shared

    info = subprocess.run(["ogrinfo", "-ro", "-al", "-so", args[3]], capture_output=True, text=True)
    check(info.returncode == 0, "ogrinfo: " + info.stderr)
    check("Layer name: " + name in info.stdout, "ogrinfo lists no layer " + name)
    check("Feature Count: %d" % len(feats) in info.stdout, "ogrinfo feature count:\n" + info.stdout)
    ds, layer = open_layer(args[3], "TopoJSON", name)
    check(layer.GetFeatureCount() == len(feats), "GDAL TopoJSON feature count %d" % layer.GetFeatureCount())
    if geo is not None:
        tolx, toly = sx * 1.0 + 1e-6, sy * 1.0 + 1e-6
        for k, (gf, f, exp) in enumerate(zip(layer, geo["features"], feats)):
            check_gdal_fields("GDAL TopoJSON %d" % k, gf, exp)
            if exp["rings"] is None:
                continue
            ours = gdal_rings(gf.GetGeometryRef())
            theirs = geojson_polygons(f["geometry"])
            check(len(ours) == len(theirs), "TopoJSON %d: %d polygons, GeoJSON %d" % (k, len(ours), len(theirs)))
            for p, q in zip(ours, theirs):
                check(len(p) == len(q), "TopoJSON %d: ring counts differ" % k)
                for a, b in zip(p, q):
                    check(rings_match(a, b, tolx, toly), "TopoJSON %d: a ring differs from GeoJSON's" % k)
    stats["topojson_bytes"] = len(raw)

print(json.dumps({"errors": errors, "stats": stats}))
)PY";

// The expectation of the peer check: what the collection holds, with the
// member names the writers must use (duplicates are not expected here).
inline QJsonObject ExpectedCollection(const TExportFeatureCollection& collection, double opacity, int width,
                                      const std::vector<QStringList>& codes = {})
{
  // Indexed by EntityType(), so the order must follow that enum's values from 0 to 3. The script
  // demands this name as the only object in the TopoJSON file and as GDAL's layer name.
  static const char* kObjects[] = {"territories", "districts", "regions", "accounts"};
  QJsonArray features;
  for (std::size_t k = 0; k < collection.Features().size(); ++k) {
    const TExportFeature& f = *collection.Features()[k];
    QJsonArray properties;
    // Order is kept because the script expects these members first and the style members after
    // them. Text must match exactly; numbers may differ by 1e-9 times the larger of 1 and the
    // absolute value, so 2000 allows 0.000002.
    for (const TExportProperty& p : f.Properties())
      properties.append(QJsonArray{p.Name(), p.IsNumeric() ? QJsonValue(p.ValueNum()) : QJsonValue(p.ValueStr())});
    // A default QJsonValue is null, which tells the script to expect a point and to skip the ring
    // checks.
    QJsonValue rings;
    if (f.GeometryType() != egtPoint) {
      QJsonArray holes;
      // One entry for each polygon, zero included: a plain polygon followed by one with a single
      // hole gives [0, 1]. The script compares this with its ring counts less one, the outer ring.
      for (const TExportPolygon& polygon : f.Polygons())
        holes.append(int(polygon.Holes().size()));
      rings = holes;
    }
    // The script reads red from a colour's lowest byte, so 255 is expected as #FF0000. Opacity and
    // width are the same for each feature; the width is compared in GeoJSON only, since the
    // TopoJSON check lists no stroke-width member.
    QJsonObject o{{"name", f.Name()},
                  {"fill", qint64(f.FillColor())},
                  {"stroke", qint64(f.StrokeColor())},
                  {"opacity", opacity},
                  {"width", width},
                  {"properties", properties},
                  {"rings", rings}};
    // codes runs parallel to the features and may be shorter. A feature past its end gets no codes
    // member, and the script then leaves out the union comparison for it.
    if (k < codes.size())
      o["codes"] = QJsonArray::fromStringList(codes[k]);
    features.append(o);
  }
  return QJsonObject{{"object", kObjects[collection.EntityType()]}, {"features", features}};
}

// After a completed run, empty fErrors means the script found no difference. The members of fStats
// depend on the files given: geojson_invalid comes with GeoJSON; arcs, shared_arcs and
// topojson_bytes come with TopoJSON. An absent member reads as 0 through toInt, so a zero alone
// doesn't show that the file was checked.
struct TPeerVerdict {
  QStringList fErrors;
  QJsonObject fStats;
};

// Runs the check; a failed run is a test failure.
inline TPeerVerdict RunExportPeer(const QString& folder, const QJsonObject& expected, const QString& geojson,
                                  const QString& topojson, const QString& source = QString())
{
  TPeerVerdict verdict;
  QFile f(folder + "/expected.json");
  if (!f.open(QIODevice::WriteOnly)) {
    ADD_FAILURE() << "cannot write " << f.fileName().toStdString();
    return verdict;
  }
  f.write(QJsonDocument(expected).toJson());
  // Closed before Python starts, so the buffered text is written out when the script opens the
  // file.
  f.close();
  // The script finds its arguments by position, so a dash holds the place of a file that isn't
  // checked. The comparison between the two formats needs both paths.
  QStringList args{"check", f.fileName(), geojson.isEmpty() ? "-" : geojson, topojson.isEmpty() ? "-" : topojson};
  // The optional fifth argument, used only together with a GeoJSON file. Its features are keyed by
  // FIPS, so each code in the expectation must occur there, or the script stops with a KeyError.
  // The differing area may be up to 1e-6 times the union's boundary length: 0.00001 for a length
  // of 10.
  if (!source.isEmpty())
    args << source;
  const TPeerResult r = RunPeerPython(kExportPeerPython, args);
  // Not ASSERT_EQ, which needs a void function. The code goes on after a failed run, so the
  // verdict can still carry the output.
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // The script prints its JSON last, so a crash before that leaves nothing to parse and out is
  // empty. Other text on stdout would also make the parsing fail.
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  for (const QJsonValue& e : out["errors"].toArray())
    verdict.fErrors << e.toString();
  verdict.fStats = out["stats"].toObject();
  // Without this, a run that printed nothing would return an empty error list and look like a
  // match. A result without differences still has its errors and stats members, so it doesn't end
  // up here.
  if (out.isEmpty())
    verdict.fErrors << "no verdict: " + r.fStdout + r.fStderr;
  return verdict;
}
