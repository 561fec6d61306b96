/*
 * Checks the shapefile reader and its workbook conversion from two sides. Sample files on disk are
 * read by the reader and, through a Python script in a separate process, by GDAL or openpyxl, and
 * the two readings are compared. Small .shp and .dbf pairs written to a temporary directory cover
 * what the samples cannot: chosen coordinates, damaged records, joins and tables with known rows.
 * The reader takes the .shp path plus zero-based column numbers for ID, name and value, with -1
 * for no column, and finds the .dbf by its base name. Loaded shapes are expected in ID order, so
 * expectations follow that order and not the file's.
 */
#include "geometry/Dbf.h"
#include "geometry/Shapefile.h"
#include "support/Workbook.h"

#include "ShapefileTestData.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The position here is the column number passed to LoadFromFile: 0 for ID, 1 for NAME, 2 for POP.
// Many rows below give two values and leave POP out, which is fine as long as the test asks for no
// value column.
const std::vector<TDbfFieldSpec> kIdName = {{"ID", 'C', 10}, {"NAME", 'C', 20}, {"POP", 'N', 10}};

TDbfRecords Rows(std::initializer_list<std::vector<QByteArray>> rows) {
  TDbfRecords out;
  for (const auto& r : rows) out.push_back({false, r});
  return out;
}

// Writes name.shp and name.dbf; returns the .shp path.
QString WriteSet(const QTemporaryDir& dir, const QString& name, int headerType,
                 const std::vector<TShpRecord>& records, const TDbfRecords& rows) {
  // Both files need the same base name, because the tests hand the reader the .shp path alone.
  WriteTestFile(dir, name + ".dbf", MakeDbf(kIdName, rows));
  return WriteTestFile(dir, name + ".shp", MakeShp(headerType, records));
}

// Common form of one shape for both readings, so that GDAL's list and the reader's can be sorted
// and compared pairwise. The order uses ID, name and part sizes but leaves out value, holes and
// box: a difference in those then shows up as a mismatch within a pair and does not change which
// shapes are paired.
struct TSummary {
  QString fID, fName;
  double fValue = 0;
  // Point count of each part. Sorting removes the order of the parts, since the script lists rings
  // grouped by polygon and the reader has its own sequence.
  std::vector<int> fPartPoints;  // sorted
  int fHoles = 0;
  // Min x, min y, max x, max y. GDAL's envelope comes as min x, max x, min y, max y, which is why
  // the script picks its elements 0, 2, 1, 3.
  double fBox[4] = {0, 0, 0, 0};

  bool operator<(const TSummary& o) const {
    return std::tie(fID, fName, fPartPoints) < std::tie(o.fID, o.fName, o.fPartPoints);
  }
};

}  // namespace

// Counts, IDs, names, values, parts, holes and boxes against GDAL's reading.
TEST(ShapefileReader, RealFilesMatchGdal) {
  struct TFile {
    const char* fName;
    // Zero-based .dbf columns. With -1 the ID is empty, the name falls back to the ID and the
    // value is 0; the script applies the same fallbacks.
    int fID, fNameCol, fPop;
    bool fDegrees = true;  // ring direction on the sphere decides holes only in degrees
  } files[] = {
      {"nc.shp", 5, 4, 8},          {"virginia.shp", 5, 1, -1},
      {"Polygon_Holes.shp", 0, 0, 2}, {"us_states.shp", 0, 1, 2},
      {"olinda1.shp", 1, 4, 5},     {"tokyomet262.shp", 0, 1, 2, false},
      {"capitals.shp", 0, 0, 9},    {"naturalearth_cities.shp", 0, 0, -1},
      {"osm_roads.shp", 0, 1, -1},  {"fylk-val.shp", -1, -1, 4},
      {"null_geom.shp", 0, 0, -1},  {"multipoint.shp", -1, -1, -1},
      {"polyline.shp", -1, -1, -1}, {"Point.shp", 0, 0, 1},
  };
  // Takes four arguments per file and rebuilds from GDAL's geometry what the reader should keep.
  // Polygon and line points are rounded to seven decimals, then a point within 1e-6 of the last
  // kept one on both axes is dropped; multipoints skip the rounding. A ring needs more than three
  // points left, as a closed triangle has four, and a line needs two. Rings after the first of a
  // polygon count as holes. Records with no geometry or no remaining part are skipped, so they
  // must not appear in the reader's count either.
  const char* script = R"PY(
import json, sys
from osgeo import ogr, gdal
gdal.UseExceptions()

def r7(v): return round(v * 1e7) / 1e7

def dedup(points, rnd):
    out = []
    for p in points:
        q = (r7(p[0]), r7(p[1])) if rnd else (p[0], p[1])
        if out and abs(out[-1][0] - q[0]) <= 1e-6 and abs(out[-1][1] - q[1]) <= 1e-6:
            continue
        out.append(q)
    return out

result = {}
args = sys.argv[1:]
for k in range(0, len(args), 4):
    path, idc, namec, popc = args[k], int(args[k+1]), int(args[k+2]), int(args[k+3])
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    minx, maxx, miny, maxy = lyr.GetExtent()
    shapes = []
    for f in lyr:
        g = f.GetGeometryRef()
        if g is None or g.IsEmpty():
            continue
        fid = f.GetFieldAsString(idc).strip() if idc >= 0 else ''
        name = f.GetFieldAsString(namec).strip() if namec >= 0 else fid
        val = f.GetFieldAsDouble(popc) if popc >= 0 and f.IsFieldSetAndNotNull(popc) else 0.0
        t = ogr.GT_Flatten(g.GetGeometryType())
        parts, holes = [], 0
        if t in (ogr.wkbPolygon, ogr.wkbMultiPolygon):
            polys = [g] if t == ogr.wkbPolygon else [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]
            for poly in polys:
                for r in range(poly.GetGeometryCount()):
                    n = len(dedup(poly.GetGeometryRef(r).GetPoints(), True))
                    if n > 3:
                        parts.append(n)
                        holes += 1 if r > 0 else 0
        elif t in (ogr.wkbLineString, ogr.wkbMultiLineString):
            lines = [g] if t == ogr.wkbLineString else [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]
            for line in lines:
                n = len(dedup(line.GetPoints(), True))
                if n >= 2:
                    parts.append(n)
        elif t == ogr.wkbPoint:
            parts.append(1)
        elif t == ogr.wkbMultiPoint:
            pts = [g.GetGeometryRef(i).GetPoint_2D() for i in range(g.GetGeometryCount())]
            parts.append(len(dedup(pts, False)))
        if not parts:
            continue
        e = g.GetEnvelope()
        shapes.append({"id": fid, "name": name, "value": val, "parts": sorted(parts),
                       "holes": holes, "box": [e[0], e[2], e[1], e[3]]})
    result[path] = {"extent": [minx, miny, maxx, maxy], "shapes": shapes}
print(json.dumps(result))
)PY";
  QStringList args;
  // The order of the four values must match the unpacking in the script. The path also becomes the
  // key of the result, so the loop below has to build it in the same way to find its entry.
  for (const TFile& f : files)
    args << TestDataPath(QString("shapes/") + f.fName) << QString::number(f.fID)
         << QString::number(f.fNameCol) << QString::number(f.fPop);
  const TPeerResult peer = RunPeerPython(script, args);
  // Without this stop a failed script would leave empty JSON, and the real cause in its error
  // output would be buried under count mismatches.
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QJsonObject all = QJsonDocument::fromJson(peer.fStdout.toUtf8()).object();

  for (const TFile& f : files) {
    const QString path = TestDataPath(QString("shapes/") + f.fName);
    SCOPED_TRACE(f.fName);
    const QJsonObject expected = all.value(path).toObject();
    std::vector<TSummary> want;
    for (const auto& v : expected.value("shapes").toArray()) {
      const QJsonObject o = v.toObject();
      TSummary s;
      s.fID = o.value("id").toString();
      s.fName = o.value("name").toString();
      s.fValue = o.value("value").toDouble();
      for (const auto& n : o.value("parts").toArray()) s.fPartPoints.push_back(n.toInt());
      s.fHoles = o.value("holes").toInt();
      for (int i = 0; i < 4; ++i) s.fBox[i] = o.value("box").toArray()[i].toDouble();
      want.push_back(s);
    }
    TSHP shp;
    shp.LoadFromFile(path, f.fID, f.fNameCol, f.fPop);
    // Has to be fatal: the comparison further down runs to want.size() and indexes got with the
    // same number.
    ASSERT_EQ(shp.Count(), int(want.size()));
    std::vector<TSummary> got;
    for (int i = 0; i < shp.Count(); ++i) {
      const TSHPShape* shape = shp.Shape(i);
      EXPECT_EQ(shape->Index(), i);
      // Neighbours must not descend by ID. Equality is allowed because IDs can repeat, as in the
      // files loaded with ID column -1, where all of them are empty.
      if (i > 0) {
        EXPECT_LE(shp.Shape(i - 1)->ID(), shape->ID());
      }
      TSummary s;
      s.fID = shape->ID();
      s.fName = shape->Name();
      s.fValue = shape->Value();
      for (int k = 0; k < shape->Count(); ++k) {
        s.fPartPoints.push_back(shape->Part(k)->PointCount());
        s.fHoles += shape->Part(k)->Hole() ? 1 : 0;
      }
      std::sort(s.fPartPoints.begin(), s.fPartPoints.end());
      const TSHPBox& b = shape->Box();
      s.fBox[0] = b.MinX();
      s.fBox[1] = b.MinY();
      s.fBox[2] = b.MaxX();
      s.fBox[3] = b.MaxY();
      got.push_back(s);
    }
    // GDAL delivers file order and the reader ID order, so both lists are brought into the order
    // of TSummary before index i means the same shape in each.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    int bad = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const TSummary& w = want[i];
      const TSummary& g = got[i];
      // The value tolerance is 1e-9 up to a magnitude of 1 and relative above it: 1,000,000 may
      // differ by 0.001. Hole counts are left out for the file that is not in degrees.
      bool same = w.fID == g.fID && w.fName == g.fName && w.fPartPoints == g.fPartPoints &&
                  (!f.fDegrees || w.fHoles == g.fHoles) &&
                  std::abs(w.fValue - g.fValue) <= 1e-9 * std::max(1.0, std::abs(w.fValue));
      // The script's box comes from unrounded coordinates, while the reader's polygon coordinates
      // are rounded to seven decimals, which can move an edge by 5e-8. The tolerance leaves room
      // for that.
      for (int k = 0; k < 4; ++k) same = same && std::abs(w.fBox[k] - g.fBox[k]) <= 2e-7;
      // The count goes up for each mismatch because it is reached whenever the shapes differ, but
      // the message is printed for the first three alone, so a broken file does not flood the log.
      if (!same && ++bad <= 3)
        ADD_FAILURE() << "shape " << g.fID.toStdString() << " / " << g.fName.toStdString()
                      << " holes " << g.fHoles << " parts " << g.fPartPoints.size() << " box "
                      << g.fBox[0] << "," << g.fBox[1] << "," << g.fBox[2] << "," << g.fBox[3]
                      << " vs " << w.fID.toStdString() << " / " << w.fName.toStdString()
                      << " holes " << w.fHoles << " parts " << w.fPartPoints.size() << " box "
                      << w.fBox[0] << "," << w.fBox[1] << "," << w.fBox[2] << "," << w.fBox[3];
    }
    EXPECT_EQ(bad, 0);
    // The reader's box is the header's, grown by every shape.
    const QJsonArray extent = expected.value("extent").toArray();
    // The script stores the extent as min x, min y, max x, max y, so index 3 is the top edge. The
    // checks are one-sided since the reader's box may be larger than GDAL's extent but not
    // smaller.
    EXPECT_LE(shp.Box().MinX(), extent[0].toDouble() + 1e-9);
    EXPECT_GE(shp.Box().MaxY(), extent[3].toDouble() - 1e-9);
    for (const TSummary& g : got) {
      EXPECT_LE(shp.Box().MinX(), g.fBox[0]);
      EXPECT_GE(shp.Box().MaxX(), g.fBox[2]);
    }
  }
}

TEST(ShapefileReader, KnownFacts) {
  TSHP nc;
  nc.LoadFromFile(TestDataPath("shapes/nc.shp"), 5, 4, 8);
  EXPECT_EQ(nc.SHPFileType(), sftPolygons);
  ASSERT_EQ(nc.Count(), 100);
  EXPECT_EQ(nc.PointCount(), 2529);
  // GetIndex turns an ID into a position in the sorted list. The assertion after it guards the
  // dereferences that follow.
  const TSHPShape* ashe = nc.Shape(nc.GetIndex("37009"));
  ASSERT_TRUE(ashe);
  EXPECT_EQ(ashe->Name(), "Ashe");
  EXPECT_EQ(ashe->Value(), 1091);
  const TSHPShape* currituck = nc.Shape(nc.GetIndex("37053"));
  ASSERT_TRUE(currituck);
  EXPECT_EQ(currituck->Count(), 3);
  // With several parts, the middle of the overall box can fall outside all of them; Center must
  // still give a point that belongs to the shape.
  EXPECT_TRUE(currituck->IsPointInside(currituck->Center()));

  TSHP olinda;
  olinda.LoadFromFile(TestDataPath("shapes/olinda1.shp"), 1, 4, 5);
  // The name contains letters outside ASCII, so it is found only if the bytes of the .dbf were
  // decoded with the right character set.
  bool found = false;
  for (int i = 0; i < olinda.Count(); ++i)
    found = found || olinda.Shape(i)->Name() == QString::fromUtf8("Alto da Nação");
  EXPECT_TRUE(found);

  // Lines keep parts of two points; the null record does not shift the attributes.
  TSHP null;
  null.LoadFromFile(TestDataPath("shapes/null_geom.shp"), 0, 0, -1);
  EXPECT_EQ(null.SHPFileType(), sftLines);
  ASSERT_EQ(null.Count(), 1);
  EXPECT_EQ(null.Shape(0)->ID(), "SF to NY");
  EXPECT_EQ(null.Shape(0)->Part(0)->PointCount(), 2);

  TSHP points;
  points.LoadFromFile(TestDataPath("shapes/multipoint.shp"), -1, -1, -1);
  EXPECT_EQ(points.SHPFileType(), sftPoints);
  ASSERT_EQ(points.Count(), 1);
  // A multipoint record becomes one shape with a single part that holds all its points, not one
  // shape per point.
  EXPECT_EQ(points.Shape(0)->Part(0)->PointCount(), 3);
}

// The four plain kinds load, and their Z and M variants and multipatch are refused. GetSHPFileType
// answers sftInvalid for a refused kind without raising, while LoadFromFile raises for the same
// file. Point and multipoint share one type.
TEST(ShapefileReader, HeaderTypesOfEveryShapeKind) {
  struct TCase {
    const char* fFile;
    TSHPFileType fType;
  } cases[] = {{"point", sftPoints},         {"polyline", sftLines},    {"polygon", sftPolygons},
               {"multipoint", sftPoints},    {"pointz", sftInvalid},    {"polylinez", sftInvalid},
               {"polygonz", sftInvalid},     {"multipointz", sftInvalid}, {"pointm", sftInvalid},
               {"polylinem", sftInvalid},    {"polygonm", sftInvalid},  {"multipointm", sftInvalid},
               {"multipatch", sftInvalid}};
  for (const TCase& c : cases) {
    const QString path = TestDataPath(QString("shapes/%1.shp").arg(c.fFile));
    EXPECT_EQ(TSHP::GetSHPFileType(path), c.fType) << c.fFile;
    TSHP shp;
    if (c.fType == sftInvalid) {
      try {
        shp.LoadFromFile(path, 0, 0);
        ADD_FAILURE() << c.fFile << " loaded";
      } catch (const EShapefileError& e) {
        // The trailing space is part of the message, and the comparison is exact.
        EXPECT_STREQ(e.what(), "Invalid Shape Type ");
        // The detail names the file and the type it declares.
        EXPECT_TRUE(e.Detail().contains(path)) << e.Detail().toStdString();
        EXPECT_TRUE(e.Detail().contains(QStringLiteral("declares shape type "))) << e.Detail().toStdString();
        // 11 is the PointZ code in the shapefile format, so the detail must carry the number read
        // from the file.
        if (QString(c.fFile) == QLatin1String("pointz")) {
          EXPECT_TRUE(e.Detail().contains(QStringLiteral("shape type 11;"))) << e.Detail().toStdString();
        }
      }
    } else {
      shp.LoadFromFile(path, 0, 0);
      EXPECT_GT(shp.Count(), 0) << c.fFile;
      EXPECT_EQ(shp.SHPFileType(), c.fType);
    }
  }
}

TEST(ShapefileReader, PolygonCoordinatesRoundToSevenDecimals) {
  QTemporaryDir dir;
  // Scaled by 1e7, -71.123456789 becomes -711234567.89 and rounds to -711234568, giving
  // -71.1234568. The latitude 42.00000005 becomes 420000000.5, a tie, and goes to the even
  // 420000000, giving 42.0.
  const std::vector<TSHPPoint> ring = {
      {-71.123456789, 42.00000005}, {-71.123456789, 43}, {-70, 43}, {-70, 42.00000005},
      {-71.123456789, 42.00000005}};
  TShpRecord polygon{5, {ring}};
  TShpRecord triangle{5, {ring, {{0, 0}, {0, 1}, {0, 0}}}};  // the second ring is degenerate
  const QString path = WriteSet(dir, "r", 5, {polygon, triangle},
                                Rows({{"A", "a", "1"}, {"B", "b", "2"}}));
  TSHP shp;
  shp.LoadFromFile(path, 0, 1, 2);
  ASSERT_EQ(shp.Count(), 2);
  const TSHPPoint* p = shp.Shape(0)->Part(0)->Point(0);
  EXPECT_EQ(p->x(), -71.1234568);
  EXPECT_EQ(p->y(), 42.0);  // half to even at the seventh decimal
  EXPECT_EQ(shp.Shape(0)->Box().MinX(), -71.1234568);
  // The second ring has three points, one short of a closed triangle, so that part is dropped
  // while the shape stays and still takes its value from its own table row.
  EXPECT_EQ(shp.Shape(1)->Count(), 1);
  EXPECT_EQ(shp.Shape(1)->Value(), 2);

  // The same coordinates in a point file come back unrounded: rounding applies to polygons here,
  // not to points.
  TShpRecord point{1, {{{-71.123456789, 42.00000005}}}};
  const QString pointPath = WriteSet(dir, "p", 1, {point}, Rows({{"A", "a"}}));
  TSHP pts;
  pts.LoadFromFile(pointPath, 0, 1);
  ASSERT_EQ(pts.Count(), 1);
  EXPECT_EQ(pts.Shape(0)->Part(0)->Point(0)->x(), -71.123456789);
  EXPECT_EQ(pts.Shape(0)->Center().y(), 42.00000005);
}

// Loading must be all or nothing. A reader that already holds a good file is given one damaged
// file after another, and after each failure it must still show the shapes, file name and column
// numbers of the good one.
TEST(ShapefileReader, DamagedFilesRaiseAndKeepThePreviousList) {
  QTemporaryDir dir;
  const TDbfRecords rows = Rows({{"A", "a"}, {"B", "b"}});
  const TShpRecord good{5, {SquareRing(0, 0, 1)}};
  TShpRecord negativeParts = good;
  // The record's override fields replace what would be written from its rings, so the header of
  // the record can contradict its content.
  negativeParts.fPartCount = -1;
  TShpRecord backwards{5, {SquareRing(0, 0, 1), SquareRing(2, 0, 1)}};
  // Part starts have to ascend; here the second part would begin before the first.
  backwards.fStarts = {5, 0};
  TShpRecord pastEnd{5, {SquareRing(0, 0, 1), SquareRing(2, 0, 1)}};
  // Two closed squares make ten points, numbered 0 to 9, so a part starting at 11 lies beyond the
  // last one.
  pastEnd.fStarts = {0, 11};
  TShpRecord hugeParts = good;
  // At four bytes per part start this count would need 400 MB, far more than the record holds.
  hugeParts.fPartCount = 100000000;
  TShpRecord longContent = good;
  // Content length is counted in 16-bit words: 100000 words are 200000 bytes, which runs past the
  // end of the file.
  longContent.fContentWords = 100000;
  TShpRecord shortContent = good;
  // 20 words are 40 bytes. A polygon record needs 44 before its part list (type 4, box 32, two
  // counts of 4), so this one ends ahead of its point count.
  shortContent.fContentWords = 20;

  struct TCase {
    const char* fName;
    TShpRecord fRecord;
    const char* fText;
  } cases[] = {{"negative", negativeParts, "Invalid Part Count in Shape Record"},
               {"backwards", backwards, "record 2"},
               {"pastend", pastEnd, "record 2"},
               {"hugeparts", hugeParts, "record 2"},
               {"long", longContent, "record 2"},
               {"short", shortContent, "record 2"}};
  TSHP shp;
  const QString goodPath = WriteSet(dir, "good", 5, {good, good}, rows);
  shp.LoadFromFile(goodPath, 0, 1);
  ASSERT_EQ(shp.Count(), 2);
  for (const TCase& c : cases) {
    // The sound record comes first, so an error naming record 2 proves that records are counted
    // from 1 and that the failure comes after one shape was already readable.
    const QString path = WriteSet(dir, c.fName, 5, {good, c.fRecord}, rows);
    try {
      // The ID and name columns are swapped compared with the good load. If a failed load stored
      // them, IDIndex below would be 1 and not 0.
      shp.LoadFromFile(path, 1, 0);
      ADD_FAILURE() << c.fName << " loaded";
    } catch (const EShapefileError& e) {
      EXPECT_TRUE(QString(e.what()).contains(c.fText)) << c.fName << ": " << e.what();
      EXPECT_TRUE(QString(e.what()).contains(QString(c.fName) + ".shp")) << e.what();
      EXPECT_EQ(e.Record(), 2) << c.fName;
    }
    EXPECT_EQ(shp.Count(), 2) << c.fName;
    EXPECT_EQ(shp.FileName(), goodPath);
    EXPECT_EQ(shp.IDIndex(), 0);
    EXPECT_EQ(shp.Shape(0)->ID(), "A");
  }

  QByteArray notShp = MakeShp(5, {good});
  // Byte 3 is the lowest byte of the big-endian file code 9994 that opens a shapefile, so clearing
  // it spoils the code.
  notShp[3] = 0;
  WriteTestFile(dir, "code.dbf", MakeDbf(kIdName, rows));
  const QString codePath = WriteTestFile(dir, "code.shp", notShp);
  // The inner handler checks the text and throws again, so that the outer macro can still check
  // the exception type.
  EXPECT_THROW(
      {
        try {
          shp.LoadFromFile(codePath, 0, 1);
        } catch (const EShapefileError& e) {
          EXPECT_STREQ(e.what(), "Not a Shape File");
          throw;
        }
      },
      EShapefileError);
  QByteArray badVersion = MakeShp(5, {good});
  // The version is a little-endian integer at byte 28 with the value 1000, bytes E8 03. Setting
  // the low byte to 1 makes it 769.
  badVersion[28] = 1;
  WriteTestFile(dir, "version.dbf", MakeDbf(kIdName, rows));
  const QString versionPath = WriteTestFile(dir, "version.shp", badVersion);
  try {
    shp.LoadFromFile(versionPath, 0, 1);
    ADD_FAILURE();
  } catch (const EShapefileError& e) {
    EXPECT_STREQ(e.what(), "Incorrect File Version");
  }
  // A population that is not a number names the table and the record.
  WriteTestFile(dir, "pop.dbf", MakeDbf(kIdName, Rows({{"A", "a", "12"}, {"B", "b", "x"}})));
  const QString popPath = WriteTestFile(dir, "pop.shp", MakeShp(5, {good, good}));
  try {
    shp.LoadFromFile(popPath, 0, 1, 2);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).contains("pop.dbf")) << e.what();
    EXPECT_TRUE(QString(e.what()).contains("record 2")) << e.what();
  }
  EXPECT_EQ(shp.Count(), 2);

  // A missing .dbf or .shp: nothing happens.
  shp.LoadFromFile(dir.filePath("absent.shp"), 0, 1);
  EXPECT_EQ(shp.Count(), 2);
}

TEST(ShapefileReader, ColumnsNoneGiveEmptyIDsAndNames) {
  QTemporaryDir dir;
  const QString path = WriteSet(dir, "n", 5, {{5, {SquareRing(0, 0, 1)}}, {5, {SquareRing(1, 0, 1)}}},
                                Rows({{"A", "a"}, {"B", "b"}}));
  TSHP shp;
  shp.LoadFromFile(path, -1, -1);
  ASSERT_EQ(shp.Count(), 2);
  EXPECT_EQ(shp.Shape(0)->ID(), "");
  EXPECT_EQ(shp.Shape(1)->Name(), "");
  shp.SetIDIndex(1);  // reloads with the new column
  EXPECT_EQ(shp.Shape(0)->ID(), "a");
  // The name column is still -1, so the name follows the new ID.
  EXPECT_EQ(shp.Shape(0)->Name(), "a");
  shp.SetNameIndex(0);
  EXPECT_EQ(shp.Shape(1)->Name(), "B");
  // A record number outside the table gives empty attributes.
  TShpRecord stray{5, {SquareRing(0, 0, 1)}};
  // The number in the record header picks the table row, not the position in the file: by position
  // this shape would get "A". The table has as many records as the .shp, so the load is not
  // refused as it is for a short table.
  stray.fNumber = 9;
  const QString strayPath = WriteSet(dir, "s", 5, {stray}, Rows({{"A", "a"}}));
  shp.LoadFromFile(strayPath, 0, 1);
  ASSERT_EQ(shp.Count(), 1);
  EXPECT_EQ(shp.Shape(0)->ID(), "");
}

// Add merges by ID. The polygons sort to 1 and 2; the point with ID 2 finds that ID taken and is
// left out, and the one with ID 3 is appended. Names therefore read one, two, p3, and the indexes
// are renumbered to match.
TEST(ShapefileReader, JoinPolygonsAndPoints) {
  QTemporaryDir dir;
  const QString polyPath = WriteSet(dir, "poly", 5, {{5, {SquareRing(0, 0, 1)}}, {5, {SquareRing(1, 0, 1)}}},
                                    Rows({{"2", "two"}, {"1", "one"}}));
  const QString pointPath =
      WriteSet(dir, "pt", 1, {{1, {{{0.5, 0.5}}}}, {1, {{{5, 5}}}}}, Rows({{"2", "p2"}, {"3", "p3"}}));
  TSHP polygons, points;
  polygons.LoadFromFile(polyPath, 0, 1);
  points.LoadFromFile(pointPath, 0, 1);
  polygons.Add(points);
  ASSERT_EQ(polygons.Count(), 3);
  EXPECT_EQ(polygons.SHPFileType(), sftPolygonAndPoints);
  const char* names[] = {"one", "two", "p3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(polygons.Shape(i)->Name(), names[i]);
    EXPECT_EQ(polygons.Shape(i)->Index(), i);
  }
  EXPECT_FALSE(polygons.Shape(1)->IsPoint());
  EXPECT_TRUE(polygons.Shape(2)->IsPoint());
  EXPECT_EQ(polygons.Shape(2)->Center().x(), 5);
  EXPECT_EQ(points.Count(), 2);  // the other reader keeps its shapes

  // GetIndex of an ID held twice gives the later position.
  TSHP twice;
  // ID column -1 gives both shapes the same empty ID, which is the duplicate that GetIndex has to
  // resolve.
  twice.LoadFromFile(polyPath, -1, 1);
  EXPECT_EQ(twice.GetIndex(""), 1);
  EXPECT_EQ(twice.GetIndex("x"), -1);
  twice.Clear();
  EXPECT_EQ(twice.Count(), 0);
  EXPECT_EQ(twice.FileName(), "");
  // Clear sets the name column back to 0, not to the -1 that stands for no column.
  EXPECT_EQ(twice.NameIndex(), 0);
}

// A workbook with the same base name as the .shp overrides names by ID: first column the ID,
// second the new name. Data begins in row 1, with no heading row. An ID whose new name is blank
// keeps the name from the .dbf.
TEST(ShapefileReader, NameTableBesideTheFileRenames) {
  QTemporaryDir dir;
  const QString path = WriteSet(dir, "zips", 5, {{5, {SquareRing(0, 0, 1)}}, {5, {SquareRing(1, 0, 1)}}},
                                Rows({{"02134", "Boston"}, {"02135", "Brighton"}}));
  {
    TkvXLSFile book(1, true);
    book.Cell(1, 1).SetValue(QStringLiteral("02134"));
    book.Cell(1, 2).SetValue(QStringLiteral("Allston"));
    book.Cell(2, 1).SetValue(QStringLiteral("02135"));
    book.Cell(2, 2).SetValue(QStringLiteral("  "));  // blank: not taken
    book.Save(dir.filePath("zips.xlsx"));
  }
  TSHP shp;
  shp.LoadFromFile(path, 0, 1);
  ASSERT_EQ(shp.Count(), 2);
  EXPECT_EQ(shp.Shape(0)->Name(), "Allston");
  EXPECT_EQ(shp.Shape(1)->Name(), "Brighton");
}

// The point-file workbook read back by openpyxl.
TEST(ShapefileReader, ConvertToExcel) {
  QTemporaryDir dir;
  const std::vector<TDbfFieldSpec> fields = {{"ZIP", 'C', 5}, {"POP", 'N', 8}};
  // The ZIP values have leading zeros, which survive only if the column is written as text. POP
  // covers a padded number, a field of asterisks, and -9999, which must stay an ordinary number.
  WriteTestFile(dir, "pts.dbf",
                MakeDbf(fields, Rows({{"00501", "     120"}, {"01001", "********"}, {"01002", "  -9999"}})));
  // The middle record is a null shape. It must still produce a workbook row, or the rows after it
  // would be paired with the wrong table records.
  const QString path =
      WriteTestFile(dir, "pts.shp", MakeShp(1, {{1, {{{-73.5, 40.25}}}}, {0, {}}, {1, {{{-72, 42}}}}}));
  TSHP shp;
  shp.ConvertToExcel(path, dir.filePath("pts.xlsx"));
  // Conversion leaves no shapes in the reader, yet it sets the type and counts the points; the
  // null record adds none, hence 2.
  EXPECT_EQ(shp.Count(), 0);
  EXPECT_EQ(shp.SHPFileType(), sftPoints);
  EXPECT_EQ(shp.PointCount(), 2);

  // A real table: the world capitals with text, integer and sentinel columns.
  shp.ConvertToExcel(TestDataPath("shapes/capitals.shp"), dir.filePath("capitals.xlsx"));

  // Dumps the cell values of each active sheet as JSON, keeping text and numbers apart, so "00501"
  // and 120 can be told from 501 and "120".
  const char* script = R"PY(
import json, sys, openpyxl
out = []
for path in sys.argv[1:]:
    ws = openpyxl.load_workbook(path).active
    out.append([[c.value for c in row] for row in ws.iter_rows()])
print(json.dumps(out))
)PY";
  const TPeerResult peer = RunPeerPython(script, {dir.filePath("pts.xlsx"), dir.filePath("capitals.xlsx")});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QJsonArray books = QJsonDocument::fromJson(peer.fStdout.toUtf8()).array();
  ASSERT_EQ(books.size(), 2);
  const QJsonArray pts = books[0].toArray();
  ASSERT_EQ(pts.size(), 4);
  EXPECT_EQ(pts[0].toArray(), (QJsonArray{"ZIP", "POP", "Latitude", "Longitude"}));
  // The shape was written as x -73.5, y 40.25; the workbook puts latitude, the y value, first.
  EXPECT_EQ(pts[1].toArray(), (QJsonArray{"00501", 120, 40.25, -73.5}));
  EXPECT_EQ(pts[2].toArray(), (QJsonArray{"01001", 0, 0, 0}));  // null shape, dBASE null
  EXPECT_EQ(pts[3].toArray(), (QJsonArray{"01002", -9999, 42, -72}));

  const QJsonArray capitals = books[1].toArray();
  // 652 records and a heading row. The 12 columns are ten table fields followed by latitude at
  // index 10 and longitude at 11.
  ASSERT_EQ(capitals.size(), 653);
  EXPECT_EQ(capitals[0].toArray().size(), 12);
  EXPECT_EQ(capitals[0].toArray()[9].toString(), "Y_2003");
  TDBFReader dbf(TestDataPath("shapes/capitals.dbf"));
  TSHP points;
  points.LoadFromFile(TestDataPath("shapes/capitals.shp"), -1, -1);
  ASSERT_EQ(points.Count(), 652);
  int bad = 0;
  // Table records count from 1 and the heading takes row 0 of the JSON, so r addresses the same
  // record in both. Each comparison adds 1 when the values differ.
  for (int r = 1; r <= 652; ++r) {
    dbf.SetRecordID(r);
    const QJsonArray row = capitals[r].toArray();
    bad += row[2].toString() != dbf.GetString(2);
    bad += row[9].toDouble() != dbf.GetNumber(9);
    bad += row[0].toDouble() != dbf.GetNumber(0);
  }
  EXPECT_EQ(bad, 0);
  // Every point of the file, in file order, latitude before longitude.
  double sumX = 0, sumY = 0;
  // Sums do not depend on the order of the list, and comparing x and y separately would expose
  // swapped columns.
  for (int i = 0; i < points.Count(); ++i) {
    sumX += points.Shape(i)->Center().x();
    sumY += points.Shape(i)->Center().y();
  }
  double rowX = 0, rowY = 0;
  for (int r = 1; r <= 652; ++r) {
    rowY += capitals[r].toArray()[10].toDouble();
    rowX += capitals[r].toArray()[11].toDouble();
  }
  EXPECT_NEAR(rowX, sumX, 1e-6);
  EXPECT_NEAR(rowY, sumY, 1e-6);

  try {
    shp.ConvertToExcel(TestDataPath("shapes/nc.shp"), dir.filePath("nc.xlsx"));
    ADD_FAILURE() << "a polygon file converted";
  } catch (const EShapefileError& e) {
    EXPECT_STREQ(e.what(), "Not a Point Shapefile");
  }
  // The refusal must leave no workbook behind.
  EXPECT_FALSE(QFile::exists(dir.filePath("nc.xlsx")));
}

// Checked-in damaged files: a NaN coordinate, and a table with fewer records
// than the shapefile; both refused naming what is wrong.
TEST(ShapefileReader, DamagedReproducersAreRefused) {
  const QString nan = TestDataPath("damaged/nan-point.shp");
  const QString shortShp = TestDataPath("damaged/short-table.shp");
  const QString shortDbf = TestDataPath("damaged/short-table.dbf");
  struct TCase {
    QString fFile;
    // Fragments that must all occur in the message. For the short table both file names are
    // required, while FileName() of the exception still gives the .shp.
    QStringList fNamed;
  } cases[] = {
      {nan, {nan, "record 2", "not a finite number"}},
      {shortShp, {shortShp, shortDbf, "has 2 records", "fewer than the 3 records"}},
  };
  for (const TCase& c : cases) {
    TSHP shp;
    try {
      shp.LoadFromFile(c.fFile, 0, 0);
      ADD_FAILURE() << c.fFile.toStdString() << " loaded";
    } catch (const EShapefileError& e) {
      for (const QString& part : c.fNamed)
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(part)) << e.what() << " lacks " << part.toStdString();
      EXPECT_EQ(e.FileName(), c.fFile);
    }
    EXPECT_EQ(shp.Count(), 0);
  }
  // The conversion to a workbook refuses the short table too.
  QTemporaryDir dir;
  TSHP shp;
  EXPECT_THROW(shp.ConvertToExcel(shortShp, dir.filePath("short.xlsx")), EShapefileError);
  EXPECT_FALSE(QFile::exists(dir.filePath("short.xlsx")));
}
