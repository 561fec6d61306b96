/*
 * Checks how base geographies, country outlines and world layers are built from shapefiles, mostly
 * by working out the same facts outside the C++ code. A typical test takes field numbers from the
 * .dbf through SettingsFor, runs Build, and passes the shapefile and the result to a Python script
 * held in a string here, whose exit code or JSON is then compared. Small shapefiles for edge cases
 * are drawn by such scripts too. Tests that save through prompts queue their file answers
 * beforehand and work under a temporary data root, putting the former root back as their last
 * step. The tests at the end check header settings, random text, reader errors and file names
 * directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstring>
#include <set>

#include "TestSupport.h"
#include "../model/BaseGeographyPeer.h"
#include "geography/GeographyBuild.h"
#include "geometry/Dbf.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/WorldLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/Zipcode.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Random.h"

namespace {

// The settings of a polygon shapefile with its ID and name fields by name.
TBaseGeographySettings SettingsFor(const QString& shp, const QString& id, const QString& name)
{
  // The attribute table shares the shapefile's base name, so chopped(4) takes off ".shp" and
  // nc.shp leads to nc.dbf. The path must therefore end in a three-letter extension. GetFieldIndex
  // turns the names into the numbers the settings hold, which keeps the tests independent of
  // column order.
  TDBFReader dbf(shp.chopped(4) + QStringLiteral(".dbf"));
  TBaseGeographySettings s;
  s.fPolygonFile = shp;
  s.fPolygonID = dbf.GetFieldIndex(id);
  s.fPolygonName = dbf.GetFieldIndex(name);
  s.fCountry = QStringLiteral("US");
  s.fDescription = QStringLiteral("Test Units");
  s.fCopyright = QStringLiteral("Test data");
  s.fShapeName = QStringLiteral("Unit");
  s.fShapeNamePlural = QStringLiteral("Units");
  s.fShapeTypeID = QStringLiteral("TESTUNITS");
  return s;
}

// The source stays with the result because CheckOutline still needs it after the build. Members
// are destroyed in reverse order, so the set goes before the source it was built from.
struct TBuilt {
  std::unique_ptr<TSHP> fSource;
  std::unique_ptr<TAlignmentZipcodes> fSet;
  TBuildReport fReport;
};

// Loads the source first, since CreateBaseGeography works from it and not from the files, and lets
// the build fill fReport by reference. The source and the set are owned by the returned value.
TBuilt Build(const TBaseGeographySettings& s)
{
  TBuilt b;
  b.fSource = LoadBuildSource(s, {});
  b.fSet = CreateBaseGeography(*b.fSource, s, b.fReport);
  return b;
}

// "a|b" per line, a < b, for every link between shaped units.
QString NeighbourPairsOf(const TAlignmentZipcodes& set)
{
  std::set<std::pair<QString, QString>> pairs;
  for (const auto& zip : set.ZipcodeList())
    for (int n = 0; n < zip->Neighbors().Count(); ++n) {
      const QString a = zip->ID(), b = zip->Neighbors()[n]->Zipcode()->ID();
      // A link can be met from both of its ends. With the smaller ID first, 37003 seeing 37001 and
      // 37001 seeing 37003 both give 37001|37003, which the set keeps once. The sorted order also
      // lets two results be compared as plain strings.
      pairs.insert(a < b ? std::pair{a, b} : std::pair{b, a});
    }
  QString out;
  for (const auto& [a, b] : pairs)
    out += a + QLatin1Char('|') + b + QLatin1Char('\n');
  return out;
}

// Leaving the function closes the file, so the text is on disk before a script is started to read
// it. The name comes back whether or not the file could be opened; a script that then finds no
// file ends with an error.
QString WriteText(const QString& fileName, const QString& text)
{
  QFile f(fileName);
  if (f.open(QIODevice::WriteOnly))
    f.write(text.toUtf8());
  return fileName;
}

// Finds neighbours straight from the polygons and exits with 3 if they differ from the list in
// argv[3]. The length test of 1e-9 drops units that meet only at a corner, and records with equal
// IDs are passed over because they are parts of one unit. The index by id() relies on
// STRtree.query returning the geometry objects themselves, not their positions. On a mismatch the
// output shows both counts and up to five pairs missing on either side.
const char kPairsPython[] = R"(
import sys
from osgeo import ogr
from shapely import wkb
from shapely.strtree import STRtree
from shapely.ops import unary_union
from shapely.validation import make_valid
shp, field, ours = sys.argv[1], sys.argv[2], sys.argv[3]
ds = ogr.Open(shp); layer = ds.GetLayer()
ids, geoms = [], []
for f in layer:
    g = f.GetGeometryRef()
    if g is None or not f.GetField(field) or not f.GetField(field).strip():
        continue
    # The build repairs invalid rings as GEOS's make_valid does.
    s = make_valid(wkb.loads(bytes(g.ExportToWkb())))
    if s.geom_type == 'GeometryCollection':
        s = unary_union([p for p in s.geoms if p.area > 0])
    ids.append(f.GetField(field).strip()); geoms.append(s)
tree = STRtree(geoms)
index = {id(g): i for i, g in enumerate(geoms)}
pairs = set()
for i, g in enumerate(geoms):
    for h in tree.query(g):
        j = index[id(h)]
        if j <= i or ids[i] == ids[j]:
            continue
        if g.boundary.intersection(geoms[j].boundary).length > 1e-9:
            pairs.add(tuple(sorted((ids[i], ids[j]))))
mine = set(tuple(l.split('|')) for l in open(ours).read().split('\n') if l)
print(len(pairs), len(mine), sorted(pairs - mine)[:5], sorted(mine - pairs)[:5])
sys.exit(0 if pairs == mine else 3)
)";

// One source for the neighbour test. The folder name serves three times: for the skip check, for
// the path and, with its dashes replaced, as the name of the test.
struct TNeighbourCase {
  const char* fFolder;
  const char* fFile;
  const char* fID;
  const char* fName;
};

class NeighbourPairs : public ::testing::TestWithParam<TNeighbourCase> {};

}  // namespace

// Writes the links of the built set to a text file and lets kPairsPython compare them with the
// shared boundaries it measures itself. The script's exit code is the verdict, and its output is
// added to the failure message because it names the differing pairs.
TEST_P(NeighbourPairs, EqualShapelySharedBoundaries)
{
  const TNeighbourCase c = GetParam();
  SKIP_WITHOUT_SHARED_DATA(c.fFolder);
  const QString shp = SharedDataPath(QString::fromLatin1(c.fFolder) + QLatin1Char('/') + QLatin1String(c.fFile));
  const TBuilt b = Build(SettingsFor(shp, QLatin1String(c.fID), QLatin1String(c.fName)));
  QTemporaryDir dir;
  const QString ours = WriteText(dir.filePath(QStringLiteral("pairs.txt")), NeighbourPairsOf(*b.fSet));
  const TPeerResult r = RunPeerPython(QLatin1String(kPairsPython), {shp, QLatin1String(c.fID), ours}, 600000);
  EXPECT_EQ(r.fExitCode, 0) << r.fStdout.toStdString() << r.fStderr.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, NeighbourPairs,
    ::testing::Values(TNeighbourCase{"nc-counties", "nc.shp", "FIPS", "NAME"},
                      TNeighbourCase{"virginia-counties-holes", "virginia.shp", "FIPS", "NAME"},
                      TNeighbourCase{"us-counties-2017", "us_counties.shp", "GEOID", "NAME"},
                      TNeighbourCase{"us-zip-voronoi", "us_zip_voronoi.shp", "ZIP", "PLACE"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so
      // us-zip-voronoi becomes us_zip_voronoi. The names must also be unique, which here means one
      // case for each folder.
      std::string name = info.param.fFolder;
      for (char& ch : name)
        if (ch == '-')
          ch = '_';
      return name;
    });

namespace {

// Sums the area by ID, since a unit may be spread over several records. The shapes are first
// projected to EPSG:5070, an equal-area projection in metres, and the divisor is 1609.344 squared,
// which gives square miles. The axis setting is needed because EPSG:4326 is defined latitude first
// while shapefiles store longitude first; without it the coordinates would be taken the wrong way
// round.
const char kAreasPython[] = R"(
import sys, json
from osgeo import ogr, osr
shp, field = sys.argv[1], sys.argv[2]
src = osr.SpatialReference(); src.ImportFromEPSG(4326); src.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
dst = osr.SpatialReference(); dst.ImportFromEPSG(5070)
tr = osr.CoordinateTransformation(src, dst)
out = {}
ds = ogr.Open(shp)
for f in ds.GetLayer():
    g = f.GetGeometryRef().Clone(); g.Transform(tr)
    key = f.GetField(field).strip()
    out[key] = out.get(key, 0) + g.GetArea() / 2589988.110336
print(json.dumps(out))
)";

}  // namespace

// Compares areas as quotients, so the tolerance is relative: a unit may differ by half a percent
// whatever its size. The sizes are asserted first, which catches units that only the script has.
TEST(BaseGeography, UnitAreasEqualShapelyEqualArea)
{
  SKIP_WITHOUT_SHARED_DATA("nc-counties");
  const QString shp = SharedDataPath(QStringLiteral("nc-counties/nc.shp"));
  const TBuilt b = Build(SettingsFor(shp, QStringLiteral("FIPS"), QStringLiteral("NAME")));
  const TPeerResult r = RunPeerPython(QLatin1String(kAreasPython), {shp, QStringLiteral("FIPS")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject theirs = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  ASSERT_EQ(theirs.size(), b.fSet->Count());
  // An ID unknown to the script reads as 0, which makes the quotient infinite or not a number, so
  // a missing unit fails here instead of passing unnoticed.
  for (const auto& zip : b.fSet->ZipcodeList())
    EXPECT_NEAR(zip->Area() / theirs[zip->ID()].toDouble(), 1.0, 0.005) << zip->ID().toStdString();
}

// Saves the same settings twice under different names and expects equal bytes, so nothing that
// changes from run to run, such as a time or the chosen file name, may enter the file. The first
// file is then read back by the program's own loader and by the Python peer, and both are compared
// with the build.
TEST(BaseGeography, FileReadsBackAndTwoBuildsAreIdentical)
{
  SKIP_WITHOUT_SHARED_DATA("nc-counties");
  QTemporaryDir root;
  // The data root is shared by the whole process, so the old one is kept here and set again after
  // the last check.
  const QString before = DataRoot();
  SetDataRoot(root.path());
  TBaseGeographySettings s =
      SettingsFor(SharedDataPath(QStringLiteral("nc-counties/nc.shp")), QStringLiteral("FIPS"), QStringLiteral("NAME"));
  // With this flag the typed country counts instead of the fCountry that SettingsFor filled in.
  // The three values below differ between header and folder: the header gets "Tar/Heel" trimmed
  // but with its slash and "NC: Counties." unchanged, while the proposed path uses Tar-Heel and
  // "NC - Counties".
  s.fOtherCountry = true;
  s.fTypedCountry = QStringLiteral("  Tar/Heel  ");
  s.fDescription = QStringLiteral("NC: Counties.");
  // Answers the file prompts from a queue and records what was proposed. It is declared before the
  // scope that installs it, so it is still alive when the scope ends.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QByteArray first;
  for (int run = 0; run < 2; ++run) {
    // The records of the previous run are dropped so that the count of two and the positions 0 and
    // 1 below refer to this run alone. The answers are queued in the order they are asked for: the
    // base file first, then the outline.
    prompts.fFileRecords.clear();
    prompts.QueueFile(root.filePath(QStringLiteral("nc%1.vbf").arg(run)));
    prompts.QueueFile(root.filePath(QStringLiteral("nc%1.cbf").arg(run)));
    TBuildReport report;
    const QString saved = ProcessShapefile(s, report);
    ASSERT_EQ(saved, root.filePath(QStringLiteral("nc%1.vbf").arg(run)));
    // The base file is proposed in its own folder below the country's.
    ASSERT_EQ(prompts.fFileRecords.size(), 2u);
    const QString proposed = prompts.fFileRecords[0].fFileName;
    EXPECT_TRUE(IsPathInside(proposed, GetDataFolder(QStringLiteral("Terivane")))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/Tar-Heel/NC - Counties/NC - Counties.vbf")))
        << proposed.toStdString();
    // The outline is proposed beside the base file the user picked, not beside the one that was
    // proposed: after nc0.vbf in the root comes nc0.cbf in the root.
    EXPECT_EQ(prompts.fFileRecords[1].fFileName, root.filePath(QStringLiteral("nc%1.cbf").arg(run)));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (run == 0)
      first = bytes;
    else
      EXPECT_EQ(bytes, first);
  }
  const TBaseGeography header(root.filePath(QStringLiteral("nc0.vbf")));
  EXPECT_EQ(header.Country(), QStringLiteral("Tar/Heel"));
  EXPECT_EQ(header.Description(), QStringLiteral("NC: Counties."));
  EXPECT_EQ(header.ShapeCount(), 100);
  TAlignmentZipcodes back;
  back.LoadBaseFile(header, true);
  EXPECT_EQ(back.Count(), 100);
  // The links are compared with those of a fresh build from the same settings, so they have to
  // survive both saving and loading.
  EXPECT_EQ(NeighbourPairsOf(back), NeighbourPairsOf(*Build(s).fSet));
  // Country.csv is written next to the saved outline, which the queued answers placed in the root.
  EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("Country.csv"))));

  // The independent struct reader sees the same header, codes, names, parts and links.
  const QString json = root.filePath(QStringLiteral("nc0.json"));
  const TPeerResult r = RunPeerPython(kBaseGeographyPeer, {QStringLiteral("read"), root.filePath(QStringLiteral("nc0.vbf")), json});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QFile jf(json);
  ASSERT_TRUE(jf.open(QIODevice::ReadOnly));
  const QJsonObject desc = QJsonDocument::fromJson(jf.readAll()).object();
  EXPECT_EQ(desc[QStringLiteral("header")].toObject()[QStringLiteral("Country")].toString(), QStringLiteral("Tar/Heel"));
  const QJsonArray units = desc[QStringLiteral("units")].toArray();
  ASSERT_EQ(units.size(), back.Count());
  // Units are paired by position, so this also checks that the loader keeps the order of the file.
  // Part and link counts are compared here; the links themselves were compared above.
  for (int i = 0; i < back.Count(); ++i) {
    const TZipcode* zip = back.Zipcode(i);
    const QJsonObject unit = units[i].toObject();
    EXPECT_EQ(unit[QStringLiteral("code")].toString(), zip->ID());
    EXPECT_EQ(unit[QStringLiteral("name")].toString(), zip->Name());
    EXPECT_EQ(unit[QStringLiteral("parts")].toArray().size(), zip->Shape()->Count()) << zip->ID().toStdString();
    EXPECT_EQ(unit[QStringLiteral("links")].toArray().size(), zip->Neighbors().Count()) << zip->ID().toStdString();
  }
  SetDataRoot(before);
}

namespace {

// Does two jobs: it copies the points of one state into a new shapefile for the build to read, and
// prints the polygon that contains each of them. Setting ds to None closes the new file, which
// must happen before it is opened again for reading. A point in no polygon, or exactly on a
// border, which contains() does not count as inside, is reported as null.
const char kHostsPython[] = R"(
import sys, json
from osgeo import ogr
from shapely import wkb
from shapely.strtree import STRtree
polys, points, out = sys.argv[1], sys.argv[2], sys.argv[3]
ids, geoms = [], []
pds = ogr.Open(polys)
for f in pds.GetLayer():
    ids.append(f.GetField('FIPS')); geoms.append(wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())))
tree = STRtree(geoms)
index = {id(g): i for i, g in enumerate(geoms)}
drv = ogr.GetDriverByName('ESRI Shapefile')
sds = ogr.Open(points)
src = sds.GetLayer()
src.SetAttributeFilter("STATE = 'NC'")
ds = drv.CreateDataSource(out)
ds.CopyLayer(src, 'nc_zips')
ds = None
hosts = {}
ods = ogr.Open(out)
for f in ods.GetLayer():
    p = wkb.loads(bytes(f.GetGeometryRef().ExportToWkb()))
    inside = [index[id(h)] for h in tree.query(p) if h.contains(p)]
    hosts[f.GetField('ZIP')] = ids[inside[0]] if inside else None
print(json.dumps(hosts))
)";

}  // namespace

// Builds polygons and points together and checks that each point unit is linked with the polygon
// the script found for it. The script must run before the settings are made, since it creates the
// point file whose .dbf is opened for the field numbers.
TEST(BaseGeography, PointUnitsJoinTheirContainingPolygon)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-centroids-geonames");
  SKIP_WITHOUT_SHARED_DATA("nc-counties");
  QTemporaryDir dir;
  const QString polys = SharedDataPath(QStringLiteral("nc-counties/nc.shp"));
  const QString points = dir.filePath(QStringLiteral("nc_zips.shp"));
  const TPeerResult r = RunPeerPython(
      QLatin1String(kHostsPython), {polys, SharedDataPath(QStringLiteral("us-zip-centroids-geonames/us_zips.shp")), points});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject hosts = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  // Guards against an empty or nearly empty selection, with which the loop below would have little
  // or nothing to check.
  ASSERT_GT(hosts.size(), 500);
  TBaseGeographySettings s = SettingsFor(polys, QStringLiteral("FIPS"), QStringLiteral("NAME"));
  s.fPointFile = points;
  TDBFReader dbf(points.chopped(4) + QStringLiteral(".dbf"));
  s.fPointID = dbf.GetFieldIndex(QStringLiteral("ZIP"));
  s.fPointName = dbf.GetFieldIndex(QStringLiteral("PLACE"));
  const TBuilt b = Build(s);
  int points_ = 0;
  for (const auto& zip : b.fSet->ZipcodeList()) {
    if (!zip->IsPoint())
      continue;
    ++points_;
    ASSERT_TRUE(hosts.contains(zip->ID()));
    // Outside every polygon (a coastal point): the unit nearest by location.
    const TZipcode* expected = nullptr;
    // Null marks a point without a containing polygon. The expected host is then found by trying
    // the polygon units and keeping the smallest squared distance between locations; that orders
    // them just as the distance itself would. Point units are left out, as otherwise the point
    // would be its own nearest unit at distance 0.
    if (hosts[zip->ID()].isNull()) {
      double best = 0;
      for (const auto& other : b.fSet->ZipcodeList()) {
        const double d = other->Location().Distance2(zip->Location());
        if (!other->IsPoint() && (!expected || d < best)) {
          best = d;
          expected = other.get();
        }
      }
    } else {
      expected = b.fSet->Zipcode(hosts[zip->ID()].toString());
    }
    ASSERT_TRUE(expected);
    const QString host = expected->ID();
    EXPECT_TRUE(zip->Neighbors().Contains(expected)) << zip->ID().toStdString() << " in " << host.toStdString();
    // The link has to exist from both ends, or a walk over the neighbours would depend on where it
    // starts.
    EXPECT_TRUE(expected->Neighbors().Contains(zip.get()));
  }
  // Together with the lookup in the loop this shows that no point was lost on the way: the number
  // of point units equals the number of ZIP codes the script saw.
  EXPECT_EQ(points_, hosts.size());
}

namespace {

// A grid of unit squares: the cells of a 3 x 3 block without its middle,
// and one island cell apart.
const char kGridPython[] = R"(
import sys
from osgeo import ogr
out = sys.argv[1]
drv = ogr.GetDriverByName('ESRI Shapefile')
ds = drv.CreateDataSource(out)
layer = ds.CreateLayer('grid', geom_type=ogr.wkbPolygon)
layer.CreateField(ogr.FieldDefn('ID', ogr.OFTString))
cells = [(x, y) for x in range(3) for y in range(3) if (x, y) != (1, 1)] + [(10, 10)]
for k, (x, y) in enumerate(cells):
    ring = ogr.Geometry(ogr.wkbLinearRing)
    for px, py in [(x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y)]:
        ring.AddPoint_2D(-80 + px * 0.5, 35 + py * 0.5)
    g = ogr.Geometry(ogr.wkbPolygon); g.AddGeometry(ring)
    f = ogr.Feature(layer.GetLayerDefn()); f.SetField('ID', 'C%02d' % k); f.SetGeometry(g); layer.CreateFeature(f)
ds = None
)";

// Reads the outline file byte by byte, little-endian: the name's length, then, if it is above 0, a
// character size of 2 and the UTF-16 text, the ring count, and for each ring its point count and
// latitude and longitude pairs. Rings must be closed and no byte may be left over. Direction tells
// holes apart: a clockwise ring adds its area and a counter-clockwise one subtracts it. In the CSV
// a ring is counted by a row with at least five fields.
const char kOutlinePython[] = R"(
import sys, struct, csv, json
from osgeo import ogr, osr
from shapely import wkb
from shapely.ops import unary_union
from shapely.geometry import Polygon
cbf, shp, csvname = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(cbf, 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, data, pos); pos += struct.calcsize('<' + fmt); return v
(n,) = take('i')
name = ''
if n > 0:
    (size,) = take('i'); assert size == 2
    name = data[pos:pos + 2 * n].decode('utf-16-le'); pos += 2 * n
(parts,) = take('i')
rings = []
for _ in range(parts):
    (count,) = take('i')
    pts = [take('dd') for _ in range(count)]
    assert pts[0] == pts[-1]
    rings.append([(lon, lat) for lat, lon in pts])
assert pos == len(data)
src = osr.SpatialReference(); src.ImportFromEPSG(4326); src.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
dst = osr.SpatialReference(); dst.ImportFromEPSG(5070)
tr = osr.CoordinateTransformation(src, dst)
def ea(g):
    o = ogr.CreateGeometryFromWkb(g.wkb); o.Transform(tr); return o.GetArea()
signed = []
for r in rings:
    p = Polygon(r)
    a = p.exterior.is_ccw
    signed.append(-ea(p) if a else ea(p))
holes = sum(1 for s in signed if s < 0)
ds = ogr.Open(shp)
union = unary_union([wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())) for f in ds.GetLayer()])
rows = list(csv.reader(open(csvname)))
print(json.dumps({'name': name, 'rings': parts, 'holes': holes, 'ours': sum(signed), 'theirs': ea(union),
                  'header': rows[0], 'csvrings': sum(1 for r in rows[1:] if len(r) >= 5)}))
)";

// What the outline script reported. fResult is empty when the script failed, so callers look at
// fExitCode before they read values from it; fError then holds the reason.
struct TOutline {
  QJsonObject fResult;
  int fExitCode = -1;
  QString fError;
};

// Builds from the shapefile, saves the outline of the same source as out.cbf and has
// kOutlinePython check it. Country.csv is not named in the save call: SaveCountryOutline writes it
// into the same folder, where the script reads it. The ID field also serves as the name field,
// since names play no part here.
TOutline CheckOutline(const QString& shp, const QString& id, const QString& folder)
{
  const TBaseGeographySettings s = SettingsFor(shp, id, id);
  const TBuilt b = Build(s);
  const std::unique_ptr<TGeoShape> outline = CountryOutlineOf(*b.fSource);
  const QString cbf = folder + QStringLiteral("/out.cbf");
  SaveCountryOutline(cbf, QStringLiteral("Testland"), *outline);
  const TPeerResult r =
      RunPeerPython(QLatin1String(kOutlinePython), {cbf, shp, folder + QStringLiteral("/Country.csv")});
  return {QJsonDocument::fromJson(r.fStdout.toUtf8()).object(), r.fExitCode, r.fStderr};
}

}  // namespace

TEST(CountryOutline, GridRingsHolesAndFiles)
{
  QTemporaryDir dir;
  const QString shp = dir.filePath(QStringLiteral("grid.shp"));
  const TPeerResult made = RunPeerPython(QLatin1String(kGridPython), {shp});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  const TOutline o = CheckOutline(shp, QStringLiteral("ID"), dir.path());
  ASSERT_EQ(o.fExitCode, 0) << o.fError.toStdString();
  EXPECT_EQ(o.fResult["name"].toString(), QStringLiteral("Testland"));
  // The eight cells around the gap merge into one outer ring and one hole, and the island adds a
  // third ring. In cell areas that is 9 - 1 + 1 = 9, equal to the nine cells drawn, which is why
  // the area quotient below is close to 1.
  EXPECT_EQ(o.fResult["rings"].toInt(), 3);
  EXPECT_EQ(o.fResult["holes"].toInt(), 1);
  EXPECT_EQ(o.fResult["csvrings"].toInt(), 3);
  EXPECT_EQ(o.fResult["header"].toArray(),
            (QJsonArray{"Latitude", "Longitude", "Area", "Points", "Hole"}));
  EXPECT_NEAR(o.fResult["ours"].toDouble() / o.fResult["theirs"].toDouble(), 1.0, 1e-6);

  // Both files are written alike: the user's mode, and a second save renames
  // a new file over the old one, leaving nothing beside them.
  const QString csv = dir.filePath(QStringLiteral("Country.csv"));
  // The mode an ordinary new file gets: with a umask of 022 it is 0644. A temporary file that kept
  // a private mode such as 0600 through the rename would fail here.
  const unsigned mode = 0666 & ~UserUmask();
  EXPECT_EQ(FileMode(csv), mode);
  EXPECT_EQ(FileMode(dir.filePath(QStringLiteral("out.cbf"))), mode);
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  QFile old(csv);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray oldBytes = old.readAll();
  // The read above left the position at the end of the file. Without going back, the read after
  // the second save would return nothing.
  ASSERT_TRUE(old.seek(0));
  const TOutline again = CheckOutline(shp, QStringLiteral("ID"), dir.path());
  ASSERT_EQ(again.fExitCode, 0) << again.fError.toStdString();
  // The open file still reads the old text whole: a rename, not a rewrite.
  EXPECT_EQ(old.readAll(), oldBytes);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
  EXPECT_EQ(FileMode(csv), mode);
}

// Holes count as negative in the script's sum, so the areas agree only if the rings run in the
// right direction as well as in the right place.
TEST(CountryOutline, AreaEqualsShapelyUnion)
{
  SKIP_WITHOUT_SHARED_DATA("nc-counties");
  QTemporaryDir dir;
  const TOutline o = CheckOutline(SharedDataPath(QStringLiteral("nc-counties/nc.shp")), QStringLiteral("FIPS"), dir.path());
  ASSERT_EQ(o.fExitCode, 0) << o.fError.toStdString();
  EXPECT_NEAR(o.fResult["ours"].toDouble() / o.fResult["theirs"].toDouble(), 1.0, 1e-6);
}

TEST(World, NaturalEarthWithoutAntarctica)
{
  SKIP_WITHOUT_SHARED_DATA("world-countries-natural-earth");
  const QString shp = SharedDataPath(QStringLiteral("world-countries-natural-earth/naturalearth_lowres.shp"));
  TDBFReader dbf(shp.chopped(4) + QStringLiteral(".dbf"));
  QTemporaryDir root;
  const QString before = DataRoot();
  SetDataRoot(root.path());
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  // The path is made after the root was switched, so it lies in the temporary folder. The same
  // path is queued as the answer and expected as the proposal.
  const QString target = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("World/World.wbf");
  prompts.QueueFile(target);
  ASSERT_TRUE(CreateWorld(shp, dbf.GetFieldIndex(QStringLiteral("name"))));
  ASSERT_EQ(prompts.fFileRecords.size(), 1u);
  EXPECT_EQ(prompts.fFileRecords[0].fFileName, target);
  TWorldLayer world(nullptr);
  world.LoadFromFile(target);
  EXPECT_EQ(world.Count(), 176);
  for (int i = 0; i < world.Count(); ++i)
    EXPECT_NE(world.GetCountry(i).Name(), QStringLiteral("Antarctica"));
  // These colours are read from the layer that was loaded, not from the one that was built.
  EXPECT_EQ(world.BoundaryColor(), RGBColor(105, 90, 70));
  EXPECT_EQ(world.FontColor(), RGBColor(105, 90, 70));
  EXPECT_EQ(world.SeaColor(), TColor(14532517));
  SetDataRoot(before);
}

namespace {

// The world build's geometry as countries were built one point at a time:
// each point's latitude made Mercator and added, Antarctica dropped after
// building, spikes and specks removed.
std::vector<std::unique_ptr<TCountryShape>> PointByPointWorld(const QString& shp, int nameField)
{
  TSHP source;
  source.LoadFromFile(shp, nameField, nameField);
  std::vector<std::unique_ptr<TCountryShape>> countries;
  for (int i = 0; i < source.Count(); ++i) {
    const TSHPShape& s = *source.Shape(i);
    auto country = std::make_unique<TCountryShape>(s.Name());
    for (int p = 0; p < s.Count(); ++p) {
      auto part = std::make_unique<TGeoPart>();
      for (const TSHPPoint& pt : s.Part(p)->Points())
        part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
      country->Shape().Add(std::move(part));
    }
    // A dropped country leaves no gap, so positions in the result match those of the built layer
    // and not those of the source shapes.
    if (country->IsAntartica())
      continue;
    country->Shape().RemoveArtifacts();
    countries.push_back(std::move(country));
  }
  return countries;
}

// Mixes a value into the hash byte by byte, by exclusive or and then a multiplication, as FNV-1a
// does. It works on the bits and not on the number: 0.0 and -0.0 hash differently although they
// compare equal. The memcpy reads those bytes without breaking the aliasing rules.
template <class T> void HashBits(std::uint64_t& h, T v)
{
  unsigned char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  for (unsigned char b : bytes)
    h = (h ^ b) * 0x100000001B3ULL;
}

// Compares two shapes part by part with no tolerance. The counts are asserted before the memory is
// compared, because memcmp takes its size from the built part and would otherwise read past the
// end of a shorter expected one. A failed ASSERT ends only this helper, so the caller goes on to
// the next country.
void ExpectSameParts(const TGeoShape& built, const TGeoShape& want, const QString& name)
{
  ASSERT_EQ(built.Count(), want.Count()) << name.toStdString();
  for (int p = 0; p < want.Count(); ++p) {
    const TGeoPart &a = built.Part(p), &b = want.Part(p);
    SCOPED_TRACE(name.toStdString() + " part " + std::to_string(p));
    ASSERT_EQ(a.PointCount(), b.PointCount());
    ASSERT_EQ(a.Lengths().size(), b.Lengths().size());
    EXPECT_EQ(0, std::memcmp(a.Vertices().data(), b.Vertices().data(), a.Vertices().size_bytes()));
    EXPECT_EQ(0, std::memcmp(a.Lengths().data(), b.Lengths().data(), a.Lengths().size_bytes()));
    std::uint64_t ha = 0, hb = 0;
    // Both parts go through the same loop, so their values are hashed in the same order, without
    // which equal parts would give different hashes. A mismatch does not tell which value differs;
    // the trace above names the country and part.
    for (const auto& [h, q] : {std::pair{&ha, &a}, std::pair{&hb, &b}}) {
      HashBits(*h, q->IsHole());
      for (double v : {q->Area(), q->Perimiter(), q->Box().Minimum().Longitude(), q->Box().Minimum().Latitude(),
                       q->Box().Maximum().Longitude(), q->Box().Maximum().Latitude(), q->Center().Longitude(),
                       q->Center().Latitude()})
        HashBits(*h, v);
    }
    EXPECT_EQ(ha, hb);
  }
}

// The name field belongs to the source because the two files spell it differently, as "name" and
// "NAME".
struct TWorldSource {
  const char* fFile;
  const char* fNameField;
};

class WorldBuild : public ::testing::TestWithParam<TWorldSource> {};

}  // namespace

// The built layer holds every point, segment length, box, area and centre
// of the point-by-point build, and the label places that follow from those.
TEST_P(WorldBuild, SameGeometryAndLabelsAsPointByPoint)
{
  SKIP_WITHOUT_SHARED_DATA("world-countries-natural-earth");
  const QString shp = SharedDataPath(QStringLiteral("world-countries-natural-earth/") + GetParam().fFile);
  TDBFReader dbf(shp.chopped(4) + QStringLiteral(".dbf"));
  const int name = dbf.GetFieldIndex(QString::fromLatin1(GetParam().fNameField));
  const std::unique_ptr<TWorldLayer> layer = BuildWorldLayer(shp, name);
  auto want = PointByPointWorld(shp, name);
  // Asserted and not just expected, because the loop below uses the layer's positions to index
  // want.
  ASSERT_EQ(std::size_t(layer->Count()), want.size());
  for (int i = 0; i < layer->Count(); ++i) {
    const TCountryShape& c = layer->GetCountry(i);
    ExpectSameParts(c.Shape(), want[std::size_t(i)]->Shape(), c.Name());
  }
  // The same countries in the same order take the same label places.
  TWorldLayer placed(nullptr);
  placed.BeginUpdate();
  // This moves the countries out of want and leaves null pointers behind, so the comparison of
  // shapes has to come first.
  for (auto& country : want)
    placed.Add(std::move(country));
  placed.EndUpdate();
  for (int i = 0; i < layer->Count(); ++i) {
    const TCountryShape &c = layer->GetCountry(i), &p = placed.GetCountry(i);
    EXPECT_EQ(c.LabelPoint().Longitude(), p.LabelPoint().Longitude()) << c.Name().toStdString();
    EXPECT_EQ(c.LabelPoint().Latitude(), p.LabelPoint().Latitude()) << c.Name().toStdString();
    EXPECT_EQ(c.AppearAt(), p.AppearAt()) << c.Name().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(NaturalEarth, WorldBuild,
                         ::testing::Values(TWorldSource{"naturalearth_lowres.shp", "name"},
                                           TWorldSource{"countries_50m.shp", "NAME"}));

namespace {

// Cells of one degree: a row of west-state units, a pseudo cell at the
// state line, a pseudo ring around an enclave, and a lone pseudo cell in a
// state of its own. The filter layer holds the three states.
const char kPseudoPython[] = R"(
import sys
from osgeo import ogr
folder = sys.argv[1]
drv = ogr.GetDriverByName('ESRI Shapefile')
def square(x0, y0, x1, y1):
    r = ogr.Geometry(ogr.wkbLinearRing)
    for px, py in [(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]:
        r.AddPoint_2D(px, py)
    return r
def write(name, items):
    ds = drv.CreateDataSource(folder + '/' + name + '.shp')
    layer = ds.CreateLayer(name, geom_type=ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn('ID', ogr.OFTString))
    for key, rings in items:
        g = ogr.Geometry(ogr.wkbPolygon)
        for r in rings: g.AddGeometry(r)
        f = ogr.Feature(layer.GetLayerDefn()); f.SetField('ID', key); f.SetGeometry(g); layer.CreateFeature(f)
    ds = None
cells = []
ids = {(0, 0): '10001', (1, 0): '10002', (2, 0): '100MX', (3, 0): '10003',
       (0, 1): '10004', (1, 1): '10005', (2, 1): '10006', (3, 1): '10007'}
for (x, y), key in ids.items():
    cells.append((key, [square(-90 + x, 30 + y, -89 + x, 31 + y)]))
cells.append(('200MH', [square(-80, 30, -77, 33), square(-79, 31, -78, 32)]))
cells.append(('20001', [square(-79, 31, -78, 32)]))
cells.append(('20002', [square(-77, 30, -76, 33)]))
cells.append(('300MX', [square(-60, 30, -59, 31)]))
write('units', cells)
write('states', [('W', [square(-90, 30, -88, 32)]), ('E', [square(-88, 30, -75, 33)]),
                 ('X', [square(-61, 29, -58, 32)])])
)";

}  // namespace

// Builds the same units twice, first without a filter to get reference areas and then with the
// states as filter, which makes the build hand pseudo units over. The checks follow the area: the
// total must stay the same, and each receiver's gain must equal what the vanished unit had.
TEST(PseudoZips, HandedToNeighboursWithinTheirState)
{
  QTemporaryDir dir;
  const TPeerResult made = RunPeerPython(QLatin1String(kPseudoPython), {dir.path()});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  TSHP states;
  states.LoadFromFile(dir.filePath(QStringLiteral("states.shp")), 0, 0);
  TStaticLayer filter(nullptr);
  for (int i = 0; i < states.Count(); ++i) {
    auto element = std::make_unique<TStaticElement>();
    for (int p = 0; p < states.Shape(i)->Count(); ++p) {
      auto part = std::make_unique<TGeoPart>();
      // The filter's points are given as longitude and Mercator latitude, as in the world layers
      // above, not as the plain degrees of the shapefile.
      for (const TSHPPoint& pt : states.Shape(i)->Part(p)->Points())
        part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
      element->Shape().Add(std::move(part));
    }
    filter.Add(std::move(element));
  }
  TBaseGeographySettings s = SettingsFor(dir.filePath(QStringLiteral("units.shp")), QStringLiteral("ID"),
                                         QStringLiteral("ID"));
  const TBuilt plain = Build(s);
  EXPECT_TRUE(plain.fSet->Zipcode(QStringLiteral("100MX")));
  double areaBefore = 0;
  for (const auto& zip : plain.fSet->ZipcodeList())
    areaBefore += zip->Area();

  // The settings only point to the filter, so it must live until the build below is done. Nothing
  // else in them changes, which puts every difference between the two builds down to the filter.
  s.fFilter = &filter;
  const TBuilt b = Build(s);
  const TAlignmentZipcodes& set = *b.fSet;
  EXPECT_FALSE(set.Zipcode(QStringLiteral("100MX")));
  EXPECT_FALSE(set.Zipcode(QStringLiteral("200MH")));
  double areaAfter = 0;
  for (const auto& zip : set.ZipcodeList())
    areaAfter += zip->Area();
  EXPECT_NEAR(areaAfter / areaBefore, 1.0, 1e-9);
  // The state-line cell went east, never to the west-state unit beside it.
  EXPECT_NEAR(set.Zipcode(QStringLiteral("10002"))->Area(), plain.fSet->Zipcode(QStringLiteral("10002"))->Area(), 1e-9);
  // The cell 100MX spans -88 to -87, in the eastern state, and shares sides with 10002 to the
  // west, 10003 to the east and 10006 above. Only the last two are in its state. Their gains are
  // added up because the test leaves open how the cell is divided between them.
  const double grown = set.Zipcode(QStringLiteral("10003"))->Area() + set.Zipcode(QStringLiteral("10006"))->Area() -
                       plain.fSet->Zipcode(QStringLiteral("10003"))->Area() -
                       plain.fSet->Zipcode(QStringLiteral("10006"))->Area();
  EXPECT_NEAR(grown, plain.fSet->Zipcode(QStringLiteral("100MX"))->Area(), 1e-6);
  // The enclave took the ring around it and now borders the unit beyond.
  const TZipcode* enclave = set.Zipcode(QStringLiteral("20001"));
  EXPECT_NEAR(enclave->Area(), plain.fSet->Zipcode(QStringLiteral("200MH"))->Area() +
                                   plain.fSet->Zipcode(QStringLiteral("20001"))->Area(), 1e-6);
  // Before the hand-over the ring 200MH lay between the two: 20001 ended at -78 and 20002 starts
  // at -77. With the ring added, 20001 reaches -77, so a link must have been made that the plain
  // shapes did not have.
  EXPECT_TRUE(enclave->Neighbors().Contains(set.Zipcode(QStringLiteral("20002"))));
  // The lone cell has no receiver in its state: it stays and is reported.
  ASSERT_TRUE(set.Zipcode(QStringLiteral("300MX")));
  EXPECT_EQ(set.ShapeCount(), set.Count());
  bool reported = false;
  // A reported case begins with the ID of its unit, so a prefix is enough to find it and the rest
  // of the wording may change.
  for (const QString& c : b.fReport.fCases)
    reported |= c.startsWith(QStringLiteral("300MX"));
  EXPECT_TRUE(reported) << b.fReport.fCases.join('\n').toStdString();
}

// The false rows each break one condition: lower case, six characters, four characters, and the
// two letters in the wrong order.
TEST(PseudoZips, OnlyFiveCharacterUpperSuffixes)
{
  const struct {
    const char* fID;
    bool fPseudo;
  } cases[] = {{"123MX", true}, {"123MH", true}, {"123mx", false}, {"1234MX", false}, {"12MX", false},
               {"123XM", false}};
  for (const auto& c : cases)
    EXPECT_EQ(TZipcode(QLatin1String(c.fID), 0, 0).IsPseudoZip(), c.fPseudo) << c.fID;
}

// Each row gives a data type, a delimiter choice and the typed text, then the character count and
// delimiter expected in the header. The delimiter stays a space for types that have none, even
// with a dash chosen. The typed text counts only for dcOther, and then only its first character:
// "#x" gives '#', and an empty text gives a space.
TEST(BuildSettings, HeaderFieldsFollowTheDataType)
{
  const struct {
    TShapeType fType;
    TDelimiterChoice fChoice;
    const char* fText;
    int fCount;
    QChar fDelimiter;
  } cases[] = {
      {stNumeric, dcDash, " ", 5, QLatin1Char(' ')},
      {stFixedString, dcDash, " ", 3, QLatin1Char(' ')},
      {stDelimiter, dcOther, "", 0, QLatin1Char(' ')},
      {stDelimiter, dcOther, "#x", 0, QLatin1Char('#')},
      {stDelimiter, dcBackSlash, "", 0, QLatin1Char('\\')},
      {stDelimiterPlusChar, dcForwardSlash, "", 1, QLatin1Char('/')},
  };
  for (const auto& c : cases) {
    TBaseGeographySettings s;
    s.fDataType = c.fType;
    // Both delimiter settings get the same value, so a row holds whichever of the two its data
    // type reads.
    s.fDelimiter = s.fDelimiter2 = c.fChoice;
    s.fDelimiterText = s.fDelimiterText2 = QLatin1String(c.fText);
    s.fPrefix = QStringLiteral(" $");
    s.fDescription = QStringLiteral("  Zips  ");
    const TGeographyHeader h = BaseGeographyHeader(s);
    EXPECT_EQ(h.CharacterCount(), c.fCount) << int(c.fType);
    EXPECT_EQ(h.Delimiter(), c.fDelimiter) << int(c.fType) << c.fText;
    // The prefix keeps its leading space, while the description set next to it is trimmed.
    EXPECT_EQ(h.CurrencyPrefix(), QStringLiteral(" $"));
    EXPECT_EQ(h.Description(), QStringLiteral("Zips"));
  }
}

TEST(BuildSettings, RandomHexString)
{
  // The text is made of two-digit pairs, so an odd length is rounded down: 7 gives 6 and 1 gives
  // an empty text. Only the first element spells out std::pair, which fixes the element type for
  // the others.
  for (const auto& [length, expected] : {std::pair{18, 18}, {7, 6}, {1, 0}, {0, 0}}) {
    const QString text = RandomHexString(length);
    EXPECT_EQ(text.size(), expected);
    // Steps by whole pairs, since only a pair may not be FF. Two F digits that belong to different
    // pairs, as in 1FF0, are allowed.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
      EXPECT_NE(text.mid(i, 2), QStringLiteral("FF"));
    for (QChar ch : text)
      EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(ch));
  }
}

// The file holds lines and not polygons, so loading has to stop with the shapefile reader's own
// exception type, message and file name. FAIL is reached only when nothing was thrown; an
// exception of another type passes the handler and fails the test as well.
TEST(BuildSettings, ReaderErrorsReachTheCaller)
{
  SKIP_WITHOUT_SHARED_DATA("storms-polylinez");
  TBaseGeographySettings s;
  s.fPolygonFile = SharedDataPath(QStringLiteral("storms-polylinez/storms_xyz.shp"));
  s.fPolygonID = s.fPolygonName = 0;
  try {
    LoadBuildSource(s, {});
    FAIL() << "no error";
  } catch (const EShapefileError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Invalid Shape Type "))) << e.what();
    EXPECT_FALSE(e.FileName().isEmpty());
  }
}

TEST(BuildSettings, SafeComponentsArePlainNames)
{
  // The inputs are names that would change the path or be refused by some file system. In "a\x01z"
  // the escape ends before the z because z is no hex digit; a letter from a to f there would be
  // read as part of the number.
  for (const char* text : {"", ".", "..", "a/b", "a\x01z", "name. .", "C:\\x"})
    EXPECT_TRUE(IsPlainName(SafeFileComponent(QString::fromLatin1(text)))) << text;
  // Each of the 300 letters takes two bytes in UTF-8, 600 in all, well over the 255 bytes that
  // common file systems allow for one name.
  EXPECT_TRUE(IsPlainName(SafeFileComponent(QString(300, QChar(0x00E9)))));
}
