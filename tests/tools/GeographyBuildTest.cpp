// The default geography and the shared files as the install step leaves
// them, read back through the model and checked against the source
// shapefile by GDAL and shapely.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "DissolvePeer.h"
#include "TestSupport.h"
#include "geometry/Dbf.h"
#include "geometry/Shapefile.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/ThematicStyle.h"
#include "map/layers/WorldLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/ColorPalette.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "optimizer/Islands.h"
#include "support/DataRoot.h"
#include "tools/GeographyBuild.h"

namespace {

// The macro must expand to a string literal, since QStringLiteral builds the string at compile
// time; the test binary is therefore tied to the data folder it was compiled with.
const QString kSource = QStringLiteral(TERIVANE_SOURCE_DATA_DIR);
const QString kShapefile = kSource + QStringLiteral("/us-counties-2017/us_counties.shp");
constexpr int kRecords = 3231;  // the shapefile's records; one has no shape

// What one run of the build program left behind. The exit code stays at -1 unless the program
// ended by itself, so a check against 0, 1 or 2 also fails for a program that never started, hung
// or crashed.
struct TRun {
  int fExitCode = -1;
  QString fStdout;
  QString fStderr;
};

// Runs the program to its end and collects its output. An empty xdgDataHome leaves the environment
// as inherited; otherwise the child sees the given folder as its XDG data home while the test
// process keeps its own setting. When the program does not start or finish, fStderr holds the
// reason in place of the program's output, so tests can print it in the same way.
TRun RunGeobuild(const QStringList& args, const QString& xdgDataHome = QString())
{
  QProcess proc;
  if (!xdgDataHome.isEmpty()) {
    // Setting an environment replaces the child's whole environment, so it starts from a copy of
    // the system's and changes one variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome);
    proc.setProcessEnvironment(env);
  }
  proc.start(QStringLiteral(GEOBUILD_EXE), args);
  TRun run;
  // Waits up to 30 seconds for the start and, below, up to five minutes for the end, because one
  // run may build the whole geography.
  if (!proc.waitForStarted(30000)) {
    run.fStderr = QStringLiteral("did not start: ") + proc.errorString();
    return run;
  }
  if (!proc.waitForFinished(300000)) {
    run.fStderr = QStringLiteral("did not finish: ") + proc.errorString();
    proc.kill();
    // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
    // child still runs.
    proc.waitForFinished();
    return run;
  }
  // After a crash exitCode() has no meaning, so a crash is reported as -1.
  run.fExitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  run.fStdout = QString::fromUtf8(proc.readAllStandardOutput());
  run.fStderr = QString::fromUtf8(proc.readAllStandardError());
  return run;
}

// A file that cannot be opened gives an empty array, unlike the 32 bytes of a digest, so comparing
// it with the hash of known bytes fails.
QByteArray FileHash(const QString& fileName)
{
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// One install into a fresh data root, shared by the tests, and the
// geography read back from it.
class TInstalled {
public:
  // Owns the folder that the paths below point into and deletes it when the object is destroyed.
  // It is declared first, so it exists before the constructor body runs the install and goes after
  // the other members.
  QTemporaryDir fRoot;
  TRun fRun;
  QString fGeography, fZoom, fPalettes;
  // Stays null when the install failed or left no geography; Counties() turns that into a test
  // failure.
  std::unique_ptr<TAlignmentZipcodes> fSet;

  TInstalled()
  {
    fRun = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), fRoot.path()});
    const QString us = fRoot.path() + QStringLiteral("/Velnar/Terivane/US/US Counties 2017/");
    fGeography = us + QStringLiteral("US Counties 2017.gbf");
    fZoom = us + QStringLiteral("Zoom.ini");
    fPalettes = fRoot.path() + QStringLiteral("/Velnar/Common/Color Palettes.json");
    // Loads only after a successful run that left the file, so a failed install is reported with
    // the program's own output rather than as a load error.
    if (fRun.fExitCode == 0 && QFileInfo::exists(fGeography)) {
      fSet = std::make_unique<TAlignmentZipcodes>();
      fSet->LoadBaseFile(TBaseGeography(fGeography), true);
    }
  }
};

// The install runs on the first call and is then kept until the process ends, so the slow build is
// paid for once. The tests get it as const and must leave the files in its folder alone, or later
// tests would depend on the order in which they run.
const TInstalled& Installed()
{
  static const TInstalled installed;
  return installed;
}

// Gives the shared geography to the county tests. It returns a reference, so it cannot use ASSERT,
// which needs a void function; it throws instead, and GoogleTest reports the exception as a
// failure of the calling test.
const TAlignmentZipcodes& Counties()
{
  const TInstalled& i = Installed();
  EXPECT_EQ(i.fRun.fExitCode, 0) << i.fRun.fStderr.toStdString();
  if (!i.fSet)
    throw std::runtime_error("the county geography was not installed: " + i.fRun.fStdout.toStdString() +
                             i.fRun.fStderr.toStdString());
  return *i.fSet;
}

}  // namespace

TEST(CountyGeography, HeaderAndUnitsReadBack)
{
  const TAlignmentZipcodes& set = Counties();
  EXPECT_EQ(set.Country(), "US");
  EXPECT_EQ(set.ShapeName(), "County");
  EXPECT_EQ(set.ShapeNamePlural(), "Counties");
  EXPECT_EQ(set.Example(), "01001");
  EXPECT_EQ(set.ShapeType(), stFixedString);
  EXPECT_EQ(set.CharacterCount(), 5);
  EXPECT_TRUE(set.Miles());
  EXPECT_EQ(set.Description(), "US Counties 2017");
  EXPECT_EQ(set.ShapeTypeID(), "USCOUNTY");

  // 3231 records less the one without a shape make 3230 units, the same number the build prints in
  // BuildNamesTheDroppedRecord. The assertion stops the test here, as the lookups and loops below
  // mean little on a wrong set.
  ASSERT_EQ(set.Count(), kRecords - 1);
  EXPECT_EQ(set.Zipcode(QStringLiteral("51610")), nullptr);
  EXPECT_EQ(set.PointZipCount(), 0);
  ASSERT_NE(set.Zipcode(QStringLiteral("01001")), nullptr);
  EXPECT_EQ(set.Zipcode(QStringLiteral("01001"))->Name(), "Autauga");
  ASSERT_NE(set.Zipcode(QStringLiteral("35013")), nullptr);
  // The non-ASCII letter shows that names survive the way from the shapefile's table through the
  // geography file.
  EXPECT_EQ(set.Zipcode(QStringLiteral("35013"))->Name(), QString::fromUtf8("Doña Ana"));
  // File order is code order.
  for (std::int32_t i = 1; i < set.Count(); ++i)
    ASSERT_LT(set.Zipcode(i - 1)->ID(), set.Zipcode(i)->ID());
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    const TZipcode* z = set.Zipcode(i);
    // The assertions on the shape come before its use, because the point test below dereferences
    // it.
    ASSERT_NE(z->Shape(), nullptr) << z->ID().toStdString();
    ASSERT_GT(z->Shape()->Count(), 0) << z->ID().toStdString();
    // The unit's own location must fall inside its outline; a point in a hole or outside the parts
    // would fail here.
    EXPECT_TRUE(z->Shape()->IsPointInShape(z->Location())) << z->ID().toStdString();
  }
  // The Virginia counties that hold an independent city keep it as a hole.
  const TGeoShape& fairfax = *set.Zipcode(QStringLiteral("51059"))->Shape();
  int holes = 0;
  for (int p = 0; p < fairfax.Count(); ++p)
    holes += fairfax.Part(p).IsHole() ? 1 : 0;
  EXPECT_GE(holes, 1);
}

// Shapes that cross the 180 degree line must be kept on one side of it. A source longitude of 172
// east is then held as 172 - 360 = -188, so no vertex is positive and some lie below -180.
TEST(CountyGeography, AlaskaLiesWestOfTheAntimeridian)
{
  const TAlignmentZipcodes& set = Counties();
  int alaskan = 0;
  double west = 0;
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    const TZipcode* z = set.Zipcode(i);
    // The first two digits of a county's ID are its state code, and 02 is Alaska.
    if (!z->ID().startsWith(QLatin1String("02")))
      continue;
    ++alaskan;
    for (int p = 0; p < z->Shape()->Count(); ++p)
      for (const TGeoVertex& v : z->Shape()->Part(p).Vertices()) {
        ASSERT_LT(v.fLongitude, 0) << z->ID().toStdString();
        // Keeps the westernmost longitude of all Alaskan vertices; the checks after the loop want
        // it between -190 and -180.
        west = std::min(west, v.fLongitude);
      }
    EXPECT_LT(z->Shape()->Box().Maximum().Longitude(), 0);
  }
  EXPECT_EQ(alaskan, 29);
  // The Aleutians' western islands now lie beyond -180.
  EXPECT_LT(west, -180);
  EXPECT_GT(west, -190);
  // With vertices left on both sides of the 180 degree line, this box would span almost the whole
  // globe. A width under 25 degrees shows that the county's parts lie together.
  const TGeoBox& aleutians = set.Zipcode(QStringLiteral("02016"))->Shape()->Box();
  EXPECT_LT(aleutians.Maximum().Longitude() - aleutians.Minimum().Longitude(), 25);
}

// Walks every neighbour link from both ends. Symmetry alone would also hold for a set that lacks
// whole pairs, so the total is checked against the source as well.
TEST(CountyGeography, NeighboursAreSymmetricAndComplete)
{
  const TAlignmentZipcodes& set = Counties();
  std::int64_t links = 0;
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    const TZipcode* z = set.Zipcode(i);
    for (std::int32_t n = 0; n < z->Neighbors().Count(); ++n) {
      const TZipcode* other = z->Neighbors()[n]->Zipcode();
      ASSERT_NE(other, z);
      EXPECT_TRUE(other->Neighbors().Contains(z)) << z->ID().toStdString() << " " << other->ID().toStdString();
      // Counts each pair twice, once from either side, so 8940 pairs give 17880 links.
      ++links;
    }
  }
  // The source's neighbouring pairs (edges shared by two records) but
  // Alameda and Stanislaus, which met only along a spike of Stanislaus that
  // the repair removes.
  EXPECT_EQ(links, 2 * 8940);
  const TZipcode* autauga = set.Zipcode(QStringLiteral("01001"));
  QStringList around;
  for (std::int32_t n = 0; n < autauga->Neighbors().Count(); ++n)
    around.append(autauga->Neighbors()[n]->Zipcode()->ID());
  // Sorted so that the check does not depend on the order in which the neighbours are stored.
  around.sort();
  EXPECT_EQ(around.join(','), "01021,01047,01051,01085,01101");
}

// GDAL reads the source; shapely compares each unit's area (even-odd over its
// read-back rings, true latitudes; the source at the reader's seven decimals)
// and the neighbour pairs from shared edges. The units the build reports
// repaired, or giving up area to a repaired neighbour, differ by up to 5e-4
// of their area, and only pairs of them may differ.
TEST(CountyGeography, AgreesWithGdalAndShapely)
{
  const TAlignmentZipcodes& set = Counties();
  QJsonArray units;
  for (std::int32_t i = 0; i < set.Count(); ++i) {
    const TZipcode* z = set.Zipcode(i);
    QJsonArray rings;
    for (int p = 0; p < z->Shape()->Count(); ++p) {
      QJsonArray ring;
      // The model holds latitudes in Mercator form while the source has degrees, so they are
      // turned back before the areas are compared. Longitudes need no change: a shift by 360
      // degrees leaves an area as it is.
      for (const TGeoVertex& v : z->Shape()->Part(p).Vertices())
        ring.append(QJsonArray{v.fLongitude, MercatorToLatitude(v.fLatitude)});
      rings.append(ring);
    }
    QJsonArray links;
    for (std::int32_t n = 0; n < z->Neighbors().Count(); ++n)
      links.append(z->Neighbors()[n]->Zipcode()->ID());
    units.append(QJsonObject{{"id", z->ID()}, {"name", z->Name()}, {"rings", rings}, {"links", links}});
  }
  QTemporaryDir dir;
  const QString dump = dir.filePath("units.json");
  QFile f(dump);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(units).toJson(QJsonDocument::Compact));
  // Closes the file before Python opens it, so that all buffered bytes are on disk.
  f.close();

  // The symmetric difference of a unit's rings yields its even-odd area: a ring inside another
  // cuts a hole, and one inside that hole adds land again. Edges are keyed by their sorted end
  // points, so two counties that run along a border in opposite directions meet in the same entry,
  // and an edge held by exactly two counties makes them neighbours. The tolerance is relative,
  // with a floor of 0.001 square degrees so that tiny units are not held to less than rounding
  // allows.
  const char* script = R"PY(
import json, sys
from functools import reduce
from osgeo import ogr
from shapely import wkb
from shapely.geometry import Polygon
from shapely.ops import transform
import numpy as np

src = ogr.Open(sys.argv[1])
layer = src.GetLayer(0)
source = {}
edges = {}
for feat in layer:
    gid = feat.GetField("GEOID")
    geom = feat.GetGeometryRef()
    if geom is None or geom.IsEmpty():
        source[gid] = None
        continue
    g = wkb.loads(bytes(geom.ExportToWkb()))
    # The shapefile reader keeps seven decimals of a degree.
    rounded = transform(lambda x, y: (np.round(np.asarray(x) * 1e7) / 1e7, np.round(np.asarray(y) * 1e7) / 1e7), g)
    source[gid] = (feat.GetField("NAME"), rounded.area, feat.GetField("STATEFP"))
    polys = [g] if g.geom_type == "Polygon" else list(g.geoms)
    for p in polys:
        for ring in [p.exterior] + list(p.interiors):
            c = list(ring.coords)
            for a, b in zip(c, c[1:]):
                if a != b:
                    edges.setdefault(tuple(sorted((a, b))), set()).add(gid)
pairs = set()
for ids in edges.values():
    if len(ids) == 2:
        pairs.add(tuple(sorted(ids)))

units = json.load(open(sys.argv[2]))
changed = set(sys.argv[3].split(",")) if len(sys.argv) > 3 and sys.argv[3] else set()
errors = []
nulls = sorted(k for k, v in source.items() if v is None)
ids = [u["id"] for u in units]
if sorted(set(source) - set(nulls)) != sorted(ids):
    errors.append("unit codes differ from the source's non-null records")
got_pairs = set()
for u in units:
    name, area, state = source[u["id"]]
    if u["name"] != name:
        errors.append("%s: name %r, source %r" % (u["id"], u["name"], name))
    polys = [Polygon(r) for r in u["rings"]]
    mine = reduce(lambda a, b: a.symmetric_difference(b), polys).area
    if abs(mine - area) > (5e-4 if u["id"] in changed else 1e-9) * max(area, 1e-3):
        errors.append("%s: area %.9f, source %.9f" % (u["id"], mine, area))
    for r in u["rings"]:
        if state == "02" and max(x for x, y in r) >= 0:
            errors.append("%s: a ring east of the antimeridian" % u["id"])
    for l in u["links"]:
        got_pairs.add(tuple(sorted((u["id"], l))))
differ = got_pairs ^ pairs
if any(a not in changed or b not in changed for a, b in differ):
    errors.append("neighbour pairs: %d read back, %d in the source, %d differ" %
                  (len(got_pairs), len(pairs), len(differ)))
print("pairs differing", ",".join("%s-%s" % p for p in sorted(differ)))
print("nulls", ",".join(nulls))
print("pairs", len(pairs))
for e in errors[:20]:
    print("ERROR", e)
sys.exit(1 if errors else 0)
)PY";
  // Collects the IDs of the counties the build reported as changed. A line such as "06077: the
  // area it shared with the repaired 06001 left to it; ..." yields 06077, the text before the
  // first colon. The texts must match the program's messages word for word, or the script would
  // hold these counties to the strict tolerance.
  QStringList changed;
  for (const QString& c : Installed().fRun.fStderr.split(QLatin1Char('\n')))
    if (c.contains(QLatin1String(": an outline that crossed or touched itself repaired; ")) ||
        c.contains(QLatin1String(": the area it shared with the repaired ")))
      changed.append(c.section(QLatin1Char(':'), 0, 0));
  EXPECT_EQ(changed.size(), 26);
  // The IDs travel as one comma-separated argument, which the script splits into the set of units
  // with the wider tolerance.
  const TPeerResult r = RunPeerPython(script, {kShapefile, dump, changed.join(QLatin1Char(','))});
  EXPECT_EQ(r.fExitCode, 0) << r.fStdout.toStdString() << r.fStderr.toStdString();
  EXPECT_TRUE(r.fStdout.contains("nulls 51610\n")) << r.fStdout.toStdString();
  EXPECT_TRUE(r.fStdout.contains("pairs 8941\n")) << r.fStdout.toStdString();
  // The one pair that differs accounts for the 8941 pairs in the source against the 8940 read back
  // in the neighbour test.
  EXPECT_TRUE(r.fStdout.contains("pairs differing 06001-06099\n")) << r.fStdout.toStdString();
}

TEST(CountyGeography, ZoomIniIsUtf16DefaultView)
{
  const TInstalled& i = Installed();
  ASSERT_EQ(i.fRun.fExitCode, 0) << i.fRun.fStderr.toStdString();
  QFile f(i.fZoom);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The length is passed because the mark is compared as two raw bytes, FF FE for little-endian
  // UTF-16.
  EXPECT_TRUE(f.read(2) == QByteArray("\xFF\xFE", 2));
  f.close();
  // Setting optionxform to str keeps the case of the keys, which configparser would otherwise turn
  // to lower case. Printing the sections shows that DefaultZoom is the sole one.
  const char* script = R"PY(
import configparser, sys
ini = configparser.ConfigParser()
ini.optionxform = str
with open(sys.argv[1], encoding="utf-16") as f:
    ini.read_file(f)
z = ini["DefaultZoom"]
print(z["MaxLatitude"], z["MinLatitude"], z["MaxLongitude"], z["MinLongitude"], sorted(ini.sections()))
)PY";
  const TPeerResult r = RunPeerPython(script, {i.fZoom});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "50 24 -66 -125 ['DefaultZoom']");

  // The zoom takes it as the default view of the contiguous states.
  TMapZoom zoom;
  // The file holds plain degrees. After loading, latitudes are in Mercator form and longitudes
  // unchanged, and the box keeps the file's limits although a window size is given.
  zoom.LoadDefault(i.fZoom, QSize(1920, 1080));
  EXPECT_DOUBLE_EQ(zoom.DefaultZoom().Maximum().Latitude(), LatitudeToMercator(50));
  EXPECT_DOUBLE_EQ(zoom.DefaultZoom().Minimum().Latitude(), LatitudeToMercator(24));
  EXPECT_DOUBLE_EQ(zoom.DefaultZoom().Maximum().Longitude(), -66);
  EXPECT_DOUBLE_EQ(zoom.DefaultZoom().Minimum().Longitude(), -125);
}

// Compares the files in the source tree with what the program writes now, byte for byte. Any
// change to the writer or its palettes therefore needs the shipped files written anew, or this
// test fails.
TEST(SharedFiles, ShippedPalettesAreWhatTheWriterWrites)
{
  QTemporaryDir dir;
  const TRun run = RunGeobuild({QStringLiteral("--write-common"), dir.path()});
  ASSERT_EQ(run.fExitCode, 0) << run.fStderr.toStdString();
  const QString written = dir.filePath("Color Palettes.json");
  const QString shipped = kSource + QStringLiteral("/common/Color Palettes.json");
  EXPECT_EQ(FileHash(written), FileHash(shipped)) << "data/common is out of date: run terivane-geobuild --write-common";
  EXPECT_EQ(FileHash(dir.filePath("ColorBrewer.tsf")), FileHash(kSource + QStringLiteral("/common/ColorBrewer.tsf")))
      << "data/common is out of date: run terivane-geobuild --write-common";
  // Only the shared files: the scratch folder of the list stays out of it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            (QStringList{"Color Palettes.json", "ColorBrewer.tsf"}));

  // Reads the file with a parser other than the program's own. The utf-8-sig codec drops the
  // byte-order mark that the JSON parser would reject, and putting the colours into a set finds
  // repeats, since a repeated colour makes the set smaller than the list.
  const char* script = R"PY(
import json, sys
raw = open(sys.argv[1], "rb").read()
assert raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark"
doc = json.loads(raw.decode("utf-8-sig"))
for p in doc["Color Palettes"]:
    cols = [(c["Red"], c["Green"], c["Blue"]) for c in p["Color List"]]
    assert len(set(cols)) == len(cols), p["Name"] + " repeats a colour"
    print(p["Name"], len(cols), "%02x%02x%02x" % cols[0])
)PY";
  const TPeerResult r = RunPeerPython(script, {shipped});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout, "Velnar Pastels 15 fbb4ae\nAccounts 15 e41a1c\nMetro 12 a6cee3\n");
}

TEST(SharedFiles, InstalledPalettesServeTheDefaultNames)
{
  const TInstalled& i = Installed();
  ASSERT_EQ(i.fRun.fExitCode, 0) << i.fRun.fStderr.toStdString();
  ASSERT_TRUE(QFileInfo::exists(i.fPalettes));
  // The data root is a setting of the whole process, so the old value is kept and put back at the
  // end. Only EXPECT checks stand in between: a failing ASSERT would return early and leave later
  // tests with this folder.
  const QString before = DataRoot();
  SetDataRoot(i.fRoot.path());
  for (const char* name : {"Velnar Pastels", "Accounts", "Metro"}) {
    const TColorPaletteList list{QString::fromLatin1(name)};
    // The list holds all three palettes of the file whichever name is asked for; the name only
    // decides which one is current.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Current()->Name(), name);
    EXPECT_TRUE(list.LoadNotes().isEmpty()) << list.LoadNotes().join('\n').toStdString();
  }
  const TColorPaletteList list{QStringLiteral("Accounts")};
  // The same first colour, e41a1c, that the Python script reads from the shipped file, here in
  // upper case.
  EXPECT_EQ(list.Current()->Hex(0), "E41A1C");
  SetDataRoot(before);
}

// Three runs on one root: one beside files the user already has, one with nothing left to do, and
// one after the template was replaced by the user's own deck. The steps build on each other and
// must stay in this order.
TEST(Install, NeverOverwritesAndFillsOnlyWhatIsMissing)
{
  QTemporaryDir root;
  const QString us = root.path() + QStringLiteral("/Velnar/Terivane/US/US Counties 2017/");
  const QString common = root.path() + QStringLiteral("/Velnar/Common/");
  ASSERT_TRUE(QDir().mkpath(us) && QDir().mkpath(common));
  // The user's own palettes and zoom stay as they are.
  const QByteArray ownPalettes = "{\"Color Palettes\": []}";
  const QByteArray ownZoom = "\xFF\xFE[\0D\0]\0";
  for (const auto& [name, bytes] : {std::pair{common + "Color Palettes.json", ownPalettes}, {us + "Zoom.ini", ownZoom}}) {
    // The file is closed at the end of each turn of the loop, so its bytes are on disk before the
    // program runs.
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  const TRun first = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), root.path()});
  ASSERT_EQ(first.fExitCode, 0) << first.fStderr.toStdString();
  // Ten files are new: four in the county folder without Zoom.ini, ColorBrewer.tsf in the common
  // folder, the deck with three name lists, and the help page. A file added to the install changes
  // this number and the folder listings below.
  EXPECT_EQ(first.fStdout.count("Installed "), 10) << first.fStdout.toStdString();
  const QString terivane = root.path() + QStringLiteral("/Velnar/Terivane/");
  const QString deck = terivane + QStringLiteral("Terivane Template.pptx");
  ASSERT_TRUE(QFileInfo::exists(deck));
  const QByteArray deckHash = FileHash(deck);
  const QString geography = us + QStringLiteral("US Counties 2017.gbf");
  EXPECT_TRUE(QFileInfo::exists(geography));
  EXPECT_EQ(FileHash(common + "Color Palettes.json"),
            QCryptographicHash::hash(ownPalettes, QCryptographicHash::Sha256));
  EXPECT_EQ(FileHash(us + "Zoom.ini"), QCryptographicHash::hash(ownZoom, QCryptographicHash::Sha256));

  // A second run changes nothing and leaves no temporary files behind.
  const QByteArray hash = FileHash(geography);
  // The time is taken as well as the hash, because rewriting the file with the same bytes would
  // keep the hash but move the time.
  const QDateTime stamp = QFileInfo(geography).lastModified();
  // Passes the folder in the other accepted form, joined to the switch by an equals sign.
  const TRun second = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root=") + root.path()});
  ASSERT_EQ(second.fExitCode, 0) << second.fStderr.toStdString();
  EXPECT_EQ(second.fStdout, "");
  EXPECT_EQ(FileHash(geography), hash);
  EXPECT_EQ(QFileInfo(geography).lastModified(), stamp);
  // Compares the whole listing, so an unexpected extra file fails the test just as a missing one
  // does.
  EXPECT_EQ(QDir(us).entryList(QDir::Files),
            (QStringList{"Country.csv", "US Counties 2017.cbf", "US Counties 2017.gbf", "US Counties 2017.islands",
                         "Zoom.ini"}));
  EXPECT_EQ(QDir(common).entryList(QDir::Files), (QStringList{"Color Palettes.json", "ColorBrewer.tsf"}));
  EXPECT_EQ(FileHash(deck), deckHash);
  // The anonymizer's name lists beside the deck.
  EXPECT_EQ(QDir(terivane).entryList(QDir::Files),
            (QStringList{"Females.txt", "Males.txt", "Surnames.txt", "Terivane Template.pptx"}));
  EXPECT_EQ(QDir(terivane + "Help").entryList(QDir::Files), QStringList{"index.html"});

  // A folder that holds a deck of the user's own gets no template.
  ASSERT_TRUE(QFile::remove(deck));
  const QByteArray ownDeck = "not ours";
  {
    // The block ends the life of the file object, which writes and closes the deck before the
    // third run looks at the folder.
    QFile f(terivane + "My Deck.pptx");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ownDeck);
  }
  const TRun third = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), root.path()});
  ASSERT_EQ(third.fExitCode, 0) << third.fStderr.toStdString();
  // Empty output means that nothing was installed, although the template deck itself is missing.
  EXPECT_EQ(third.fStdout, "");
  EXPECT_EQ(QDir(terivane).entryList(QDir::Files),
            (QStringList{"Females.txt", "Males.txt", "My Deck.pptx", "Surnames.txt"}));
  EXPECT_EQ(FileHash(terivane + "My Deck.pptx"), QCryptographicHash::hash(ownDeck, QCryptographicHash::Sha256));
}

TEST(Install, DataRootSwitchAndDefaultFolder)
{
  QTemporaryDir xdg, root;
  // With the switch, the XDG folder stays untouched.
  const TRun run = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), root.path()}, xdg.path());
  ASSERT_EQ(run.fExitCode, 0) << run.fStderr.toStdString();
  EXPECT_TRUE(QFileInfo::exists(root.path() + "/Velnar/Terivane/US/US Counties 2017/US Counties 2017.gbf"));
  EXPECT_TRUE(QFileInfo::exists(root.path() + "/Velnar/Common/Color Palettes.json"));
  EXPECT_TRUE(QDir(xdg.path()).isEmpty());

  // Without it, the XDG data folder.
  const TRun byDefault = RunGeobuild({QStringLiteral("--install")}, xdg.path());
  ASSERT_EQ(byDefault.fExitCode, 0) << byDefault.fStderr.toStdString();
  EXPECT_TRUE(QFileInfo::exists(xdg.path() + "/Velnar/Terivane/US/US Counties 2017/Zoom.ini"));
  EXPECT_TRUE(QFileInfo::exists(xdg.path() + "/Velnar/Common/Color Palettes.json"));
}

// Pins the exit codes that scripts can rely on: 1 for a source folder without the shapefile and
// for a switch that lacks its folder, 2 for a call without arguments or with an unknown switch.
TEST(Install, ErrorsNameTheProblem)
{
  QTemporaryDir root, empty;
  const TRun missing = RunGeobuild(
      {QStringLiteral("--install"), QStringLiteral("--data-root"), root.path(), QStringLiteral("--source"), empty.path()});
  EXPECT_EQ(missing.fExitCode, 1);
  EXPECT_TRUE(missing.fStderr.contains("us_counties.shp")) << missing.fStderr.toStdString();
  // The failed run must not leave a geography behind, since a later install would take it for a
  // file that is already there.
  EXPECT_FALSE(QFileInfo::exists(root.path() + "/Velnar/Terivane/US/US Counties 2017/US Counties 2017.gbf"));

  const TRun noFolder = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root")});
  EXPECT_EQ(noFolder.fExitCode, 1);
  EXPECT_TRUE(noFolder.fStderr.contains("--data-root")) << noFolder.fStderr.toStdString();

  EXPECT_EQ(RunGeobuild({}).fExitCode, 2);
  EXPECT_EQ(RunGeobuild({QStringLiteral("--install"), QStringLiteral("--bogus")}).fExitCode, 2);
}

TEST(CountyGeography, BuildNamesTheDroppedRecord)
{
  QTemporaryDir dir;
  // The folder "out" does not exist yet, so the build has to create it.
  const QString file = dir.filePath("out/US Counties 2017.gbf");
  const TRun run = RunGeobuild({QStringLiteral("--build"), file});
  ASSERT_EQ(run.fExitCode, 0) << run.fStderr.toStdString();
  EXPECT_EQ(run.fStdout, "Wrote " + file + ": 3230 units; dropped without a shape: 51610\n");
  // The same bytes as the installed file but for the title's year.
  EXPECT_EQ(QFileInfo(file).size(), QFileInfo(Installed().fGeography).size());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/Zoom.ini")));
}

TEST(SharedFiles, ShippedThematicStylesReadByPythonAndTheStyle)
{
  const QString shipped = kSource + QStringLiteral("/common/ColorBrewer.tsf");
  // Each section is one style whose colours are stored under numbered keys, R0, G0, B0 up to Count
  // - 1. The script prints name, count, first and last colour, so "Blues 5 eff3ff 08519c" is a
  // style of five colours.
  const char* script = R"PY(
import configparser, sys
raw = open(sys.argv[1], "rb").read()
assert raw.startswith(b"\xff\xfe"), "not UTF-16 with a byte-order mark"
ini = configparser.ConfigParser()
ini.optionxform = str
ini.read_string(raw.decode("utf-16"))
for name in ini.sections():
    s = ini[name]
    n = int(s["Count"])
    cols = ["%02x%02x%02x" % (int(s["R%d" % i]), int(s["G%d" % i]), int(s["B%d" % i])) for i in range(n)]
    assert len(set(cols)) == n, name + " repeats a colour"
    print(name, n, cols[0], cols[-1])
)PY";
  const TPeerResult r = RunPeerPython(script, {shipped});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList lines = r.fStdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[0], "Blues 5 eff3ff 08519c");

  // The default style of a new thematic map: category from the file name.
  TThematicStyle style;
  style.LoadFromFile(shipped, QStringLiteral("Blues"));
  EXPECT_EQ(style.Category(), "ColorBrewer");
  ASSERT_EQ(style.Count(), 5);
  // Element 4 is the last of the five, so it must match the 08519c that Python printed for the
  // same style.
  EXPECT_EQ(style.GetElement(4).Color(), RGBColor(0x08, 0x51, 0x9c));
}

// Checks the outline by area and by two points. Borders between counties vanish in the merge
// without changing the area, so the outline must be as large as its counties together; a lost
// county or a gap would make the ratio fall below 1.
TEST(CountyGeography, CountryOutlineCoversEveryCounty)
{
  const TAlignmentZipcodes& set = Counties();
  QString name;
  const auto outline = ReadCountryOutline(Installed().fRoot.path() + QStringLiteral("/Velnar/Terivane/US/US Counties 2017/") +
                                              QLatin1String(kCountyOutlineFile),
                                          &name);
  EXPECT_EQ(name, QStringLiteral("US"));
  double total = 0;
  for (const auto& zip : set.ZipcodeList())
    if (zip->Shape())
      total += zip->Shape()->Area();
  // The dissolve keeps the area (the reader drops only slivers of three points).
  EXPECT_NEAR(outline->Area() / total, 1.0, 1e-6);
  // Cook County's centre lies inside the outline, the Gulf of Mexico outside.
  const TZipcode* cook = nullptr;
  for (const auto& zip : set.ZipcodeList())
    if (zip->ID() == QLatin1String("17031"))
      cook = zip.get();
  ASSERT_TRUE(cook);
  EXPECT_TRUE(outline->IsPointInShape(cook->Location()));
  // The call takes latitude before longitude, with the latitude in Mercator form like the
  // outline's own vertices.
  EXPECT_FALSE(outline->IsPointInShape(LatitudeToMercator(26.0), -90.0));
}

// Builds the same files twice in separate processes. Output that depended on the target folder, or
// on the order of a Qt hash, whose seed differs between processes, would show up here as different
// hashes.
TEST(Install, TwoRootsGetIdenticalFiles)
{
  QTemporaryDir a, b;
  for (const QTemporaryDir* root : {&a, &b}) {
    const TRun run = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), root->path()});
    ASSERT_EQ(run.fExitCode, 0) << run.fStderr.toStdString();
  }
  const QString folder = QStringLiteral("/Velnar/Terivane/US/US Counties 2017/");
  for (const char* name :
       {"US Counties 2017.gbf", "US Counties 2017.cbf", "Country.csv", "Zoom.ini", "US Counties 2017.islands"})
    EXPECT_EQ(FileHash(a.path() + folder + name), FileHash(b.path() + folder + name)) << name;
}

TEST(CountyGeography, IslandsFileNamesTheOutlyingAreasByTheirBoxes)
{
  const TAlignmentZipcodes& counties = Counties();
  const QString fileName = TIslandList::FileName(counties.FileName());
  ASSERT_TRUE(QFileInfo::exists(fileName)) << fileName.toStdString();
  // The county's state code (the first two digits of its ID) decides its
  // area; every other county lies on the mainland.
  const std::map<QString, int> areaOfState = {{"02", 0}, {"15", 1}, {"72", 2}, {"78", 2},
                                              {"66", 3}, {"69", 3}, {"60", 4}};
  // Goes through a full alignment because the islands are loaded against one; it opens the same
  // geography file that Counties() has read.
  TSalesForceAlignment alignment;
  TBaseGeography entry;
  entry.SetFileName(counties.FileName());
  alignment.LoadBaseGeography(entry);
  TIslandList islands;
  islands.Load(alignment);
  QStringList names;
  for (const auto& island : islands)
    names << island->Name() + ": " + IslandStatusName(island->Status());
  EXPECT_EQ(names, (QStringList{"Alaska: isIgnored", "Hawaii: isIgnored", "Puerto Rico and the Virgin Islands: isIgnored",
                                "Guam and the Northern Marianas: isIgnored", "American Samoa: isIgnored"}));
  std::vector<int> units(std::size_t(islands.Count()), 0);
  for (const auto& z : alignment.Zipcode().ZipcodeList()) {
    const auto at = areaOfState.find(z->ID().left(2));
    // A county whose state is not in the map must have index -1, so this also catches a mainland
    // county that an area's box takes in by mistake.
    EXPECT_EQ(z->IslandIndex(), at == areaOfState.end() ? -1 : at->second) << z->ID().toStdString();
    if (z->IslandIndex() >= 0)
      ++units[std::size_t(z->IslandIndex())];
  }
  // Together 123 counties lie in the outlying areas, which leaves 3107 of the 3230 on the
  // mainland.
  EXPECT_EQ(units, (std::vector<int>{29, 5, 81, 5, 3}));
  // Each area's link lies in a mainland county.
  for (const auto& island : islands) {
    ASSERT_EQ(island->Link().size(), 1u) << island->Name().toStdString();
    const TZipcode* z = island->Link().front()->Zipcode();
    ASSERT_NE(z, nullptr) << island->Name().toStdString();
    EXPECT_EQ(z->IslandIndex(), -1) << island->Name().toStdString();
  }
  // The file read by another reader: true latitudes, the Part's members.
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject alaska = QJsonDocument::fromJson(file.readAll()).object()["Islands"].toArray()[0].toObject();
  // QJsonObject returns its keys sorted, so this list is alphabetical whatever the order in the
  // file.
  EXPECT_EQ(alaska.keys(), (QStringList{"Box", "Name", "Possible Links", "Status"}));
  // Corners are stored as longitude, then latitude. The western limit of -188 lies beyond -180, in
  // keeping with the shifted Alaskan outlines.
  EXPECT_EQ(alaska["Box"].toObject()["Minimum"].toArray(), (QJsonArray{-188, 51}));
  EXPECT_EQ(alaska["Box"].toObject()["Maximum"].toArray(), (QJsonArray{-129.5, 72}));
}

// An install must recognise the geography in another folder below the data root and neither build
// a second copy nor create the newer subfolder.
TEST(Install, AnEarlierInstallAnywhereStays)
{
  QTemporaryDir root, staging;
  // The same geography under the older layout, straight in the country folder.
  const QString old = root.path() + QStringLiteral("/Velnar/Terivane/US/");
  ASSERT_TRUE(QDir().mkpath(old));
  const TRun build = RunGeobuild({QStringLiteral("--build"), old + QStringLiteral("US Counties 2017.gbf")});
  ASSERT_EQ(build.fExitCode, 0) << build.fStderr.toStdString();
  const TRun run = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), root.path()});
  ASSERT_EQ(run.fExitCode, 0) << run.fStderr.toStdString();
  EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("US Counties 2017")));
  EXPECT_FALSE(run.fStdout.contains(".gbf")) << run.fStdout.toStdString();

  // An earlier install without its islands file gets it beside it.
  const QString islands = old + QStringLiteral("US Counties 2017.islands");
  // The removal is asserted because it also proves that the build had written an islands file
  // beside the geography.
  ASSERT_TRUE(QFile::remove(islands));
  const TRun again = RunGeobuild({QStringLiteral("--install"), QStringLiteral("--data-root"), root.path()});
  ASSERT_EQ(again.fExitCode, 0) << again.fStderr.toStdString();
  // The exact text shows two things: the missing file goes beside the older geography, and nothing
  // else is installed again.
  EXPECT_EQ(again.fStdout, "Installed " + islands + "\n");
  EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("US Counties 2017")));
}

// First checks that the build reported the known cases, then merges groups of counties around them
// and lets shapely compare each result with the source outlines made valid.
TEST(CountyGeography, InvalidSourceCountiesRepairedAndDissolvedValid)
{
  const TAlignmentZipcodes& set = Counties();
  // The build reports the counties whose source outline crosses itself and
  // those that gave up the area the repair left to them.
  const QStringList cases = Installed().fRun.fStderr.split(QLatin1Char('\n'));
  const auto reported = [&](const QString& start) {
    return std::any_of(cases.begin(), cases.end(), [&](const QString& c) { return c.startsWith(start); });
  };
  for (const char* id : {"06001", "06099", "22067", "51093", "51620"})
    EXPECT_TRUE(reported(QLatin1String(id) + QStringLiteral(": an outline that crossed or touched itself repaired; "
                                                            "area changed by ")))
        << id << "\n" << Installed().fRun.fStderr.toStdString();
  for (const char* id : {"06077", "06085"})
    EXPECT_TRUE(reported(QLatin1String(id) + QStringLiteral(": the area it shared with the repaired 06001 left to it; ")))
        << id;

  // The source as the file holds it, for shapely's make_valid.
  TDBFReader dbf(kShapefile.chopped(4) + QStringLiteral(".dbf"));
  TSHP raw;
  raw.LoadFromFile(kShapefile, dbf.GetFieldIndex(QStringLiteral("GEOID")), dbf.GetFieldIndex(QStringLiteral("NAME")));
  QMap<QString, QJsonArray> cells, source;
  // Stores a county twice under its ID, as the geography holds it and as the raw source has it.
  // Both must be in the same coordinates, so the raw latitudes are projected to Mercator. A county
  // that occurs in several groups is simply stored again with the same rings. The ID must exist in
  // both sets, as neither lookup is checked for null.
  const auto keep = [&](const QString& id) {
    cells[id] = RingsJson(*set.Zipcode(id)->Shape());
    const TSHPShape& s = *raw.Shape(raw.GetIndex(id));
    QJsonArray rings;
    for (int p = 0; p < s.Count(); ++p) {
      QJsonArray ring;
      for (const TSHPPoint& pt : s.Part(p)->Points())
        ring.append(QJsonArray{pt.x(), LatitudeToMercator(pt.y())});
      rings.append(ring);
    }
    source[id] = rings;
  };
  // Single counties test the repair by itself, pairs and larger groups test how the repaired
  // outlines merge with the counties around them. When a group fails, the smaller ones show which
  // county or border is to blame.
  const QStringList groups[] = {{"06001"},
                                {"06099"},
                                {"06077"},
                                {"06085"},
                                {"06001", "06085"},
                                {"06001", "06099"},
                                {"06077", "06085"},
                                {"06099", "06085"},
                                {"06001", "06077", "06085", "06099"},
                                {"06001", "06013", "06075", "06081", "06085"},
                                {"22067", "22073", "22083"},
                                {"22067"},
                                {"22073"},
                                {"51093", "51620"},
                                {"51093"},
                                {"51620"}};
  std::vector<TDissolveGroup> dissolved;
  for (const QStringList& g : groups) {
    TGeoShapeList list;
    for (const QString& id : g) {
      keep(id);
      list.Add(set.Zipcode(id)->Shape());
    }
    // The group is labelled by its IDs, such as "06001+06085", and carries the merged rings next
    // to the list of its members.
    dissolved.push_back({g.join(QLatin1Char('+')), g, RingsJson(*TGeoShape::Merge(list))});
  }
  // The whole of California.
  TGeoShapeList state;
  QStringList california;
  for (std::int32_t i = 0; i < set.Count(); ++i)
    if (set.Zipcode(i)->ID().startsWith(QLatin1String("06"))) {
      california.append(set.Zipcode(i)->ID());
      keep(california.back());
      state.Add(set.Zipcode(i)->Shape());
    }
  dissolved.push_back({QStringLiteral("California"), california, RingsJson(*TGeoShape::Merge(state))});
  QTemporaryDir dir;
  // Against the source made valid cell by cell: where a crossing of the
  // source made two neighbours overlap, the region goes to the repaired
  // county alone (Morehouse, 22067, keeps 0.119 square miles that Ouachita,
  // 22073, also held: 1.9e-4 of Ouachita); groups holding all of them agree
  // to rounding.
  const TPeerResult peer = CheckDissolveWithShapely(cells, dissolved, dir.path(), source, 2e-4);
  EXPECT_EQ(peer.fExitCode, 0) << peer.fStdout.toStdString() << peer.fStderr.toStdString();
}
