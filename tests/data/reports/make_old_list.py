"""Writes the "old.xlsx" of the historic-report tests and what the report
should list from it.

The list holds the GeoNames ZIP points that have no cell in the zip-code
cells, in the order of US.txt (the first point of a code), and among them a
code that still has a cell, a point at 0, a code repeated at another point and
a blank code. The expectation, in the list's order: each retired code whose
point a cell contains, with that cell, found by shapely in the program's
stored plane (longitude, Mercator y); points outside every cell are left out,
and a point within 1e-9 of a cell edge names every cell that near.

usage: make_old_list.py US.txt us_zip_voronoi.shp old.xlsx expected.json
"""
import json
import warnings
import math
import sys

import openpyxl
from osgeo import ogr
from shapely import wkb
from shapely.geometry import Point
from shapely.ops import transform
from shapely.strtree import STRtree

us_txt, shp, old_xlsx, expected_json = sys.argv[1:5]


def mercator(lat):
    if lat < -90 or lat > 90:
        return lat
    if lat < -89:
        phi = -1.553343
    elif lat > 89:
        phi = 1.553343
    else:
        phi = math.radians(lat)
    return math.degrees(math.log(abs(math.tan(phi) + 1 / math.cos(phi))))


def to_stored(xs, ys, zs=None):
    return tuple(xs), tuple(mercator(y) for y in ys)


ds = ogr.Open(shp)
cells = {}
for feat in ds.GetLayer(0):
    cells[feat.GetField(0)] = transform(to_stored, wkb.loads(bytes(feat.GetGeometryRef().ExportToWkb())))
codes = list(cells)
geoms = [cells[c] for c in codes]
warnings.simplefilter("ignore")
tree = STRtree(geoms)
code_of = {id(g): c for g, c in zip(geoms, codes)}

rows, seen = [], set()
with open(us_txt, encoding="utf-8") as f:
    for line in f:
        p = line.rstrip("\n").split("\t")
        if p[9] and p[10] and p[1] not in cells and p[1] not in seen:
            seen.add(p[1])
            rows.append([p[1], float(p[9]), float(p[10])])
current = codes[100]
extras = [
    [current, rows[3][1], rows[3][2]],   # still has a cell
    ["00000", 0.0, 0.0],                 # no location
    [rows[0][0], 40.0, -100.0],          # repeated: the first row wins
    [None, 41.0, -101.0],                # blank code
]
rows[10:10] = extras

wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Zip", "Latitude", "Longitude"])
for r in rows:
    ws.append(r)
for row in ws.iter_rows(min_row=2, max_col=1):
    if row[0].value is not None:
        row[0].data_type = "s"
wb.save(old_xlsx)

expected, listed = [], set()
for code, lat, lon in rows:
    code = (code or "").strip()
    y = mercator(lat)
    if not code or abs(y * lon) <= 1e-6 or code in listed:
        continue
    listed.add(code)
    if code in cells:
        continue
    p = Point(lon, y)
    near = sorted(code_of[id(g)] for g in tree.query(p.buffer(1e-9)) if g.distance(p) <= 1e-9)
    inside = [c for c in near if cells[c].contains(p) and cells[c].boundary.distance(p) > 1e-9]
    if len(inside) == 1 and len(near) == 1:
        expected.append([code, inside])
    elif near:
        expected.append([code, near])
with open(expected_json, "w") as f:
    json.dump({"rows": len(rows), "expected": expected}, f)
