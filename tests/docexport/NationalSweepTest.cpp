// Every file format the program writes, at national size (the zip-code cells
// of the shared data, 500 territories, 50 districts, 10 regions, 200,000
// accounts), opened by the readers users have: GDAL for the geographic
// formats, LibreOffice and openpyxl for the workbooks, LibreOffice and
// poppler for the decks and PDFs. Counts, areas and values must be the
// model's. Long: run it by name with --gtest_also_run_disabled_tests.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <map>

#include "CountyAlignment.h"
#include "ExcelExportRun.h"
#include "TestSupport.h"
#include "VoronoiBaseFile.h"
#include "bench/model/NationalAlignment.h"
#include "docexport/BatchExport.h"
#include "docexport/pptx/TemplateDeck.h"
#include "docexport/render/HighResExport.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TerritoryGeoJSON.h"
#include "export/TopoJSONWriter.h"
#include "geometry/GeoBox.h"
#include "geometry/Projection.h"
#include "model/BaseGeography.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tools/GeographyBuild.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"

namespace {

// Reads what the description names and prints one JSON object by file.
// Geographic files: feature count, field names, and per feature (or, for
// points, summed) the numbers asked for and the polygon area in square
// miles (cylindrical equal-area projection) with that of the union of its
// cells, and for TopoJSON what its grid may change of it. Workbooks
// (values as stored): per sheet the header, the data rows and, for small
// sheets, the rows by their first cell. PDFs: pages and page size. Decks:
// slides, and the pages of LibreOffice's PDF of them.
const char* kSweepPython = R"PY(
import json, os, re, subprocess, sys, zipfile
import xml.etree.ElementTree as ET
from osgeo import gdal, ogr, osr
from shapely import wkb
from shapely.ops import unary_union
import openpyxl
gdal.UseExceptions()
d = json.load(open(sys.argv[1], encoding="utf-8"))
out = {}
wgs = osr.SpatialReference(); wgs.ImportFromEPSG(4326); wgs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)

# One equal-area projection of the whole sphere: a projection made per
# feature costs more than the whole comparison.
cea = osr.SpatialReference(); cea.ImportFromProj4("+proj=cea +R=6371007.2 +units=m")
toCea = osr.CoordinateTransformation(wgs, cea)
def sqmi(g):
    if g is None or g.IsEmpty():
        return 0.0
    h = g.Clone(); h.Transform(toCea)
    return h.GetArea() / 2589988.110336

# The cells of the base geography, by code, and each feature's union of them.
cells = {}
wanted = set(c for level in d["members"].values() for ids in level.values() for c in ids)
cellSource = ogr.Open(d["cells"])
for f in cellSource.GetLayer():
    code = f.GetFieldAsString(0).strip()
    g = f.GetGeometryRef()
    if g is not None and code in wanted:
        cells[code] = wkb.loads(bytes(g.ExportToWkb()))
unions = {}
def union_sqmi(level, fid):
    if (level, fid) not in unions:
        members = d["members"].get(level, {}).get(fid)
        u = unary_union([cells[c] for c in members]) if members else None
        unions[(level, fid)] = sqmi(ogr.CreateGeometryFromWkb(u.wkb)) if u is not None else None
    return unions[(level, fid)]

for gis in d["gis"]:
    path = gis["file"]
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[gis["driver"]])
    r = {"count": 0, "fields": [], "features": {}, "sums": {}}
    # KML's extended data as the XML holds it, placemark by placemark.
    marks = None
    if path.endswith(".kml"):
        ns = "{http://www.opengis.net/kml/2.2}"
        marks = [{d.get("name"): (d.find(ns + "value").text or "") for d in m.iter(ns + "Data")}
                 for m in ET.parse(path).getroot().iter(ns + "Placemark")]
        r["placemarks"] = len(marks)
    # TopoJSON's grid: the step of its quantised coordinates.
    step = max(json.load(open(path))["transform"]["scale"]) if path.endswith(".topojson") else 0
    k = 0
    for li in range(ds.GetLayerCount()):
        layer = ds.GetLayer(li)
        defn = layer.GetLayerDefn()
        names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
        r["fields"] = names
        for f in layer:
            r["count"] += 1
            values = {}
            data = marks[k] if marks is not None and k < len(marks) else None
            k += 1
            def field(n):
                if data is not None:
                    return data.get(n)
                i = f.GetFieldIndex(n)
                return f.GetFieldAsString(i) if i >= 0 and f.IsFieldSetAndNotNull(i) else None
            for n in gis["numbers"]:
                v = field(n)
                values[n] = float(v.replace(",", "")) if v not in (None, "") else None
            if gis["perFeature"]:
                g = f.GetGeometryRef()
                values["area"] = sqmi(g) if g is not None else None
                values["valid"] = g is not None and g.IsValid()
                values["union"] = union_sqmi(gis["level"], field(gis["id"]) or "")
                # Each vertex moves by up to half a step on either axis: the
                # area by up to the perimeter times a step.
                if step and g is not None and g.GetArea() > 0:
                    values["grid"] = step * g.Boundary().Length() / g.GetArea()
                r["features"][field(gis["id"]) or ""] = values
            else:
                for n, v in values.items():
                    r["sums"][n] = r["sums"].get(n, 0) + (v or 0)
    if path.endswith(".shp"):
        data = open(path[:-4] + ".dbf", "rb").read()
        header = int.from_bytes(data[8:10], "little")
        r["dbfNames"] = [data[at:at + 11].split(b"\0")[0].decode("latin-1") for at in range(32, header - 1, 32)]
    if path.endswith(".kml"):
        r["emptyNames"] = open(path, "rb").read().count(b'name=""')
    out[path] = r

for book in d["books"]:
    wb = openpyxl.load_workbook(book["file"], read_only=True, data_only=True)
    sheets = {}
    for ws in wb.worksheets:
        rows = list(ws.iter_rows(values_only=True))
        head = book["headerRow"]
        header = [str(v) if v is not None else "" for v in rows[head - 1]] if len(rows) >= head else []
        body = rows[head:]
        while body and all(v is None for v in body[-1]):
            body = body[:-1]
        # The totals row: labelled in the reports, always there in the tables.
        if body and ("Totals:" in body[-1] or book["headerRow"] == 2):
            body = body[:-1]
        s = {"header": header, "rows": len(body)}
        if len(body) <= 1000:
            s["cells"] = [[v if isinstance(v, (int, float, str)) else None for v in row] for row in body]
        sheets[ws.title] = s
    out[book["file"]] = sheets

for pdf in d["pdfs"]:
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    pages = re.search(r"Pages:\s+(\d+)", info)
    out[pdf] = {"size": [float(m.group(1)), float(m.group(2))] if m else None, "pages": int(pages.group(1)) if pages else 0}

for deck in d["decks"]:
    slides = sum(1 for n in zipfile.ZipFile(deck).namelist() if re.match(r"ppt/slides/slide\d+\.xml$", n))
    folder = os.path.join(d["scratch"], "deck")
    subprocess.run(["flock", "/tmp/terivane-soffice.lock", "soffice", "-env:UserInstallation=file://" + d["scratch"] + "/profile",
                    "--headless", "--convert-to", "pdf", "--outdir", folder, deck], capture_output=True, timeout=1800)
    name = os.path.join(folder, os.path.splitext(os.path.basename(deck))[0] + ".pdf")
    info = subprocess.run(["pdfinfo", name], capture_output=True, text=True).stdout if os.path.exists(name) else ""
    pages = re.search(r"Pages:\s+(\d+)", info)
    out[deck] = {"slides": slides, "pages": int(pages.group(1)) if pages else 0}
print(json.dumps(out))
)PY";

// Compares relative to the expected value b, but never to less than 1. With 1e-6, an expected
// 2,000,000 may be off by 2, while an expected 0 still allows 0.000001, where a purely relative
// test would demand an exact match.
bool Close(double a, double b, double relative) { return std::abs(a - b) <= relative * std::max(1.0, std::abs(b)); }

// What a sweep covers: the cells whose code starts with one of the prefixes
// (none: all), how many there are, the accounts, and whether the workbooks,
// the batch run's maps and decks and their readers come too.
struct TSweepSize {
  QStringList fPrefixes;
  // The exact number of cells the prefixes must yield. It is checked right after loading, so
  // changed base data stops the sweep before figures are compared against the wrong geography.
  int fZips;
  int fAccounts;
  // When false, the lists of books, PDFs and decks stay empty and the loops over them do nothing;
  // only the geographic files are written and read.
  bool fWhole;
};

// Works in three stages: build the alignment, write the files while noting in JSON lists how each
// is to be read, then run the Python readers once over the lot and compare their answer with the
// model still in memory. A file that isn't entered in one of the lists is not checked. A failed
// ASSERT leaves this function, so the later stages don't run on half a result.
void RunSweep(const TSweepSize& size)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  QElapsedTimer clock;
  clock.start();
  const QString cellsFile = SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp");
  const TVoronoiBaseFile cells(cellsFile, 0, 1, 5, size.fPrefixes);

  ASSERT_TRUE(cells.fError.isEmpty()) << cells.fError.toStdString();
  QTemporaryDir dir;
  // Both settings files lie in the temporary folder, so the run neither depends on the user's
  // preferences nor changes them.
  TPreferences preferences(dir.filePath("Terivane.ini"), dir.filePath("ColorStyles.ini"));
  TScriptedPrompts prompts;
  // Puts scripted answers in place of real dialogs, which would otherwise hold up an unattended
  // run.
  TPromptsScope scope(&prompts);
  TSalesForceAlignment a;
  TBaseGeography entry;
  entry.SetFileName(cells.fFileName);
  a.LoadBaseGeography(entry);
  ASSERT_EQ(a.Zipcode().Count(), size.fZips);
  FillNationalAlignment(a, size.fAccounts);
  // The outlines depend on which cells belong to which territory, so they are made only after the
  // alignment has been filled. The collectors below take the shapes from here.
  a.District().CreateShapes();
  a.Region().CreateShapes();
  ASSERT_EQ(a.Account().Count(), size.fAccounts);
  std::printf("national alignment built in %.0f s\n", clock.elapsed() / 1000.0);

  const auto out = [&](const QString& name) { return dir.filePath(name); };
  QJsonArray gis, books, pdfs, decks;
  QStringList formulaBooks;

  // The geographic formats of every level.
  TExportFeatureCollector collector(a);
  std::vector<TRegion*> regions = a.Region().List();
  // Borrowed pointers: the accounts still belong to the alignment, which outlives this list.
  std::vector<TAccount*> accounts;
  for (const auto& x : a.Account().AccountList())
    accounts.push_back(x.get());
  // The ID titles are put together from the model's own level names. The same text serves as the
  // field name in the geographic files and as the column title in the workbooks, so a renamed
  // level is still found.
  const QString tid = a.Territory().TerritoryName() + " ID";
  const QString did = a.District().DistrictName() + " ID";
  const QString rid = a.Region().RegionName() + " ID";
  const QString aid = a.Account().AccountName() + " ID";
  struct TLevel {
    const char* fName;
    // Collected once per level and handed to each of the four writers, so a difference between two
    // formats can only come from writing or reading.
    std::unique_ptr<TExportFeatureCollection> fCollection;
    QString fId;
  };
  TLevel levels[] = {{"territories", collector.CollectTerritories(a.Territory().List()), tid},
                     {"districts", collector.CollectDistricts(a.District().List()), did},
                     {"regions", collector.CollectRegions(regions), rid},
                     {"accounts", collector.CollectAccounts(accounts), aid}};
  // The two figures read back from each file. In the comparisons Sales stands for GetData(0) and
  // Calls for GetData(1).
  const QJsonArray numbers{"Sales", "Calls"};
  // The cells of each territory, district and region, for the unions.
  QJsonObject territoryCells, districtCells, regionCells;
  // Flattens territories to the codes of their cells. The script joins exactly these cells and
  // sets the area of the result against that of the exported outline.
  const auto cellsOf = [](const std::vector<TTerritory*>& territories) {
    QJsonArray ids;
    for (const TTerritory* t : territories)
      for (const TZipcode* z : t->Zipcodes())
        ids.append(z->ID());
    return ids;
  };
  // Keyed by ID, the key under which the script looks up a feature's cells. A territory without
  // cells gets an empty list, and the script then makes no union for it.
  for (TTerritory* t : a.Territory().List())
    territoryCells[t->ID()] = cellsOf({t});
  for (TDistrict* x : a.District().List())
    districtCells[x->ID()] = cellsOf(x->Territory());
  // A region knows its districts but not its territories, so these are gathered first; cellsOf
  // then works as for the lower levels.
  for (TRegion* x : a.Region().List()) {
    std::vector<TTerritory*> all;
    for (const TDistrict* district : x->Districts())
      all.insert(all.end(), district->Territory().begin(), district->Territory().end());
    regionCells[x->ID()] = cellsOf(all);
  }
  const QJsonObject members{{"territories", territoryCells}, {"districts", districtCells}, {"regions", regionCells}};
  for (const TLevel& level : levels) {
    const QString base = out(level.fName);
    // Accounts are points and have no area to compare. The script adds up their figures instead of
    // returning them one by one, which would mean 200,000 entries in the full sweep.
    const bool points = QString(level.fName) == "accounts";
    // The lambdas below capture nothing and therefore convert to this plain function pointer, so
    // one loop can serve four unrelated writer classes.
    struct TFormat {
      const char* fExtension;
      const char* fDriver;
      QString (*fWrite)(const QString&, const TExportFeatureCollection&);
    };
    const TFormat formats[] = {
        {".shp", "ESRI Shapefile",
         [](const QString& f, const TExportFeatureCollection& c) { return TShapefileWriter(nullptr).WriteCollection(f, c); }},
        {".geojson", "GeoJSON",
         [](const QString& f, const TExportFeatureCollection& c) { return TGeoJSONWriter(nullptr).WriteCollection(f, c); }},
        {".topojson", "TopoJSON",
         [](const QString& f, const TExportFeatureCollection& c) { return TTopoJSONWriter(nullptr).WriteCollection(f, c); }},
        {".kml", "LIBKML",
         [](const QString& f, const TExportFeatureCollection& c) { return TKMLWriter(nullptr).WriteCollection(f, c); }},
    };
    for (const TFormat& format : formats) {
      const QString file = base + format.fExtension;
      // The writers return the error text, and an empty string means success. A failure stops the
      // sweep here, as the script would otherwise trip over the file much later.
      ASSERT_EQ(format.fWrite(file, *level.fCollection), QString()) << file.toStdString();
      // The shapefile's names are cut to ten characters.
      const QString id = QString(format.fExtension) == ".shp" ? level.fId.left(10) : level.fId;
      gis.append(QJsonObject{{"file", file}, {"driver", format.fDriver}, {"id", id}, {"numbers", numbers},
                             {"perFeature", !points}, {"level", level.fName}});
    }
  }
  // A second way to GeoJSON, straight from the model and without the collector. It is entered as
  // another file of the territory level and so has to pass the same checks as the collected one.
  const QString quick = out("quick.geojson");
  ASSERT_EQ(TGeoJSON(a).ExportTerritories(quick, a, a.Territory().List()), QString());
  gis.append(QJsonObject{{"file", quick}, {"driver", "GeoJSON"}, {"id", tid}, {"numbers", numbers},
                         {"perFeature", true}, {"level", "territories"}});
  std::printf("geographic files written at %.0f s\n", clock.elapsed() / 1000.0);

  // Stays 0 in the small sweep, where no workbook is there to be compared with it.
  int zipRows = 0;
  if (size.fWhole) {

  // Export To Excel, every level in one workbook with totals.
  zipRows = RunCombinedExcelExport(a, preferences, out("excel.xlsx"));
  // The header row also tells the script how to treat the last row. With 2 it is always dropped as
  // the totals; with 1 only if it holds the text "Totals:".
  books.append(QJsonObject{{"file", out("excel.xlsx")}, {"headerRow", 1}, {"kind", "excel"}});
  formulaBooks << out("excel.xlsx");
  // The three tables.
  TTerritoryTableView territoryTable(nullptr, &a);
  TDistrictTableView districtTable(nullptr, &a);
  TRegionTableView regionTable(nullptr, &a);
  ASSERT_TRUE(territoryTable.SaveToExcelFile(out("territory-table.xlsx")));
  ASSERT_TRUE(districtTable.SaveToExcelFile(out("district-table.xlsx")));
  ASSERT_TRUE(regionTable.SaveToExcelFile(out("region-table.xlsx")));
  for (const char* t : {"territory-table.xlsx", "district-table.xlsx", "region-table.xlsx"}) {
    // The file name doubles as the kind, by which the row checks recognise a table whatever its
    // sheet is called.
    books.append(QJsonObject{{"file", out(t)}, {"headerRow", 2}, {"kind", t}});
    formulaBooks << out(t);
  }
  std::printf("workbooks written at %.0f s\n", clock.elapsed() / 1000.0);

  // The batch run's national outputs: maps as A4 PDFs and pictures, the
  // national deck and the national workbook.
  TMapZoom zoom;
  TStaticLayerList master(&zoom, true);
  TTerritoryMapView territoryMap(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  TDistrictMapView districtMap(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  TRegionMapView regionMap(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  SetLevelTags(a, -1);
  const QString deck = out("Template.pptx");
  WriteTemplateDeck(DefaultSourceDataFolder() + QStringLiteral("/pptx-template"), deck);
  const QString batchFolder = out("batch/");
  QDir().mkpath(batchFolder);
  // Settings kept from an earlier batch run could switch outputs on or off, so the run starts
  // without them and gets its options from the calls below.
  QFile::remove(TBatchExport::SettingsFileName());
  TGeoBox box;
  // Longitudes are in degrees, but latitudes have to be projected to Mercator first. Two opposite
  // corners, from 125 to 66 degrees west and 24 to 50 north, span the contiguous states.
  box.Assign(-125, LatitudeToMercator(24));
  box.Add(-66, LatitudeToMercator(50));
  TBatchExport batch(batchFolder, &a, box, &territoryMap, &districtMap, &regionMap, nullptr, &territoryTable,
                     &districtTable, &regionTable);
  batch.SetExportLevel(elRegions);
  // The PDF check at the end expects A4 pages, so the two have to change together.
  batch.SetPDFSize(psA4);
  batch.SetResolution(150);
  batch.SetExportPDFs(true);
  batch.SetExportPNGs(true);
  batch.SetExportPowerPoint(true);
  batch.SetExportPacks(true);
  batch.SetTemplateFile(deck);
  batch.Prepare();
  batch.Execute();
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(batch.Failures().empty()) << batch.Failures().front().fFile.toStdString() << ": "
                                        << batch.Failures().front().fReason.toStdString();
  // Takes whatever the batch run left in its folder, at any depth, and sorts it by extension
  // instead of expecting certain names. The pictures are only counted.
  QDirIterator it(batchFolder, QDir::Files, QDirIterator::Subdirectories);
  int written = 0;
  while (it.hasNext()) {
    const QString f = it.next();
    ++written;
    if (f.endsWith(".pdf"))
      pdfs.append(f);
    else if (f.endsWith(".pptx"))
      decks.append(f);
    else if (f.endsWith(".xlsx")) {
      books.append(QJsonObject{{"file", f}, {"headerRow", 2}, {"kind", "batch"}});
      formulaBooks << f;
    }
  }
  // Without these two lines a batch run that wrote nothing would pass, because the checks further
  // down loop over the lists and are content with empty ones.
  EXPECT_GE(pdfs.size(), 3);
  EXPECT_GE(decks.size(), 1);
  std::printf("batch run done at %.0f s: %d files\n", clock.elapsed() / 1000.0, written);
  }

  // The readers.
  const QString description = out("sweep.json");
  {
    // The block closes the file, which flushes it, before the script opens it by name.
    QFile f(description);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"gis", gis}, {"books", books}, {"pdfs", pdfs}, {"decks", decks},
                                      {"scratch", out("peer")}, {"cells", cellsFile}, {"members", members}})
                .toJson());
  }
  // One run for all the files, because the cells are costly to load and join. The script keeps
  // each union by level and ID, so the formats of one level share it instead of computing it
  // again.
  const TPeerResult r = RunPeerPython(kSweepPython, {description}, 3600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Keyed by file path, spelled exactly as in the description, which is why the lookups below use
  // the stored path.
  const QJsonObject read = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  std::printf("peers read everything at %.0f s\n", clock.elapsed() / 1000.0);

  // Geographic files: every feature valid, its values, and its area that of
  // the union of its cells as GEOS makes it (TopoJSON: within what its grid
  // moves).
  std::map<QString, double> worstArea, worstGrid;
  for (const QJsonValue& g : gis) {
    const QJsonObject spec = g.toObject();
    const QString file = spec["file"].toString();
    const QString level = spec["level"].toString();
    // The worst deviations are kept by file name, for example "districts.topojson", so each
    // combination of level and format gets its own line in the summary.
    const QString format = QFileInfo(file).fileName();
    SCOPED_TRACE(file.toStdString());
    const QJsonObject got = read[file].toObject();
    for (const QJsonValue& name : got["fields"].toArray())
      EXPECT_FALSE(name.toString().trimmed().isEmpty()) << "a field without a name";
    // The script takes these names from the header bytes of the .dbf itself and not through GDAL.
    // Other formats have no such list, and the loop then has nothing to do.
    for (const QJsonValue& name : got["dbfNames"].toArray())
      EXPECT_FALSE(name.toString().trimmed().isEmpty()) << "a dBASE field without a name";
    EXPECT_EQ(got["emptyNames"].toInt(), 0);
    const QJsonObject features = got["features"].toObject();
    // Compares one feature with the model. The ASSERT leaves only this lambda, so one absent
    // feature is reported by its ID and the remaining ones are still checked.
    const auto check = [&](const QString& id, double sales, double calls) {
      const QJsonObject f = features[id].toObject();
      ASSERT_FALSE(f.isEmpty()) << id.toStdString() << " missing";
      EXPECT_TRUE(Close(f["Sales"].toDouble(), sales, 1e-6)) << id.toStdString() << " Sales " << f["Sales"].toDouble();
      EXPECT_TRUE(Close(f["Calls"].toDouble(), calls, 1e-6)) << id.toStdString() << " Calls " << f["Calls"].toDouble();
      EXPECT_TRUE(f["valid"].toBool()) << id.toStdString() << " is not a valid geometry";
      // Relative deviation: 10,010 square miles against a union of 10,000 give 0.001. Without a
      // union the divisor reads as 0, the result is infinite or not a number, and the comparison
      // below fails.
      const double off = std::abs(f["area"].toDouble() / f["union"].toDouble() - 1);
      worstArea[format] = std::max(worstArea[format], off);
      // Set by the script for TopoJSON alone and 0 elsewhere: the grid step times the outline's
      // length, as a share of the area. With a grid of 0.002, a deviation of 0.001 passes and goes
      // into the summary as 0.5.
      const double grid = f["grid"].toDouble();
      if (grid > 0)
        worstGrid[format] = std::max(worstGrid[format], off / grid);
      // The fixed limit of one millionth leaves room for rounding. It is replaced by the grid's
      // share only where that is larger, so small jagged shapes in TopoJSON get more leeway than
      // big ones.
      EXPECT_LE(off, std::max(1e-6, grid)) << id.toStdString() << " area " << f["area"].toDouble() << " against "
                                           << f["union"].toDouble();
    };
    if (level == "territories") {
      // A territory without zip codes has no shape and no feature.
      int shaped = 0;
      for (const TTerritory* t : a.Territory().List())
        if (t->Zipcodes().Count() > 0) {
          ++shaped;
          check(t->ID(), t->GetData(0), t->GetData(1));
        }
      // Together with the lookups by ID this shows that no surplus feature was written either.
      EXPECT_EQ(got["count"].toInt(), shaped);
      // Seeds drawn twice leave territories empty, many of them when the
      // cells are few.
      EXPECT_GT(shaped, size.fWhole ? 490 : 350);
    } else if (level == "districts") {
      // Unlike territories, districts are counted in full, so one without a shape would show up
      // here as a difference.
      EXPECT_EQ(got["count"].toInt(), a.District().Count());
      for (TDistrict* x : a.District().List())
        check(x->ID(), x->GetData(0), x->GetData(1));
    } else if (level == "regions") {
      EXPECT_EQ(got["count"].toInt(), a.Region().Count());
      for (TRegion* x : a.Region().List())
        check(x->ID(), x->GetData(0), x->GetData(1));
    } else {
      // Points are checked by their number and the sum of their Sales, which reveals a lost or
      // altered account without naming it.
      EXPECT_EQ(got["count"].toInt(), size.fAccounts);
      double sales = 0;
      for (const TAccount* x : accounts)
        sales += x->GetData(0);
      EXPECT_TRUE(Close(got["sums"].toObject()["Sales"].toDouble(), sales, 1e-6)) << got["sums"].toObject()["Sales"].toDouble();
    }
  }
  // Only formats with a grid have an entry in worstGrid, so the bracketed share is printed for
  // TopoJSON alone. The temporary strings behind qPrintable live until printf returns.
  for (const auto& [format, off] : worstArea)
    std::printf("%s: area off the union of its cells by %.3g at worst%s\n", qPrintable(format), off,
                worstGrid.count(format)
                    ? qPrintable(QStringLiteral(" (%1 of what the grid allows)").arg(worstGrid[format], 0, 'g', 3))
                    : "");

  // Workbooks: the rows of every level and the territories' values.
  for (const QJsonValue& b : books) {
    const QJsonObject spec = b.toObject();
    const QString file = spec["file"].toString();
    SCOPED_TRACE(file.toStdString());
    const QJsonObject sheets = read[file].toObject();
    // A workbook that yields no sheets has to fail here, since the loop below would simply skip
    // it.
    EXPECT_FALSE(sheets.isEmpty());
    for (auto s = sheets.begin(); s != sheets.end(); ++s) {
      const QJsonObject sheet = s.value().toObject();
      const QJsonArray header = sheet["header"].toArray();
      // Becomes -1 when a sheet has no Sales column, which is allowed except on the territory
      // sheets.
      const int sales = int(header.toVariantList().indexOf("Sales"));
      std::printf("  %s / %s: %d rows\n", qPrintable(QFileInfo(file).fileName()), qPrintable(s.key()),
                  sheet["rows"].toInt());
      // Sheets of the combined and batch workbooks are told apart by their title, the single
      // tables by their kind.
      if (s.key() == a.Territory().TerritoryNamePlural() || spec["kind"] == "territory-table.xlsx") {
        // Tables list the empty territories too, so the full 500 are expected here and not the
        // smaller number of shapes in the geographic files.
        EXPECT_EQ(sheet["rows"].toInt(), 500) << s.key().toStdString();
        // Each territory's value in its row, found by its ID.
        QVariantList titles = header.toVariantList();
        // The ID column goes by the level's name plus "ID" in some sheets and by a bare "ID" in
        // others, so both are tried.
        int id = int(titles.indexOf(tid));
        if (id < 0)
          id = int(titles.indexOf("ID"));
        EXPECT_GE(id, 0) << header.size() << " titles: " << QJsonDocument(header).toJson().toStdString();
        EXPECT_GE(sales, 0) << QJsonDocument(header).toJson().toStdString();
        // Values are looked up by ID so that the check doesn't depend on the order in which a
        // sheet sorts its rows.
        QHash<QString, double> values;
        // The script returns cells only for sheets of up to 1,000 rows. The 500 territories stay
        // below that, while larger sheets are checked by row count alone. Going through a variant
        // turns an ID stored as a number into text as well.
        for (const QJsonValue& row : sheet["cells"].toArray())
          if (id >= 0 && sales >= 0)
            values.insert(row.toArray()[id].toVariant().toString(), row.toArray()[sales].toDouble());
        if (id >= 0 && sales >= 0)
          for (const TTerritory* t : a.Territory().List()) {
            // Needed beside the value check: value() returns 0 for an unknown ID, which would pass
            // for a territory whose Sales are 0.
            EXPECT_TRUE(values.contains(t->ID())) << t->ID().toStdString();
            EXPECT_TRUE(Close(values.value(t->ID()), t->GetData(0), 1e-9)) << t->ID().toStdString();
          }
      } else if (s.key() == a.Account().AccountPlural()) {
        // A fixed number is enough, because workbooks are written only in the full sweep.
        EXPECT_EQ(sheet["rows"].toInt(), 200000);
      } else if (s.key() == a.Zipcode().ShapeNamePlural()) {
        // Compared with the number of rows the combined export said it wrote, not with the number
        // of cells.
        EXPECT_EQ(sheet["rows"].toInt(), zipRows);
      } else if (s.key() == a.District().DistrictNamePlural() || spec["kind"] == "district-table.xlsx") {
        EXPECT_EQ(sheet["rows"].toInt(), 50) << s.key().toStdString();
      } else if (s.key() == a.Region().RegionNamePlural() || spec["kind"] == "region-table.xlsx") {
        EXPECT_EQ(sheet["rows"].toInt(), 10) << s.key().toStdString();
      }
    }
  }
  // PDFs at the exact A4 size; decks one page a slide.
  for (const QJsonValue& p : pdfs) {
    const QJsonObject got = read[p.toString()].toObject();
    SCOPED_TRACE(p.toString().toStdString());
    EXPECT_GE(got["pages"].toInt(), 1);
    const QJsonArray size = got["size"].toArray();
    // The size is empty when pdfinfo couldn't read the file, so this stops before the two elements
    // are accessed. Inside this loop the name hides the sweep's own size parameter.
    ASSERT_EQ(size.size(), 2);
    // Sorted into short and long side so that upright and landscape pages pass alike. 210 x 297 mm
    // at 72 points an inch are 595.28 x 841.89, to the two decimals pdfinfo prints.
    const double w = std::min(size[0].toDouble(), size[1].toDouble()), h = std::max(size[0].toDouble(), size[1].toDouble());
    EXPECT_DOUBLE_EQ(w, 595.28);
    EXPECT_DOUBLE_EQ(h, 841.89);
  }
  for (const QJsonValue& p : decks) {
    const QJsonObject got = read[p.toString()].toObject();
    // Rules out the case in which 0 slides equal 0 pages, as an unreadable deck would give.
    EXPECT_GT(got["slides"].toInt(), 0) << p.toString().toStdString();
    // Slides are counted in the deck's archive, pages in the PDF LibreOffice makes of it. A deck
    // it can't open gives 0 pages and fails here.
    EXPECT_EQ(got["pages"].toInt(), got["slides"].toInt()) << p.toString().toStdString();
  }
  // The small sweep has written no workbooks, so there are no formulas to check.
  if (!size.fWhole)
    return;
  // Totals of every workbook, with and without recalculation.
  const TPeerResult totals = CheckWorkbookFormulas(formulaBooks, out("totals"));
  EXPECT_EQ(totals.fExitCode, 0) << totals.fStdout.toStdString() << totals.fStderr.toStdString();
  // Prints only the last line of the checker's output; the full text appears when it fails.
  std::printf("%s\nsweep done at %.0f s\n", qPrintable(totals.fStdout.trimmed().split('\n').last()),
              clock.elapsed() / 1000.0);
}

// The DISABLED_ prefix makes GoogleTest leave the sweep out of ordinary runs, but it is still
// compiled and so keeps up with the code.
TEST(NationalSweep, DISABLED_EveryFormatOpensInItsPeerWithTheModelsFigures)
{
  // An empty prefix list takes in all the cells, and the last argument adds the workbooks and the
  // batch run.
  RunSweep({{}, 37396, kAccounts, true});
}

// The zip codes of Maine, New Hampshire and Vermont, islands and all: the
// geographic formats of every level, in seconds.
TEST(NationalSweep, NorthernNewEnglandOutlinesValidWithTheAreaOfTheirCells)
{
  // With 1,045 cells for 500 territories there are only about two for each, so many stay empty.
  // That is why the sweep asks for just over 350 shapes here and over 490 at full size.
  RunSweep({{"03", "04", "05"}, 1045, 2000, false});
}

} // namespace
