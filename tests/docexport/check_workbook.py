"""Independent check of territory workbooks with openpyxl.
Usage: check_workbook.py description.json
The description names each workbook with the alignment's words and the
territory's names, counts and people; the labels, values, formats, fills,
borders, comments, picture and page set-up are checked against the layout
of a territory workbook. Prints one line per fault and exits 1 when there is
any."""
import json
import sys

import openpyxl

d = json.load(open(sys.argv[1], encoding="utf-8"))
w = d["words"]
faults = []


def expect(what, got, want):
    if got != want:
        faults.append("%s: %r, expected %r" % (what, got, want))


def fill(cell):
    f = cell.fill
    if f is None or f.fill_type != "solid":
        return None
    return (f.fgColor.rgb or "")[-6:].upper()


def rgb(color):
    """A stored colour (red in the low byte) as the workbook's RRGGBB."""
    return "%02X%02X%02X" % (color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF)


def side(cell, which):
    s = getattr(cell.border, which)
    return (s.style, (s.color.rgb or "")[-6:].upper() if s is not None and s.color is not None else None)


for book in d["books"]:
    path = book["file"]
    wb = openpyxl.load_workbook(path)
    t = book["territory"]
    style = book["style"]
    expect(path + " sheets", wb.sheetnames, ["Summary", w["Ap"], w["Zp"], "Map", "Contiguous Parts"])
    expect(path + " active sheet", wb.active.title, "Summary")
    for ws in wb.worksheets:
        ps = ws.page_setup
        # The picture's sheet has no page set-up of its own.
        expect("%s paper" % ws.title, int(ps.paperSize or 0), book["paper"] if ws.title != "Map" else 0)
        if ws.title != "Map":
            # Absent attributes hold the defaults, 1 page each way.
            expect("%s fit to width" % ws.title, int(ps.fitToWidth if ps.fitToWidth is not None else 1), 1)
            expect("%s fit to height" % ws.title, int(ps.fitToHeight if ps.fitToHeight is not None else 1), 0)
            expect("%s fit to page" % ws.title, bool(ws.sheet_properties.pageSetUpPr.fitToPage), True)
            expect("%s grid lines printed" % ws.title, bool(ws.print_options.gridLines), False)
            expect("%s resolution" % ws.title, (int(ps.horizontalDpi or 0), int(ps.verticalDpi or 0)), (600, 600))
            expect("%s centred" % ws.title, bool(ws.print_options.horizontalCentered), False)

    # Summary.
    s = wb["Summary"]
    rows = []
    r = 1
    while r <= s.max_row:
        rows.append((s.cell(r, 1).value, s.cell(r, 2).value))
        r += 1
    labels = [w["T"] + " Name:", w["T"] + " ID:", w["Rep"], w["Rep"] + " ID:"]
    values = [t["name"], t["id"], t["repName"], t["repId"] if t["repName"] != t["repId"] else None]
    if d["hasDistricts"]:
        labels += ["Assigned " + w["D"] + ":", w["D"] + " ID:", w["DM"] + ":", w["DM"] + " ID:"]
        dm = t["dmName"], t["dmId"]
        values += [t["districtName"], t["districtId"], dm[0], dm[1] if dm[0] != dm[1] else None]
    if d["hasRegions"]:
        labels += ["Assigned " + w["R"] + ":", w["R"] + " ID:", w["RM"] + ":", w["RM"] + " ID:"]
        rm = t["rmName"], t["rmId"]
        values += [t["regionName"], t["regionId"], rm[0], rm[1] if rm[0] != rm[1] else None]
    n1 = len(labels)
    expect("summary names", rows[:n1], list(zip(labels, values)))
    for i in range(n1):
        c = s.cell(i + 1, 2)
        expect("summary B%d alignment" % (i + 1), c.alignment.horizontal, "right")
        expect("summary A%d fill" % (i + 1), fill(s.cell(i + 1, 1)), rgb(style["list"]))
        expect("summary B%d fill" % (i + 1), fill(c), rgb(style["highlight"]) if i % 2 == 0 else None)
        if i + 1 < n1:
            expect("summary B%d bottom" % (i + 1), side(c, "bottom"), ("dotted", "808080"))
    expect("summary A1 top", side(s.cell(1, 1), "top"), ("thin", rgb(style["line"])))
    expect("summary B%d bottom" % n1, side(s.cell(n1, 2), "bottom"), ("thin", rgb(style["line"])))
    expect("summary empty row", rows[n1], (None, None))
    r = n1 + 2
    expect("statistics heading", rows[r - 1][0], w["T"] + " Statistics")
    expect("statistics heading bold", bool(s.cell(r, 1).font.b), True)
    stats = [("Assigned " + w["Zp"] + ":", t["zips"], "#,##0;[RED]-#,##0;-"),
             ("Assigned " + w["Ap"] + ":", t["accounts"], "#,##0;[RED]-#,##0;-"),
             ("Area:", None, '#,##0 " miles²"' if d["miles"] else '#,##0 " km²"'),
             ("Compactness:", None, "#,##0%")]
    for i, (label, value, fmt) in enumerate(stats):
        row = r + 1 + i
        expect("statistics label %d" % i, s.cell(row, 1).value, label)
        if value is not None:
            expect("statistics value %d" % i, s.cell(row, 2).value, value)
        expect("statistics format %d" % i, s.cell(row, 2).number_format, fmt)
    area = s.cell(r + 3, 2).value
    if abs(area - t["area"]) > 1e-6 * max(1, abs(t["area"])):
        faults.append("area %r, expected %r" % (area, t["area"]))
    r += len(stats) + 2
    expect("segments heading", s.cell(r, 1).value, w["Ap"])
    for i, (name, count) in enumerate(t["segments"]):
        expect("segment %d" % i, (s.cell(r + 1 + i, 1).value, s.cell(r + 1 + i, 2).value),
               (name or "Unassigned", count))
    r += len(t["segments"]) + 2
    expect("data heading", s.cell(r, 1).value, w["T"] + " Data")
    for i, (name, mask) in enumerate(d["data"]):
        expect("data %d" % i, s.cell(r + 1 + i, 1).value, name)
        expect("data format %d" % i, s.cell(r + 1 + i, 2).number_format, mask)
    wa, wb_ = s.column_dimensions["A"].width, s.column_dimensions["B"].width
    if wa != wb_ or wa < 1856 / 256 - 0.01:
        faults.append("summary widths %r %r" % (wa, wb_))

    # Accounts.
    a = wb[w["Ap"]]
    heads = ["ID", "Name", "Street", "Street 2", "City", "State", w["Z"], "Segment", "Override", w["T"]]
    heads += d["accountTexts"] + d["accountData"]
    expect("account headings", [a.cell(1, c).value for c in range(1, len(heads) + 1)], heads)
    expect("account rows", a.max_row, 1 + t["accounts"])
    o, tc = a.cell(1, 9).comment, a.cell(1, 10).comment
    expect("override comment", (o.text, o.author) if o else None,
           ("An Override " + w["A"] + " is one which is assigned to a different territory than the " + w["Z"]
            + " in which it is located", "Terivane"))
    expect("territory comment", (tc.text, tc.author) if tc else None,
           ("This is the " + w["T"].lower() + " where the override resides", "Terivane"))
    expect("account print titles", a.print_title_rows, "$1:$1")
    expect("account orientation", a.page_setup.orientation, "landscape")
    expect("account heading fill", fill(a.cell(1, 1)), rgb(style["header"]))
    expect("account heading wrap", bool(a.cell(1, 1).alignment.wrap_text), True)
    expect("account heading top", side(a.cell(1, 1), "top"), ("medium", rgb(style["line"])))
    if t["accounts"] > 1:
        expect("override format", a.cell(2, 9).number_format, '"Yes";"-";"-"')
        expect("account list fill", fill(a.cell(2, 1)), rgb(style["list"]))
        expect("account row line", side(a.cell(2, 8), "bottom")[0], "dotted")
        expect("account alignment", (a.cell(2, 1).alignment.horizontal, a.cell(2, 8).alignment.horizontal),
               ("left", "right"))
        ids = [a.cell(r, 1).value for r in range(2, a.max_row + 1)]
        expect("account IDs", sorted(ids), sorted(t["accountIds"]))
        for r in range(2, a.max_row + 1):
            if a.cell(r, 9).value not in (0, 1):
                faults.append("override value %r" % a.cell(r, 9).value)

    # Zip codes.
    z = wb[w["Zp"]]
    expect("zip headings", [z.cell(1, c).value for c in range(1, 3 + len(d["zipData"]))],
           [w["Z"], "Name"] + d["zipData"])
    expect("zip rows", z.max_row, 1 + t["zips"])
    expect("zip print titles", z.print_title_rows, "$1:$1")
    expect("zip IDs", sorted(z.cell(r, 1).value for r in range(2, z.max_row + 1)), sorted(t["zipIds"]))

    # Map.
    m = wb["Map"]
    images = m._images
    expect("map pictures", len(images), 1)
    if images:
        img = images[0]
        anchor = img.anchor._from
        expect("picture anchor", (anchor.col, anchor.row, anchor.colOff, anchor.rowOff), (0, 0, 0, 0))
        expect("picture size", (img.width, img.height), (2476, 1120))

    # Contiguous parts.
    p = wb["Contiguous Parts"]
    expect("parts frozen", p.freeze_panes, "B4")
    expect("parts labels", [p.cell(r, 1).value for r in range(1, 5)],
           ["Number:", "Name:", "Area (miles²):" if d["miles"] else "Area (km²):", w["Zp"] + ":"])
    parts = t["parts"]
    expect("parts count", p.max_column, 1 + parts)
    expect("parts numbers", [p.cell(1, c).value for c in range(2, parts + 2)], list(range(1, parts + 1)))
    listed = sorted(p.cell(r, c).value for c in range(2, parts + 2) for r in range(4, p.max_row + 1)
                    if p.cell(r, c).value is not None)
    expect("parts zips", listed, sorted(t["zipIds"]))
    if parts:
        expect("part area format", p.cell(3, 2).number_format, "#,##0.0")
        expect("part header", (fill(p.cell(1, 2)), (p.cell(1, 2).font.color.rgb or "")[-6:]),
               (rgb(style["header"]), rgb(style["headerFont"])))
        expect("part body fill", fill(p.cell(2, 2)), "FFFFFF")
        if p.max_row > 2:
            expect("part row line", side(p.cell(2, 2), "bottom")[0], "dashed")
        if parts > 1:
            expect("part column line", side(p.cell(2, 2), "right")[0], "dashed")
        expect("parts outer box", side(p.cell(p.max_row, 1), "bottom"), ("medium", rgb(style["title"])))
        total = sum(p.cell(3, c).value for c in range(2, parts + 2))
        if abs(total - t["area"]) > 1e-3 * max(1, t["area"]):
            faults.append("parts area %r, expected %r" % (total, t["area"]))

for f in faults:
    print(f)
print("%d workbooks checked" % len(d["books"]))
sys.exit(1 if faults else 0)
