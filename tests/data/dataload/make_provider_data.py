# Writes one provider data file per encoding from the first records of the
# ZIP-cell shapefile: EST_POP as a numeric file, PLACE as a text file, and
# the expected values as reference.json (always UTF-8).
import json, sys
from osgeo import ogr

shp, out = sys.argv[1], sys.argv[2]
ds = ogr.Open(shp)
layer = ds.GetLayer(0)
ids, pops, places = [], [], []
for f in layer:
    place = f.GetField("PLACE")
    try:
        place.encode("cp1252")
    except UnicodeEncodeError:
        continue
    ids.append(f.GetField("ZIP"))
    pops.append(f.GetField("EST_POP"))
    places.append(place)
    if len(ids) == 400:
        break
numeric = {"Description": "Population estim\u00e9e", "Date": "2016", "Data Type": "Numeric",
           "Series": ["EST_POP"], "Geo IDs": ids, "Data": {"EST_POP": pops}}
text = {"Description": "Places \u2013 names", "Date": "2016", "Data Type": "Text",
        "Series": ["PLACE"], "Geo IDs": ids, "Data": {"PLACE": places}}
for name, enc, bom in [("utf8", "utf-8", b""), ("utf8bom", "utf-8", b"\xef\xbb\xbf"),
                       ("utf16", "utf-16-le", b"\xff\xfe"), ("cp1252", "cp1252", b"")]:
    for kind, doc in [("pop", numeric), ("place", text)]:
        with open(f"{out}/{kind}-{name}.terivane_data", "wb") as f:
            f.write(bom + json.dumps(doc, ensure_ascii=False).encode(enc))
with open(f"{out}/reference.json", "w", encoding="utf-8") as f:
    json.dump({"ids": ids, "pops": pops, "places": places}, f, ensure_ascii=False)
