/*
 * Checks how a TSHP links and cleans its shapes: neighbours by shared edges, islands, hosts for
 * points, the adjacency text file and the merging of shapes with one ID. The small tests build
 * shapes by hand with MakeShape, run a calculation and read the result back from the shapes. Two
 * larger tests load real shapefiles and compare with shapely, run in a Python process, so they
 * need the test data and the Python packages. Neighbours and PairsOf turn the links into sorted
 * sets that can be compared whole.
 */
#include "geometry/Shapefile.h"

#include "ShapefileTestData.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

// An empty name falls back to the ID. Ring points are added to parts owned by the shape, which the
// caller then hands to a TSHP.
std::unique_ptr<TSHPShape> MakeShape(const QString& id, std::vector<std::vector<TSHPPoint>> rings,
                                     const QString& name = QString()) {
  auto shape = std::make_unique<TSHPShape>();
  shape->SetID(id);
  shape->SetName(name.isEmpty() ? id : name);
  for (const auto& ring : rings) {
    auto part = std::make_unique<TSHPPart>();
    for (const TSHPPoint& p : ring) part->Add(p);
    shape->Add(std::move(part));
  }
  return shape;
}

std::unique_ptr<TSHPShape> MakePoint(const QString& id, double x, double y) {
  return MakeShape(id, {{{x, y}}});
}

std::set<QString> Neighbours(const TSHPShape* shape) {
  std::set<QString> out;
  for (const TSHPShape* s : shape->Adjacent()) out.insert(s->ID());
  return out;
}

using TPairs = std::set<std::pair<QString, QString>>;

// Each pair is put in order by minmax, so a link seen from both shapes is stored once, and a shape
// listing itself is skipped. minmax returns references to its arguments; keep the insert in the
// same expression, as temporaries end with it.
TPairs PairsOf(const TSHP& shp) {
  TPairs pairs;
  for (int i = 0; i < shp.Count(); ++i)
    for (const TSHPShape* n : shp.Shape(i)->Adjacent())
      if (n != shp.Shape(i)) pairs.insert(std::minmax(shp.Shape(i)->ID(), n->ID()));
  return pairs;
}

}  // namespace

TEST(ShapefilePreparation, SharedEdgesMakeNeighbours) {
  TSHP shp;
  shp.Add(MakeShape("A", {SquareRing(0, 0, 1)}));
  shp.Add(MakeShape("B", {SquareRing(1, 0, 1)}));  // shares the side x = 1
  shp.Add(MakeShape("C", {SquareRing(2, 1, 1)}));  // touches B at a corner only
  // D's west side is split by an extra vertex: not linked to C across it.
  shp.Add(MakeShape("D", {{{3, 1}, {3, 1.5}, {3, 2}, {4, 2}, {4, 1}, {3, 1}}}));
  // C's side x = 3 has its midpoint at (3, 1.5), D's two edges have theirs at (3, 1.25) and (3,
  // 1.75), so no edge of one matches the other.
  shp.CalculateAdjacents();
  EXPECT_EQ(Neighbours(shp.Shape(0)), (std::set<QString>{"B"}));
  EXPECT_EQ(Neighbours(shp.Shape(1)), (std::set<QString>{"A"}));
  EXPECT_TRUE(Neighbours(shp.Shape(2)).empty());
  EXPECT_TRUE(Neighbours(shp.Shape(3)).empty());
  // Running it again rebuilds rather than adds.
  shp.CalculateAdjacents();
  EXPECT_EQ(shp.Shape(0)->Adjacent().Count(), 1);
}

TEST(ShapefilePreparation, ThreeEdgesOnOneMidpointLinkOnePair) {
  TSHP shp;
  shp.Add(MakeShape("A", {SquareRing(0, 0, 1)}));
  shp.Add(MakeShape("B", {SquareRing(1, 0, 1)}));
  shp.Add(MakeShape("C", {{{1, 0}, {1, 1}, {1.5, 0.5}, {1, 0}}}));  // a sliver on the same side
  shp.CalculateAdjacents();
  int links = 0;
  for (int i = 0; i < 3; ++i) links += shp.Shape(i)->Adjacent().Count();
  EXPECT_EQ(links, 2);  // one pair, linked both ways
}

TEST(ShapefilePreparation, PartsOfOneShapeSharingAnEdgeListTheShape) {
  TSHP shp;
  shp.Add(MakeShape("A", {SquareRing(0, 0, 1), SquareRing(1, 0, 1)}));
  shp.CalculateAdjacents();
  // The shape is its own neighbour here, listed once although two parts meet. Code walking
  // Adjacent must expect this, as PairsOf does.
  ASSERT_EQ(shp.Shape(0)->Adjacent().Count(), 1);
  EXPECT_EQ(shp.Shape(0)->Adjacent().Shape(0), shp.Shape(0));
}

TEST(ShapefilePreparation, Islands) {
  TSHP shp;
  shp.Add(MakeShape("A", {SquareRing(0, 0, 1), SquareRing(5, 5, 1)}));
  shp.Add(MakeShape("B", {SquareRing(1, 0, 1)}));
  shp.CalculateIslands();
  // The flag belongs to a part: the square at (5, 5) shares no edge with another and is an island,
  // though its shape has a neighbour.
  EXPECT_FALSE(shp.Shape(0)->Part(0)->Island());
  EXPECT_TRUE(shp.Shape(0)->Part(1)->Island());
  EXPECT_FALSE(shp.Shape(1)->Part(0)->Island());

  // A small island far from everything goes; the main land stays.
  TSHP islands;
  islands.Add(MakeShape("A", {SquareRing(0, 0, 1), SquareRing(5, 5, 0.05)}));
  // No CalculateIslands call comes first, so the deletion works without one. The small square has
  // about 1/400 of the main one's area.
  islands.DeleteSmallIslands(0.01);
  EXPECT_EQ(islands.Shape(0)->Count(), 1);
}

TEST(ShapefilePreparation, PointHosts) {
  TSHP shp;
  shp.Add(MakeShape("A", {SquareRing(0, 0, 2)}));
  shp.Add(MakeShape("B", {SquareRing(1, 1, 2)}));  // overlaps A
  shp.Add(MakeShape("C", {SquareRing(10, 0, 2)}));
  shp.Add(MakePoint("P", 1.5, 1.5));               // inside A and B
  shp.Add(MakePoint("Q", 9, 1));                   // outside, nearest centre is C's
  // P is as far from the middle of A, (1, 1), as from that of B, (2, 2), yet gets one host, B. Q
  // lies in no square and goes to C, whose middle (11, 1) is 2 away.
  shp.CalculatePointHosts();
  EXPECT_EQ(Neighbours(shp.Shape(3)), (std::set<QString>{"B"}));
  EXPECT_EQ(Neighbours(shp.Shape(4)), (std::set<QString>{"C"}));
  EXPECT_TRUE(Neighbours(shp.Shape(2)).count("Q"));
  // Q, which no shape contains, was moved onto its host's centre, both its Center() and its stored
  // vertex.
  const TSHPPoint centre = shp.Shape(2)->Center();
  EXPECT_EQ(shp.Shape(4)->Center().x(), centre.x());
  EXPECT_EQ(shp.Shape(4)->Part(0)->Point(0)->y(), centre.y());
  EXPECT_TRUE(Neighbours(shp.Shape(0)).empty());
}

TEST(ShapefilePreparation, SaveAdjacencyQuotesAndWritesUtf8) {
  TSHP shp;
  shp.Add(MakeShape("101", {SquareRing(0, 0, 1)}, "North"));
  shp.Add(MakeShape("102", {SquareRing(1, 0, 1)}, QString::fromUtf8("Doña, \"Ana\"")));
  shp.Add(MakeShape("105", {SquareRing(0, 1, 1)}, "East"));
  shp.CalculateAdjacents();
  QTemporaryDir dir;
  const QString path = dir.filePath("adjacency.txt");
  shp.SaveAdjacency(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  const QList<QByteArray> lines = text.split('\n');
  ASSERT_GE(lines.size(), 3);
  // 102 and 105 meet only at (1, 1), so neither lists the other. A name with quotes inside is
  // itself quoted and the inner quotes are doubled.
  EXPECT_EQ(lines[0], "101,North,102,105\r");
  EXPECT_EQ(lines[1], QString::fromUtf8("102,\"Doña, \"\"Ana\"\"\",101\r").toUtf8());
  EXPECT_EQ(lines[2], "105,East,101\r");
  EXPECT_THROW(shp.SaveAdjacency(dir.filePath("missing/folder/x.txt")), std::runtime_error);
}

// Neighbours by shared edges against shapely: boundaries that meet along a
// line of positive length.
TEST(ShapefilePreparation, AdjacencyMatchesShapely) {
  // Pairs need an intersection of positive length, so touching corners do not count. The script
  // finds the query results by id(), so tree.query has to return the geometry objects it was built
  // from.
  const char* script = R"PY(
import json, sys
from osgeo import ogr
from shapely import wkb
from shapely.strtree import STRtree
import warnings
warnings.simplefilter("ignore")
path, idc = sys.argv[1], int(sys.argv[2])
ds = ogr.Open(path)
lyr = ds.GetLayer(0)
geoms, ids = [], []
for f in lyr:
    g = f.GetGeometryRef()
    if g is None or g.IsEmpty():
        continue
    geoms.append(wkb.loads(bytes(g.ExportToWkb())))
    ids.append(f.GetFieldAsString(idc))
bounds = [g.boundary for g in geoms]
index = {id(g): i for i, g in enumerate(geoms)}
pairs = set()
tree = STRtree(geoms)
for i, g in enumerate(geoms):
    for h in tree.query(g):
        j = index[id(h)]
        if j > i and bounds[i].intersection(bounds[j]).length > 0:
            pairs.add((min(ids[i], ids[j]), max(ids[i], ids[j])))
print(json.dumps(sorted(pairs)))
)PY";
  struct TCase {
    const char* fFile;
    int fID;
    std::size_t fPairs;
  } cases[] = {{"nc.shp", 5, 231}, {"virginia.shp", 5, 287}, {"us_counties.shp", 0, 8941}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fFile);
    const QString path = TestDataPath(QString("shapes/") + c.fFile);
    const TPeerResult peer = RunPeerPython(script, {path, QString::number(c.fID)});
    // Stop here on failure: empty output would parse as an empty list and only hide the cause.
    ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
    TPairs want;
    for (const auto& v : QJsonDocument::fromJson(peer.fStdout.toUtf8()).array())
      want.insert({v.toArray()[0].toString(), v.toArray()[1].toString()});
    TSHP shp;
    shp.LoadFromFile(path, c.fID, c.fID);
    shp.CalculateAdjacents();
    const TPairs got = PairsOf(shp);
    // The fixed number guards against both sides losing the same pairs.
    EXPECT_EQ(got.size(), c.fPairs);
    EXPECT_EQ(want.size(), c.fPairs);
    std::vector<std::pair<QString, QString>> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first "
                                 << (missing.empty() ? "" : missing[0].first.toStdString() + "-" +
                                                               missing[0].second.toStdString());
    EXPECT_TRUE(extra.empty()) << extra.size() << " extra";
  }
}

TEST(ShapefilePreparation, MergeDuplicates) {
  TSHP shp;
  shp.Add(MakeShape("", {SquareRing(20, 20, 1)}));
  shp.Add(MakeShape(" ", {SquareRing(22, 20, 1)}));
  shp.Add(MakeShape("A", {SquareRing(0, 0, 1)}, "small"));
  shp.Add(MakeShape("B", {SquareRing(5, 5, 1)}));
  shp.Add(MakeShape("A", {SquareRing(1, 0, 2)}, "large"));  // shares part of a side with the first A
  shp.Add(MakeShape("C", {SquareRing(0, 10, 1)}));
  shp.Add(MakeShape("C", {SquareRing(1, 10, 1)}));          // shares a whole side
  shp.Add(MakeShape("D", {SquareRing(0, 20, 1)}));
  shp.Add(MakeShape("D", {SquareRing(5, 20, 1)}));          // apart
  const double areaC = shp.Shape(5)->Area() + shp.Shape(6)->Area();
  shp.MergeDuplicates(true);
  // Nine shapes go in: the first two are dropped, and A, C and D each join their two into one.
  ASSERT_EQ(shp.Count(), 4);
  EXPECT_EQ(shp.Shape(0)->ID(), "A");
  // The name comes from the 2 by 2 square, not from the first A; the merged shape stands for two
  // inputs and its index is -1.
  EXPECT_EQ(shp.Shape(0)->Name(), "large");
  EXPECT_EQ(shp.Shape(0)->Index(), -1);
  EXPECT_EQ(shp.Shape(1)->ID(), "B");
  EXPECT_EQ(shp.Shape(1)->Index(), 3);  // untouched shapes keep their number
  const TSHPShape* c = shp.Shape(2);
  ASSERT_EQ(c->Count(), 1);
  // Two unit squares side by side: four outer corners, the two ends of the lost side and the
  // closing point make 7.
  EXPECT_EQ(c->Part(0)->PointCount(), 7);  // one outline, the shared side gone
  EXPECT_NEAR(c->Area(), areaC, 1e-6);
  EXPECT_EQ(shp.Shape(3)->Count(), 2);

  TSHP keep;
  keep.Add(MakeShape("", {SquareRing(0, 0, 1)}));
  keep.Add(MakeShape("", {SquareRing(1, 0, 1)}));
  keep.MergeDuplicates(false);
  ASSERT_EQ(keep.Count(), 1);
  EXPECT_EQ(keep.Shape(0)->Count(), 1);
}

// Counties dissolved by state code against shapely's unary_union.
TEST(ShapefilePreparation, MergedAreasMatchUnaryUnion) {
  // The projection scales longitude and the sine of latitude by R, which keeps areas in
  // proportion, so results compare with Area() only while both use the same R.
  const char* script = R"PY(
import json, math, sys
from osgeo import ogr
from shapely import wkb
from shapely.ops import unary_union, transform
R = 3956.547
def equal_area(x, y, z=None):
    return (R * x * math.pi / 180, R * math.sin(y * math.pi / 180))
ds = ogr.Open(sys.argv[1])
lyr = ds.GetLayer(0)
groups = {}
for f in lyr:
    g = f.GetGeometryRef()
    if g is None or g.IsEmpty():
        continue
    shape = transform(equal_area, wkb.loads(bytes(g.ExportToWkb())))
    # Quantisation left a few retraced edges: repair them (no area changes).
    groups.setdefault(f.GetFieldAsString(1), []).append(shape if shape.is_valid else shape.buffer(0))
print(json.dumps({k: unary_union(v).area for k, v in groups.items()}))
)PY";
  const QString path = TestDataPath("shapes/us_counties.shp");
  const TPeerResult peer = RunPeerPython(script, {path});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QJsonObject want = QJsonDocument::fromJson(peer.fStdout.toUtf8()).object();
  TSHP shp;
  // Column 1 is both the ID here and the grouping key in the script, so the merged shapes can be
  // looked up by ID.
  shp.LoadFromFile(path, 1, 4);
  shp.MergeDuplicates(true);
  // An ID absent from the answer would read as 0, so the counts are compared first.
  ASSERT_EQ(shp.Count(), want.size());
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape* state = shp.Shape(i);
    const double expected = want.value(state->ID()).toDouble();
    // Hardin County (17069), Illinois, ends its ring with a spike onto the
    // closing vertex: the cleaning must cut the spike, not a real vertex.
    const double tolerance = 1e-6 * expected + 1e-6;
    EXPECT_NEAR(state->Area(), expected, tolerance) << state->Name().toStdString();
  }
}
