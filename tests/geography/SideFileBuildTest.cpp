/*
 * Checks how road, town and pack files are built, using Python with GDAL and openpyxl as an
 * independent reading of the same input. Save dialogs are answered by TScriptedPrompts: a queued
 * file name is returned as the user's choice, an empty queue counts as cancel, and the request is
 * recorded either way. A typical test runs a builder once cancelled and once with a target, then
 * loads the written file again. Tests that change the data root save it first and put it back at
 * the end, since SetDataRoot acts beyond the single test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>

#include "PackTestSupport.h"
#include "TestSupport.h"
#include "geography/GeographyPack.h"
#include "geography/SideFileBuild.h"
#include "geometry/Dbf.h"
#include "geometry/Projection.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/TownLayer.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Prompts.h"

namespace {

// A failing script is noted but does not stop the caller: output that is no JSON gives an empty
// object, whose values then read as 0 or false.
QJsonObject PeerJson(const char* script, const QStringList& args)
{
  const TPeerResult r = RunPeerPython(QLatin1String(script), args, 600000);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

// Parts per record and their point counts, as GDAL reads the file.
const char kRoadPartsPython[] = R"(
import sys, json
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
parts, points = 0, 0
for f in ds.GetLayer():
    g = f.GetGeometryRef()
    if g is None:
        continue
    lines = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] if g.GetGeometryCount() else [g]
    for l in lines:
        if l.GetPointCount() > 0:
            parts += 1
            points += l.GetPointCount()
print(json.dumps({'parts': parts, 'points': points}))
)";

}  // namespace

TEST(RoadBuild, OneRoadPerPartAndSimplifiedOnlyOnSave)
{
  const struct {
    const char* fFolder;
    const char* fFile;
    const char* fNameField;
  } cases[] = {{"roads-osm-west-oakland", "osm_roads.shp", "name"},
               {"roads-mesa-az-streets", "streets_wgs84.shp", "ID"}};
  for (const auto& c : cases) {
    // The skip ends the test at once, so a missing second folder reports it as skipped although
    // the first case has run.
    if (!QFileInfo::exists(SharedDataPath(QLatin1String(c.fFolder))))
      GTEST_SKIP() << "no shared data " << c.fFolder;
    const QString shp = SharedDataPath(QLatin1String(c.fFolder) + QLatin1Char('/') + QLatin1String(c.fFile));
    TRoadSettings s;
    s.fShapefile = shp;
    // chopped(4) takes .shp off to reach the .dbf beside it. The settings want the field's index,
    // so it is looked up by name and checked to exist.
    s.fNameField = TDBFReader(shp.chopped(4) + QStringLiteral(".dbf")).GetFieldIndex(QLatin1String(c.fNameField));
    ASSERT_GE(s.fNameField, 0) << c.fFolder;
    // The padding has to survive saving and loading untrimmed; it is compared again below.
    s.fRoadType = QStringLiteral("  Local Streets ");
    s.fSpeed = 35;
    s.fColor = 0x00FFAA;
    const QJsonObject theirs = PeerJson(kRoadPartsPython, {shp});
    // Not simplified yet: the layer must have as many roads as GDAL finds parts with points, and
    // the same total of points. A record with several parts therefore gives several roads.
    const auto layer = BuildRoads(s);
    ASSERT_EQ(layer->Count(), theirs["parts"].toInt()) << c.fFolder;
    qint64 points = 0;
    for (int i = 0; i < layer->Count(); ++i)
      points += layer->GetRoad(i).Count();
    EXPECT_EQ(points, theirs["points"].toInteger()) << c.fFolder;

    QTemporaryDir dir;
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    EXPECT_FALSE(CreateRoads(s, dir.path()));  // cancelled: nothing written
    ASSERT_EQ(prompts.fFileRecords.size(), 1u);
    EXPECT_EQ(prompts.fFileRecords[0].fTitle, QStringLiteral("Terivane Road File"));
    EXPECT_EQ(prompts.fFileRecords[0].fFileName, shp.chopped(4) + QStringLiteral(".trd"));
    EXPECT_EQ(prompts.fFileRecords[0].fFolder, dir.path());
    EXPECT_EQ(prompts.fFileRecords[0].fDefaultExtension, QStringLiteral(".trd"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    const QString target = dir.filePath(QStringLiteral("roads.trd"));
    // Queued only now, because the call above needed an empty queue to count as cancelled.
    prompts.QueueFile(target);
    ASSERT_TRUE(CreateRoads(s, dir.path()));
    const auto back = TRoadsLayer::LoadFromFile(target, nullptr);
    EXPECT_EQ(back->RoadType(), QStringLiteral("  Local Streets "));
    EXPECT_EQ(back->Speed(), 35);
    EXPECT_EQ(back->Color(), TColor(0x00FFAA));
    EXPECT_GT(back->Count(), 0);
    EXPECT_LE(back->Count(), layer->Count());
    // Changes the layer in place, so it comes after the comparisons with the full one. Saving
    // simplifies too and may drop roads, hence the counts have to agree only from here on.
    layer->Simplify();
    EXPECT_EQ(back->Count(), layer->Count()) << c.fFolder;
  }
}

namespace {

// The converted workbook against GDAL's reading of the shapefile, then rows
// added for the population rules; prints what the town build should keep.
const char kTownsPython[] = R"(
import sys, json, openpyxl
from osgeo import ogr
shp, xlsx = sys.argv[1], sys.argv[2]
wb = openpyxl.load_workbook(xlsx)
ws = wb.active
rows = list(ws.iter_rows(values_only=True))
ds = ogr.Open(shp)
layer = ds.GetLayer()
defn = layer.GetLayerDefn()
fields = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
ok = list(rows[0]) == fields + ['Latitude', 'Longitude']
n = 0
for f, row in zip(layer, rows[1:]):
    n += 1
    g = f.GetGeometryRef()
    want = [f.GetField(i) for i in range(len(fields))] + [g.GetY(), g.GetX()]
    got = list(row)
    for a, b in zip(want, got):
        if isinstance(a, float) or isinstance(b, float):
            ok = ok and abs(float(a) - float(b)) <= 1e-9 * max(1.0, abs(float(a)))
        else:
            ok = ok and (a if a is not None else '') == (b if b is not None else '')
ok = ok and n == layer.GetFeatureCount() and len(rows) == n + 1
name, lat, lon, pop = fields.index('NAME'), len(fields), len(fields) + 1, fields.index('POP')
def add(nm, la, lo, po):
    row = [None] * (len(fields) + 2)
    row[name], row[lat], row[lon], row[pop] = nm, la, lo, po
    ws.append(row)
add('Springfield', 40.0, -89.6, 0)
add('  Leading', 41.0, -88.0, None)
add('Negative', 42.0, -87.0, -5)
add('Half', 43.0, -86.0, 2.5)
add('OneAndHalf', 44.0, -85.0, 3.5)
add('   ', 45.0, -84.0, 10)
add('Equator', 0.0, -84.0, 10)
add('Greenwich', 51.5, 0.0, 10)
add('Textual', 'x', 'y', 10)
wb.save(xlsx)
keep = sum(1 for r in ws.iter_rows(values_only=True)
           if isinstance(r[name], str) and r[name].strip() and isinstance(r[lat], (int, float))
           and isinstance(r[lon], (int, float)) and r[lat] * r[lon] != 0)
print(json.dumps({'same': ok, 'rows': n, 'keep': keep, 'name': name, 'lat': lat, 'lon': lon, 'pop': pop}))
)";

// The town at a true latitude and a longitude (the added rows' places are
// their own).
const TCity* TownAt(const TCityList& towns, double latitude, double longitude)
{
  for (int i = 0; i < towns.Count(); ++i) {
    const TCity* town = towns.GetCity(i, tiAppearance);
    // Towns hold their latitude as a Mercator value but their longitude in degrees, so only the
    // latitude sought is converted. The 1e-9 allows for rounding, not for nearby towns; with two
    // towns on one spot the first is returned.
    if (std::abs(town->Latitude - LatitudeToMercator(latitude)) < 1e-9 && std::abs(town->Longitude - longitude) < 1e-9)
      return town;
  }
  return nullptr;
}

}  // namespace

TEST(TownBuild, ConvertedShapefileAndThePopulationRules)
{
  SKIP_WITHOUT_SHARED_DATA("cities-geonames");
  QTemporaryDir dir;
  const QString before = DataRoot();
  // Points the data folder into the temporary one, so the file name suggested further down does
  // not lead to real data.
  SetDataRoot(dir.filePath(QStringLiteral("root")));
  const QString shp = SharedDataPath(QStringLiteral("cities-geonames/us_cities.shp"));
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  const QString xlsx = dir.filePath(QStringLiteral("towns.xlsx"));
  EXPECT_TRUE(ConvertTownShapefile(shp, dir.path()).isEmpty());
  ASSERT_EQ(prompts.fFileRecords.size(), 1u);
  EXPECT_EQ(prompts.fFileRecords[0].fTitle, QStringLiteral("Save Data To Excel File"));
  EXPECT_EQ(prompts.fFileRecords[0].fFileName, shp.chopped(4) + QStringLiteral(".xlsx"));
  prompts.QueueFile(xlsx);
  ASSERT_EQ(ConvertTownShapefile(shp, dir.path()), xlsx);

  // Has to run before ReadTowns: after comparing the workbook with the shapefile, the script
  // appends nine rows to it and saves. Five of them should be kept; the blank name, the zero
  // latitude, the zero longitude and the text coordinates should not.
  const QJsonObject r = PeerJson(kTownsPython, {shp, xlsx});
  EXPECT_TRUE(r["same"].toBool());
  // Counted before the nine rows are added, so it is the number of shapefile records.
  EXPECT_EQ(r["rows"].toInt(), 16677);
  TTownSettings s;
  s.fWorkbook = xlsx;
  s.fNameColumn = r["name"].toInt();
  s.fLatitudeColumn = r["lat"].toInt();
  s.fLongitudeColumn = r["lon"].toInt();
  s.fPopulationColumn = r["pop"].toInt();
  s.fFontName = QStringLiteral("Oswald");
  const auto towns = ReadTowns(s, nullptr);
  EXPECT_EQ(towns->Count(), r["keep"].toInt());
  // A population that is zero, empty or negative is replaced by 100 minus the length of the name:
  // Springfield has 11 characters, giving 89, and "  Leading" has 9 with its spaces, giving 91.
  // Halves round to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const struct {
    const char* fName;
    double fLatitude, fLongitude;
    int fPopulation;
  } cases[] = {{"Springfield", 40.0, -89.6, 89}, {"  Leading", 41.0, -88.0, 91}, {"Negative", 42.0, -87.0, 92},
               {"Half", 43.0, -86.0, 2},         {"OneAndHalf", 44.0, -85.0, 4}};
  for (const auto& c : cases) {
    const TCity* town = TownAt(*towns, c.fLatitude, c.fLongitude);
    ASSERT_TRUE(town) << c.fName;
    EXPECT_EQ(town->Name, QLatin1String(c.fName));
    EXPECT_EQ(town->Population, c.fPopulation) << c.fName;
  }
  // Blank name, latitude 0, longitude 0.
  EXPECT_FALSE(TownAt(*towns, 45.0, -84.0));
  EXPECT_FALSE(TownAt(*towns, 0.0, -84.0));
  EXPECT_FALSE(TownAt(*towns, 51.5, 0.0));

  // Drops the two conversion requests, so the size check below counts only the town file's dialog.
  prompts.fFileRecords.clear();
  const QString tcd = dir.filePath(QStringLiteral("Cities.tcd"));
  prompts.QueueFile(tcd);
  ASSERT_TRUE(CreateTowns(s, nullptr));
  ASSERT_EQ(prompts.fFileRecords.size(), 1u);
  EXPECT_EQ(prompts.fFileRecords[0].fTitle, QStringLiteral("Save Town & City Data to Disk"));
  EXPECT_EQ(prompts.fFileRecords[0].fFileName, GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("Cities.tcd"));
  TCityList back;
  back.LoadFromFile(tcd);
  EXPECT_EQ(back.Count(), towns->Count());
  EXPECT_EQ(back.FontName(), QStringLiteral("Oswald"));
  ASSERT_TRUE(TownAt(back, 40.0, -89.6));
  EXPECT_EQ(TownAt(back, 40.0, -89.6)->Population, 89);
  SetDataRoot(before);
}

TEST(TownBuild, AWorkbookWithoutTownsGivesTheBoxAndNoFile)
{
  QTemporaryDir dir;
  const QString xlsx = dir.filePath(QStringLiteral("text.xlsx"));
  // The one data row has words for latitude and longitude, so no town can be read from it.
  const TPeerResult made = RunPeerPython(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['Name', 'Lat', 'Lon', 'Pop'])
ws.append(['Austin', 'north', 'west', 5])
wb.save(sys.argv[1])
)"), {xlsx});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TTownSettings s;
  s.fWorkbook = xlsx;
  s.fNameColumn = 0;
  s.fLatitudeColumn = 1;
  s.fLongitudeColumn = 2;
  s.fPopulationColumn = 3;
  EXPECT_FALSE(CreateTowns(s, nullptr));
  // The box comes instead of the save dialog: with no towns there is no file to name, hence one
  // message record and no file record.
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fText,
            QStringLiteral("No town information imported - possibly Latitude or Longitude zero / text?"));
  EXPECT_TRUE(prompts.fFileRecords.empty());
}

TEST(PackBuild, DialogOptionsAndTheDataFolder)
{
  QTemporaryDir dir;
  const QString before = DataRoot();
  SetDataRoot(dir.path());
  const QString data = GetDataFolder(QStringLiteral("Terivane"));
  const QString geography = data + QStringLiteral("US/Counties/counties.gbf");
  WriteTextFile(geography, "g");
  // Roads and towns exist on disk beside the geography, so their absence from the pack below is
  // due to the options, not to missing files.
  WriteTextFile(data + QStringLiteral("US/Cities & Roads/roads.trd"), "roads");
  WriteTextFile(data + QStringLiteral("US/Cities & Roads/Cities.tcd"), "towns");
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  EXPECT_FALSE(CreateGeographyPack(geography, {}, {}));
  ASSERT_EQ(prompts.fFileRecords.size(), 1u);
  EXPECT_EQ(prompts.fFileRecords[0].fTitle, QStringLiteral("Save Terivane Geography Pack"));
  EXPECT_EQ(prompts.fFileRecords[0].fDefaultExtension, QStringLiteral(".tvg"));
  EXPECT_TRUE(prompts.fFileRecords[0].fFileName.isEmpty());

  // Without options: the geography's own folder and the read-me only.
  const QString pack = dir.filePath(QStringLiteral("out.tvg"));
  prompts.QueueFile(pack);
  ASSERT_TRUE(CreateGeographyPack(geography, {}, {QStringLiteral("Counties (2017)")}));
  TGeographyPackReader reader(pack);
  QStringList names;
  for (const TPackEntry& e : reader.Entries())
    names << e.fName;
  // The read-me comes after the geography files, so the first entry, which picks the folder
  // replaced on install, is the geography's own.
  EXPECT_EQ(names, QStringList({"US\\Counties\\counties.gbf", "ReadMe.txt"}));

  // A geography outside the data folder is refused before the dialog.
  WriteTextFile(dir.filePath(QStringLiteral("elsewhere/a/b.gbf")), "x");
  // Emptied so that the check after the throw sees only requests made by this call.
  prompts.fFileRecords.clear();
  EXPECT_THROW(CreateGeographyPack(dir.filePath(QStringLiteral("elsewhere/a/b.gbf")), {}, {}), std::runtime_error);
  EXPECT_TRUE(prompts.fFileRecords.empty());
  SetDataRoot(before);
}
