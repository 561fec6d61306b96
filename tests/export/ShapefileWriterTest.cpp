/*
 * Writes export features to shapefile sets and checks the result from several sides: field naming,
 * what stays on disk after a failed write, agreement with independent readers, column typing,
 * non-empty attribute names and byte-for-byte stability. Small tests build features by hand; the
 * county tests load a shared geography into an alignment, collect features from it and write
 * those. WriteCollection returns an error text, so an empty string is success throughout. Files
 * are judged by reading them back, as raw bytes or in Python, and the expectations rely on records
 * keeping the order of the features in the collection.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <cmath>
#include <QFile>
#include <QTemporaryDir>

#include "CountyFixture.h"
#include "ShapefilePeer.h"
#include "TestSupport.h"
#include "export/FeatureCollector.h"
#include "export/GeoJSONWriter.h"
#include "export/KMLWriter.h"
#include "export/ShapefileWriter.h"
#include "export/TopoJSONWriter.h"
#include "model/AccountSet.h"
#include "model/Segment.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"

namespace {

QByteArray ReadAll(const QString& fileName)
{
  // A file that cannot be opened gives an empty array, just like an empty file, so a missing
  // member shows only as emptiness.
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ShapefileWriter, UniqueFieldNamesNumberTheTenCharacterPrefix)
{
  // Each call adds its result to used, so what a name becomes depends on the calls before it.
  QStringList used;
  std::vector<QString> names;
  for (int i = 0; i < 11; ++i)
    names.push_back(TShapefileWriter::UniqueFieldName("Population", used));
  EXPECT_EQ(names[0], "Population");
  EXPECT_EQ(names[1], "Populatio1");
  EXPECT_EQ(names[9], "Populatio9");
  // Two digits leave room for eight letters: Population is cut to Populati before 10 is added, so
  // the name stays within ten characters.
  EXPECT_EQ(names[10], "Populati10");
  QStringList other;
  EXPECT_EQ(TShapefileWriter::UniqueFieldName("Population 2020", other), "Population");
  EXPECT_EQ(TShapefileWriter::UniqueFieldName("Population 2021", other), "Populatio1");
  EXPECT_EQ(TShapefileWriter::UniqueFieldName("sales", other), "sales");
  // The clash is found without regard to case, but the returned name keeps its own spelling; being
  // short, SALES needs no cut before the 1.
  EXPECT_EQ(TShapefileWriter::UniqueFieldName("SALES", other), "SALES1");
}

TEST(ShapefileWriter, EmptyCollectionWritesNothing)
{
  QTemporaryDir dir;
  TExportFeatureCollection empty(eetTerritory);
  EXPECT_TRUE(TShapefileWriter(nullptr).WriteCollection(dir.filePath("x.shp"), empty).isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A member file that fails its writes.
class TFailingFile : public QSaveFile {
public:
  using QSaveFile::QSaveFile;

protected:
  // Opening still works, so the failure appears only when data is written. QIODevice takes -1 as a
  // failed write, and the text set here is what the test looks for in the writer's message.
  qint64 writeData(const char*, qint64) override
  {
    setErrorString("disk full");
    return -1;
  }
};

// Fails at the member of the given number (counted from 1).
class TFailingWriter : public TShapefileWriter {
public:
  TFailingWriter(int failAt) : TShapefileWriter(nullptr), fFailAt(failAt) {}
  QStringList fOpened;

protected:
  std::unique_ptr<QSaveFile> OpenMember(const QString& fileName) override
  {
    // Recorded before the choice below, so the list's size is the number of the member being
    // opened and the failing member is listed too. With fFailAt 3, the third call sees size 3 and
    // gets the failing file.
    fOpened << QFileInfo(fileName).fileName();
    if (fOpened.size() == fFailAt)
      return std::make_unique<TFailingFile>(fileName);
    return TShapefileWriter::OpenMember(fileName);
  }

private:
  int fFailAt;
};

// Builds a one-degree square as a closed ring: five points, the last equal to the first. From west
// 0 it runs (0,0), (0,1), (1,1), (1,0), (0,0), which is clockwise, the direction the peer script
// expects of a first ring. The caller owns the feature.
std::unique_ptr<TExportFeature> SquareFeature(const QString& id, double west)
{
  auto f = std::make_unique<TExportFeature>(eetTerritory);
  f->SetID(id);
  f->SetName(id);
  TExportRing& r = f->AddPolygon().OuterRing();
  for (const auto& [x, y] : {std::pair{west, 0.0}, {west, 1.0}, {west + 1, 1.0}, {west + 1, 0.0}, {west, 0.0}})
    r.AddPoint(x, y);
  f->AddProperty("ID", id);
  return f;
}

TEST(ShapefileWriter, AFailedSetLeavesTheOldFilesAsTheyWere)
{
  QTemporaryDir dir;
  const QString base = dir.filePath("set");
  TExportFeatureCollection old(eetTerritory);
  old.Add(SquareFeature("old", 0));
  ASSERT_TRUE(TShapefileWriter(nullptr).WriteCollection(base + ".shp", old).isEmpty());
  const QStringList members{".shp", ".shx", ".dbf", ".prj", ".cpg"};
  std::vector<QByteArray> before;
  for (const QString& m : members)
    before.push_back(ReadAll(base + m));

  TExportFeatureCollection fresh(eetTerritory);
  // Two records at other longitudes make the geometry, index and table bytes differ from the old
  // set, so a member replaced too early would show below.
  fresh.Add(SquareFeature("new one", 5));
  fresh.Add(SquareFeature("new two", 7));
  // The third member is .dbf, so .shp and .shx have already been opened as working files when the
  // failure comes, and they must be dropped uncommitted.
  TFailingWriter writer(3);
  const QString error = writer.WriteCollection(base + ".shp", fresh);
  EXPECT_TRUE(error.startsWith("Error saving shapefile: ")) << error.toStdString();
  EXPECT_TRUE(error.contains("set.dbf") && error.contains("disk full")) << error.toStdString();
  EXPECT_EQ(writer.fOpened, (QStringList{"set.shp", "set.shx", "set.dbf"}));
  for (qsizetype i = 0; i < members.size(); ++i)
    EXPECT_EQ(ReadAll(base + members[i]), before[std::size_t(i)]) << members[i].toStdString();
  // Counts leftovers: a temporary file of a QSaveFile that was not cleaned up would make this more
  // than five.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5);

  // The same set written whole replaces all five.
  EXPECT_TRUE(TShapefileWriter(nullptr).WriteCollection(base + ".shp", fresh).isEmpty());
  EXPECT_NE(ReadAll(base + ".shp"), before[0]);
  EXPECT_NE(ReadAll(base + ".dbf"), before[2]);
}

// An alignment on the shipped counties: territories of five counties, with
// districts, regions, representatives, accounts, data fields whose names
// clash and values that do not fit the classic numeric field.
class ShapefileCounties : public TCountyGeographySuite {
protected:
  void SetUp() override
  {
    SKIP_WITHOUT_SHARED_DATA(kSources[0].fShapefile);
    TBaseGeography entry;
    entry.SetFileName(GeographyFile());
    fAlignment.LoadBaseGeography(entry);
    FillCountyExportAlignment(fAlignment);
  }

  // Gives one area per shape, in the order of the shapes, with holes subtracted: an outer part of
  // 10 and a hole of 2 give 8. The sum relies on Area() being positive for holes too.
  static std::vector<double> Areas(const std::vector<TGeoShape*>& shapes)
  {
    std::vector<double> out;
    for (const TGeoShape* s : shapes) {
      double area = 0;
      for (int i = 0; i < s->Count(); ++i)
        area += s->Part(i).IsHole() ? -s->Part(i).Area() : s->Part(i).Area();
      out.push_back(area);
    }
    return out;
  }

  // Keeps the collection's order within the chosen kind, because the peer matches features to
  // records by position. The pointers are borrowed, so the features must outlive the result.
  static std::vector<const TExportFeature*> Features(const TExportFeatureCollection& c, bool points)
  {
    std::vector<const TExportFeature*> out;
    for (const TExportFeature* f : c.Features())
      if ((f->GeometryType() == egtPoint) == points)
        out.push_back(f);
    return out;
  }

  TSalesForceAlignment fAlignment;
};

TEST_F(ShapefileCounties, SetsOfEveryLevelAndEncodingReadBackThroughIndependentReaders)
{
  TExportFeatureCollector collector(fAlignment);
  const auto territories = collector.CollectTerritories(fAlignment.Territory().List());
  const auto districts = collector.CollectDistricts(fAlignment.District().List());
  std::vector<TRegion*> regions;
  for (int r = 0; r < fAlignment.Region().Count(); ++r)
    regions.push_back(fAlignment.Region().Region(r));
  const auto regionFeatures = collector.CollectRegions(regions);
  std::vector<TAccount*> accounts;
  for (const auto& a : fAlignment.Account().AccountList())
    accounts.push_back(a.get());
  const auto accountFeatures = collector.CollectAccounts(accounts);
  // Equal counts matter beyond the number itself: areas are paired with features by index, so a
  // skipped territory would shift the pairs.
  ASSERT_EQ(territories->Count(), fAlignment.Territory().Count());
  ASSERT_EQ(districts->Count(), fAlignment.District().Count());
  ASSERT_EQ(regionFeatures->Count(), 2);
  // The first territory lacks the representative's columns.
  ASSERT_NE(territories->Features()[0]->Properties().size(), territories->Features()[1]->Properties().size());

  // Territories and accounts in one collection: two sets.
  TExportFeatureCollection mixed(eetTerritory, false);
  for (TExportFeature* f : territories->Features())
    mixed.Share(*f);
  for (TExportFeature* f : accountFeatures->Features())
    mixed.Share(*f);

  std::vector<TGeoShape*> territoryShapes, districtShapes, regionShapes;
  for (TTerritory* t : fAlignment.Territory().List())
    territoryShapes.push_back(t->Shape());
  for (TDistrict* d : fAlignment.District().List())
    districtShapes.push_back(d->Shape());
  for (TRegion* r : regions)
    regionShapes.push_back(r->Shape());

  QJsonArray sets;
  const QDate today = QDate::currentDate();
  // The text serves three times: as folder name, as the expected .cpg content and as the key of
  // the script's codec table, so it must match CODECS there.
  const std::pair<TDBFEncoding, const char*> encodings[] = {
      {dbeUTF8, "UTF-8"}, {dbeISO8859_1, "ISO-8859-1"}, {dbeASCII, "ASCII"}};
  for (const auto& [encoding, name] : encodings) {
    const QString folder = sDir->filePath(name);
    ASSERT_TRUE(QDir().mkpath(folder));
    TShapefileWriter writer(nullptr);
    writer.SetEncoding(encoding);
    int reports = 0;
    writer.SetOnProgress([&](const void*, const QString& caption, double fraction) {
      EXPECT_TRUE(caption.startsWith("Writing ")) << caption.toStdString();
      EXPECT_TRUE(fraction >= 0 && fraction < 1);
      ++reports;
    });
    const auto add = [&](const QString& base, int type, const QJsonArray& features) {
      sets.append(QJsonObject{{"base", folder + "/" + base}, {"type", type}, {"encoding", name}, {"features", features}});
    };
    const std::pair<const char*, const TExportFeatureCollection*> levels[] = {
        {"territories", territories.get()}, {"districts", districts.get()}, {"regions", regionFeatures.get()}};
    const std::vector<TGeoShape*>* shapes[] = {&territoryShapes, &districtShapes, &regionShapes};
    for (int level = 0; level < 3; ++level) {
      ASSERT_EQ(writer.WriteCollection(folder + "/" + levels[level].first + ".shp", *levels[level].second), "");
      add(levels[level].first, 5, ExpectedShapefileFeatures(Features(*levels[level].second, false), Areas(*shapes[level])));
    }
    ASSERT_EQ(writer.WriteCollection(folder + "/accounts.shp", *accountFeatures), "");
    add("accounts", 1, ExpectedShapefileFeatures(Features(*accountFeatures, true)));
    // A collection of points alone keeps the given name; the _points suffix is for a collection
    // that holds polygons as well.
    EXPECT_FALSE(QFile::exists(folder + "/accounts_points.shp"));
    ASSERT_EQ(writer.WriteCollection(folder + "/mixed.shp", mixed), "");
    add("mixed", 5, ExpectedShapefileFeatures(Features(mixed, false), Areas(territoryShapes)));
    add("mixed_points", 1, ExpectedShapefileFeatures(Features(mixed, true)));
    // One report is expected per feature written. Territories and accounts are written twice,
    // alone and in mixed, districts and the 2 regions once: 10 territories, 3 districts and 40
    // accounts would give 20 + 3 + 2 + 80 = 105.
    EXPECT_EQ(reports, territories->Count() * 2 + districts->Count() + 2 + accountFeatures->Count() * 2);
  }
  const QStringList errors = RunShapefilePeer(
      sDir->path(), QJsonObject{{"radius2", kAreaRadiusSquared},
                                {"today", QJsonArray{today.year(), today.month(), today.day()}},
                                {"sets", sets}});
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

  // The clashing names, as the peer's rule gives them too.
  const QByteArray dbf = ReadAll(sDir->filePath("UTF-8/territories.dbf"));
  EXPECT_TRUE(dbf.contains(QByteArray("Population\0", 11)));
  EXPECT_TRUE(dbf.contains(QByteArray("Populatio1\0", 11)));
  EXPECT_TRUE(dbf.contains(QByteArray("Gr??e\0", 6)));
  EXPECT_TRUE(dbf.contains(QByteArray("Gr??e1\0", 7)));
  // At 21 characters this value is one longer than the 20 that the peer takes as the narrowest
  // numeric width, so its column has to widen.
  EXPECT_TRUE(dbf.contains("100000000000000000000"));
  EXPECT_TRUE(dbf.contains("-1234567890123.5"));
}

TEST(ShapefileWriter, AColumnWithTextAnywhereReadsAsTextInEveryRow)
{
  // The values of one property name over three features, in order (a
  // number, or text); the column is numeric only when all are numbers.
  struct TValue {
    bool fNumber;
    double fNum;
    const char* fText;
  };
  struct TCase {
    const char* fName;
    std::vector<TValue> fValues;
    const char* fType;  // as GDAL reads the field
    std::vector<const char*> fRead;
  };
  // The text stands last, first and in the middle, because typing a column by its first value
  // alone would get only some of these right. In TextLast the 1.5 and 7 come before n/a is seen,
  // yet have to be stored as text.
  const TCase cases[] = {
      {"Numbers", {{true, 1.5, ""}, {true, -2, ""}, {true, 1e20, ""}}, "Real", {"1.5", "-2", "1e+20"}},
      {"TextLast", {{true, 1.5, ""}, {true, 7, ""}, {false, 0, "n/a"}}, "String", {"1.5", "7", "n/a"}},
      {"TextFirst", {{false, 0, "high"}, {true, 12, ""}, {true, 0.25, ""}}, "String", {"high", "12", "0.25"}},
      {"TextMiddle", {{true, 3, ""}, {false, 0, "Zoë"}, {true, -0.5, ""}}, "String", {"3", "Zoë", "-0.5"}},
  };
  QTemporaryDir dir;
  TExportFeatureCollection c(eetTerritory);
  for (int k = 0; k < 3; ++k) {
    auto f = SquareFeature(QString("F%1").arg(k), 2 * k);
    for (const TCase& column : cases) {
      const TValue& v = column.fValues[std::size_t(k)];
      if (v.fNumber)
        f->AddProperty(column.fName, v.fNum);
      else
        f->AddProperty(column.fName, QString::fromUtf8(v.fText));
    }
    c.Add(std::move(f));
  }
  const QString shp = dir.filePath("mixed.shp");
  ASSERT_EQ(TShapefileWriter(nullptr).WriteCollection(shp, c), "");
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
layer = ds.GetLayer(0)
d = layer.GetLayerDefn()
types = {d.GetFieldDefn(i).GetName(): d.GetFieldDefn(i).GetTypeName() for i in range(d.GetFieldCount())}
rows = [{d.GetFieldDefn(i).GetName(): f.GetFieldAsString(i) for i in range(d.GetFieldCount())} for f in layer]
print(json.dumps({"types": types, "rows": rows}))
)PY",
                                      {shp});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject read = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  const QJsonArray rows = read["rows"].toArray();
  ASSERT_EQ(rows.size(), 3);
  for (const TCase& column : cases) {
    SCOPED_TRACE(column.fName);
    const QString name = QString::fromLatin1(column.fName).left(10);
    EXPECT_EQ(read["types"].toObject()[name].toString(), column.fType);
    for (int k = 0; k < 3; ++k) {
      const QString got = rows[k].toObject()[name].toString();
      // Numbers are compared by value because their spelling is GDAL's choice: 1e+20 and a one
      // with twenty zeros are equal. Text has to match to the letter.
      if (QString(column.fType) == "Real")
        EXPECT_DOUBLE_EQ(got.toDouble(), QString(column.fRead[std::size_t(k)]).toDouble()) << k;
      else
        EXPECT_EQ(got, QString::fromUtf8(column.fRead[std::size_t(k)])) << k;
    }
  }
}

TEST_F(ShapefileCounties, NoAttributeOfAnyLevelOrFormatHasAnEmptyName)
{
  // The accounts without a segment are counted under the words the reports
  // use for them, at every level and in every format.
  TExportFeatureCollector collector(fAlignment);
  std::vector<TRegion*> regions;
  for (int r = 0; r < fAlignment.Region().Count(); ++r)
    regions.push_back(fAlignment.Region().Region(r));
  std::vector<TAccount*> accounts;
  for (const auto& a : fAlignment.Account().AccountList())
    accounts.push_back(a.get());
  ASSERT_TRUE(fAlignment.Account().Segment()[0]->Name().isEmpty());
  // The array owns the collections for the rest of the test, and its order is used below, where
  // levels[1] is districts and levels[2] is regions.
  const std::pair<const char*, std::unique_ptr<TExportFeatureCollection>> levels[] = {
      {"territories", collector.CollectTerritories(fAlignment.Territory().List())},
      {"districts", collector.CollectDistricts(fAlignment.District().List())},
      {"regions", collector.CollectRegions(regions)},
      {"accounts", collector.CollectAccounts(accounts)}};
  QTemporaryDir dir;
  QStringList files;
  for (const auto& [name, collection] : levels) {
    SCOPED_TRACE(name);
    ASSERT_GT(collection->Count(), 0);
    for (const TExportFeature* f : collection->Features())
      for (const TExportProperty& p : f->Properties())
        EXPECT_FALSE(p.Name().trimmed().isEmpty()) << f->ID().toStdString();
    const QString base = dir.filePath(name);
    ASSERT_EQ(TShapefileWriter(nullptr).WriteCollection(base + ".shp", *collection), "");
    ASSERT_EQ(TGeoJSONWriter(nullptr).WriteCollection(base + ".geojson", *collection), "");
    ASSERT_EQ(TTopoJSONWriter(nullptr).WriteCollection(base + ".topojson", *collection), "");
    ASSERT_EQ(TKMLWriter(nullptr).WriteCollection(base + ".kml", *collection), "");
    files << base + ".shp" << base + ".geojson" << base + ".topojson" << base + ".kml";
  }
  // District and region counts of the unassigned segment.
  const auto has = [](const TExportFeatureCollection& c, const char* name) {
    // Looks at the first feature only, and front() needs a non-empty collection, which the count
    // check in the loop above has settled.
    const auto& p = c.Features().front()->Properties();
    return std::any_of(p.begin(), p.end(), [&](const TExportProperty& q) { return q.Name() == name; });
  };
  EXPECT_TRUE(has(*levels[1].second, "No Segment"));
  EXPECT_TRUE(has(*levels[2].second, "No Segment"));
  // GDAL's field names of every file, and the dBASE field descriptors.
  const TPeerResult r = RunPeerPython(R"PY(
import sys
from osgeo import ogr
bad = []
for path in sys.argv[1:]:
    ds = ogr.Open(path)
    if ds is None:
        bad.append(path + ": not read")
        continue
    for layer in ds:
        d = layer.GetLayerDefn()
        names = [d.GetFieldDefn(i).GetName() for i in range(d.GetFieldCount())]
        if any(not n.strip() for n in names) or layer.GetFeatureCount() == 0:
            bad.append(path + ": " + repr(names))
    if path.endswith(".kml") and b'name=""' in open(path, "rb").read():
        bad.append(path + ": an element named by an empty name")
    if path.endswith(".shp"):
        data = open(path[:-4] + ".dbf", "rb").read()
        header = int.from_bytes(data[8:10], "little")
        for at in range(32, header - 1, 32):
            name = data[at:at + 11].split(b"\0")[0]
            if not name.strip():
                bad.append(path + ": descriptor at " + str(at) + " has no name")
print("\n".join(bad) if bad else "ok")
)PY",
                                      files);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // The script prints ok when it has collected no complaint. For a .shp it also walks the .dbf
  // descriptors, 32 bytes each from offset 32: with two columns the header is 32 * 2 + 33 = 97
  // bytes, so it looks at offsets 32 and 64.
  EXPECT_EQ(r.fStdout.trimmed(), "ok");
}

} // namespace

namespace {

// The bytes of every member of a point set and a polygon set, in each
// encoding, pinned by their hash: numbers of every size (integral, fractions,
// beyond the numeric field, not finite), text that is empty, wide, longer
// than a field and cut inside a character, properties missing or repeated,
// and a column with text in one row only. The .dbf date is left out.
TEST(ShapefileWriter, MemberBytesArePinned)
{
  TExportFeatureCollection collection(eetAccount);
  const QString wide = QString::fromUtf8("Doña Zoë 北京 \xF0\x9F\x98\x80");
  // Fifteen entries, which the k % 15 below relies on; the 60 points use each one four times,
  // scaled by k + 1.
  const double numbers[] = {0, -0.0, 1, -1, 0.1, 1.0 / 3, -2.5e-300, 1e300, 123456789012345678.0,
                            38888.5, -99999.99999, std::nan(""), HUGE_VAL, 1e-7, 0.0000005};
  for (int k = 0; k < 60; ++k) {
    auto f = std::make_unique<TExportFeature>(eetAccount);
    f->SetGeometryType(egtPoint);
    f->SetID(QString("P%1").arg(k));
    f->SetName(f->ID());
    f->SetLongitude(-120 + k * 0.731);
    f->SetLatitude(30 + k * 0.173);
    f->AddProperty("Account ID", f->ID());
    // The test for 7 comes first, so k = 35 gets the wide text although 5 divides it too; k = 5
    // gets an empty string.
    f->AddProperty("Name", k % 7 == 0 ? wide : k % 5 == 0 ? QString() : QString("Account %1").arg(k));
    f->AddProperty("Sales", numbers[k % 15] * (k + 1));
    // Points 1, 5, 9 and so on lack the property altogether. The long text is 300 two-byte
    // characters in UTF-8, 600 bytes before wide is added, well past the 254 the peer script
    // allows a text field.
    if (k % 4 != 1)
      f->AddProperty("Notes", k % 9 == 0 ? QString(300, QChar(0x00E9)) + wide : QString("n%1").arg(k));
    f->AddProperty("Sales", double(k) * 2.5);  // a repeated name: a column of its own
    if (k == 17)
      f->AddProperty("Mixed", QStringLiteral("text"));
    else
      f->AddProperty("Mixed", k * 0.125);
    collection.Add(std::move(f));
  }
  for (int k = 0; k < 12; ++k) {
    auto f = std::make_unique<TExportFeature>(eetTerritory);
    f->SetID(QString("T%1").arg(k));
    f->SetName(k % 3 == 0 ? wide : f->ID());
    f->AddProperty("Territory", f->Name());
    f->AddProperty("Accounts", double(k * 17));
    for (int p = 0; p < 1 + k % 3; ++p) {
      TExportPolygon& polygon = f->AddPolygon();
      const double cx = -100 + k + p * 0.3, cy = 40 + p * 0.2;
      for (int i = 0; i <= 8; ++i) {
        // The minus sign makes the ring clockwise. Taking i % 8 gives the ninth point the angle of
        // the first, so both are equal to the last bit; the angle for i = 8 itself would miss the
        // start by rounding.
        const double a = -2 * 3.14159265358979 * (i % 8) / 8;
        polygon.OuterRing().AddPoint(cx + 0.1 * std::cos(a), cy + 0.1 * std::sin(a));
      }
      if (p == 1) {
        TExportRing& hole = polygon.AddHole();
        // Visits (0,0), (1,0), (1,1), (0,1), (0,0) in steps of 0.02, a closed ring that runs
        // counter-clockwise, against the outer one, and lies inside its radius of 0.1.
        for (int i = 0; i <= 4; ++i)
          hole.AddPoint(cx + 0.02 * (i % 4 == 1 || i % 4 == 2), cy + 0.02 * (i % 4 >= 2));
      }
    }
    collection.Add(std::move(f));
  }
  const std::pair<TDBFEncoding, const char*> expected[] = {
      {dbeUTF8, "7fbd91534a38c26a861b55db4456b8f848814aed07e97dc2f8ef654d4b656a78"},
      {dbeISO8859_1, "96baeae94a657424e77bd8a8291447048174fa3e958f01c2abee5fcb046eab49"},
      {dbeASCII, "7375365097a0719ed36afe3246401c37a7ee9888c8bcb1081e5b223cc3da9586"}};
  for (const auto& [encoding, hash] : expected) {
    QTemporaryDir dir;
    TShapefileWriter writer(nullptr);
    writer.SetEncoding(encoding);
    ASSERT_TRUE(writer.WriteCollection(dir.filePath("set.shp"), collection).isEmpty());
    QCryptographicHash sha(QCryptographicHash::Sha256);
    // The order of bases and extensions is part of the hash, so changing it changes the three
    // pinned values.
    for (const char* base : {"set", "set_points"})
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        QByteArray bytes = ReadAll(dir.filePath(QString(base) + ext));
        ASSERT_FALSE(bytes.isEmpty()) << base << ext;
        // Bytes 1 to 3 hold the date of writing, which would change the hash from day to day.
        if (QByteArray(ext) == ".dbf")
          bytes[1] = bytes[2] = bytes[3] = 0;
        sha.addData(bytes);
      }
    EXPECT_EQ(sha.result().toHex().toStdString(), hash) << TDBFWriter::CodePageName(encoding).toStdString();
  }
}

} // namespace
