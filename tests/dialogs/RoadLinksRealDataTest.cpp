// The road walks on real streets over the national zip-code cells, against
// an independent walk in python with shapely's point-in-polygon tests.

#include <QDir>
#include <iostream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "dialogs/RoadEditForm.h"
#include "dialogs/RoadLinks.h"
#include "geography/SideFileBuild.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"
#include "support/Random.h"
#include "tests/common/TestSupport.h"
#include "tests/common/VoronoiBaseFile.h"

namespace {

// argv: cells, then per road type its shapefile, speed and chain length (0:
// one road per part; n: the points of n parts in file order make one road,
// with long steps between them; -n: from the first point of every n-th part
// a road of 30 steps of 0.02 degree west); the zip codes' locations and links ("id|longitude|stored latitude|linked ids", comma
// separated); the bridge file. Prints the three walks' lines as JSON.
const char kWalkPython[] = R"(
import sys, json, math, re
from osgeo import ogr
from shapely.geometry import Point, Polygon, box
from shapely.prepared import prep
from shapely.strtree import STRtree

D2R, R2D = 0.017453292519943295, 57.29577951308232
def merc(lat):
    if lat < -90 or lat > 90: return lat
    phi = -1.553343 if lat < -89 else 1.553343 if lat > 89 else lat * D2R
    return math.log(abs(math.tan(phi) + 1 / math.cos(phi))) * R2D
def true(y): return math.atan(math.sinh(y * D2R)) * R2D
# Coordinates as our shapefile reader gives them: seven decimals.
def r7(v): return round(v * 10000000.0) / 10000000.0
def miles(a, b):  # stored (lon, y) points
    la, lb = true(a[1]), true(b[1])
    if abs(la - lb) <= 1e-4 and abs(a[0] - b[0]) <= 1e-4: return 0.0
    c = math.cos(la * D2R) * math.cos(lb * D2R) * math.cos((a[0] - b[0]) * D2R) + math.sin(la * D2R) * math.sin(lb * D2R)
    return math.acos(max(-1.0, min(1.0, c))) * 3963.0

cells_file, rest = sys.argv[1], sys.argv[2:]
types = [(rest[i], int(rest[i + 1]), int(rest[i + 2])) for i in range(0, len(rest) - 2, 3)]
zips_file, bridge_file = rest[-2], rest[-1]

def parts(geometry):
    if geometry.GetGeometryCount() == 0: return [geometry]
    return [geometry.GetGeometryRef(i) for i in range(geometry.GetGeometryCount())]

roads, lo = [], [1e9, 1e9, -1e9, -1e9]
for shp, speed, chain in types:
    ds = ogr.Open(shp)
    found = []
    for f in ds.GetLayer():
        g = f.GetGeometryRef()
        if g is None: continue
        for line in parts(g):
            pts = [(r7(line.GetX(i)), merc(r7(line.GetY(i)))) for i in range(line.GetPointCount())]
            if pts: found.append(pts)
    if chain > 0:
        found = [sum(found[i:i + chain], []) for i in range(0, len(found), chain)]
    elif chain < 0:
        found = [[(found[i][0][0] - 0.02 * k, found[i][0][1]) for k in range(31)] for i in range(0, len(found), -chain)]
    for pts in found:
        for x, y in pts:
            lo = [min(lo[0], x), min(lo[1], true(y)), max(lo[2], x), max(lo[3], true(y))]
    found.sort(key=lambda pts: -max(p[0] for p in pts))
    roads.append((speed, found))

# The cells about the roads: rings as even-odd parts, in stored coordinates.
ds = ogr.Open(cells_file)
layer = ds.GetLayer()
layer.SetSpatialFilterRect(lo[0] - 0.2, lo[1] - 0.2, lo[2] + 0.2, lo[3] + 0.2)
cells, boxes = [], []
for f in layer:
    rings = []
    g = f.GetGeometryRef()
    for poly in (parts(g) if g.GetGeometryName() == 'MULTIPOLYGON' else [g]):
        for r in range(poly.GetGeometryCount()):
            ring = poly.GetGeometryRef(r)
            rings.append(prep(Polygon([(r7(ring.GetX(i)), merc(r7(ring.GetY(i)))) for i in range(ring.GetPointCount())])))
    cells.append((f.GetField(0), rings))
    b = g.GetEnvelope()
    boxes.append(box(b[0], merc(b[2]), b[1], merc(b[3])))
tree = STRtree(boxes)
index = {id(b): i for i, b in enumerate(boxes)}

def find(p):
    pt = Point(p)
    for b in tree.query(pt):
        code, rings = cells[index[id(b)]]
        if sum(1 for r in rings if r.contains(pt)) % 2 == 1:
            return code
    return None

locations, links = {}, set()
for line in open(zips_file, encoding='utf-8'):
    code, lon, lat, linked = line.rstrip('\n').split('|')
    locations[code] = (float(lon), float(lat))
    for other in filter(None, linked.split(',')):
        links.add((code, other))

def crosses(p, q):
    d = miles(p, q)
    if d < 0.056818181818181816: return False
    zp, zq = find(p), find(q)
    def other(pt):
        z = find(pt)
        return z is not None and z != zp and z != zq
    if d < 0.11363636363636363:
        return other(((p[0] + q[0]) / 2, (p[1] + q[1]) / 2))
    s, k = 0.056818181818181816 / d, 1
    while k * s < 1:
        f = k * s
        if other((p[0] * f + q[0] * (1 - f), p[1] * f + q[1] * (1 - f))): return True
        k += 1
    return False

def bridge_steps(pts, crossing, linked):
    n = len(pts)
    a, b = find(pts[0]), find(pts[-1])
    if a == b: return []
    z, p = (a, pts[0]) if a is not None else (b, pts[-1])
    order = range(2, n) if a is not None else range(n - 2, -1, -1)
    out = []
    for i in order:
        x = find(pts[i])
        if x is None: continue
        if x != z and (z, x) not in linked and not (crossing and crosses(p, pts[i])):
            out.append((z, x))
            linked.add((z, x)); linked.add((x, z))
        z, p = x, pts[i]
    return out

slowest = min([70] + [speed for speed, _ in roads])
bridge_speed = max(10, 0.6 * slowest)
bridges, connected, drive = [], [], []
linked = set(links)
for speed, found in roads:
    for pts in found:
        for z, x in bridge_steps(pts, True, linked):
            bridges.append('+|%s|%s|%d' % (z, x, round(miles(locations[z], locations[x]) * 60 / bridge_speed)))
linked = set(links)
for speed, found in roads:
    for pts in found:
        connected += ['%s|%s' % step for step in bridge_steps(pts, False, linked)]
for speed, found in roads:
    for pts in found:
        n = len(pts)
        s, e = find(pts[0]), find(pts[-1])
        if s == e or s is None: continue
        cur, i = s, 2
        while i < n - 1 and cur != e:
            x = find(pts[i])
            if x is not None and x != cur:
                drive.append('%s|%s|%d' % (cur, x, round(miles(locations[cur], locations[x]) * 60 / speed)))
                cur = x
            i += 1

text = open(bridge_file, 'rb').read().decode('utf-16')
lines = text.split('\r\n')[:-1] if text else []
print(json.dumps({'bridges': bridges, 'connected': connected, 'drive': drive, 'file': lines,
                  'pattern': all(re.match(r'^\+\|[^|]+\|[^|]+\|\d+$', l) for l in lines)}))
)";

// A key the walk did not print gives an empty array here, so it shows up as a difference in size
// rather than as an error of its own. The order of the array is kept, since the lists are compared
// by position.
QStringList JsonLines(const QJsonObject& o, const char* key)
{
  QStringList lines;
  for (const QJsonValue& v : o.value(QLatin1String(key)).toArray())
    lines << v.toString();
  return lines;
}

// Lines compared one by one, so that a failure shows the first difference.
void ExpectSameLines(const QStringList& ours, const QStringList& theirs, const char* what)
{
  // A difference in size does not end the comparison: the loop still runs over the length both
  // lists share, so the report names the first differing line as well as the two counts.
  EXPECT_EQ(ours.size(), theirs.size()) << what;
  for (qsizetype i = 0; i < std::min(ours.size(), theirs.size()); ++i)
    if (ours[i] != theirs[i]) {
      ADD_FAILURE() << what << " line " << i << ": ours " << ours[i].toStdString() << ", theirs "
                    << theirs[i].toStdString();
      // One inserted or lost line shifts all that follow, so later differences would say nothing
      // new.
      return;
    }
}

// A file that cannot be opened reads as empty. Compared with a geography that holds data, a
// missing .bak file therefore fails the test instead of passing unnoticed.
QByteArray ReadAllBytes(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both sides start from the same shapefiles and the same initial links. The order of the phases
// matters: the links are dumped and the plain walks are done before CreateBridges adds links to
// the alignment, the peer runs once the bridge file exists, and CreateDrivetime comes last because
// it rewrites the geography that the earlier phases loaded.
TEST(RoadLinksRealData, WalksOnRealStreetsEqualAnIndependentWalk)
{
  SKIP_WITHOUT_SHARED_DATA("us-zip-voronoi/us_zip_voronoi.shp");
  const QString shapefile = SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp");
  const TVoronoiBaseFile cells(shapefile, 0, 1);
  ASSERT_TRUE(cells.fError.isEmpty()) << cells.fError.toStdString();
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("geo")));
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Cities & Roads")));
  // The test works on a copy, since CreateDrivetime replaces the geography it was given and puts a
  // .bak file beside it.
  const QString geography = dir.filePath(QStringLiteral("geo/zip.gbf"));
  ASSERT_TRUE(QFile::copy(cells.fFileName, geography));

  // The streets as they are, chained into long roads whose steps between
  // streets cross many cells, and roads west from them: across Phoenix, and
  // across the bay from Oakland, where a step over water joins cells that
  // share no border.
  const struct {
    const char* fShapefile;
    const char* fType;
    int fSpeed;
    int fChain;
  } types[] = {{"roads/streets_wgs84.shp", "Mesa Streets", 25, 0},
               {"roads/osm_roads.shp", "Oakland Roads", 30, 0},
               {"roads/streets_wgs84.shp", "Mesa Chains", 35, 20},
               {"roads/osm_roads.shp", "Oakland Chains", 40, 4},
               {"roads/streets_wgs84.shp", "Mesa West", 45, -10},
               {"roads/osm_roads.shp", "Oakland West", 50, -3}};
  // The script reads its arguments by position: the cells come first, then three values per road
  // type, and the last two are the zip code dump and the bridge file. Appending in another order
  // would shift the triples.
  QStringList peerArgs{shapefile};
  for (int i = 0; i < 6; ++i) {
    TRoadSettings settings;
    settings.fShapefile = TestDataPath(QLatin1String(types[i].fShapefile));
    settings.fRoadType = QLatin1String(types[i].fType);
    settings.fSpeed = types[i].fSpeed;
    // Chains and western roads are made from the roads in the order BuildRoads gives them. The
    // peer groups the parts in file order too and sorts by the easternmost point only afterwards,
    // so sorting before the grouping would join different streets.
    std::unique_ptr<TRoadsLayer> layer = BuildRoads(settings);
    ASSERT_GT(layer->Count(), 0);
    if (const int chain = types[i].fChain; chain < 0) {
      auto lines = std::make_unique<TRoadsLayer>(settings.fRoadType, nullptr);
      lines->SetSpeed(settings.fSpeed);
      // The chain is negative here, so subtracting it moves forward: with -10 the roads taken are
      // 0, 10, 20 and so on.
      for (int r = 0; r < layer->Count(); r -= chain) {
        // The vertex is copied, not referenced, and its latitude is reused as stored, so all
        // points of the new road lie on one parallel without a second projection.
        const TGeoVertex start = layer->GetRoad(r).Points()[0];
        auto road = std::make_unique<TRoad>();
        // Both ends count: 31 points make 30 steps, and the last point lies 0.6 degree west of the
        // first. The peer's range(31) has to match.
        for (int k = 0; k <= 30; ++k)
          road->Add(TGeoVertex{start.fLongitude - 0.02 * k, start.fLatitude});
        lines->Add(std::move(road));
      }
      // This frees the source roads, which is possible only now that their points have been
      // copied.
      layer = std::move(lines);
    } else if (chain > 0) {
      auto chained = std::make_unique<TRoadsLayer>(settings.fRoadType, nullptr);
      chained->SetSpeed(settings.fSpeed);
      for (int first = 0; first < layer->Count(); first += chain) {
        auto road = std::make_unique<TRoad>();
        // The last chain takes what is left. With 45 roads and a chain of 20 the groups are 0 to
        // 19, 20 to 39 and 40 to 44, as the peer's slices give them.
        for (int r = first; r < std::min(first + chain, layer->Count()); ++r)
          for (const TGeoVertex& v : layer->GetRoad(r).Points())
            road->Add(v);
        chained->Add(std::move(road));
      }
      layer = std::move(chained);
    }
    // The types must be walked in the order of the peer's arguments, because a pair linked by an
    // earlier type gets no second bridge from a later one. By name, "Mesa Chains" would come
    // first; the check of the list's first entry below relies on this order.
    layer->SetZOrder(i);
    layer->SaveRoadFile(dir.filePath(QStringLiteral("Cities & Roads/") + settings.fRoadType + QStringLiteral(".trd")));
    peerArgs << settings.fShapefile << QString::number(types[i].fSpeed) << QString::number(types[i].fChain);
  }

  TSalesForceAlignment alignment;
  TBaseGeography entry;
  entry.SetFileName(geography);
  alignment.LoadBaseGeography(entry);
  // A reference to the alignment's own set, not a copy: the form changes these zip codes, and the
  // final comparison reads the new links and times through it.
  TAlignmentZipcodes& zips = alignment.Zipcode();
  {
    // The block closes the file, and so flushes it, before the peer opens it. It holds the links
    // as loaded, without any bridge. Seventeen significant digits bring each double back
    // unchanged, so rounded minutes cannot differ because of the text form.
    QFile dump(dir.filePath(QStringLiteral("zips.txt")));
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    for (const auto& z : zips.ZipcodeList()) {
      QStringList linked;
      for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i)
        linked << z->Neighbors()[i]->Zipcode()->ID();
      dump.write((z->ID() + QLatin1Char('|') + QString::number(z->Location().Longitude(), 'g', 17) + QLatin1Char('|') +
                  QString::number(z->Location().Latitude(), 'g', 17) + QLatin1Char('|') + linked.join(QLatin1Char(',')) +
                  QLatin1Char('\n'))
                     .toUtf8());
    }
  }
  peerArgs << dir.filePath(QStringLiteral("zips.txt"));

  // Declared before the scope and the form, so that it outlives both; its answers stand in for the
  // user's in the file dialog.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TRoadEditForm form;
  ASSERT_TRUE(form.Prepare(alignment));
  ASSERT_EQ(form.List().size(), 6u);
  EXPECT_EQ(form.List()[0]->RoadType(), QStringLiteral("Mesa Streets"));

  // The drive-time steps and the walk without the crossing test (on a copy
  // of the zip codes), road by road in list order.
  QStringList drive, connected;
  // Loaded from the file a second time, because the walk below really links its pairs. Done on the
  // form's zip codes, those links would be in place before CreateBridges, which would then find
  // too few bridges.
  TAlignmentZipcodes copy(geography, {});
  const TLinkSnapshot links(copy);
  // Each index hands out zip codes of its own set, so steps that are to be linked must come from
  // copyIndex.
  const TZipPointIndex index(zips), copyIndex(copy);
  // The index answers as the set's own search, over the whole country and
  // along the roads.
  {
    // A fixed seed, so a failing k names the same point on each run.
    TRandomSource rnd(5);
    for (int k = 0; k < 3000; ++k) {
      // Latitudes are in the stretched, stored form: 28 to 58 here is about 27 to 50 degrees
      // north. Points in the sea or abroad are wanted too, since both searches must agree on
      // finding nothing.
      const TGeoPoint p(-125 + rnd.NextDouble() * 60, 28 + rnd.NextDouble() * 30);
      ASSERT_EQ(index.Find(p), zips.Find(p, 0)) << k;
    }
    for (const auto& type : form.List())
      for (int r = 0; r < type->Count(); ++r)
        for (const TGeoVertex& v : type->GetRoad(r).Points())
          ASSERT_EQ(index.Find(TGeoPoint(v)), zips.Find(TGeoPoint(v), 0));
  }
  for (const auto& type : form.List())
    for (int r = 0; r < type->Count(); ++r) {
      TRoadZipSteps steps;
      WalkDriveTimes(index, type->GetRoad(r), type->Speed(), steps);
      for (const TRoadZipStep& s : steps)
        drive << s.fFrom->ID() + QLatin1Char('|') + s.fTo->ID() + QLatin1Char('|') + QString::number(s.fMinutes);
      // The steps of the drive-time walk point into the form's zip codes; left in the list, they
      // would be linked by the loop below.
      steps.clear();
      WalkBridges(copyIndex, links, type->GetRoad(r), false, steps);
      // Several roads can yield the same pair. Only a pair for which LinkBothWays returns true is
      // listed, which matches the peer, where the first find enters both directions into its set.
      for (const TRoadZipStep& s : steps)
        if (LinkBothWays(s.fFrom, s.fTo, 0))
          connected << s.fFrom->ID() + QLatin1Char('|') + s.fTo->ID();
    }

  const QString bridgeFile = dir.filePath(QStringLiteral("geo/zip.brg"));
  // The answer has to be queued before CreateBridges asks for the file name.
  prompts.fFileAnswers.push_back({bridgeFile});
  form.CreateBridges();
  ASSERT_TRUE(QFile::exists(bridgeFile));
  peerArgs << bridgeFile;

  const TPeerResult peer = RunPeerPython(QLatin1String(kWalkPython), peerArgs, 600000);
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QJsonObject theirs = QJsonDocument::fromJson(peer.fStdout.toUtf8()).object();
  // The form's own lines also come back through the peer, which decodes the file as UTF-16 and
  // splits it at CR LF, so encoding and line ends are tested along with the content.
  const QStringList bridges = JsonLines(theirs, "file");
  ExpectSameLines(bridges, JsonLines(theirs, "bridges"), "bridges");
  EXPECT_TRUE(theirs.value(QStringLiteral("pattern")).toBool());
  ExpectSameLines(connected, JsonLines(theirs, "connected"), "connected zips");
  ExpectSameLines(drive, JsonLines(theirs, "drive"), "drive-time steps");
  // Two empty lists would compare equal, and the pattern test holds for an empty file; these
  // bounds make sure the walks found something. Connected pairs must outnumber bridges because the
  // crossing test refuses some of the steps.
  EXPECT_GT(drive.size(), 100);
  EXPECT_GT(bridges.size(), 0);
  EXPECT_GT(connected.size(), bridges.size());
  std::cout << "bridges " << bridges.size() << ", connected " << connected.size() << ", drive-time steps "
            << drive.size() << "\n";

  // Drivetime rewrites the geography, keeping the previous file.
  const QByteArray before = ReadAllBytes(geography);
  form.CreateDrivetime();
  EXPECT_EQ(ReadAllBytes(geography + QStringLiteral(".bak")), before);
  // Read afresh from disk, so the comparison covers what was saved, including the links
  // CreateBridges added in memory.
  TAlignmentZipcodes reloaded(geography, {});
  ASSERT_EQ(reloaded.Count(), zips.Count());
  int shortened = 0;
  for (const auto& z : zips.ZipcodeList()) {
    const TZipcode* other = reloaded.Zipcode(z->ID());
    ASSERT_TRUE(other);
    ASSERT_EQ(other->Neighbors().Count(), z->Neighbors().Count()) << z->ID().toStdString();
    // Neighbours are compared by position, so their order has to survive saving and loading as
    // well.
    for (std::int32_t i = 0; i < z->Neighbors().Count(); ++i) {
      ASSERT_EQ(other->Neighbors()[i]->TravelTime(), z->Neighbors()[i]->TravelTime());
      // The default speed: 0.5 x 25 mph, 12 once rounded to even.
      shortened += z->Neighbors()[i]->TravelTime() < z->TravelTime(z->Neighbors()[i]->Zipcode(), 12) ? 1 : 0;
    }
  }
  // Proves that the road pass changed something beyond the default times. A link of 6 miles takes
  // 6 x 60 / 12 = 30 minutes by default, but 8 along a 45 mph road.
  EXPECT_GT(shortened, 0);
}

}  // namespace
