/*
 * Writes cells and dissolved groups to one JSON file and has an embedded python script judge them.
 * RingsJson makes the ring arrays for the cell maps and for each group's outline, and
 * CheckDissolveWithShapely takes them from there. The script unites each group's cells itself, and
 * its verdict comes back as the exit code and printed lines.
 */
#pragma once
// Dissolved outlines checked by shapely: each group's outline is a valid
// (multi)polygon equal to the union of its cells, and every cell is valid.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include "TestSupport.h"
#include "geometry/GeoShape.h"

// Rings as [[x, y], ...], outer rings clockwise, holes anticlockwise.
inline QJsonArray RingsJson(const TGeoShape& shape)
{
  // The JSON has no mark for outer rings and holes: the script tells them apart by winding, so
  // vertices must keep their stored order. Its area sum adds no closing edge, so a ring counts in
  // full only when it ends with its first point.
  QJsonArray rings;
  for (int k = 0; k < shape.Count(); ++k) {
    const TGeoPart& part = shape.Part(k);
    QJsonArray ring;
    for (const TGeoVertex& v : part.Vertices())
      ring.append(QJsonArray{v.fLongitude, v.fLatitude});
    rings.append(ring);
  }
  return rings;
}

// fCells must hold keys of the cells map, since an unknown one ends the script with a KeyError.
struct TDissolveGroup {
  QString fName;
  QStringList fCells;
  QJsonArray fOutline;
};

// signed() is positive for clockwise rings: (0,0), (0,1), (1,1), (1,0), (0,0) sums to -2 and gives
// 1. Outer rings are sorted by rising area so that a hole goes to the smallest one containing it,
// such as an island in a lake rather than the land around the lake. Rings of zero area drop out.
inline const char kDissolvePeer[] = R"(
import json, sys
from shapely.geometry import Polygon, MultiPolygon
from shapely.ops import unary_union
from shapely.validation import explain_validity, make_valid
d = json.load(open(sys.argv[1]))
def signed(r):
    return -sum((r[i][0] - r[i + 1][0]) * (r[i][1] + r[i + 1][1]) for i in range(len(r) - 1)) / 2
def shape_of(rings):
    outers = sorted((r for r in rings if signed(r) > 0), key=signed)
    holes = [[] for _ in outers]
    for h in (r for r in rings if signed(r) < 0):
        p = Polygon(h).representative_point()
        for i, o in enumerate(outers):
            if Polygon(o).contains(p):
                holes[i].append(h)
                break
    return MultiPolygon([Polygon(o, hs) for o, hs in zip(outers, holes)])
def polygonal(g):
    g = make_valid(g)
    if g.geom_type == 'GeometryCollection':
        g = unary_union([p for p in g.geoms if p.area > 0])
    return g
def pieces(g):
    return len(g.geoms) if hasattr(g, 'geoms') else 1
bad = 0
cells = {k: shape_of(v) for k, v in d['cells'].items()}
for k, g in cells.items():
    if not g.is_valid:
        print('cell', k, explain_validity(g)); bad += 1
source = {k: polygonal(shape_of(v)) for k, v in d.get('source', {}).items()}
worst = 0.0
for grp in d['groups']:
    ours = shape_of(grp['outline'])
    theirs = unary_union([cells[c] for c in grp['cells']])
    diff = ours.symmetric_difference(theirs).area / theirs.area if ours.is_valid else 1
    line = '%s: valid %s, pieces %d/%d, difference %.3g' % (grp['name'], ours.is_valid, pieces(ours), pieces(theirs), diff)
    if not ours.is_valid or pieces(ours) != pieces(theirs) or diff > 1e-9:
        bad += 1
        line += ' ' + explain_validity(ours)
    if source and all(c in source for c in grp['cells']):
        made = unary_union([source[c] for c in grp['cells']])
        rel = abs(made.area - ours.area) / made.area
        worst = max(worst, rel)
        line += ', against the source made valid %.3g' % rel
        if rel > d['sourceTolerance']:
            bad += 1
    print(line)
print('worst against the source %.3g' % worst)
sys.exit(1 if bad else 0)
)";

// Runs the check; cells and source map an ID to RingsJson of its shape
// (source: the cells before repair, compared after shapely's make_valid
// within sourceTolerance of the area).
inline TPeerResult CheckDissolveWithShapely(const QMap<QString, QJsonArray>& cells,
                                            const std::vector<TDissolveGroup>& groups, const QString& folder,
                                            const QMap<QString, QJsonArray>& source = {},
                                            double sourceTolerance = 0)
{
  QJsonObject doc, c, s;
  for (auto it = cells.begin(); it != cells.end(); ++it)
    c[it.key()] = it.value();
  for (auto it = source.begin(); it != source.end(); ++it)
    s[it.key()] = it.value();
  QJsonArray g;
  for (const TDissolveGroup& group : groups)
    g.append(QJsonObject{{"name", group.fName},
                         {"cells", QJsonArray::fromStringList(group.fCells)},
                         {"outline", group.fOutline}});
  doc["cells"] = c;
  // With an empty source map the script skips this comparison; it also skips it for a group with a
  // cell the map lacks.
  doc["source"] = s;
  doc["groups"] = g;
  // The tolerance is a share of the area: with 0.001, source area 100 and outline area 99.95
  // differ by 0.0005 and pass.
  doc["sourceTolerance"] = sourceTolerance;
  const QString json = folder + QStringLiteral("/dissolve.json");
  QFile f(json);
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(doc).toJson(QJsonDocument::Compact)) < 0)
    return {};
  // Closing flushes the buffer, so that python reads the whole document.
  f.close();
  return RunPeerPython(QString::fromLatin1(kDissolvePeer), {json});
}
