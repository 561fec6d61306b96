/*
 * Describes written shapefile sets as JSON, runs a Python script that judges the files against
 * that description, and hands the mismatches back as strings. ExpectedShapefileFeatures turns
 * export features into the array that goes under "features"; the caller wraps it in a set entry
 * with base path, type and encoding, and passes the whole to RunShapefilePeer. That function saves
 * the JSON in the caller's folder, starts the script on it and unpacks the verdict, where an empty
 * list means agreement. Records are matched to features by position, so the description has to
 * keep the order in which the features were written.
 */
#pragma once
// An independent check of written shapefile sets, in python: a struct
// reader of the .shp, .shx and .dbf written from the format's tables, GDAL
// (ogrinfo and osgeo) and GEOS validity, with the areas in an equal-area
// transform. It knows nothing of our classes.
//
//   check <expected.json>
//
// expected.json: {"radius2": R², "today": [y, m, d], "sets": [{"base", "type"
// (1 or 5), "encoding" (the .cpg text), "features": [{"props": [[name,
// value], ...], "rings": ring count, "area": area, or "point": [x, y]}]}]}.
// Prints {"errors": [...]}.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"
#include "export/ExportFeature.h"

// The script walks the bytes itself before it asks GDAL, so sizes are checked by arithmetic. An
// .shx of 3 records is 100 + 8 * 3 = 124 bytes, given in its header as 62 two-byte words; a
// polygon record with one ring of 5 points holds (4 + 80 + 44) / 2 = 64 words. A negative shoelace
// sum marks the first ring as clockwise. Areas are taken after mapping a point to longitude in
// radians and sine of latitude, which keeps areas in proportion, then scaled by radius2. A set
// lacking its .shp, .shx or .dbf is noted and skipped.
inline const char* kShapefilePeerPython = R"PY(
import json, math, struct, subprocess, sys
from osgeo import gdal, ogr
from shapely import wkt
from shapely.ops import transform
gdal.UseExceptions()

errors = []
def check(cond, msg):
    if not cond and len(errors) < 60:
        errors.append(msg)

PRJ = ('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
       'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]\r\n').encode()
CODECS = {"UTF-8": "utf-8", "ISO-8859-1": "latin-1", "ASCII": "ascii"}

def number_text(v):
    if v is None:
        return ""
    t = "%.6f" % v
    t = t.rstrip("0").rstrip(".")
    return "0" if t in ("-0", "") else t

def columns_of(features):
    # The union of the property names in first-seen order, a name repeated
    # within a feature as often as its highest rank; typed by the first.
    cols, seen = [], {}
    for f in features:
        rank = {}
        for name, value in f["props"]:
            r = rank.get(name, 0)
            rank[name] = r + 1
            if (name, r) not in seen:
                seen[(name, r)] = len(cols)
                cols.append((name, r, not isinstance(value, str)))
    return cols, seen

def field_names(cols):
    used, out = set(), []
    for name, _, _ in cols:
        a = "".join(c if ord(c) < 128 else "?" for c in name)
        cand, n = a[:10], 1
        while cand.upper() in used:
            d = str(n)
            cand = a[:10 - len(d)] + d
            n += 1
        used.add(cand.upper())
        out.append(cand)
    return out

def area2(pts):
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(pts, pts[1:]))

def read(path):
    try:
        return open(path, "rb").read()
    except OSError as e:
        check(False, "%s: %s" % (path, e))
        return None

exp = json.load(open(sys.argv[2]))
today = exp["today"]
for s in exp["sets"]:
    base, stype, feats = s["base"], s["type"], s["features"]
    n = len(feats)
    where = base.split("/")[-1]
    check(read(base + ".prj") == PRJ, where + ".prj text")
    check(read(base + ".cpg") == (s["encoding"] + "\r\n").encode(), where + ".cpg text")
    shp, shx, dbf = read(base + ".shp"), read(base + ".shx"), read(base + ".dbf")
    if shp is None or shx is None or dbf is None:
        continue

    # .shp and .shx headers and records
    def header(b, name, words):
        code, z1, z2, z3, z4, z5, length = struct.unpack(">7i", b[:28])
        version, t = struct.unpack("<2i", b[28:36])
        box = struct.unpack("<8d", b[36:100])
        check(code == 9994 and (z1, z2, z3, z4, z5) == (0,) * 5, name + ": file code")
        check(length == words, "%s: length %d words, expected %d" % (name, length, words))
        check(version == 1000 and t == stype, "%s: version %d type %d" % (name, version, t))
        check(box[4:] == (0.0,) * 4, name + ": Z and M ranges")
        return box[:4]
    box = header(shp, where + ".shp", len(shp) // 2)
    check(len(shx) == 100 + 8 * n, "%s.shx: %d bytes for %d records" % (where, len(shx), n))
    check(header(shx, where + ".shx", 50 + 4 * n) == box, where + ".shx box differs")
    pos, rec, xs, ys = 100, 0, [], []
    while pos < len(shp):
        number, words = struct.unpack(">2i", shp[pos:pos + 8])
        check(number == rec + 1, "%s: record number %d" % (where, number))
        if rec < n:
            off, ln = struct.unpack(">2i", shx[100 + 8 * rec:108 + 8 * rec])
            check(off * 2 == pos and ln == words, "%s.shx entry %d" % (where, rec))
        content = shp[pos + 8:pos + 8 + 2 * words]
        t = struct.unpack("<i", content[:4])[0]
        check(t == stype, "%s: record type %d" % (where, t))
        f = feats[rec] if rec < n else None
        if stype == 1:
            check(words == 10, where + ": point content length")
            x, y = struct.unpack("<2d", content[4:20])
            xs.append(x); ys.append(y)
            if f:
                check([x, y] == f["point"], "%s %d: point %r" % (where, rec, (x, y)))
        else:
            rbox = struct.unpack("<4d", content[4:36])
            parts, points = struct.unpack("<2i", content[36:44])
            check(words == (4 * parts + 16 * points + 44) // 2, where + ": content length")
            starts = list(struct.unpack("<%di" % parts, content[44:44 + 4 * parts])) + [points]
            check(starts[0] == 0, where + ": first part index")
            coords = struct.unpack("<%dd" % (2 * points), content[44 + 4 * parts:44 + 4 * parts + 16 * points])
            pts = list(zip(coords[0::2], coords[1::2]))
            xs += coords[0::2]; ys += coords[1::2]
            check(rbox == (min(coords[0::2]), min(coords[1::2]), max(coords[0::2]), max(coords[1::2])),
                  "%s %d: record box" % (where, rec))
            rings = [pts[starts[i]:starts[i + 1]] for i in range(parts)]
            for r in rings:
                check(len(r) >= 4 and r[0] == r[-1], "%s %d: ring not closed" % (where, rec))
            if f:
                check(parts == f["rings"], "%s %d: %d rings, expected %d" % (where, rec, parts, f["rings"]))
                check(area2(rings[0]) < 0, "%s %d: first ring not clockwise" % (where, rec))
        pos += 8 + 2 * words
        rec += 1
    check(rec == n, "%s: %d records, expected %d" % (where, rec, n))
    if xs:
        check(box == (min(xs), min(ys), max(xs), max(ys)), "%s: header box %r" % (where, box))

    # .dbf
    cols, seen = columns_of(feats)
    names = field_names(cols)
    codec = CODECS[s["encoding"]]
    nrec, hlen, rlen = struct.unpack("<IHH", dbf[4:12])
    check(dbf[0] == 3 and list(dbf[1:4]) == [today[0] - 1900, today[1], today[2]], where + ".dbf: version or date")
    check(nrec == n and hlen == 32 * len(cols) + 33, "%s.dbf: %d records, header %d" % (where, nrec, hlen))
    check(dbf[12:32] == bytes(20), where + ".dbf: reserved bytes")
    fields = []
    for i in range(len(cols)):
        d = dbf[32 + 32 * i:64 + 32 * i]
        name = d[:11].rstrip(b"\0").decode("ascii")
        fields.append((name, chr(d[11]), d[16], d[17]))
        check(d[:11] == names[i].encode("ascii").ljust(11, b"\0"), "%s.dbf: field %d name %r, expected %r" % (where, i, name, names[i]))
        check(d[12:16] == bytes(4) and d[18:32] == bytes(14), where + ".dbf: descriptor zeros")
        check((chr(d[11]), d[17]) == (("N", 6) if cols[i][2] else ("C", 0)), "%s.dbf: field %s type" % (where, name))
    check(dbf[32 + 32 * len(cols)] == 0x0D, where + ".dbf: header terminator")
    check(rlen == 1 + sum(f[2] for f in fields), where + ".dbf: record length")
    check(len(dbf) == hlen + nrec * rlen + 1 and dbf[-1] == 0x1A, where + ".dbf: size or end mark")
    expected_rows = []
    for f in feats:
        row = [""] * len(cols)
        rank = {}
        for name, value in f["props"]:
            r = rank.get(name, 0)
            rank[name] = r + 1
            k = seen[(name, r)]
            row[k] = number_text(value) if not isinstance(value, str) else (value if not cols[k][2] else "")
        expected_rows.append(row)
    for i, (name, t, ln, dec) in enumerate(fields):
        values = [r[i].encode(codec, errors="replace") for r in expected_rows]
        longest = max([len(v) for v in values] + [1])
        if t == "C":
            check(ln == min(254, longest), "%s.dbf: %s is %d wide, longest value %d" % (where, name, ln, longest))
        else:
            check(ln == max(20, longest), "%s.dbf: %s is %d wide, longest value %d" % (where, name, ln, longest))
    for k in range(nrec):
        raw = dbf[hlen + k * rlen:hlen + (k + 1) * rlen]
        check(raw[0:1] == b" ", where + ".dbf: deletion flag")
        at = 1
        for i, (name, t, ln, dec) in enumerate(fields):
            text = raw[at:at + ln].decode(codec, errors="strict").rstrip(" ")
            at += ln
            want = expected_rows[k][i].encode(codec, errors="replace").decode(codec)
            check(text == want, "%s.dbf row %d %s: %r, expected %r" % (where, k, name, text, want))

    # GDAL
    info = subprocess.run(["ogrinfo", "-ro", "-al", "-so", base + ".shp"], capture_output=True, text=True)
    check(info.returncode == 0, "ogrinfo: " + info.stderr)
    check("Feature Count: %d" % n in info.stdout, where + ": ogrinfo count\n" + info.stdout)
    check(("Geometry: Point" if stype == 1 else "Geometry: Polygon") in info.stdout, where + ": ogrinfo type")
    ds = gdal.OpenEx(base + ".shp", gdal.OF_VECTOR, allowed_drivers=["ESRI Shapefile"])
    layer = ds.GetLayer(0)
    check(layer.GetFeatureCount() == n, where + ": GDAL count")
    defn = layer.GetLayerDefn()
    check([defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())] == names, where + ": GDAL names")
    r2 = exp["radius2"]
    for k, (gf, f) in enumerate(zip(layer, feats)):
        g = gf.GetGeometryRef()
        for i, (name, _, numeric) in enumerate(cols):
            want = expected_rows[k][i]
            if numeric:
                got = gf.GetFieldAsDouble(i) if gf.IsFieldSetAndNotNull(i) else None
                check(want == "" and got is None or got is not None and abs(got - float(want)) <= 1e-12 * max(1, abs(float(want))),
                      "%s %d: GDAL %s = %r, expected %s" % (where, k, name, got, want))
            else:
                got = gf.GetFieldAsString(i)
                check(got == want.encode(codec, errors="replace").decode(codec), "%s %d: GDAL %s = %r" % (where, k, name, got))
        if stype == 1:
            check([g.GetX(), g.GetY()] == f["point"], "%s %d: GDAL point" % (where, k))
            continue
        check(g.IsValid(), "%s %d: GEOS reports the polygon invalid" % (where, k))
        shape = transform(lambda x, y, z=None: (math.radians(x), math.sin(math.radians(y))), wkt.loads(g.ExportToWkt()))
        check(abs(shape.area * r2 - f["area"]) <= 1e-9 * f["area"], "%s %d: area %r, model %r" % (where, k, shape.area * r2, f["area"]))

print(json.dumps({"errors": errors}))
)PY";

// Runs the check on the sets described; a failed run is a test failure.
inline QStringList RunShapefilePeer(const QString& folder, const QJsonObject& expected)
{
  // The description goes through a file in folder, which must exist already because QFile creates
  // no directories. A second call with the same folder overwrites the first description.
  QFile f(folder + "/shapefile-expected.json");
  // Reported as a mismatch rather than an empty list, since callers read an empty list as success.
  if (!f.open(QIODevice::WriteOnly))
    return {"cannot write " + f.fileName()};
  f.write(QJsonDocument(expected).toJson());
  // Closing flushes QFile's buffer; without it the script, a separate process, could read JSON
  // that is cut short.
  f.close();
  // The script opens sys.argv[2], so the file name must stay the second argument; the word check
  // fills sys.argv[1], which the script does not read.
  const TPeerResult r = RunPeerPython(kShapefilePeerPython, {"check", f.fileName()});
  // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. The run goes
  // on, so stderr can still reach the caller's message below.
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  // A finished script prints an object with the key errors even when that array is empty, so
  // {"errors": []} passes this test. An empty object means the output was missing or was not a
  // JSON object, as after a Python exception; fromJson then yields a null document instead of
  // failing.
  if (out.isEmpty())
    return {"no verdict: " + r.fStdout + r.fStderr};
  QStringList errors;
  // At most 60 messages arrive, because the script stops adding to its list there; a full list may
  // stand for more mismatches than it shows.
  for (const QJsonValue& e : out["errors"].toArray())
    errors << e.toString();
  return errors;
}

// The expected features of a set: each feature's properties, and its ring
// count and the model's area (areas, one per feature) or its point.
inline QJsonArray ExpectedShapefileFeatures(const std::vector<const TExportFeature*>& features,
                                            const std::vector<double>& areas = {})
{
  // The pointers are borrowed and must not be null. A set has one geometry type, so points and
  // polygons belong in separate calls.
  QJsonArray out;
  for (std::size_t k = 0; k < features.size(); ++k) {
    const TExportFeature& f = *features[k];
    // An array of [name, value] pairs, since a JSON object would merge a name that occurs twice.
    // With Sales given as 5 and then as 2.5, both pairs survive and the script expects two
    // columns, told apart by their rank within the feature.
    QJsonArray props;
    for (const TExportProperty& p : f.Properties())
      props.append(QJsonArray{p.Name(), p.IsNumeric() ? QJsonValue(p.ValueNum()) : QJsonValue(p.ValueStr())});
    QJsonObject o{{"props", props}};
    if (f.GeometryType() == egtPoint) {
      // Longitude comes first, as x. The script compares both numbers with the stored doubles for
      // equality, without a tolerance.
      o["point"] = QJsonArray{f.Longitude(), f.Latitude()};
    } else {
      // Outer rings and holes count alike, as a shapefile stores each as one part. Two polygons,
      // the second with one hole, give (1 + 0) + (1 + 1) = 3.
      int rings = 0;
      for (const TExportPolygon& p : f.Polygons())
        rings += 1 + int(p.Holes().size());
      o["rings"] = rings;
      // areas runs parallel to features, so areas[k] has to belong to features[k]. Polygon sets
      // need their areas given: the script's tolerance scales with the expected area, so against
      // the fallback of 0.0 a polygon of real size is reported as a mismatch.
      o["area"] = k < areas.size() ? areas[k] : 0.0;
    }
    out.append(o);
  }
  return out;
}
