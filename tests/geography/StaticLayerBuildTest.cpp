/*
 * Builds map layers from shapefiles, saves them and checks the outcome mostly with Python scripts
 * that share no code with the builder. For the tests on the fixture class, a script first writes a
 * small shapefile to a temporary folder; the test then fills a settings object and hands it to
 * BuildStaticLayer, or to CreateStaticLayer when the save dialog is under test. SaveStaticLayer
 * writes an .sbf layer file and an .ini settings file with the same base name, and the tests read
 * both back through the scripts and through TStaticLayer itself. The last test needs shared county
 * data and compares areas with shapely's union. The prompts and the data root are shared by the
 * whole process, so the tests that replace them do so only for a while.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "geography/StaticLayerBuild.h"
#include "geometry/Dbf.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/StaticLayer.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Squares of one degree named Texas (three, touching), Ohio (two, touching),
// TEXAS, blank names, and "Lakeland": a ring with a large hole (an island
// in it as a record of its own), a small hole, and an island far away.
const char kFixturePython[] = R"(
import sys
from osgeo import ogr
out = sys.argv[1]
drv = ogr.GetDriverByName('ESRI Shapefile')
ds = drv.CreateDataSource(out)
layer = ds.CreateLayer('fixture', geom_type=ogr.wkbPolygon)
layer.CreateField(ogr.FieldDefn('STATE', ogr.OFTString))
def ring(x0, y0, x1, y1):
    r = ogr.Geometry(ogr.wkbLinearRing)
    for px, py in [(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]:
        r.AddPoint_2D(-100 + px, 30 + py)
    return r
def path(*pts):
    r = ogr.Geometry(ogr.wkbLinearRing)
    for px, py in pts + (pts[0],):
        r.AddPoint_2D(-100 + px, 30 + py)
    return r
def add(name, *rings):
    g = ogr.Geometry(ogr.wkbPolygon)
    for r in rings:
        g.AddGeometry(r)
    f = ogr.Feature(layer.GetLayerDefn()); f.SetField('STATE', name); f.SetGeometry(g); layer.CreateFeature(f)
add('Texas', ring(0, 0, 1, 1))
add('Ohio', ring(5, 0, 6, 1))
add('Texas', ring(1, 0, 2, 1))
add('TEXAS', ring(10, 0, 11, 1))
add('', ring(12, 0, 13, 1))
add('   ', ring(14, 0, 15, 1))
add('Texas', path((0, 1), (0, 2), (2, 2), (2, 1), (1, 1)))
add('Ohio', ring(6, 0, 7, 1))
add('Lakeland', ring(20, 0, 22, 2), ring(20.5, 0.5, 21.5, 1.5), ring(21.8, 1.8, 21.81, 1.81))
add('Lakeland', ring(20.9, 0.9, 21.1, 1.1))
add('Lakeland', ring(30, 0, 31, 1))
ds = None
)";

// The shapefile has to exist before this call, because the merge field is looked up in its
// attribute table. The description and the ID carry outer blanks and the ID is in lower case: the
// tests expect "Test States" and "ABC123DEF" back, so trimming and upper-casing are the builder's
// or the writer's work.
TStaticLayerSettings FixtureSettings(const QString& shp)
{
  TStaticLayerSettings s;
  s.fShapefile = shp;
  // Cutting the four characters of ".shp" gives the base name, so fixture.shp leads to
  // fixture.dbf. The settings take the column's index, not its name.
  s.fMergeField = TDBFReader(shp.chopped(4) + QStringLiteral(".dbf")).GetFieldIndex(QStringLiteral("STATE"));
  s.fDescription = QStringLiteral("  Test States ");
  s.fUniqueID = QStringLiteral(" abc123def ");
  // The three bytes differ, so a colour written with its bytes in another order would not compare
  // equal.
  s.fColor = 0x123456;
  s.fWidth = 3;
  s.fAppearsAt = 40;
  s.fFullWidthAt = 350;
  s.fAutoLoad = true;
  s.fZOrder = 7;
  return s;
}

// GoogleTest makes a new object for each test, so each one starts with its own folder and a
// freshly written shapefile, and files saved under the same name in two tests cannot meet.
class StaticLayerBuild : public ::testing::Test {
protected:
  // A fatal failure in here keeps the test body from running, so no test builds a layer from a
  // shapefile that was not written.
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fShp = fDir.filePath(QStringLiteral("fixture.shp"));
    // The script receives the path as its first argument and creates the .dbf along with the .shp.
    // Its closing "ds = None" releases the data source, which is what flushes the records to disk.
    const TPeerResult made = RunPeerPython(QLatin1String(kFixturePython), {fShp});
    ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  }
  // Deletes the folder and its contents when the fixture object is destroyed, so anything saved
  // into it lasts only as long as the test.
  QTemporaryDir fDir;
  QString fShp;
};

// Keeps the order of the elements, so comparing two of these lists checks count, spelling and
// order at once.
QStringList NamesOf(const TStaticLayer& layer)
{
  QStringList names;
  for (int i = 0; i < layer.Count(); ++i)
    names << layer.GetElement(i).Name();
  return names;
}

// Returns a reference into the layer, which must therefore outlive the result; the tests hold the
// layer in a local variable for that reason. The comparison is case-sensitive, so "Texas" does not
// find "TEXAS".
const TStaticElement& Named(const TStaticLayer& layer, const QString& name)
{
  for (int i = 0; i < layer.Count(); ++i)
    if (layer.GetElement(i).Name() == name)
      return layer.GetElement(i);
  // There is no element to refer to when the name is missing. GoogleTest catches the exception and
  // reports the test as failed with this text.
  throw std::runtime_error("no element " + name.toStdString());
}

// Holes are parts of the shape in their own right, so Count() includes them and the number of
// outer rings is Count() less this result.
int HoleCount(const TGeoShape& shape)
{
  int n = 0;
  for (int p = 0; p < shape.Count(); ++p)
    n += shape.Part(p).IsHole() ? 1 : 0;
  return n;
}

}  // namespace

// The eleven records give four elements: the empty name and the one made of blanks yield none, and
// "TEXAS" stays apart from "Texas". The order follows the first record of each name, so Ohio comes
// second although more Texas records follow it.
TEST_F(StaticLayerBuild, GroupsByExactNameInOrderOfFirstAppearance)
{
  const auto layer = BuildStaticLayer(FixtureSettings(fShp));
  EXPECT_EQ(NamesOf(*layer), (QStringList{"Texas", "Ohio", "TEXAS", "Lakeland"}));
  const TGeoShape& texas = Named(*layer, QStringLiteral("Texas")).Shape();
  ASSERT_EQ(texas.Count(), 1);  // shared borders dissolved
  const TGeoShape& ohio = Named(*layer, QStringLiteral("Ohio")).Shape();
  ASSERT_EQ(ohio.Count(), 1);
  // In degrees Texas is a 2 by 2 square and Ohio 2 by 1. On the ground the upper row of Texas,
  // centred on 31.5° north, is narrower by cos 31.5° / cos 30.5°, about 0.99, so the ratio is near
  // 1.99 and the tolerance has to allow for it.
  EXPECT_NEAR(texas.Area() / ohio.Area(), 2.0, 0.03);  // two degrees north of Ohio's
  EXPECT_EQ(Named(*layer, QStringLiteral("TEXAS")).Shape().Count(), 1);
  for (int i = 0; i < layer->Count(); ++i) {
    EXPECT_EQ(layer->GetElement(i).AppearsAt(), 40);
    // Nothing in the settings places a label, and a built element has its label point at 0, 0. The
    // layer file carries the same two zeros.
    EXPECT_EQ(layer->GetElement(i).LabelPoint().Latitude(), 0.0);
    EXPECT_EQ(layer->GetElement(i).LabelPoint().Longitude(), 0.0);
  }
}

// Lakeland has five rings in all: the outer ring, its large and small holes, the island in the
// large hole and the far island. Parts and holes are checked together, since a hole kept in place
// of an island would leave the part count unchanged.
TEST_F(StaticLayerBuild, HoleChoicesAndInnerShapes)
{
  struct TCase {
    const char* fName;
    bool fRemoveHoles;
    // A threshold for holes only: at 5 the hole 0.01 degrees wide goes and the one a degree wide
    // stays, while at 0 both stay. The islands are kept in either case.
    double fMinimum;
    // Drops whatever lies within an outer ring. The holes go too, even with fRemoveHoles off,
    // which is why "inner shapes" expects no holes and the same two parts as "remove and inner".
    bool fInner;
    int fParts;
    int fHoles;
  } cases[] = {
      {"remove holes", true, 0, false, 3, 0},      // ring, lake island, far island
      {"keep holes", false, 0, false, 5, 2},       // and both holes
      {"minimum size 5", false, 5, false, 4, 1},   // the small hole goes
      {"inner shapes", false, 0, true, 2, 0},      // ring and far island only
      {"remove and inner", true, 0, true, 2, 0},
  };
  for (const TCase& c : cases) {
    // Starts again from the fixture's settings, so no choice carries over from the case before.
    TStaticLayerSettings s = FixtureSettings(fShp);
    s.fRemoveHoles = c.fRemoveHoles;
    s.fMinimumHoleSize = c.fMinimum;
    s.fRemoveInnerShapes = c.fInner;
    const auto layer = BuildStaticLayer(s);
    const TGeoShape& lake = Named(*layer, QStringLiteral("Lakeland")).Shape();
    EXPECT_EQ(lake.Count(), c.fParts) << c.fName;
    EXPECT_EQ(HoleCount(lake), c.fHoles) << c.fName;
  }
}

namespace {

// Parses the layer file field by field and prints the fields as JSON.
const char kSbfPython[] = R"(
import sys, struct, json
data = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, data, pos); pos += struct.calcsize('<' + fmt); return v[0] if len(v) == 1 else v
def string():
    global pos
    n = take('i')
    if n == 0:
        return ''
    assert take('i') == 2
    s = data[pos:pos + 2 * n].decode('utf-16-le'); pos += 2 * n
    return s
out = {'format': take('i'), 'name': string(), 'id': string(), 'autoload': take('B'), 'zorder': take('i'),
       'appear': take('i'), 'width': take('i'), 'color': take('i'), 'fullwidth': take('i'), 'halo': take('B'),
       'labels': take('B'), 'hide': take('i'), 'minfont': take('i'), 'opacity': take('i'), 'fontcolor': take('i'),
       'font': string(), 'count': take('i')}
out['element'] = {'format': take('i'), 'name': string(), 'appears': take('i'), 'label': list(take('dd'))}
print(json.dumps(out))
)";

// Prints the settings file's sections as JSON.
const char kIniPython[] = R"(
import sys, json, configparser
c = configparser.ConfigParser()
c.optionxform = str
c.read(sys.argv[1], encoding='utf-16')
print(json.dumps({s: dict(c[s]) for s in c.sections()}))
)";

// Expects the script to print a single JSON object and nothing else. A failed run is recorded with
// EXPECT, because ASSERT cannot be used in a function that returns a value; the caller then gets
// an empty object, whose fields read as 0 or an empty string, so its own checks usually fail as
// well.
QJsonObject StaticPeerJson(const char* script, const QStringList& args)
{
  const TPeerResult r = RunPeerPython(QLatin1String(script), args);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

}  // namespace

// The script unpacks the fields one after the other with fixed widths, so a field that is missing,
// added or of another size shifts all that follow it, and the later comparisons fail too.
TEST_F(StaticLayerBuild, LayerFileAsTheReaderReadsIt)
{
  const QString sbf = fDir.filePath(QStringLiteral("states.sbf"));
  const auto layer = BuildStaticLayer(FixtureSettings(fShp));
  ASSERT_TRUE(SaveStaticLayer(*layer, sbf));
  const QJsonObject f = StaticPeerJson(kSbfPython, {sbf});
  EXPECT_EQ(f["format"].toInt(), 1);
  // The blanks around the description are gone in the file, as are those around the ID, which is
  // also in upper case.
  EXPECT_EQ(f["name"].toString(), QStringLiteral("Test States"));
  EXPECT_EQ(f["id"].toString(), QStringLiteral("ABC123DEF"));
  EXPECT_EQ(f["autoload"].toInt(), 1);
  EXPECT_EQ(f["zorder"].toInt(), 7);
  EXPECT_EQ(f["appear"].toInt(), 40);
  EXPECT_EQ(f["width"].toInt(), 3);
  EXPECT_EQ(f["color"].toInt(), 0x123456);
  EXPECT_EQ(f["fullwidth"].toInt(), 350);
  // FixtureSettings sets neither this nor the values down to the font name, so these lines pin the
  // defaults. Changing a default changes the files written for users who never touched the
  // setting.
  EXPECT_EQ(f["halo"].toInt(), 0);
  EXPECT_EQ(f["labels"].toInt(), 0);
  EXPECT_EQ(f["hide"].toInt(), 500);
  EXPECT_EQ(f["minfont"].toInt(), 10);
  EXPECT_EQ(f["opacity"].toInt(), 200);
  EXPECT_EQ(f["fontcolor"].toInt(), 8421504);
  EXPECT_EQ(f["font"].toString(), QStringLiteral("Impact"));
  EXPECT_EQ(f["count"].toInt(), 4);
  // The script reads just the first element, and that only as far as its label point; the geometry
  // behind it is left to the check below.
  const QJsonObject e = f["element"].toObject();
  EXPECT_EQ(e["format"].toInt(), 1);
  EXPECT_EQ(e["name"].toString(), QStringLiteral("Texas"));
  EXPECT_EQ(e["appears"].toInt(), 40);
  EXPECT_EQ(e["label"].toArray(), (QJsonArray{0.0, 0.0}));

  // The reader takes every byte.
  ReadLayerStream(sbf, [&](TBinaryReader& stream) {
    TStaticLayer read(nullptr);
    read.Get(stream);
    EXPECT_EQ(NamesOf(read), NamesOf(*layer));
    // Covers what the script skips: the shapes of all four elements. If writer and reader
    // disagreed on the length of any of them, bytes would be left over or the read would run past
    // the end.
    EXPECT_TRUE(stream.AtEnd());
  });
}

// Saves twice under one name. Between the two saves a foreign key is added to the settings file,
// and the second save uses another ID and colour, so the test shows which values a rebuild
// replaces and which it leaves.
TEST_F(StaticLayerBuild, SettingsFileKeepsItsIDAndOtherKeys)
{
  const QString sbf = fDir.filePath(QStringLiteral("states.sbf"));
  const QString ini = fDir.filePath(QStringLiteral("states.ini"));
  TStaticLayerSettings s = FixtureSettings(fShp);
  ASSERT_TRUE(SaveStaticLayer(*BuildStaticLayer(s), sbf));
  {
    const QJsonObject i = StaticPeerJson(kIniPython, {ini});
    const QJsonObject g = i["General"].toObject();
    EXPECT_EQ(g["UniqueID"].toString(), QStringLiteral("ABC123DEF"));
    EXPECT_EQ(g["Description"].toString(), QStringLiteral("Test States"));
    EXPECT_EQ(g["Auto Load"].toString(), QStringLiteral("1"));
    EXPECT_EQ(g["ZOrder"].toString(), QStringLiteral("7"));
    EXPECT_EQ(g["Appears At"].toString(), QStringLiteral("40"));
    // Compares the whole section, so an extra key fails as well as a wrong value. The General
    // section above is checked key by key. The values are strings, since an .ini file has no
    // types.
    EXPECT_EQ(i["Boundary"].toObject(), (QJsonObject{{"Width", "3"},
                                                     {"Color", QString::number(0x123456)},
                                                     {"Show Full Width", "350"},
                                                     {"Show Halo", "0"}}));
    EXPECT_EQ(i["Labels"].toObject(), (QJsonObject{{"Visible", "0"},
                                                   {"Hide Labels At", "500"},
                                                   {"Minimum Font Size", "10"},
                                                   {"Opacity", "200"},
                                                   {"Font Color", "8421504"},
                                                   {"Font Name", "Impact"}}));
  }
  QFile raw(ini);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  // FF FE is the byte order mark of little-endian UTF-16. Python's utf-16 codec, used by the
  // script above, takes the byte order from it. The explicit length keeps the comparison to
  // exactly these two bytes.
  EXPECT_TRUE(raw.read(2) == QByteArray("\xFF\xFE", 2));
  raw.close();

  // A rebuild under the same name keeps the old ID and a key of another owner.
  TIniFile other(ini);
  other.WriteString(QStringLiteral("Custom"), QStringLiteral("Note"), QStringLiteral("kept"));
  // The foreign key has to be in the file on disk before the next save, which is expected to carry
  // it over.
  other.UpdateFile();
  s.fUniqueID = QStringLiteral("fedcba");
  s.fColor = 0xFF;
  ASSERT_TRUE(SaveStaticLayer(*BuildStaticLayer(s), sbf));
  const QJsonObject i = StaticPeerJson(kIniPython, {ini});
  EXPECT_EQ(i["General"].toObject()["UniqueID"].toString(), QStringLiteral("ABC123DEF"));
  EXPECT_EQ(i["Boundary"].toObject()["Color"].toString(), QStringLiteral("255"));
  EXPECT_EQ(i["Custom"].toObject()["Note"].toString(), QStringLiteral("kept"));
  // After the rebuild the two files differ: the layer file holds the new ID and the settings file
  // the first one.
  EXPECT_EQ(StaticPeerJson(kSbfPython, {sbf})["id"].toString(), QStringLiteral("FEDCBA"));
  TStaticLayer loaded(nullptr);
  loaded.LoadFromFile(sbf);
  // Loading settles the difference in favour of the settings file, so a layer keeps its identity
  // when it is rebuilt under the same name. The colour is the new one in both files and does not
  // show which of them it came from.
  EXPECT_EQ(loaded.UniqueID(), QStringLiteral("ABC123DEF"));
  EXPECT_EQ(loaded.Color(), TColor(0xFF));
}

// The settings file's place is taken by a folder that is not empty, so a plain file cannot simply
// be written there. The layer file must be written all the same.
TEST_F(StaticLayerBuild, FailedSettingsWriteKeepsTheLayerAndWarnsOnce)
{
  const QString sbf = fDir.filePath(QStringLiteral("states.sbf"));
  // A folder where the settings file would go is reported and kept beside
  // the new file.
  ASSERT_TRUE(QDir(fDir.path()).mkpath(QStringLiteral("states.ini/x")));
  TScriptedPrompts prompts;
  // Declared after the prompts object and so destroyed before it; the scope never outlasts the
  // object it points to.
  TPromptsScope scope(&prompts);
  // The result speaks for the layer file: it is true although the settings file met an obstacle,
  // which the user learns of through the prompts.
  EXPECT_TRUE(SaveStaticLayer(*BuildStaticLayer(FixtureSettings(fShp)), sbf));
  EXPECT_TRUE(QFileInfo(sbf).isFile());
  // Finding the subfolder x under the new name shows that the old folder was moved with its
  // contents, not replaced by an empty one.
  EXPECT_TRUE(QFileInfo(fDir.filePath(QStringLiteral("states.ini.damaged/x"))).isDir());
  // Fatal, because the lines below index both records.
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(fDir.filePath(QStringLiteral("states.ini"))));
  EXPECT_TRUE(prompts.fRecords[1].fText.contains(fDir.filePath(QStringLiteral("states.ini.damaged"))));
}

TEST_F(StaticLayerBuild, SaveDialogInTheDataFolderAndCancelWritesNothing)
{
  // The data root is shared by the whole process, so the old value is kept to be put back at the
  // end of the test.
  const QString before = DataRoot();
  SetDataRoot(fDir.path());
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TStaticLayerSettings s = FixtureSettings(fShp);
  // A colon is not allowed in Windows file names. The dialog proposes "US - States.sbf" instead,
  // while the layer's own name keeps the colon, as the reload below shows.
  s.fDescription = QStringLiteral("US: States");
  // No file has been queued yet, so the scripted dialog answers as if the user had cancelled, and
  // the call reports false.
  EXPECT_FALSE(CreateStaticLayer(s));
  ASSERT_EQ(prompts.fFileRecords.size(), 1u);
  const auto& r = prompts.fFileRecords[0];
  EXPECT_EQ(r.fTitle, QStringLiteral("Save Static Layer to Disk"));
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, QStringLiteral("Terivane Static Layer"));
  EXPECT_EQ(r.fTypes[0].fMask, QStringLiteral("*.sbf"));
  EXPECT_EQ(r.fDefaultExtension, QStringLiteral(".sbf"));
  EXPECT_EQ(r.fFileName, GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("US - States.sbf"));
  // Looks for both kinds of file, since a save normally leaves an .ini beside the .sbf.
  EXPECT_TRUE(QDir(GetDataFolder(QStringLiteral("Terivane"))).entryList({"*.sbf", "*.ini"}, QDir::Files).isEmpty());

  const QString target = fDir.filePath(QStringLiteral("chosen.sbf"));
  // Supplies the answer for the next file dialog. The chosen path lies outside the proposed
  // folder, so the layer must follow the answer and not the proposal.
  prompts.QueueFile(target);
  EXPECT_TRUE(CreateStaticLayer(s));
  TStaticLayer loaded(nullptr);
  loaded.LoadFromFile(target);
  EXPECT_EQ(loaded.Count(), 4);
  EXPECT_EQ(loaded.Name(), QStringLiteral("US: States"));
  SetDataRoot(before);
}

namespace {

// Per merge value of the counties: the area of shapely's union of its
// counties and of ours, both in an equal-area projection; and of the state
// of the states file with that code.
const char kUnionPython[] = R"(
import sys, json
from osgeo import ogr, osr
from shapely import wkb
from shapely.ops import unary_union
from shapely.geometry import Polygon
counties, states, ours = sys.argv[1], sys.argv[2], json.load(open(sys.argv[3]))
src = osr.SpatialReference(); src.ImportFromEPSG(4326); src.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
dst = osr.SpatialReference(); dst.ImportFromEPSG(6933)
tr = osr.CoordinateTransformation(src, dst)
def ea(g):
    o = ogr.CreateGeometryFromWkb(g.wkb); o.Transform(tr); return o.GetArea()
groups = {}
cds = ogr.Open(counties)
for f in cds.GetLayer():
    if f.GetGeometryRef() is None:
        continue
    g = wkb.loads(bytes(f.GetGeometryRef().ExportToWkb()))
    groups.setdefault(f.GetField('STATEFP'), []).append(g if g.is_valid else g.buffer(0))
stateArea = {}
sds = ogr.Open(states)
for f in sds.GetLayer():
    if f.GetGeometryRef() is None:
        continue
    stateArea[f.GetField('STATEFP')] = ea(wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())))
out = {}
for name, rings in ours.items():
    mine = sum((-1 if hole else 1) * ea(Polygon(pts)) for hole, pts in rings)
    out[name] = {'ours': mine, 'union': ea(unary_union(groups[name])), 'state': stateArea.get(name, 0)}
print(json.dumps(out))
)";

}  // namespace

// Merges the counties by state code and compares each result with two references: the union of the
// same counties, which must agree almost exactly, and the outline in a separate states file, which
// can agree only roughly.
TEST(StaticLayerBuildCounties, StatesFromCountiesEqualTheUnionOfTheirCounties)
{
  SKIP_WITHOUT_SHARED_DATA("us-counties-2017");
  QTemporaryDir dir;
  const QString shp = SharedDataPath(QStringLiteral("us-counties-2017/us_counties.shp"));
  TStaticLayerSettings s;
  s.fShapefile = shp;
  s.fMergeField = TDBFReader(shp.chopped(4) + QStringLiteral(".dbf")).GetFieldIndex(QStringLiteral("STATEFP"));
  s.fDescription = QStringLiteral("US States");
  s.fUniqueID = QStringLiteral("20AC490FFF07109DD3DDEC48");
  // Shapely's union keeps its holes, so ours must keep them too; a filled hole would add its area
  // and break the comparison.
  s.fRemoveHoles = false;
  const QString sbf = dir.filePath(QStringLiteral("US States.sbf"));
  ASSERT_TRUE(SaveStaticLayer(*BuildStaticLayer(s), sbf));
  TStaticLayer layer(nullptr);
  // The areas come from the layer read back from disk, so any loss of precision in the file format
  // counts against the tolerance too.
  layer.LoadFromFile(sbf);
  ASSERT_EQ(layer.Count(), 56);

  QJsonObject rings;
  for (int i = 0; i < layer.Count(); ++i) {
    const TStaticElement& e = layer.GetElement(i);
    QJsonArray parts;
    for (int p = 0; p < e.Shape().Count(); ++p) {
      const TGeoPart& part = e.Shape().Part(p);
      QJsonArray points;
      // The vertex's fLatitude holds the Mercator ordinate, not degrees. It is turned back into a
      // latitude because the script treats the points as longitude and latitude before projecting
      // them to equal area.
      for (const TGeoVertex& v : part.Vertices())
        points.append(QJsonArray{v.fLongitude, MercatorToLatitude(v.fLatitude)});
      // The hole flag goes first: the script adds the area of each outer ring and subtracts that
      // of each hole, whatever the direction of the points.
      parts.append(QJsonArray{part.IsHole(), points});
    }
    rings[e.Name()] = parts;
  }
  const QString json = dir.filePath(QStringLiteral("rings.json"));
  QFile f(json);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(rings).toJson(QJsonDocument::Compact));
  // Closing flushes the buffer; the script opens the file by its path and must find it complete.
  f.close();
  const TPeerResult r = RunPeerPython(
      QLatin1String(kUnionPython), {shp, SharedDataPath(QStringLiteral("us-states-2017/us_states.shp")), json}, 600000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject areas = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  ASSERT_EQ(areas.size(), 56);
  int states = 0;
  for (auto it = areas.begin(); it != areas.end(); ++it) {
    const QJsonObject a = it.value().toObject();
    // Both areas derive from the same county outlines, so one part in a million is enough for
    // rounding. The ratio makes the limit relative, equally strict for small and large states.
    EXPECT_NEAR(a["ours"].toDouble() / a["union"].toDouble(), 1.0, 1e-6) << it.key().toStdString();
    // The 50 states and DC (codes up to 56).
    if (it.key().toInt() <= 56) {
      ++states;
      // The two files were simplified apart: the District of Columbia (11),
      // 160 km², differs by 1.2 % between its county and its state outline.
      const double tolerance = it.key() == QLatin1String("11") ? 0.02 : 0.01;
      // The script reports area 0 for a code that the states file lacks, which makes the ratio
      // infinite and fails the check.
      EXPECT_NEAR(a["ours"].toDouble() / a["state"].toDouble(), 1.0, tolerance) << it.key().toStdString();
    }
  }
  // The codes up to 56 have gaps, so they stand for 51 areas, not 56. The count shows that the
  // looser comparison ran for every one of them.
  EXPECT_EQ(states, 51);
}
