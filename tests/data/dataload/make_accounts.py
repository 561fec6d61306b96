"""Writes the account table of the import tests from the GeoNames ZIP points,
the "old.xlsx" of the ZIPs without a cell in the zip-code cells, and the
reference hosts of the rows with coordinates (shapely).

usage: make_accounts.py US.txt us_zip_voronoi.shp out.xlsx old.xlsx reference.json
"""
import json
import math
import sys

import openpyxl
from osgeo import ogr
from shapely import wkb
from shapely.strtree import STRtree

us_txt, shp, out_xlsx, old_xlsx, ref_json = sys.argv[1:6]

points = []
with open(us_txt, encoding="utf-8") as f:
    for line in f:
        p = line.rstrip("\n").split("\t")
        if p[9] and p[10]:
            points.append((p[1], p[2], p[3], p[4], float(p[9]), float(p[10])))

ds = ogr.Open(shp)
layer = ds.GetLayer(0)
cells = {}
for feat in layer:
    cells[feat.GetField(0)] = wkb.loads(bytes(feat.GetGeometryRef().ExportToWkb()))
codes = list(cells)
geoms = [cells[c] for c in codes]
tree = STRtree(geoms)
code_of = {id(g): c for g, c in zip(geoms, codes)}

# The ZIPs without a cell, with their points.
old = openpyxl.Workbook()
ws = old.active
ws.append(["Zip", "Latitude", "Longitude"])
seen = set()
for code, place, state, st, lat, lon in points:
    if code not in cells and code not in seen:
        seen.add(code)
        ws.append([code, lat, lon])
for row in ws.iter_rows(min_row=2, max_col=1):
    row[0].data_type = "s"
old.save(old_xlsx)

military = [p for p in points if p[3] == ""][:6]
chosen = points[::37] + military

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Accounts"
header = ["ID", "Name", "Street", "Street 2", "City", "State", "Zip", "Segment", "Latitude", "Longitude",
          "Sales", "Calls", "Note", "Territory", "District", "Region", "Rep ID", "Rep Name"]
ws.append(header)
regions = {}
vacancies = ["Vacant", "OPEN", "vacant", "Unassigned", "UNASSIGNED"]
rows = []
previous_id = None
for i, (code, place, state, st, lat, lon) in enumerate(chosen):
    if i % 97 == 5:
        ident = None
    elif i % 50 == 7 and previous_id is not None:
        ident = previous_id
    elif i % 11 == 3:
        ident = 100000000000 + i * 7919
    elif i % 7 == 2:
        ident = "00%d" % (120 + i)
    else:
        ident = "A%05d" % i
    if ident is not None:
        previous_id = ident
    name = "%s, %s" % (place, st or "APO")
    if i % 9 == 4:
        name = "Café Zoë " + name
    street = "%d Main St" % (i + 1)
    street2 = "Suite %d" % i if i % 3 == 0 else None
    zipcell = int(code) if (i % 13 == 6 and code.isdigit()) else code
    segment = ["Retail", "Hospital", None, "Clinic"][i % 4]
    has_coords = i % 2 == 0 or st == ""
    la = lat if has_coords else None
    lo = lon if has_coords else None
    sales = (i % 13) + 0.5
    calls = i % 5
    note = '=HYPERLINK("http://x.example/%d")' % i if i % 41 == 1 else "note %d" % i
    terr = None if i % 17 == 3 else "T-" + (st or "XX")
    region = "R%d" % (ord((st or "X")[0]) % 4)
    district = "D-" + (st or "XX")[0]
    rep_id = vacancies[i % 5] if i % 23 == 11 else ("P-" + (st or "XX") if terr else None)
    rep_name = "Rep of " + (st or "XX")
    row = [ident, name, street, street2, place, state, zipcell, segment, la, lo, sales, calls, note, terr, district,
           region, rep_id, rep_name]
    ws.append(row)
    r = ws.max_row
    ws.cell(r, 13).data_type = "s"
    ws.cell(r, 7).number_format = "00000" if isinstance(zipcell, int) else "@"
    rows.append((r, code, la, lo, None if ident is None else str(ident)))
wb.save(out_xlsx)


def miles_to(geom, lat, lon):
    # local flat measure around the point, enough away from the 0.1 mile line
    from shapely.geometry import Point
    from shapely.ops import nearest_points
    p = Point(lon, lat)
    q = nearest_points(geom, p)[0]
    dy = (q.y - lat) * 69.09
    dx = (q.x - lon) * 69.09 * math.cos(math.radians(lat))
    return math.hypot(dx, dy)


from shapely.geometry import Point
reference = {}
id_count = {}
for row in rows:
    id_count[row[4]] = id_count.get(row[4], 0) + 1
for r, code, la, lo, ident in rows:
    if ident is None or id_count[ident] > 1:
        continue
    if la is None or not (-90 <= la <= 90 and -180 <= lo <= 180) or abs(la * lo) <= 1e-6:
        continue
    p = Point(lo, la)
    containing = sorted(code_of[id(g)] for g in tree.query(p) if g.contains(p))
    if len(containing) != 1:
        reference[str(r)] = {"host": None if not containing else "ambiguous", "id": ident}
        continue
    c = containing[0]
    entry = {"host": c, "id": ident}
    if code in cells and code != c:
        d = miles_to(cells[code], la, lo)
        if 0.05 < d < 0.2:
            entry = {"host": "ambiguous", "id": ident}
        elif d <= 0.05:
            entry = {"host": code, "id": ident}
    reference[str(r)] = entry
with open(ref_json, "w") as f:
    json.dump(reference, f)
