"""Independent check of a presentation package: python zipfile + ElementTree,
xmllint on every XML part. Usage: check_deck.py deck.pptx
Prints one line per fault and exits 1 when there is any."""
import posixpath
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ET

CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
VT = "{http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes}"
EP = "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}"

faults = []
deck = zipfile.ZipFile(sys.argv[1])
names = [i.filename for i in deck.infolist()]
lower = {n.lower() for n in names}
if len(set(names)) != len(names):
    faults.append("duplicate entries")

for name in names:
    if name.endswith(".xml") or name.endswith(".rels"):
        run = subprocess.run(["xmllint", "--noout", "-"], input=deck.read(name), capture_output=True)
        if run.returncode != 0:
            faults.append("xmllint %s: %s" % (name, run.stderr.decode(errors="replace").strip()))

types = ET.fromstring(deck.read("[Content_Types].xml"))
defaults = {d.get("Extension").lower(): d.get("ContentType") for d in types.iter(CT + "Default")}
overrides = {o.get("PartName").lower(): o.get("ContentType") for o in types.iter(CT + "Override")}
for name in names:
    if name == "[Content_Types].xml" or name.endswith("/"):
        continue
    ext = name.rsplit(".", 1)[-1].lower()
    if ("/" + name).lower() not in overrides and ext not in defaults:
        faults.append("no content type for " + name)
for part in overrides:
    if part[1:] not in lower:
        faults.append("override for a missing part " + part)
for ext, ctype in defaults.items():
    if ext in ("jpg", "jpeg") and ctype != "image/jpeg":
        faults.append("content type %s for %s" % (ctype, ext))

for name in names:
    if not name.endswith(".rels"):
        continue
    folder, base = posixpath.split(name)
    source_folder = posixpath.dirname(folder)
    ids = []
    for rel in ET.fromstring(deck.read(name)).iter(PR + "Relationship"):
        ids.append(rel.get("Id"))
        if rel.get("TargetMode") == "External":
            continue
        target = posixpath.normpath(posixpath.join(source_folder, rel.get("Target")))
        if target not in names:
            faults.append("%s: target %s missing" % (name, target))
    if len(ids) != len(set(ids)):
        faults.append("%s: relationship ids not unique" % name)

pres = ET.fromstring(deck.read("ppt/presentation.xml"))
children = [c.tag for c in pres]
slide_list = pres.find(P + "sldIdLst")
if slide_list is not None:
    position = children.index(P + "sldIdLst")
    masters = [i for i, t in enumerate(children)
               if t in (P + "sldMasterIdLst", P + "notesMasterIdLst", P + "handoutMasterIdLst")]
    if not masters or position != max(masters) + 1:
        faults.append("sldIdLst not right after the master id lists")
    if P + "sldSz" in children and position > children.index(P + "sldSz"):
        faults.append("sldIdLst after sldSz")
    ids = [s.get("id") for s in slide_list]
    if len(ids) != len(set(ids)):
        faults.append("slide ids not unique")
    if any(int(i) < 256 for i in ids):
        faults.append("slide id below 256")

app = ET.fromstring(deck.read("docProps/app.xml"))
vector = app.find(EP + "TitlesOfParts/" + VT + "vector")
if vector is not None and int(vector.get("size")) != len(list(vector)):
    faults.append("titles vector size %s for %d entries" % (vector.get("size"), len(list(vector))))

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
