/*
 * Checks the world and country layers against outline files that an independent Python script
 * reads and writes, so that an error shared by the layer's own reader and writer cannot hide. The
 * fixture has the script turn a shapefile into one outline file per country, builds a world layer
 * from them, and saves it as a world file. The fixture's tests then have the script read that file
 * back, load it into a fresh layer with a zoom, or rebuild the layer from the outlines. The
 * remaining tests go the other way and load files the script wrote. Drawing is checked through
 * single pixels, whose colour tells sea, land, label and unassigned ground apart.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>
#include <thread>

#include <tbb/global_control.h>

#include "LayerPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "map/layers/WorldLayer.h"
#include "map/zoom/MapZoom.h"

namespace {

// Independent readers and writers of the world and country outline files,
// written from their record tables with python's struct module.
const char* kPeer = R"PY(

def shp_to_cbf(shp, dbf, out):
    # Polygon shapefile and its dbf (name in the third field, Latin-1).
    d = open(dbf, 'rb').read()
    nrec, hlen, rlen = struct.unpack_from('<iHH', d, 4)
    fields = []
    for i in range((hlen - 33) // 32):
        f = d[32 + 32 * i: 64 + 32 * i]
        fields.append((f[:11].split(b'\0')[0].decode(), f[16]))
    names = []
    for r in range(nrec):
        rec = d[hlen + r * rlen: hlen + (r + 1) * rlen]
        p = 1; vals = []
        for _, w in fields:
            vals.append(rec[p:p + w].decode('latin-1').strip()); p += w
        names.append(vals[2])
    s = open(shp, 'rb').read()
    p = 100; i = 0
    while p < len(s):
        _, clen = struct.unpack_from('>ii', s, p); p += 8
        typ, = struct.unpack_from('<i', s, p)
        if typ == 5:
            nparts, npts = struct.unpack_from('<ii', s, p + 36)
            starts = list(struct.unpack_from('<%di' % nparts, s, p + 44)) + [npts]
            pts = struct.unpack_from('<%dd' % (2 * npts), s, p + 44 + 4 * nparts)
            b = wstr(names[i]) + struct.pack('<i', nparts)
            for k in range(nparts):
                b += struct.pack('<i', starts[k + 1] - starts[k])
                for j in range(starts[k], starts[k + 1]):
                    b += struct.pack('<dd', pts[2 * j + 1], pts[2 * j])
            open(os.path.join(out, '%03d.cbf' % i), 'wb').write(b)
        p += 2 * clen; i += 1

def read_shape(r):
    r.take('<dd'); r.take('<d'); r.take('<dddd')
    n, = r.take('<i'); pts = 0; centres = []
    for _ in range(n):
        hole, = r.take('<B'); r.take('<d'); r.take('<dddd')
        clat, clon = r.take('<dd'); centres.append((clon, clat))
        m, = r.take('<i'); r.take('<%dd' % (2 * m)); pts += m
    return n, pts, centres

def read_wbf(fn):
    r = R(open(fn, 'rb').read())
    o = {'name': r.s(), 'font': r.s()}
    o['min'], o['max'] = r.take('<ii')
    o['colors'] = list(r.take('<5I'))
    n, = r.take('<i'); cs = []
    for _ in range(n):
        c = {'name': r.s()}
        c['appear'], = r.take('<d')
        c['parts'], c['points'], centres = read_shape(r)
        c['centre'] = centres[0] if centres else None
        c['label'] = list(r.take('<dd'))
        cs.append(c)
    assert r.p == len(r.b), 'trailing bytes'
    o['countries'] = cs
    print(json.dumps(o))

def square(lon, lat, size):
    return [(lat, lon), (lat + size, lon), (lat + size, lon + size), (lat, lon + size), (lat, lon)]

def write_shape(parts):
    b = struct.pack('<dd', 0, 0) + struct.pack('<d', 0) + struct.pack('<4d', 0, 0, 0, 0) + struct.pack('<i', len(parts))
    for hole, ring in parts:
        b += struct.pack('<B', hole) + struct.pack('<d', 0) + struct.pack('<4d', 0, 0, 0, 0)
        b += struct.pack('<dd', ring[0][0], ring[0][1]) + struct.pack('<i', len(ring))
        for lat, lon in ring: b += struct.pack('<dd', lat, lon)
    return b

def write_wbf(fn):
    b = wstr('Peer world') + wstr('Arial') + struct.pack('<ii', 8, 30)
    b += struct.pack('<5I', 0x111111, 0x222222, 0x333333, 0x444444, 0x555555) + struct.pack('<i', 2)
    for name, lon, appear in (('Westland', -10, 12.5), ('Eastland', 10, 77.0)):
        b += wstr(name) + struct.pack('<d', appear) + write_shape([(0, square(lon, 0, 5))]) + struct.pack('<dd', 2.5, lon + 2.5)
    open(fn, 'wb').write(b)

def write_cbf(fn):
    b = wstr('Squareland') + struct.pack('<i', 3)
    for ring in (square(0, 40, 10), square(4, 44, 2)[::-1], [(41, 1), (42, 1), (41, 1)]):
        b += struct.pack('<i', len(ring)) + b''.join(struct.pack('<dd', lat, lon) for lat, lon in ring)
    open(fn, 'wb').write(b)

cmd = sys.argv[1]
if cmd == 'shp': shp_to_cbf(sys.argv[2], sys.argv[3], sys.argv[4])
elif cmd == 'read': read_wbf(sys.argv[2])
elif cmd == 'write': write_wbf(sys.argv[2])
elif cmd == 'cbf': write_cbf(sys.argv[2])
)PY";

// Runs one command of the script and returns the JSON object it prints. Commands that only write
// files print nothing, which gives an empty object. A failing script is reported with its error
// output but does not stop the caller, since EXPECT is not fatal and the function returns a value.
QJsonObject Peer(const QStringList& args)
{
  // The helpers must come first: the script uses names such as R and wstr that it does not define
  // itself.
  const TPeerResult r = RunPeerPython(QString(kLayerPeerHelpers) + kPeer, args);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

// Points in the layers carry a Mercator latitude, while the tests name places by true latitude.
// Passing a true latitude straight to TGeoPoint would put the place too near the equator.
TGeoPoint At(double longitude, double trueLatitude)
{
  return TGeoPoint(longitude, LatitudeToMercator(trueLatitude));
}

// The result is opaque, so comparing it with QImage::pixel also checks that the pixel's alpha is
// 255.
QRgb Rgb(TColor c)
{
  return LayerColor(c).rgb();
}

// The five colours differ from each other, so a pixel's colour shows which setting it was painted
// with, and a swapped pair in the saved file is noticed.
constexpr TColor kSea = RGBColor(0, 0, 200), kLand = RGBColor(0, 180, 0), kBorder = RGBColor(90, 90, 90);
constexpr TColor kFont = RGBColor(255, 0, 255), kUnassigned = RGBColor(230, 230, 120);

class WorldLayerTest : public ::testing::Test {
protected:
  // The natural-earth countries through the layer's own Add and SaveToFile.
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fCbf = fDir.filePath("cbf");
    QDir().mkpath(fCbf);
    Peer({"shp", TestDataPath("world/naturalearth_lowres.shp"), TestDataPath("world/naturalearth_lowres.dbf"), fCbf});
    // Without a zoom the layer can still be filled, updated and saved; only the tests that draw
    // give it one.
    TWorldLayer world(nullptr);
    world.SetName("Natural Earth");
    world.SetSeaColor(kSea);
    world.SetWorldColor(kLand);
    world.SetBoundaryColor(kBorder);
    world.SetFontColor(kFont);
    world.SetUnassignedColor(kUnassigned);
    std::vector<double> fractions;
    const std::thread::id caller = std::this_thread::get_id();
    // The label search runs in parallel, but progress must arrive on the thread that called
    // EndUpdate. The unguarded push_back relies on that too.
    world.SetOnWorldUpdate([&](const void*, const QString&, double f) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      fractions.push_back(f);
    });
    world.BeginUpdate();
    fCountries = AddCountries(world);
    // The reports come from here, once the number of countries is known: with 176 countries they
    // run 0, 1/176 and so on up to 175/176, so 1 itself is not reported.
    world.EndUpdate();
    // Each country reported once, in order, as i / n.
    ASSERT_EQ(fractions.size(), std::size_t(world.Count()));
    for (std::size_t i = 0; i < fractions.size(); ++i)
      EXPECT_EQ(fractions[i], double(i) / world.Count());
    fWorld = fDir.filePath("world.wbf");
    world.SaveToFile(fWorld);
  }

  // Adds the countries of the peer's outline files but Antarctica; returns
  // how many were added.
  int AddCountries(TWorldLayer& world) const
  {
    int added = 0;
    // Sorting by name matters: the script numbers its files with three digits, so they come back
    // in the shapefile's record order, the same on every call.
    for (const QString& f : QDir(fCbf).entryList({"*.cbf"}, QDir::Files, QDir::Name)) {
      QString name;
      auto shape = ReadCountryOutline(fCbf + "/" + f, &name);
      auto country = std::make_unique<TCountryShape>(name);
      country->SetShape(std::move(shape));
      // The test needs the shape as well as the name to be set first only if it looks at both, so
      // it runs on the finished country. One that is skipped is freed at the end of the loop body;
      // one that is added belongs to the world.
      if (!country->IsAntartica()) {
        world.Add(std::move(country));
        ++added;
      }
    }
    return added;
  }

  // The outline files and the world file lie in this folder, which is deleted with the fixture
  // after each test.
  QTemporaryDir fDir;
  QString fCbf;
  QString fWorld;
  int fCountries = 0;
};

// The script fails on bytes left over after the last country, so a passing read also shows that
// the file has exactly the expected length.
TEST_F(WorldLayerTest, WorldFileReadByThePeerSortedByLongitude)
{
  const QJsonObject o = Peer({"read", fWorld});
  EXPECT_EQ(o["name"].toString(), "Natural Earth");
  // The fixture sets neither the font nor the two font sizes, so these are the layer's defaults.
  EXPECT_EQ(o["font"].toString(), "Arial");
  EXPECT_EQ(o["min"].toInt(), 10);
  EXPECT_EQ(o["max"].toInt(), 48);
  const QJsonArray colors = o["colors"].toArray();
  // The file's colour order is font, world, unassigned, sea, boundary, which is not the order in
  // which the fixture sets them.
  EXPECT_EQ(colors[0].toInteger(), kFont);
  EXPECT_EQ(colors[1].toInteger(), kLand);
  EXPECT_EQ(colors[2].toInteger(), kUnassigned);
  EXPECT_EQ(colors[3].toInteger(), kSea);
  EXPECT_EQ(colors[4].toInteger(), kBorder);
  const QJsonArray countries = o["countries"].toArray();
  ASSERT_EQ(countries.size(), fCountries);
  EXPECT_EQ(fCountries, 176); // Antarctica left out
  // Lower than any longitude, so the first country passes. Equal longitudes are allowed. The
  // centre compared is that of the country's first part.
  double previous = -1e9;
  bool france = false;
  for (const auto& v : countries) {
    const QJsonObject c = v.toObject();
    const double lon = c["centre"].toArray()[0].toDouble();
    EXPECT_GE(lon, previous) << c["name"].toString().toStdString();
    previous = lon;
    EXPECT_GT(c["appear"].toDouble(), 0);
    if (c["name"].toString() == "France") {
      france = true;
      const QJsonArray label = c["label"].toArray(); // true latitude, longitude
      // The tolerances allow latitudes 42.5 to 50.5 and longitudes -1.5 to 6.5, so a label on an
      // overseas part fails, as does a pair stored in the wrong order.
      EXPECT_NEAR(label[0].toDouble(), 46.5, 4);
      EXPECT_NEAR(label[1].toDouble(), 2.5, 4);
    }
  }
  EXPECT_TRUE(france);
}

// The label places are searched in parallel, each country drawing from its
// own stream: built again, or on one thread, the layer has the same places,
// each inside its country's first part.
TEST_F(WorldLayerTest, LabelPlacesIndependentOfThreads)
{
  // Zero threads keeps TBB's default. The limit lasts as long as the control object, so it is
  // declared outside the if and stays in force through EndUpdate, where the places are searched.
  const auto build = [&](int threads) {
    std::optional<tbb::global_control> limit;
    if (threads > 0)
      limit.emplace(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    auto world = std::make_unique<TWorldLayer>(nullptr);
    world->BeginUpdate();
    AddCountries(*world);
    world->EndUpdate();
    return world;
  };
  const auto pool = build(0), again = build(0), one = build(1);
  ASSERT_EQ(pool->Count(), fCountries);
  int placed = 0;
  for (int i = 0; i < pool->Count(); ++i) {
    const TCountryShape& c = pool->GetCountry(i);
    SCOPED_TRACE(c.Name().toStdString());
    for (const TWorldLayer* other : {again.get(), one.get()}) {
      const TCountryShape& o = other->GetCountry(i);
      // Compared exactly, not within a tolerance: the same random stream must give the same bits
      // whatever the number of threads.
      EXPECT_EQ(o.LabelPoint().Longitude(), c.LabelPoint().Longitude());
      EXPECT_EQ(o.LabelPoint().Latitude(), c.LabelPoint().Latitude());
      EXPECT_EQ(o.AppearAt(), c.AppearAt());
    }
    EXPECT_GT(c.AppearAt(), 0);
    // Countries with a scale of exactly 40 are left out of both the count and the check that the
    // label lies inside the first part.
    if (c.AppearAt() != 40) {
      ++placed;
      EXPECT_TRUE(c.Shape().Part(0).IsPointInPart(c.LabelPoint().Longitude(), c.LabelPoint().Latitude()));
    }
  }
  // In whole numbers 176 * 9 / 10 is 158, so at least 159 countries must have a place.
  EXPECT_GT(placed, fCountries * 9 / 10);
}

TEST_F(WorldLayerTest, LoadsFindsAndDraws)
{
  TMapZoom zoom;
  zoom.SetZoom(400, 300, At(-12, 36), At(28, 58));
  TWorldLayer world(&zoom);
  std::vector<double> fractions;
  world.LoadFromFile(fWorld, [&](const void*, const QString& caption, double f) {
    EXPECT_EQ(caption, "World");
    fractions.push_back(f);
  });
  ASSERT_EQ(world.Count(), fCountries);
  // One report for each started group of 16 countries: (176 + 15) / 16 gives 11.
  EXPECT_EQ(fractions.size(), std::size_t((fCountries + 15) / 16));
  EXPECT_EQ(world.SeaColor(), kSea);

  QString name;
  ASSERT_TRUE(world.ItemAtPoint(At(2.35, 48.85), name));
  EXPECT_EQ(name, "France");
  ASSERT_TRUE(world.ItemAtPoint(At(-58, -15), name));
  EXPECT_EQ(name, "Brazil");
  EXPECT_FALSE(world.ItemAtPoint(At(-30, 40), name)); // the Atlantic
  // FindClosest against a brute force over the first parts' centres.
  for (const TGeoPoint& p : {At(2, 47), At(100, 30), At(-170, 60), At(179, -17)}) {
    int best = -1;
    double bestD = 1e300;
    for (int i = 0; i < world.Count(); ++i) {
      const TGeoPoint c = world.GetCountry(i).Shape().Part(0).Center();
      // Squared distance in stored coordinates, with the Mercator latitude and no wrap at 180
      // degrees, so a point at 179 is far from a centre at -179. The strict comparison below keeps
      // the lowest index on a tie.
      const double d = std::pow(c.Longitude() - p.Longitude(), 2) + std::pow(c.Latitude() - p.Latitude(), 2);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    EXPECT_EQ(world.FindClosest(p), best);
  }

  const QImage& map = world.GetMap();
  auto pixel = [&](const TGeoPoint& p) { return map.pixel(zoom.LongitudeToX(p.Longitude()), zoom.LatitudeToY(p.Latitude())); };
  EXPECT_EQ(pixel(At(2.35, 46.5)), Rgb(kLand));
  EXPECT_EQ(pixel(At(-8, 45)), Rgb(kSea));
  // The corner pixel is expected to be transparent even on a full map, so the scan for opaque
  // pixels starts at row 1.
  EXPECT_EQ(qAlpha(map.pixel(0, 0)), 0);
  int land = 0, font = 0;
  for (int y = 1; y < map.height(); ++y)
    for (int x = 0; x < map.width(); ++x) {
      land += map.pixel(x, y) == Rgb(kLand);
      font += map.pixel(x, y) == Rgb(kFont);
      EXPECT_EQ(qAlpha(map.pixel(x, y)), 255);
    }
  EXPECT_GT(land, 10000);
  EXPECT_GT(font, 0); // names of the large countries at this scale

  world.SetShowLabels(false);
  world.SetBoundaryColor(RGBColor(1, 1, 1)); // makes it dirty
  int fontAfter = 0;
  const QImage& again = world.GetMap();
  for (int y = 1; y < again.height(); ++y)
    for (int x = 0; x < again.width(); ++x)
      fontAfter += again.pixel(x, y) == Rgb(kFont);
  EXPECT_EQ(fontAfter, 0);

  // A zoom that may go below 9.9 pixels per degree shows the sea only.
  zoom.SetMinPixelsPerDegree(9.8);
  world.OnZoomChange();
  const QImage& sea = world.GetMap();
  // The same place was land in the first picture, so sea here shows that the countries were left
  // out.
  EXPECT_EQ(sea.pixel(zoom.LongitudeToX(2.35), zoom.LatitudeToY(LatitudeToMercator(46.5))), Rgb(kSea));
}

TEST_F(WorldLayerTest, DetailedOutlineReplacesItsCountry)
{
  TMapZoom zoom;
  zoom.SetZoom(400, 300, At(-12, 36), At(28, 58));
  TWorldLayer world(&zoom);
  world.LoadFromFile(fWorld);
  // A small outline within France stands for the detailed one.
  TGeoShape outline;
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{{1, 46}, {1, 48}, {4, 48}, {4, 46}, {1, 46}})
    part->AddPoint(At(lon, lat));
  outline.Add(std::move(part));
  const QString cbf = fDir.filePath("France.cbf");
  WriteCountryOutline(cbf, "France", outline);
  // A file that does not exist is no error: nothing is thrown and no alignment country is set.
  world.LoadCountryOutline(fDir.filePath("missing.cbf"));
  EXPECT_EQ(world.AlignmentCountry(), nullptr);
  world.LoadCountryOutline(cbf);
  ASSERT_NE(world.AlignmentCountry(), nullptr);
  EXPECT_EQ(world.AlignmentCountry()->Name(), "France");
  EXPECT_EQ(world.AlignmentCountry()->AppearAt(), 20000);
  QString name;
  ASSERT_TRUE(world.ItemAtPoint(At(2.5, 47), name));
  EXPECT_EQ(name, "France");
  // This point is in France but south-west of the small outline, so it shows that the old shape is
  // gone. The name is tested only on a hit because it still holds "France" from the call above.
  EXPECT_FALSE(world.ItemAtPoint(At(0, 44.5), name) && name == "France");
  // The alignment's country is left to the country layer.
  const QImage& map = world.GetMap();
  EXPECT_EQ(map.pixel(zoom.LongitudeToX(2.5), zoom.LatitudeToY(LatitudeToMercator(47))), Rgb(kSea));
}

TEST(WorldLayer, ReadsThePeersWorldFile)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("peer.wbf");
  Peer({"write", fn});
  TWorldLayer world(nullptr);
  std::vector<double> fractions;
  world.LoadFromFile(fn, [&](const void*, const QString&, double f) { fractions.push_back(f); });
  // Two countries make a single group of 16, hence one report at 0.
  EXPECT_EQ(fractions, std::vector<double>({0.0}));
  EXPECT_EQ(world.Name(), "Peer world");
  EXPECT_EQ(world.MinFontSize(), 8);
  EXPECT_EQ(world.MaxFontSize(), 30);
  EXPECT_EQ(world.FontColor(), 0x111111u);
  EXPECT_EQ(world.WorldColor(), 0x222222u);
  EXPECT_EQ(world.UnassignedColor(), 0x333333u);
  EXPECT_EQ(world.SeaColor(), 0x444444u);
  EXPECT_EQ(world.BoundaryColor(), 0x555555u);
  ASSERT_EQ(world.Count(), 2);
  EXPECT_EQ(world.GetCountry(1).Name(), "Eastland");
  EXPECT_EQ(world.GetCountry(1).AppearAt(), 77.0);
  EXPECT_NEAR(world.GetCountry(1).LabelPoint().Longitude(), 12.5, 1e-12);
  // The file holds the true latitude 2.5; loading turns it into the Mercator value.
  EXPECT_NEAR(world.GetCountry(1).LabelPoint().Latitude(), LatitudeToMercator(2.5), 1e-12);
  EXPECT_THROW(world.GetCountry(2), std::out_of_range);

  // Every truncation of the file fails with the file's name and leaves the
  // world as it was.
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  for (qsizetype cut : {qsizetype(3), qsizetype(40), bytes.size() / 2, bytes.size() - 1}) {
    const QString damaged = dir.filePath("damaged.wbf");
    QFile d(damaged);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
    d.write(bytes.left(cut));
    d.close();
    try {
      world.LoadFromFile(damaged);
      ADD_FAILURE() << "no error at " << cut;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("damaged.wbf"), std::string::npos) << e.what();
    }
    // The failed load went into the world that was already filled, so a count of 2 means the
    // partly read countries did not replace or join the old ones.
    EXPECT_EQ(world.Count(), 2);
  }
  // A huge country count is refused before anything is allocated.
  QByteArray huge = bytes;
  // The boundary colour 0x555555 is stored low byte first as 55 55 55 00. It is the last of the
  // five colours and the country count follows it directly, so the count starts four bytes after
  // the match.
  const qsizetype countAt = bytes.indexOf(QByteArray("\x55\x55\x55\x00", 4)) + 4;
  const std::int32_t big = 0x7FFFFFFF;
  huge.replace(countAt, 4, QByteArray(reinterpret_cast<const char*>(&big), 4));
  const QString hugeFile = dir.filePath("huge.wbf");
  QFile h(hugeFile);
  ASSERT_TRUE(h.open(QIODevice::WriteOnly));
  h.write(huge);
  h.close();
  EXPECT_THROW(world.LoadFromFile(hugeFile), std::exception);
}

TEST(CountryLayer, DrawsTheOutlineWithItsHoles)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("Geo.cbf");
  Peer({"cbf", fn});
  TMapZoom zoom;
  zoom.SetZoom(300, 300, At(-2, 38), At(12, 52));
  TCountryLayer layer(&zoom);
  EXPECT_EQ(layer.CountryShape().Name(), "Country");
  // Draws once so that the state is msMainRendered before Update; otherwise the check that loading
  // leaves the state alone would prove nothing.
  layer.GetMap();
  // The name passed ends in .bgf, yet the outline comes from Geo.cbf beside it.
  layer.Update(dir.filePath("Geo.bgf"));
  EXPECT_EQ(layer.MapState(), msMainRendered); // loading alone does not make it dirty
  EXPECT_EQ(layer.CountryShape().Name(), "Squareland");
  EXPECT_EQ(layer.CountryShape().Shape().Count(), 2); // the three-point part is dropped
  layer.LoadCountryOutline(fn, kUnassigned, kSea, kBorder);
  // Needed because loading leaves the picture as it was; the zoom change makes GetMap draw the new
  // outline and colours.
  layer.OnZoomChange();
  const QImage& map = layer.GetMap();
  auto pixel = [&](double lon, double lat) { return map.pixel(zoom.LongitudeToX(lon), zoom.LatitudeToY(LatitudeToMercator(lat))); };
  // The square spans 0 to 10 by 40 to 50 degrees and its hole 4 to 6 by 44 to 46. So (2, 42) is
  // filled, (5, 45) is in the hole and shows the sea colour, and (11, 51) is outside and stays
  // transparent.
  EXPECT_EQ(pixel(2, 42), Rgb(kUnassigned));
  EXPECT_EQ(pixel(5, 45), Rgb(kSea));
  EXPECT_EQ(qAlpha(pixel(11, 51)), 0);
  layer.SetSeaColor(RGBColor(1, 2, 3));
  EXPECT_EQ(layer.MapState(), msDirty);
  EXPECT_EQ(layer.GetMap().pixel(zoom.LongitudeToX(5), zoom.LatitudeToY(LatitudeToMercator(45))), Rgb(RGBColor(1, 2, 3)));
}

} // namespace
