"""Independent check of a batch export's folder tree.
Usage: check_batch.py description.json
The description names the output folder, the settings and the alignment
(levels, names, scope marks). The expected files and each deck's slide titles
are derived here from the file layout and deck rules; the tree written must
hold exactly those files, every PDF must pass qpdf --check with the chosen
paper, every PNG must have its size, every deck its titles in slide order
and every workbook its sheets (the group workbooks one row per member, in ID
order); with "office" LibreOffice must open every workbook.
Prints one line per fault and exits 1 when there is any."""
import json
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

from PIL import Image

P_NS = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
R_NS = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
A_NS = "{http://schemas.openxmlformats.org/drawingml/2006/main}"

d = json.load(open(sys.argv[1], encoding="utf-8"))
F = d["folder"]
if not F.endswith("/"):
    F += "/"
level = d["level"]
P, S = d["prefix"], d["suffix"]
w = d["words"]
pdf, png, pptx = d["pdf"], d["png"], d["pptx"]
xlsx = d.get("xlsx", False)
ud, ut = d["unassignedDistrict"], d["unassignedTerritory"]

REPL = {'"': "-", "%": "-", "*": "-", "/": "-", "\\": "-", "|": "-", ":": " -", "<": "(", ">": ")", "?": " "}


def kept(c):
    o = ord(c)
    return o >= 32 and o != 127 and not 0xD800 <= o <= 0xDFFF and not 0xFDD0 <= o <= 0xFDEF and (o & 0xFFFE) != 0xFFFE


def V(text):
    out = "".join(REPL.get(c, c) for c in text if kept(c))
    out = out.lstrip(".").rstrip(". ")
    if len(out.encode("utf-8")) > 255:
        while len(out.encode("utf-8")) > 255:
            out = out[:-1]
        out = out.rstrip(". ")
    return out if out not in ("", ".", "..") else "_"


regions = d["regions"]
districts = {x["id"]: x for x in d["districts"]}
territories = {x["id"]: x for x in d["territories"]}
district_order = [x["id"] for x in d["districts"]]
territory_order = [x["id"] for x in d["territories"]]
region_by_id = {r["id"]: r for r in regions}


def chosen(x):
    return x["tag"] > 0


def region_folder(r):
    if level == "elNone":
        return F
    return F + (V(r["full"]) if r else "Unassigned") + "/"


def district_folder(dd):
    if level == "elRegions":
        if dd is None:
            return F + "Unassigned/Unassigned/"
        r = region_by_id.get(dd["region"]) if dd["region"] else None
        return region_folder(r) + V(dd["full"]) + "/"
    if level == "elDistricts":
        return F + (V(dd["full"]) if dd else "Unassigned") + "/"
    return F


def territory_folder(t):
    if level == "elNone":
        return F
    return district_folder(districts[t["district"]] if t["district"] else None)


def name(n, ext):
    # Room for a writer's temporary ".XXXXXX" within the 255 bytes.
    limit = 255 - 7
    whole = V(P + n + S + ext)
    if whole.endswith(ext) and len(whole.encode("utf-8")) <= limit:
        return whole
    # Too long: cut before the extension, which stays.
    stem = V(P + n + S)
    while stem and len(stem.encode("utf-8")) + len(ext.encode("utf-8")) > limit:
        stem = stem[:-1]
    return stem + ext


expected = set()
slides = {}
# workbook -> list of (sheet, member IDs), or "territory" for a territory's.
books = {}
open_decks = {"national": None, "region": None, "district": None}


def add(path):
    expected.add(path)


def open_deck(kind, path):
    open_decks[kind] = path
    slides[path] = []
    add(path)


def to_decks(kinds, titles):
    for k in kinds:
        if open_decks[k]:
            slides[open_decks[k]].extend(titles)


# National outputs.
has_d, has_r = bool(d["districts"]), bool(regions)
if pdf:
    add(F + name(w["T"] + " Map", ".pdf"))
    if has_d:
        add(F + name(w["D"] + " Map", ".pdf"))
    if has_r:
        add(F + name(w["R"] + " Map", ".pdf"))
if pptx:
    open_deck("national", F + name("National", ".pptx"))
    slides[open_decks["national"]] += ["National Level", w["Tp"]] + ([w["Dp"]] if has_d else []) + (
        [w["Rp"]] if has_r else [])
national_report = [(w["Tp"], territory_order), (w["Dp"], district_order), (w["Rp"], [r["id"] for r in regions])]
if png:
    add(F + name("All " + w["Tp"], ".png"))
    if has_d:
        add(F + name("All " + w["Dp"], ".png"))
    if has_r:
        add(F + name("All " + w["Rp"], ".png"))


def group_book(path, sheets):
    sheets = [(title, sorted(ids)) for title, ids in sheets if ids]
    if xlsx and sheets:
        add(path)
        books[path] = sheets


group_book(F + name("National Report", ".xlsx"), national_report)


def territory_files(t):
    folder = territory_folder(t)
    if pptx:
        to_decks(["district", "region", "national"], [t["full"]])
    if pdf:
        add(folder + name(t["full"] + " Map", ".pdf"))
    if xlsx:
        add(folder + name(t["full"], ".xlsx"))
        books[folder + name(t["full"], ".xlsx")] = "territory"
    if png:
        add(folder + name(t["full"], ".png"))


def district_steps(dd):
    ts = [territories[i] for i in dd["territories"]]
    if chosen(dd) and ts:
        folder = district_folder(dd)
        if pdf and any(chosen(t) for t in ts):
            add(folder + name(dd["full"] + " Map", ".pdf"))
        group_book(folder + name(dd["full"], ".xlsx"), [(w["Tp"], [t["id"] for t in ts if chosen(t)])])
        if pptx:
            open_deck("district", folder + name(dd["full"], ".pptx"))
            to_decks(["district", "region", "national"], [dd["full"]] * 2)
        if png:
            add(folder + name(dd["full"], ".png"))
    for t in sorted(ts, key=lambda t: t["id"]):
        if chosen(t):
            territory_files(t)
    open_decks["district"] = None


for r in sorted(regions, key=lambda r: r["id"]):
    ds = [districts[i] for i in r["districts"]]
    if chosen(r) and ds:
        folder = region_folder(r)
        if pptx:
            open_deck("region", folder + name(r["full"], ".pptx"))
            to_decks(["region", "national"], [r["full"]] * 2)
        if png:
            add(folder + name(r["full"], ".png"))
        if pdf and any(chosen(x) for x in ds):
            add(folder + name(r["full"] + " Map", ".pdf"))
        group_book(folder + name(r["full"], ".xlsx"),
                   [(w["Tp"], [t for x in ds for t in x["territories"] if chosen(territories[t])]),
                    (w["Dp"], [x["id"] for x in ds if chosen(x)])])
    for dd in sorted(ds, key=lambda x: x["id"]):
        district_steps(dd)
    open_decks["region"] = None

if ud:
    group = [districts[i] for i in district_order if not districts[i]["region"] and (
        chosen(districts[i]) or any(chosen(territories[t]) for t in districts[i]["territories"]))]
    if group:
        caption = "Unassigned " + w["Dp"]
        folder = region_folder(None)
        if pdf:
            add(folder + name(caption + " Map", ".pdf"))
        free = [districts[i] for i in district_order if not districts[i]["region"]]
        group_book(folder + name(caption, ".xlsx"),
                   [(w["Tp"], [t for x in free for t in x["territories"] if chosen(territories[t])]),
                    (w["Dp"], [x["id"] for x in free if chosen(x)])])
        if pptx:
            open_deck("region", folder + name(caption, ".pptx"))
            to_decks(["region", "national"], [caption] * 2)
        if png:
            add(folder + name(caption, ".png"))
        for dd in sorted([districts[i] for i in district_order if not districts[i]["region"]], key=lambda x: x["id"]):
            district_steps(dd)
        open_decks["region"] = None

if ut:
    group = [territories[i] for i in territory_order if not territories[i]["district"] and chosen(territories[i])]
    if group:
        caption = "Unassigned " + w["Tp"]
        folder = district_folder(None)
        if pdf:
            add(folder + name(caption + " Map", ".pdf"))
        group_book(folder + name(caption, ".xlsx"), [(w["Tp"], [t["id"] for t in group])])
        if pptx:
            open_deck("district", folder + name(caption, ".pptx"))
            to_decks(["district", "region", "national"], [caption] * 2)
        if png:
            add(folder + name(caption, ".png"))
        for t in sorted(group, key=lambda t: t["id"]):
            territory_files(t)
        open_decks["district"] = None

faults = []
written = set()
for root, dirs, files in os.walk(F):
    for f in files:
        written.add(os.path.join(root, f))
for p in sorted(expected - written):
    faults.append("missing " + os.path.relpath(p, F))
for p in sorted(written - expected):
    faults.append("unexpected " + os.path.relpath(p, F))

paper = sorted(d["paperPoints"])
for p in sorted(expected & written):
    if p.endswith(".pdf"):
        q = subprocess.run(["qpdf", "--check", p], capture_output=True, text=True)
        if q.returncode != 0:
            faults.append("qpdf %s: %s" % (p, q.stdout[-200:]))
        info = subprocess.run(["pdfinfo", p], capture_output=True, text=True).stdout
        m = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
        if not m or sorted([round(float(m.group(1))), round(float(m.group(2)))]) != paper:
            faults.append("paper of %s: %s" % (p, m.group(0) if m else info))
    elif p.endswith(".png"):
        size = Image.open(p).size
        if list(size) != [d["pngWidth"], d["pngHeight"]]:
            faults.append("size of %s: %s" % (p, size))
    elif p.endswith(".pptx"):
        z = zipfile.ZipFile(p)
        if z.testzip() is not None:
            faults.append("bad zip " + p)
        pres = ET.fromstring(z.read("ppt/presentation.xml"))
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("ppt/_rels/presentation.xml.rels")).iter(PR_NS + "Relationship")}
        titles = []
        lst = pres.find(P_NS + "sldIdLst")
        for s in (lst if lst is not None else []):
            part = "ppt/" + rels[s.get(R_NS + "id")]
            slide = ET.fromstring(z.read(part))
            titles.append("".join(t.text or "" for t in slide.iter(A_NS + "t")))
        # XML holds no U+FFFE or U+FFFF: the deck's text lacks them.
        def xml_text(t):
            return "".join(c for c in t if c in "\t\n\r" or 0x20 <= ord(c) <= 0xD7FF or 0xE000 <= ord(c) <= 0xFFFD
                           or ord(c) >= 0x10000)
        if titles != [xml_text(t) for t in slides[p]]:
            faults.append("slides of %s: %s, expected %s" % (os.path.relpath(p, F), titles, slides[p]))

workbooks = sorted(p for p in expected & written if p.endswith(".xlsx"))
if workbooks:
    import openpyxl
for p in workbooks:
    wb = openpyxl.load_workbook(p)
    rel = os.path.relpath(p, F)
    if books[p] == "territory":
        if wb.sheetnames != ["Summary", w["Ap"], w["Zp"], "Map", "Contiguous Parts"]:
            faults.append("sheets of %s: %s" % (rel, wb.sheetnames))
        continue
    if wb.sheetnames != [title for title, _ in books[p]]:
        faults.append("sheets of %s: %s, expected %s" % (rel, wb.sheetnames, [t for t, _ in books[p]]))
        continue
    for title, ids in books[p]:
        ws = wb[title]
        # Two heading rows, one row per member, the totals row.
        if ws.max_row != len(ids) + 3:
            faults.append("rows of %s!%s: %d for %d members" % (rel, title, ws.max_row, len(ids)))
            continue
        columns = [[ws.cell(r, c).value for r in range(3, 3 + len(ids))] for c in range(1, ws.max_column + 1)]
        if sorted(ids) != ids or ids not in columns:
            faults.append("members of %s!%s: no column holds %s" % (rel, title, ids))
if d.get("office") and workbooks:
    with tempfile.TemporaryDirectory() as out:
        r = subprocess.run(["flock", "/tmp/terivane-soffice.lock", "libreoffice",
                            "-env:UserInstallation=file://" + out + "/profile", "--headless", "--convert-to", "csv",
                            "--outdir", out] + workbooks, capture_output=True, timeout=900)
        for i, p in enumerate(workbooks):
            csv = os.path.join(out, os.path.splitext(os.path.basename(p))[0] + ".csv")
            if not os.path.exists(csv):
                faults.append("LibreOffice did not open " + os.path.relpath(p, F))

for f in faults:
    print(f)
print("%d files checked" % len(expected & written))
sys.exit(1 if faults else 0)
