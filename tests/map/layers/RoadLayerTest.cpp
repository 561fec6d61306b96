#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include "LayerPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "map/layers/RoadLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/Colors.h"
#include "support/Prompts.h"

namespace {

// Independent peers of the road file from its record table (struct), its
// ini (configparser), and a reader of the road shapefiles (GDAL's ogr).
const char* kPeer = R"PY(
import math

def write(fn, spec):
    s = json.loads(spec)
    b = wstr(s['type']) + struct.pack('<iiiiIii', s['width'], s['widthAt'], s['appear'], s['z'], s['color'], s['speed'], len(s['roads']))
    for name, length, pts in s['roads']:
        b += wstr(name) + struct.pack('<di', length, len(pts))
        for lat, lon in pts: b += struct.pack('<dd', lat, lon)
    open(fn, 'wb').write(b)
    if 'ini' in s:
        open(fn[:-4] + '.ini', 'w', encoding='utf-16').write('[General]\r\n' + ''.join('%s=%s\r\n' % kv for kv in s['ini'].items()))

def read(fn):
    r = R(open(fn, 'rb').read())
    o = {'type': r.s()}
    o['width'], o['widthAt'], o['appear'], o['z'], o['color'], o['speed'], n = r.take('<iiiiIii')
    roads = []
    for _ in range(n):
        name = r.s(); length, m = r.take('<di')
        roads.append([name, length, [list(r.take('<dd')) for _ in range(m)]])
    assert r.p == len(r.b), 'trailing bytes'
    o['roads'] = roads
    ini = fn[:-4] + '.ini'
    if os.path.exists(ini):
        raw = open(ini, 'rb').read()
        assert raw[:2] == b'\xff\xfe', 'no UTF-16LE byte-order mark'
        c = configparser.ConfigParser(); c.optionxform = str
        c.read_string(raw.decode('utf-16'))
        o['ini'] = dict(c['General'])
    return o

def miles(a, b):
    if abs(a[0] - b[0]) <= 1e-4 and abs(a[1] - b[1]) <= 1e-4: return 0.0
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    c = math.cos(p1) * math.cos(p2) * math.cos(math.radians(a[1] - b[1])) + math.sin(p1) * math.sin(p2)
    return math.acos(max(-1.0, min(1.0, c))) * 3963

def shapefile(fn, cls_field, name_field):
    from osgeo import ogr
    ds = ogr.Open(fn); lyr = ds.GetLayer(0); out = []
    for f in lyr:
        g = f.GetGeometryRef()
        cls = f.GetField(cls_field) if cls_field else 'streets'
        name = f.GetField(name_field) if name_field else ''
        out.append([cls, str(name or ''), [[y, x] for x, y in (p[:2] for p in g.GetPoints())]])
    return out

def check(folder, fn, cls_field, name_field):
    # Every shapefile line is a road of its class's file, points and names kept,
    # its length the sum of its segments; each file sorted by east edge.
    want = {}
    for cls, name, pts in shapefile(fn, cls_field, name_field):
        want.setdefault(cls, []).append((name, pts))
    problems = []
    for cls, roads in want.items():
        o = read(os.path.join(folder, cls + '.trd'))
        if o['type'] != cls: problems.append('type ' + o['type'])
        got = o['roads']
        east = [max(p[1] for p in pts) for _, _, pts in got]
        if east != sorted(east, reverse=True): problems.append(cls + ': not sorted by east edge')
        key = lambda r: (r[0], [[round(v, 9) for v in p] for p in r[1]])
        if sorted(map(key, roads)) != sorted(map(key, [(n, p) for n, _, p in got])): problems.append(cls + ': roads differ')
        for name, length, pts in got:
            m = sum(miles(pts[i], pts[i + 1]) for i in range(len(pts) - 1))
            if abs(m - length) > 1e-6: problems.append('%s %s: length %r, peer %r' % (cls, name, length, m))
        if o['ini'] != {'Max Width': str(o['width']), 'Max Width At': str(o['widthAt']), 'Visible At': str(o['appear']),
                        'Z-Order': str(o['z']), 'Color': str(o['color']), 'Speed': str(o['speed'])}: problems.append(cls + ': ini ' + repr(o['ini']))
    print(json.dumps({'classes': sorted(want), 'roads': sum(len(v) for v in want.values()), 'problems': problems}))

cmd = sys.argv[1]
if cmd == 'write': write(sys.argv[2], sys.argv[3])
elif cmd == 'read': print(json.dumps(read(sys.argv[2])))
elif cmd == 'shapefile': print(json.dumps(shapefile(sys.argv[2], sys.argv[3], sys.argv[4])))
elif cmd == 'check': check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
)PY";

// Runs the script behind the shared helpers, which supply names it uses without importing, such as
// json and struct. A Python exception or failed assert gives a non-zero exit, which is recorded
// with the script's stderr but does not stop the test; the caller then gets whatever was printed.
QString PeerText(const QStringList& args)
{
  const TPeerResult r = RunPeerPython(QString(kLayerPeerHelpers) + kPeer, args);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return r.fStdout.trimmed();
}

// The script's write command prints nothing, so those calls are made for the file alone and the
// null document they return is ignored.
QJsonDocument Peer(const QStringList& args)
{
  return QJsonDocument::fromJson(PeerText(args).toUtf8());
}

// Stored points from (true latitude, longitude) pairs.
std::unique_ptr<TRoad> Road(const QString& name, std::initializer_list<std::pair<double, double>> points)
{
  // The pairs hold latitude first, but TGeoVertex takes longitude first, and its latitude is the
  // Mercator value rather than true degrees.
  auto road = std::make_unique<TRoad>(name);
  for (const auto& [lat, lon] : points)
    road->Add(TGeoVertex{lon, LatitudeToMercator(lat)});
  return road;
}

// Undoes the conversion made by Road, so expected values can be written in true degrees as
// (latitude, longitude).
std::vector<std::pair<double, double>> Points(const TRoad& road)
{
  std::vector<std::pair<double, double>> out;
  for (const TGeoVertex& v : road.Points())
    out.emplace_back(MercatorToLatitude(v.fLatitude), v.fLongitude);
  return out;
}

// Compares in order, so the same road run the other way does not match. The tolerance of 1e-9
// degrees is finer than the 1e-8 within which road ends join, which lets a test tell which of two
// nearly equal end points was kept.
bool Near(const std::vector<std::pair<double, double>>& a, const std::vector<std::pair<double, double>>& b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].first - b[i].first) > 1e-9 || std::fabs(a[i].second - b[i].second) > 1e-9)
      return false;
  return true;
}

// Starting at the second point gives 0 for an empty list or a single point, without computing
// size() - 1 on an unsigned zero.
double Miles(const std::vector<std::pair<double, double>>& points)
{
  double m = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    m += GreatCircleDistance(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
  return m;
}

} // namespace

TEST(Road, PointsLengthBoxAndAccess)
{
  // A road without points has a length of zero, but asking for its first or last point throws
  // instead of returning a made-up position.
  TRoad empty("Nowhere");
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_THROW(empty.FirstPoint(), std::out_of_range);
  EXPECT_THROW(empty.LastPoint(), std::out_of_range);

  auto road = Road("Main", {{40, -100}, {40.5, -100}, {40.5, -99}});
  EXPECT_NEAR(road->Length(), Miles({{40, -100}, {40.5, -100}, {40.5, -99}}), 1e-9);
  // A rough check that does not rely on GreatCircleDistance: a degree of latitude is about 69.17
  // miles, so half of one is 34.58, and a degree of longitude at 40.5 north is 69.17 x cos(40.5) =
  // 52.6.
  EXPECT_NEAR(road->Length(), 34.58 + 52.6, 0.5); // half a degree north, then a degree east
  EXPECT_EQ(road->Box().Maximum().Longitude(), -99);
  EXPECT_EQ(road->Box().Minimum().Longitude(), -100);
  // The box is kept in stored latitudes, so the expected value has to be converted too.
  EXPECT_NEAR(road->Box().Maximum().Latitude(), LatitudeToMercator(40.5), 1e-12);
  EXPECT_NEAR(road->LastPoint().Longitude(), -99, 0);
  // Three points have the indices 0 to 2, so 3 is the first one past the end.
  EXPECT_THROW(road->GetPoint(3), std::out_of_range);
  EXPECT_THROW(road->GetPoint(-1), std::out_of_range);
}

// Two roads join when an end of one lies on an end of the other. The shared point is kept once,
// and the other road is reversed where needed so that the result runs on without a jump. In the
// first-to-first case 2-3 and 2-1-0 become 0-1-2-3: the other road goes in front, backwards,
// without its copy of point 2.
TEST(Road, JoinsAtEitherEnd)
{
  using P = std::vector<std::pair<double, double>>;
  struct TCase {
    const char* what;
    P mine, other, expected;
  };
  const TCase cases[] = {
    {"last to first", {{0, 0}, {0, 1}}, {{0, 1}, {0, 2}, {0, 3}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"last to last", {{0, 0}, {0, 1}}, {{0, 3}, {0, 2}, {0, 1}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"first to last: the other in front", {{0, 2}, {0, 3}}, {{0, 0}, {0, 1}, {0, 2}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"first to first: from the other's last", {{0, 2}, {0, 3}}, {{0, 2}, {0, 1}, {0, 0}}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {"within 1e-8", {{0, 0}, {0, 1}}, {{0, 1.000000005}, {0, 2}}, {{0, 0}, {0, 1}, {0, 2}}},
    {"apart: unchanged", {{0, 0}, {0, 1}}, {{0, 1.1}, {0, 2}}, {{0, 0}, {0, 1}}},
  };
  for (const TCase& c : cases) {
    TRoad mine("R"), other("R");
    for (const auto& [lat, lon] : c.mine)
      mine.Add(TGeoVertex{lon, LatitudeToMercator(lat)});
    for (const auto& [lat, lon] : c.other)
      other.Add(TGeoVertex{lon, LatitudeToMercator(lat)});
    // A join in these cases adds at least one point, so a size that stays the same means no join
    // is expected. IsJoined has to be asked before Add, which changes the road.
    EXPECT_EQ(mine.IsJoined(other), c.expected.size() != c.mine.size()) << c.what;
    mine.Add(other);
    // In the 1e-8 case this also proves that the road's own end point survives: 1.000000005 in
    // place of 1 would be off by 5e-9, more than Near allows.
    EXPECT_TRUE(Near(Points(mine), c.expected)) << c.what;
    // The tolerance leaves room for the gap in the 1e-8 case: 5e-9 degrees at about 69 miles per
    // degree is some 3.5e-7 miles, whether or not the joined length includes it.
    EXPECT_NEAR(mine.Length(), Miles(c.expected), 1e-6) << c.what;
    // The expected points run from west to east in each case, so the last one holds the east edge.
    EXPECT_EQ(mine.Box().Maximum().Longitude(), c.expected.back().second) << c.what;
  }
}

TEST(RoadsLayer, SimplifyJoinsPiecesOfOneName)
{
  // A-B, C-D, B-C in every order become one road from A to D (or back).
  std::vector<int> order = {0, 1, 2};
  const std::vector<std::pair<double, double>> abcd = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
  do {
    TRoadsLayer layer("Highway", nullptr);
    // A-B and C-D do not touch each other. When B-C comes last they can only be linked through it,
    // so after one join the remaining pieces must be tried against the longer road.
    for (int i : order) {
      if (i == 0)
        layer.Add(Road("I-1", {{0, 0}, {0, 1}}));
      else if (i == 1)
        layer.Add(Road("I-1", {{0, 2}, {0, 3}}));
      else
        layer.Add(Road("I-1", {{0, 1}, {0, 2}}));
    }
    layer.Add(Road("I-2", {{1, 5}, {1, 6}}));
    layer.Add(Road("I-2", {{1, 7}, {1, 8}})); // does not touch: stays apart
    layer.Add(Road("I-3", {{0, 3}, {0, 4}})); // touches I-1 but has another name
    layer.Add(std::make_unique<TRoad>("Empty")); // dropped
    layer.Simplify();
    // Seven roads go in; two joins on I-1 and the dropped empty road leave four. The assertion
    // stops the test before GetRoad(3) could go out of range.
    ASSERT_EQ(layer.Count(), 4) << order[0] << order[1] << order[2];
    // East edge first: I-2 (8), I-2 (6), I-3 (4), I-1 (3).
    const TRoad& joined = layer.GetRoad(3);
    EXPECT_EQ(joined.Name(), "I-1");
    std::vector<std::pair<double, double>> points = Points(joined);
    // Which way the joined road runs depends on the piece the others were added to, and both ways
    // are right, so it is turned to run eastward before comparing.
    if (points.front().second > points.back().second)
      std::reverse(points.begin(), points.end());
    EXPECT_TRUE(Near(points, abcd)) << order[0] << order[1] << order[2];
    EXPECT_NEAR(joined.Length(), Miles(abcd), 1e-6);
    EXPECT_EQ(layer.GetRoad(0).Box().Maximum().Longitude(), 8);
    EXPECT_EQ(layer.GetRoad(2).Name(), "I-3");
  } while (std::next_permutation(order.begin(), order.end()));

  // Progress at every 50th position among the roads left.
  TRoadsLayer many("Streets", nullptr);
  // The names all differ, so nothing joins and the number of roads left stays at 120 throughout,
  // which keeps the expected percentages simple.
  for (int i = 0; i < 120; ++i)
    many.Add(Road(QString("S%1").arg(i, 3, 10, QChar('0')), {{0, i * 0.1}, {0.05, i * 0.1}}));
  std::vector<int> progress;
  many.SetOnRoadSimplifyProgress([&](const void* sender, const QString& task, int p) {
    EXPECT_EQ(sender, &many);
    EXPECT_EQ(task, "Simplifying");
    progress.push_back(p);
  });
  many.Simplify();
  // Whole-number division: 5000 / 120 gives 41 and 10000 / 120 gives 83. No closing call with 100
  // is made.
  EXPECT_EQ(progress, (std::vector<int>{0, 50 * 100 / 120, 100 * 100 / 120}));
  EXPECT_EQ(many.Count(), 120);
}

TEST(RoadsLayer, MergeCopiesAndMeasuresAgain)
{
  TRoadsLayer a("Primary", nullptr), b("Secondary", nullptr);
  a.Add(Road("A", {{10, 10}, {10, 11}}));
  // A stored length that is not the points' length: the copy measures again.
  const QTemporaryDir dir;
  const QString fn = dir.filePath("secondary.trd");
  // The 99 miles are deliberately wrong: one degree of longitude at latitude 10 is about 68.1
  // miles. "Lone" has no points at all.
  Peer({"write", fn, R"({"type": "Secondary", "width": 3, "widthAt": 200, "appear": 50, "z": 1, "color": 255, "speed": 30,
        "roads": [["B", 99.0, [[10, 20], [10, 21]]], ["Lone", 5.0, []]]})"});
  std::unique_ptr<TRoadsLayer> read = TRoadsLayer::LoadFromFile(fn, nullptr);
  // Loading keeps the length from the file and does not measure the points.
  EXPECT_EQ(read->GetRoad(0).Length(), 99.0);
  a.Merge(*read);
  // A, B and Lone would make three; the road without points is not carried over by the merge.
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetRoad(0).Name(), "B"); // easternmost first
  EXPECT_NEAR(a.GetRoad(0).Length(), Miles({{10, 20}, {10, 21}}), 1e-6);
  EXPECT_EQ(read->Count(), 2); // the other layer keeps its roads
}

TEST(RoadsLayer, ReadsThePeersFileWithItsIni)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("Interstates.trd");
  // The ini gives only some of the settings, and one of them is not a number, so each setting can
  // be seen to fall back to the road file by itself.
  Peer({"write", fn, R"({"type": "Interstate", "width": 9, "widthAt": 400, "appear": 60, "z": 2, "color": 16711680, "speed": 65,
        "roads": [["West", 12.5, [[45, -120], [45.5, -119]]], ["East", 3.25, [[60, -80], [61, -79.5], [62, -79]]]],
        "ini": {"Max Width": "5", "Visible At": "80", "Color": "xyz"}})"});
  std::vector<std::pair<QString, double>> progress;
  auto onProgress = [&](const void*, const QString& c, double f) { progress.emplace_back(c, f); };
  std::unique_ptr<TRoadsLayer> layer = TRoadsLayer::LoadFromFile(fn, nullptr, onProgress);
  EXPECT_EQ(layer->RoadType(), "Interstate");
  EXPECT_EQ(layer->FileName(), fn);
  EXPECT_EQ(layer->MaxWidth(), 5);           // from the ini
  EXPECT_EQ(layer->AppearAt(), 80);          // "Visible At"
  EXPECT_EQ(layer->MaxWidthAt(), 400);       // missing in the ini: the file's
  EXPECT_EQ(layer->Color(), 16711680u);      // unreadable in the ini: the file's
  EXPECT_EQ(layer->ZOrder(), 2);
  EXPECT_EQ(layer->Speed(), 65);
  ASSERT_EQ(layer->Count(), 2);
  EXPECT_EQ(layer->GetRoad(0).Name(), "East"); // east edge first
  // The points span far more than 3.25 miles, so this is the stored length again.
  EXPECT_EQ(layer->GetRoad(0).Length(), 3.25);
  EXPECT_EQ(layer->GetRoad(0).Count(), 3);
  EXPECT_NEAR(layer->GetRoad(0).FirstPoint().Latitude(), LatitudeToMercator(60), 1e-12);
  EXPECT_NEAR(layer->GetRoad(0).Box().Maximum().Latitude(), LatitudeToMercator(62), 1e-12);
  // The fraction is the road's index divided by the last index. With two roads only index 0 is
  // reported, as 0 / 1.
  EXPECT_EQ(progress, (std::vector<std::pair<QString, double>>{{"Interstate", 0}}));

  // One road: no progress; 2049 roads: before the 0th, 1024th and 2048th.
  const QString one = dir.filePath("one.trd");
  Peer({"write", one, R"({"type": "One", "width": 1, "widthAt": 1, "appear": 1, "z": 0, "color": 0, "speed": 0, "roads": [["R", 1.0, [[1, 1], [1, 2]]]]})"});
  progress.clear();
  // With a single road the last index is 0, so there is no fraction to report.
  EXPECT_EQ(TRoadsLayer::LoadFromFile(one, nullptr, onProgress)->Count(), 1);
  EXPECT_TRUE(progress.empty());
  QString roads;
  // The second and later entries put a comma in front of themselves, which keeps the JSON list
  // valid without a trailing comma.
  for (int i = 0; i < 2049; ++i)
    roads += QString(R"(%1["R%2", 1.0, [[1, %3], [1, %4]]])").arg(i ? "," : "").arg(i).arg(i * 0.01).arg(i * 0.01 + 0.005);
  Peer({"write", one, R"({"type": "Many", "width": 1, "widthAt": 1, "appear": 1, "z": 0, "color": 0, "speed": 0, "roads": [)" + roads + "]}"});
  progress.clear();
  EXPECT_EQ(TRoadsLayer::LoadFromFile(one, nullptr, onProgress)->Count(), 2049);
  // The last index is 2048, so indices 0, 1024 and 2048 give 0, 0.5 and 1.
  EXPECT_EQ(progress, (std::vector<std::pair<QString, double>>{{"Many", 0}, {"Many", 0.5}, {"Many", 1}}));

  // No roads: an empty layer.
  Peer({"write", one, R"({"type": "None", "width": 1, "widthAt": 1, "appear": 1, "z": 0, "color": 0, "speed": 0, "roads": []})"});
  EXPECT_EQ(TRoadsLayer::LoadFromFile(one, nullptr)->Count(), 0);

  // Damaged files fail naming the file.
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  // Offsets follow the script's write function: 8 bytes stand ahead of a string's two-byte
  // characters, "Interstate" has 10 of them, and six 4-byte settings follow, which puts the road
  // count at 52.
  const int roadCountAt = 4 + 4 + 2 * 10 + 6 * 4;
  // Past the road count come the first road's name, "West" with 8 bytes ahead of its 4 characters,
  // and its 8-byte length, so the point count is at 52 + 4 + 16 + 8 = 80. A change to the type,
  // the first name or the record layout moves both offsets.
  const int firstPointCountAt = roadCountAt + 4 + 4 + 4 + 2 * 4 + 8;
  struct TDamage {
    const char* what;
    int at;
    QByteArray bytes; // written at the offset; empty: cut the file there
  };
  // The counts are little-endian. The huge road count is 2147483647. The huge point count is
  // 268435456, which at 16 bytes a point makes 4294967296 bytes, a product that wraps to 0 in 32
  // bits, so a size check done in 32 bits would let it pass. The first cut, at byte 20, falls
  // inside the type's text.
  for (const TDamage& d : {TDamage{"cut in the header", 20, {}}, TDamage{"cut in a point", int(good.size()) - 3, {}},
                           TDamage{"huge road count", roadCountAt, QByteArray("\xff\xff\xff\x7f", 4)},
                           TDamage{"huge point count", firstPointCountAt, QByteArray("\x00\x00\x00\x10", 4)},
                           TDamage{"negative point count", firstPointCountAt, QByteArray("\xff\xff\xff\xff", 4)}}) {
    // Each damage starts from the good bytes, so the faults do not add up and each is tested
    // alone.
    QByteArray bytes = good;
    if (d.bytes.isEmpty())
      bytes.truncate(d.at);
    else
      bytes.replace(d.at, 4, d.bytes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    try {
      TRoadsLayer::LoadFromFile(fn, nullptr);
      // Reached only if loading did not throw; it records the failure and the loop goes on to the
      // next kind of damage.
      ADD_FAILURE() << d.what;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Interstates.trd"), std::string::npos) << d.what << ": " << e.what();
    }
  }
  EXPECT_THROW(TRoadsLayer::LoadFromFile(dir.filePath("missing.trd"), nullptr), std::exception);
}

TEST(RoadsLayer, RealRoadsSavedAndReadByThePeer)
{
  struct TSource {
    const char* file;
    const char* classField;
    const char* nameField;
    int roads;
  };
  // An empty class field makes the script put each line of that shapefile under the one class
  // "streets".
  const TSource sources[] = {
    {"roads/osm_roads.shp", "highway", "name", 31},
    {"roads/streets_wgs84.shp", "", "ID", 293}, // 291 pieces of two or three points
  };
  for (const TSource& s : sources) {
    QTemporaryDir dir;
    const QString shp = TestDataPath(s.file);
    const QJsonArray lines = Peer({"shapefile", shp, s.classField, s.nameField}).array();
    ASSERT_EQ(lines.size(), s.roads) << s.file;
    std::map<QString, std::unique_ptr<TRoadsLayer>> layers;
    for (const QJsonValue& line : lines) {
      const QJsonArray l = line.toArray();
      // The first use of a class puts a null pointer into the map, which the next lines replace
      // with a layer. The reference lets them fill the map's own entry.
      auto& layer = layers[l[0].toString()];
      if (!layer)
        layer = std::make_unique<TRoadsLayer>(l[0].toString(), nullptr);
      auto road = std::make_unique<TRoad>(l[1].toString());
      // The script has already swapped the shapefile's x and y, so index 0 is the latitude and
      // index 1 the longitude.
      for (const QJsonValue& p : l[2].toArray())
        road->Add(TGeoVertex{p.toArray()[1].toDouble(), LatitudeToMercator(p.toArray()[0].toDouble())});
      layer->Add(std::move(road));
    }
    int z = 0;
    for (auto& [name, layer] : layers) {
      // The map runs in name order, so the layers get 0, 1, 2 and so on. The colour below uses z
      // after the increment, which gives each layer a different one.
      layer->SetZOrder(z++);
      layer->SetColor(RGBColor(200, 100, z));
      // Nothing in this test sorts the roads, yet the check command demands east-edge order in
      // each file, so adding or saving has to provide it. The check also reads each layer's ini,
      // so saving must write both files.
      layer->SaveToFile(dir.filePath(name + ".trd"));
    }
    const QJsonObject check = Peer({"check", dir.path(), shp, s.classField, s.nameField}).object();
    EXPECT_EQ(check["roads"].toInt(), s.roads) << s.file;
    EXPECT_EQ(check["classes"].toArray().size(), int(layers.size())) << s.file;
    // On failure the script's whole answer is shown, with the class and road at fault.
    EXPECT_TRUE(check["problems"].toArray().isEmpty()) << QJsonDocument(check).toJson().toStdString();

    // Read back by the list: every road kept, the classes by ZOrder.
    TMapZoom zoom;
    TRoadsLayerList list(dir.path(), &zoom);
    ASSERT_EQ(list.Count(), int(layers.size()));
    int total = 0;
    for (int i = 0; i < list.Count(); ++i) {
      // The list must sort by the saved values, since the order in which a folder yields its files
      // is not something to rely on.
      EXPECT_EQ(list[i]->ZOrder(), i);
      total += list[i]->Count();
    }
    EXPECT_EQ(total, s.roads) << s.file;
  }
}

TEST(RoadsLayer, SettingsFileRules)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("Local.trd");
  TRoadsLayer fresh("Local", nullptr);
  fresh.SaveParameters(QString()); // no file of its own: nothing written
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

  fresh.Add(Road("Elm", {{1, 1}, {1, 2}}));
  fresh.SetMaxWidth(4);
  fresh.SaveToFile(fn);
  std::unique_ptr<TRoadsLayer> layer = TRoadsLayer::LoadFromFile(fn, nullptr);
  // Changed after loading and then saved to the ini alone, so the ini and the road file now
  // disagree on purpose.
  layer->SetSpeed(25);
  layer->SaveParameters(QString()); // its own file's ini
  QJsonObject o = Peer({"read", fn}).object();
  EXPECT_EQ(o["ini"].toObject()["Speed"].toString(), "25");
  EXPECT_EQ(o["ini"].toObject()["Max Width"].toString(), "4");
  // The script reports the road file's own fields apart from the ini. SetSpeed was not called
  // before the road file was saved, so 50 is the speed a new layer starts with.
  EXPECT_EQ(o["speed"].toInt(), 50); // the road file keeps what was saved

  // The file gone: a blank name writes nothing.
  QFile::remove(fn);
  QFile::remove(dir.filePath("Local.ini"));
  // The layer still knows its file name, but a settings file without its road file would be an
  // orphan, so none is created.
  layer->SaveParameters(QString());
  EXPECT_FALSE(QFile::exists(dir.filePath("Local.ini")));

  // A folder in the settings file's place is reported once and kept beside
  // the new settings file; the road file stands.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  ASSERT_TRUE(QDir(dir.path()).mkdir("Blocked.ini"));
  layer->SaveToFile(dir.filePath("Blocked.trd"));
  // One obstacle gives two records: the first names the settings file, the second the name under
  // which the folder was kept.
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("Blocked.ini"));
  EXPECT_TRUE(prompts.fRecords[1].fText.contains("Blocked.ini.damaged"));
  EXPECT_TRUE(QFileInfo(dir.filePath("Blocked.ini.damaged")).isDir());
  EXPECT_TRUE(QFileInfo(dir.filePath("Blocked.ini")).isFile());
  EXPECT_TRUE(QFile::exists(dir.filePath("Blocked.trd")));
}

namespace {

// A view of 100 x 100 pixels at a scale with its top-left corner at (0, 0).
struct TRoadView {
  // The layer holds a pointer to this zoom, so the zoom comes first and outlives it. A copy of the
  // struct would still point to the zoom of the original.
  TMapZoom zoom;
  TRoadsLayer layer{"Test", &zoom};
  QImage picture = NewLayerPicture(100, 100);

  // Draws again into the same picture without clearing it here. Tests that draw twice rely on Draw
  // to remove what the earlier call left.
  void DrawAt(double ppd, double left = 0)
  {
    // The box spans 100 / ppd degrees each way, so it fills the 100 x 100 picture exactly: at 100
    // pixels per degree that is one degree, from latitude 0 down to -1.
    TGeoBox box;
    box.Add(left, -100 / ppd);
    box.Add(left + 100 / ppd, 0.0);
    zoom.ZoomBoxAtPPD(box, ppd);
    // A failed ASSERT leaves only this function; the calling test carries on with an undrawn
    // picture.
    ASSERT_DOUBLE_EQ(zoom.PixelsPerDegree(), ppd);
    layer.Draw(picture, left, 0);
  }
};

} // namespace

// Between AppearAt and MaxWidthAt the width grows in a straight line from 1 to MaxWidth. The test
// for appearing uses the rounded scale, but the ramp uses the exact one: 100.6 gives 0.6 / 200 x 6
// + 1 = 1.018. Where MaxWidthAt is not above AppearAt there is no span to divide by, and the full
// width applies at once.
TEST(RoadsLayer, WidthRamp)
{
  struct TCase {
    int appear, maxAt, maxWidth;
    double ppd;
    int width;
  };
  const TCase cases[] = {
    {100, 300, 7, 100, 0},       // Round(PPD) = AppearAt: nothing
    {100, 300, 7, 100.4, 0},     // rounds to AppearAt
    {100, 300, 7, 100.6, 1},     // Round(0.018 + 1) = 1
    {100, 300, 7, 200, 4},       // Round(0.5 x 6 + 1)
    {100, 300, 7, 300, 7},
    {100, 300, 7, 900, 7},       // capped
    {100, 100, 5, 101, 5},       // no ramp: full width
    {300, 100, 5, 301, 5},
  };
  for (const TCase& c : cases) {
    TRoadsLayer layer("T", nullptr);
    layer.SetAppearAt(c.appear);
    layer.SetMaxWidthAt(c.maxAt);
    layer.SetMaxWidth(c.maxWidth);
    EXPECT_EQ(layer.LineWidth(c.ppd), c.width) << c.appear << " " << c.maxAt << " " << c.ppd;
  }
}

TEST(RoadsLayer, DrawsLinesWithACasingAndStopsWestOfTheView)
{
  TRoadView view;
  view.layer.SetColor(RGBColor(200, 0, 0));
  view.layer.SetAppearAt(10);
  view.layer.SetMaxWidthAt(100);
  view.layer.SetMaxWidth(7);
  // A road across the view along row 50, at 100 pixels per degree.
  view.layer.Add(Road("Across", {{MercatorToLatitude(-0.5), 0.1}, {MercatorToLatitude(-0.5), 0.9}}));
  // Drawing stops at the first road that reaches no further east than the view's west edge, so it
  // needs the roads in east-edge order.
  view.layer.SortRoads();
  view.DrawAt(100);
  EXPECT_EQ(view.layer.DrawnCount(), 1);
  const QColor middle = view.picture.pixelColor(50, 50);
  EXPECT_EQ(middle, LayerColor(LightenColor(RGBColor(200, 0, 0), 0.5)));
  // Seven pixels centred on row 50 cover rows 47 to 53: the outermost show the layer's colour and
  // the middle its lighter shade.
  EXPECT_EQ(view.picture.pixelColor(50, 47), QColor(200, 0, 0)); // the casing's edge
  EXPECT_EQ(qAlpha(view.picture.pixel(50, 40)), 0);
  EXPECT_EQ(qAlpha(view.picture.pixel(0, 0)), 0);

  // Below 4 pixels: one plain line.
  view.DrawAt(30); // Round(20 / 90 x 6 + 1) = 2
  int red = 0, other = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const QColor c = view.picture.pixelColor(x, y);
      if (c == QColor(200, 0, 0))
        ++red;
      else if (c.alpha() != 0)
        ++other;
    }
  // The road is 0.8 x 30 = 24 pixels long and 2 wide, about 48 pixels.
  EXPECT_GT(red, 40);
  // Zero also shows that nothing remains of the lighter middle drawn at the larger scale.
  EXPECT_EQ(other, 0);
  // At AppearAt: nothing.
  view.DrawAt(10);
  EXPECT_EQ(view.layer.DrawnCount(), 0);

  // Two roads whose east edges lie on the view's west edge: the first is
  // drawn and ends the scan.
  TRoadView edge;
  edge.layer.SetAppearAt(10);
  edge.layer.Add(Road("Far east", {{MercatorToLatitude(-0.5), 5}, {MercatorToLatitude(-0.5), 6}}));
  edge.layer.Add(Road("Touching", {{MercatorToLatitude(-0.5), 1}, {MercatorToLatitude(-0.5), 2}}));
  edge.layer.Add(Road("Touching too", {{MercatorToLatitude(-0.4), 1.5}, {MercatorToLatitude(-0.4), 2}}));
  edge.layer.Add(Road("West", {{MercatorToLatitude(-0.5), 0}, {MercatorToLatitude(-0.5), 1}}));
  edge.layer.SortRoads();
  edge.DrawAt(100, 2);
  // The view covers longitudes 2 to 3. "Far east" starts at 5 and is passed over without ending
  // the scan; one of the two roads ending at 2 is drawn, and the other and "West" are not reached.
  EXPECT_EQ(edge.layer.DrawnCount(), 1);
  // A view east of every road visits nothing; an empty layer draws nothing.
  edge.DrawAt(100, 10);
  EXPECT_EQ(edge.layer.DrawnCount(), 0);
  TRoadView none;
  none.DrawAt(200);
  EXPECT_EQ(none.layer.DrawnCount(), 0);
}

TEST(RoadsLayerList, LoadsSortsComposesAndFollowsTheZoom)
{
  QTemporaryDir dir;
  TMapZoom zoom;
  TGeoBox box;
  box.Add(0.0, -1.0);
  box.Add(1.0, 0.0);
  zoom.ZoomBoxAtPPD(box, 100);
  // Two classes over the same line; the one of ZOrder 0 lies on top.
  const char* spec = R"({"type": "%1", "width": 3, "widthAt": 100, "appear": 10, "z": %2, "color": %3, "speed": 50,
                        "roads": [["Shared", 1.0, [[%4, 0.1], [%4, 0.9]]]]})";
  const double lat = MercatorToLatitude(-0.5);
  // Seventeen significant digits carry a double through text unchanged, so the line stays on row
  // 50. The upper-case extension checks that the folder search ignores case.
  Peer({"write", dir.filePath("minor.TRD"), QString(spec).arg("Minor").arg(1).arg(0x0000FF).arg(lat, 0, 'g', 17)});
  Peer({"write", dir.filePath("major.trd"), QString(spec).arg("Major").arg(0).arg(0x00FF00).arg(lat, 0, 'g', 17)});
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
  Peer({"write", dir.filePath("sub/deeper.trd"), QString(spec).arg("Deeper").arg(2).arg(0xFF0000).arg(lat, 0, 'g', 17)});
  std::vector<QString> captions;
  TRoadsLayerList master(dir.path(), &zoom, [&](const void*, const QString& c, double) { captions.push_back(c); });
  ASSERT_EQ(master.Count(), 2); // not the subfolder's
  EXPECT_TRUE(master.OwnsObjects());
  EXPECT_EQ(master[0]->RoadType(), "Major");
  EXPECT_EQ(master[1]->RoadType(), "Minor");
  EXPECT_TRUE(captions.empty()); // one road a file

  EXPECT_EQ(master.MapState(), msDirty);
  // Asking for the map is what draws it, and only the visible part; the extended map is left until
  // it is asked for.
  const QImage& map = master.Map();
  EXPECT_EQ(master.MapState(), msMainRendered);
  ASSERT_EQ(map.size(), QSize(100, 100));
  EXPECT_EQ(map.pixelColor(50, 50), QColor(0, 255, 0)); // Major on top
  EXPECT_EQ(qAlpha(map.pixel(50, 20)), 0);
  const QImage& extended = master.ExtendedMap();
  EXPECT_EQ(master.MapState(), msRendered);
  // The extended map adds one view's size on each side, so pixel (50, 50) of the map is (150, 150)
  // here.
  ASSERT_EQ(extended.size(), QSize(300, 300));
  EXPECT_EQ(extended.pixelColor(150, 150), QColor(0, 255, 0));

  // A view's list: the same layers by ZOrder, not owned.
  master[0]->SetZOrder(5);
  TRoadsLayerList view(&master);
  EXPECT_FALSE(view.OwnsObjects());
  EXPECT_EQ(view.MapState(), msRendered);
  ASSERT_EQ(view.Count(), 2);
  EXPECT_EQ(view[0], master[1]);
  EXPECT_EQ(view[1], master[0]);
  zoom.Pan(10, 0);
  // The view was built from the master without being given the zoom, yet it must follow the same
  // one.
  EXPECT_EQ(view.MapState(), msDirty);
  EXPECT_EQ(master.MapState(), msDirty);
  // The line covers 80 columns starting at column 10, so column 55 is on it whichever way a pan of
  // 10 pixels moves it.
  EXPECT_EQ(view.Map().pixelColor(55, 50), QColor(255, 0, 0)); // Minor ($0000FF, red) now on top

  // ReZOrder: positions become ZOrders, written to each layer's ini.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  view.ReZOrder();
  // Minor goes from 1 to 0 and Major from 5 to 1: the gaps close while the order stays.
  EXPECT_EQ(Peer({"read", dir.filePath("minor.TRD")}).object()["ini"].toObject()["Z-Order"].toString(), "0");
  EXPECT_EQ(Peer({"read", dir.filePath("major.trd")}).object()["ini"].toObject()["Z-Order"].toString(), "1");
  EXPECT_TRUE(prompts.fRecords.empty());
  // Folders in two settings files' places: each reported once and kept
  // beside the new settings file.
  QFile::remove(dir.filePath("minor.ini"));
  QFile::remove(dir.filePath("major.ini"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("minor.ini"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("major.ini"));
  view.ReZOrder();
  // Two folders in the way, with two records each.
  ASSERT_EQ(prompts.fRecords.size(), 4u);
  EXPECT_TRUE(QFileInfo(dir.filePath("minor.ini.damaged")).isDir());
  EXPECT_TRUE(QFileInfo(dir.filePath("major.ini.damaged")).isDir());
  EXPECT_EQ(Peer({"read", dir.filePath("minor.TRD")}).object()["ini"].toObject()["Z-Order"].toString(), "0");
  EXPECT_EQ(Peer({"read", dir.filePath("major.trd")}).object()["ini"].toObject()["Z-Order"].toString(), "1");

  // A damaged file in the folder adds no layer of it.
  QFile bad(dir.filePath("zzz.trd"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The length must be passed because the bytes include zeros, at which a plain C string would
  // end. The file then breaks off inside its header.
  bad.write("\x05\x00\x00\x00", 4);
  bad.close();
  // A damaged file in the folder is reported once, naming it; the others load.
  prompts.fRecords.clear();
  TRoadsLayerList other(&zoom);
  other.LoadFromFolder(dir.path());
  EXPECT_EQ(other.Count(), 2);
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  // Loading a single file throws on damage; loading a folder turns that into a prompt so that the
  // other files still load.
  EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(dir.filePath("zzz.trd"))) << prompts.fRecords[0].fText.toStdString();
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("Damaged data")) << prompts.fRecords[0].fText.toStdString();
}

// Z-orders at both ends of the integer range sort by value (no overflow).
TEST(RoadsLayerList, ExtremeZOrdersSortByValue)
{
  // Comparing by subtraction would fail here: 2147483647 - (-2147483648) does not fit in 32 bits
  // and typically wraps to -1, which would put "bottom" ahead of "top".
  TMapZoom zoom;
  TRoadsLayerList list(TestDataPath("damaged/roads-zorder"), &zoom, {});
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0]->RoadType(), "top");
  EXPECT_EQ(list[1]->RoadType(), "upper");
  EXPECT_EQ(list[2]->RoadType(), "bottom");
  EXPECT_EQ(list[0]->ZOrder(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(list[2]->ZOrder(), std::numeric_limits<std::int32_t>::max());
}
