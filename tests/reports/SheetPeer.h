#pragma once
// Reads the active sheet of a workbook with openpyxl and prints everything a
// report sheet is checked for, as JSON.

inline const char* kSheetDumpPython = R"PY(
import json, sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def rgb(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return str(c.rgb)[-6:].upper()
def side(s):
    return [s.style, rgb(s.color)] if s is not None and s.style else None
cells = []
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    out = []
    for c in row:
        out.append({"v": c.value, "t": c.data_type, "nf": c.number_format, "font": c.font.name,
                    "fc": rgb(c.font.color), "fill": rgb(c.fill.fgColor) if c.fill.fill_type else None,
                    "b": [side(c.border.left), side(c.border.right), side(c.border.top), side(c.border.bottom)],
                    "h": c.alignment.horizontal, "va": c.alignment.vertical, "wrap": bool(c.alignment.wrap_text)})
    cells.append(out)
cf = []
for rng in ws.conditional_formatting:
    for rule in rng.rules:
        cf.append({"range": str(rng.sqref), "type": rule.type, "op": rule.operator, "formula": list(rule.formula),
                   "color": rgb(rule.dxf.font.color) if rule.dxf and rule.dxf.font else None})
widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
ps = ws.page_setup
print(json.dumps({"title": ws.title, "freeze": ws.freeze_panes, "print_titles": ws.print_title_rows,
                  "paper": int(ps.paperSize) if ps.paperSize else None,
                  "fitW": int(ps.fitToWidth) if ps.fitToWidth is not None else 1,
                  "fitH": int(ps.fitToHeight) if ps.fitToHeight is not None else 1,
                  "fitToPage": bool(ws.sheet_properties.pageSetUpPr.fitToPage) if ws.sheet_properties.pageSetUpPr else False,
                  "dpi": [ps.horizontalDpi, ps.verticalDpi], "gridlines": bool(ws.print_options.gridLines),
                  "cf": cf, "widths": widths, "rows": ws.max_row, "cols": ws.max_column, "cells": cells}))
)PY";

// Recalculates the workbook with LibreOffice and prints its first sheet as
// rows of texts.
inline const char* kRecalcPython = R"PY(
import csv, json, os, subprocess, sys
src, out = sys.argv[1], sys.argv[2]
# A profile that recalculates every formula of an xlsx on load.
os.makedirs(out + "/lo/user", exist_ok=True)
open(out + "/lo/user/registrymodifications.xcu", "w").write(
    '<?xml version="1.0" encoding="UTF-8"?><oor:items xmlns:oor="http://openoffice.org/2001/registry" '
    'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">'
    '<value>0</value></prop></item></oor:items>')
subprocess.run(["libreoffice", "--headless", "-env:UserInstallation=file://" + out + "/lo",
                "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out, src], check=True, capture_output=True, timeout=180)
name = os.path.join(out, os.path.splitext(os.path.basename(src))[0] + ".csv")
print(json.dumps(list(csv.reader(open(name, encoding="utf-8")))))
)PY";

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "ReportFixture.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"

// A test of report sheets: a temporary folder with preferences, a colour
// style and the sheet dump.
class TReportSheetTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  }
  QJsonObject Dump(const QString& file) { return RunPeerJson(kSheetDumpPython, {file}).object(); }

  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;
  TColorStyle fStyle{RGBColor(31, 78, 121)};
};

// The start of the distance peers: the sheet (argv[1]), the checks
// (argv[2]) and law-of-cosines miles between true-latitude points (R = 3963,
// points closer than 1e-4 degrees in both coordinates at 0).
inline const char* kMilesPython = R"PY(
import json, math, sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
checks = json.load(open(sys.argv[2]))
R = 3963.0
def miles(a, b):
    if abs(a[0] - b[0]) <= 1e-4 and abs(a[1] - b[1]) <= 1e-4:
        return 0.0
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    c = math.cos(p1) * math.cos(p2) * math.cos(math.radians(a[1] - b[1])) + math.sin(p1) * math.sin(p2)
    return math.acos(max(-1.0, min(1.0, c))) * R
worst, count, zeros = 0.0, 0, 0
)PY";

// The distances from the points handed in, against the sheet's cells. Each
// check names row, col, k (the unit factor), at and, unless the cell must
// hold 0, to. Prints the largest relative error, the number of distances
// compared and the number of cells that should be 0 and are not.
inline const char* kDistancePython = R"PY(
for r in checks:
    v = ws.cell(row=r["row"], column=r["col"]).value
    if r.get("to") is None:
        zeros += 0 if v == 0 else 1
        continue
    want = miles(r["at"], r["to"]) * r["k"]
    worst = max(worst, abs(v - want) / want if want else abs(v))
    count += 1
print(json.dumps({"worst": worst, "count": count, "badZeros": zeros}))
)PY";

// Runs kMilesPython followed by body on the workbook, the checks and the
// further arguments.
inline QJsonObject RunDistancePeer(const char* body, const QString& workbook, const QJsonArray& checks,
                                   const QStringList& more = {})
{
  QTemporaryDir dir;
  QFile points(dir.filePath("points.json"));
  EXPECT_TRUE(points.open(QIODevice::WriteOnly));
  points.write(QJsonDocument(checks).toJson());
  points.close();
  const std::string script = std::string(kMilesPython) + body;
  return RunPeerJson(script.c_str(), QStringList{workbook, points.fileName()} + more).object();
}

inline QJsonObject CheckDistances(const QString& workbook, const QJsonArray& checks)
{
  return RunDistancePeer(kDistancePython, workbook, checks);
}
