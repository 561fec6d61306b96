/*
 * Checks the town list and the map layer that draws it: ranking, sort orders, the binary town
 * file, the density ini and the painted pixels. For the file formats and the ranking, a Python
 * script embedded here does the same work independently, and the two results are compared through
 * files and JSON on its standard output. Towns hold their latitude in Mercator form in memory and
 * as true degrees on disk, so expected values are converted at that border. Changing a town's
 * fields through its pointer does not reorder the list, which is why tests call Sort before
 * relying on an order again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <stdexcept>

#include "LayerPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "map/layers/TownLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/Prompts.h"

namespace {

// Independent peers of the town file from its record table (struct), the
// density ini (configparser) and a numpy brute force of the ranking.
const char* kPeer = R"PY(
def write(fn, towns):
    b = wstr('Liberation Sans') + struct.pack('<ii', 11, 50000) + struct.pack('<i', len(towns))
    for name, lat, lon, pop, h2, w2, ap in towns:
        b += wstr(name) + struct.pack('<ddiiid', lat, lon, pop, h2, w2, ap)
    open(fn, 'wb').write(b)

def read(fn):
    r = R(open(fn, 'rb').read())
    font = r.s(); size, threshold, n = r.take('<iii')
    towns = []
    for _ in range(n):
        name = r.s(); lat, lon, pop, h2, w2, ap = r.take('<ddiiid')
        towns.append([name, lat, lon, pop, h2, w2, ap])
    assert r.p == len(r.b), 'trailing bytes'
    return font, size, threshold, towns

def rank(dump):
    import numpy as np
    t = json.load(open(dump))
    pop = np.array([x['pop'] for x in t]); lat = np.array([float(x['lat']) for x in t])
    lon = np.array([float(x['lon']) for x in t]); h = np.array([x['h2'] for x in t], dtype=float)
    w = np.array([x['w2'] for x in t], dtype=float)
    order = np.argsort(-pop, kind='stable')
    result = np.empty(len(t))
    with np.errstate(divide='ignore', invalid='ignore'):
        for k, i in enumerate(order):
            u = order[:k]
            dlat = np.abs(lat[i] - lat[u]); dlon = np.abs(lon[i] - lon[u])
            a = np.where(dlat <= 0.000001, 150000.0, (h[i] + h[u]) / dlat)
            b = np.where(dlon <= 0.000001, 150000.0, (w[i] + w[u]) / dlon)
            result[i] = max(10.0, np.max(np.minimum(a, b))) if k else 10.0
    mismatches = [(t[i]['name'], repr(result[i]), t[i]['ap']) for i in range(len(t)) if result[i] != float(t[i]['ap'])]
    print(json.dumps({'count': len(t), 'mismatches': mismatches[:5], 'bad': len(mismatches)}))

cmd = sys.argv[1]
if cmd == 'write':
    write(sys.argv[2], json.loads(sys.argv[3]))
elif cmd == 'read':
    font, size, threshold, towns = read(sys.argv[2])
    print(json.dumps({'font': font, 'size': size, 'threshold': threshold, 'towns': towns}))
elif cmd == 'rank':
    rank(sys.argv[2])
elif cmd == 'density':
    raw = open(sys.argv[2], 'rb').read()
    assert raw[:2] == b'\xff\xfe', 'no UTF-16LE byte-order mark'
    c = configparser.ConfigParser(); c.read_string(raw.decode('utf-16'))
    print(c['Cities']['Density'])
elif cmd == 'writedensity':
    open(sys.argv[2], 'w', encoding='utf-16').write('[Cities]\r\nDensity=%s\r\n' % sys.argv[3])
)PY";

// Runs the script with the shared helpers placed before it, because it uses names such as wstr and
// R that it does not define itself. A non-zero exit marks the test failed but does not stop it, so
// the caller still receives whatever was printed.
QString Peer(const QStringList& args)
{
  const TPeerResult r = RunPeerPython(QString(kLayerPeerHelpers) + kPeer, args);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return r.fStdout.trimmed();
}

// Output that is not a JSON object gives an empty object here. Later lookups then read 0 or empty
// strings and fail their own comparisons instead of crashing.
QJsonObject PeerJson(const QStringList& args)
{
  return QJsonDocument::fromJson(Peer(args).toUtf8()).object();
}

// Takes a true latitude and stores the Mercator form. Tests that need an exact Mercator latitude
// overwrite the field afterwards.
std::unique_ptr<TCity> Town(const QString& name, int population, double trueLatitude, double longitude,
                            int h2 = 0, int w2 = 0)
{
  auto c = std::make_unique<TCity>();
  c->Name = name;
  c->Population = population;
  c->Latitude = LatitudeToMercator(trueLatitude);
  c->Longitude = longitude;
  c->Height2 = h2;
  c->Width2 = w2;
  return c;
}

// The fixture towns in file order.
std::vector<TCity*> LoadFixture(TCityList& list)
{
  QFile f(TestDataPath("towns/us_towns_2000.tsv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  std::vector<TCity*> towns;
  // Sorting waits until EndUpdate, so 2000 additions do not each reorder the list.
  list.BeginUpdate();
  while (!in.atEnd()) {
    const QStringList cells = in.readLine().split('\t');
    if (cells.size() != 4)
      continue;
    auto town = Town(cells[0], cells[1].toInt(), cells[2].toDouble(), cells[3].toDouble());
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr empty.
    towns.push_back(town.get());
    list.Add(std::move(town));
  }
  list.EndUpdate();
  return towns;
}

// Seventeen significant digits are enough for a double to survive the trip through text unchanged,
// which the peer's exact comparison depends on.
QString Repr(double v)
{
  return QString::number(v, 'g', 17);
}

} // namespace

TEST(TownList, RankingEqualsABruteForceAndTheFileReadsBack)
{
  QTemporaryDir dir;
  TCityList list;
  const std::vector<TCity*> towns = LoadFixture(list);
  ASSERT_EQ(list.Count(), 2000);
  // Set before the calculation, because the measured label heights depend on which side of the
  // threshold a town's population lies.
  list.SetPopulationThreshold(100000);
  std::vector<std::pair<QString, double>> reports;
  bool onMainThread = true;
  // Ranking reports with a null sender, whereas loading passes the list itself. The thread test is
  // folded into a flag so that one report from another thread is enough to fail it.
  list.SetOnCityProgress([&](const void* sender, const QString& name, double f) {
    EXPECT_EQ(sender, nullptr);
    onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    reports.emplace_back(name, f);
  });
  list.CalculateVisibility();
  // The callback is dropped once the calculation ends, so its references to this test's locals are
  // not kept by the list.
  EXPECT_FALSE(list.OnCityProgress());
  ASSERT_EQ(reports.size(), 1u); // the 1024th finished town
  EXPECT_EQ(reports[0].second, 1024.0 / 2000);
  EXPECT_TRUE(onMainThread);
  // Nothing outranks the most populous town, so it gets the floor value of 10.
  EXPECT_EQ(list.GetCity(0, tiPopulation)->AppearsAt, 10.0);

  // Half sizes: "8" gives one height per size, the big size for towns at or
  // above the threshold; the widths follow the names.
  const TCity* big = list.GetCity(0, tiPopulation);
  const TCity* small = list.GetCity(list.Count() - 1, tiPopulation);
  EXPECT_GT(big->Height2, small->Height2);
  EXPECT_GT(small->Height2, 0);

  // The towns as ranked, in file order, for the brute force.
  QString dump = "[";
  // File order matters here: the peer's stable sort ranks towns of equal population in the order
  // of this dump, and a different order among them could change their results.
  for (const TCity* t : towns) {
    if (dump.size() > 1)
      dump += ",";
    dump += QString(R"({"name":%1,"pop":%2,"lat":"%3","lon":"%4","h2":%5,"w2":%6,"ap":"%7"})")
              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{t->Name}).toJson(QJsonDocument::Compact)).mid(1).chopped(1))
              .arg(t->Population)
              .arg(Repr(t->Latitude), Repr(t->Longitude))
              .arg(t->Height2)
              .arg(t->Width2)
              .arg(Repr(t->AppearsAt));
  }
  dump += "]";
  QFile df(dir.filePath("ranked.json"));
  ASSERT_TRUE(df.open(QIODevice::WriteOnly));
  df.write(dump.toUtf8());
  // Closing flushes the data before the other process opens the file.
  df.close();
  // The peer walks the towns by falling population. Against each more populous town it takes the
  // smaller of the two scales at which the half heights or half widths stop overlapping, and keeps
  // the largest of these, at least 10. It compares the doubles for exact equality, so a change in
  // the order of arithmetic in the ranking can fail this check.
  const QJsonObject ranked = PeerJson({"rank", df.fileName()});
  EXPECT_EQ(ranked["count"].toInt(), 2000);
  EXPECT_EQ(ranked["bad"].toInt(), 0) << QJsonDocument(ranked).toJson().toStdString();

  // The file: the main order (AppearsAt, largest first) once sorted again,
  // true latitudes, every field.
  list.Sort();
  const QString fn = dir.filePath("Cities.tcd");
  list.SaveToFile(fn);
  const QJsonObject file = PeerJson({"read", fn});
  // No font was set in this test, so the name and size here are the list's defaults.
  EXPECT_EQ(file["font"].toString(), "Oswald");
  EXPECT_EQ(file["size"].toInt(), 12);
  EXPECT_EQ(file["threshold"].toInt(), 100000);
  const QJsonArray records = file["towns"].toArray();
  ASSERT_EQ(records.size(), 2000);
  for (int i = 0; i < 2000; ++i) {
    const QJsonArray r = records[i].toArray();
    const TCity* t = list.GetCity(i, tiAppearance);
    ASSERT_EQ(r[0].toString(), t->Name);
    // Only the latitude gets a tolerance, as it is converted to Mercator and back. The other
    // doubles are stored as they are and must match exactly.
    EXPECT_NEAR(r[1].toDouble(), MercatorToLatitude(t->Latitude), 1e-12);
    EXPECT_EQ(r[2].toDouble(), t->Longitude);
    EXPECT_EQ(r[3].toInt(), t->Population);
    EXPECT_EQ(r[4].toInt(), t->Height2);
    EXPECT_EQ(r[5].toInt(), t->Width2);
    EXPECT_EQ(r[6].toDouble(), t->AppearsAt);
    if (i > 0) {
      EXPECT_GE(records[i - 1].toArray()[6].toDouble(), r[6].toDouble());
    }
  }
  // The fixture's latitude passes through the file's true form.
  EXPECT_NEAR(MercatorToLatitude(towns[0]->Latitude), 30.88296, 1e-12);

  // Read back: the same towns in the same orders with the same values.
  TCityList again;
  again.LoadFromFile(fn);
  ASSERT_EQ(again.Count(), 2000);
  // Equal keys keep no fixed order: compare the keys of each order.
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(list.GetCity(i, tiAppearance)->AppearsAt, again.GetCity(i, tiAppearance)->AppearsAt);
    EXPECT_EQ(list.GetCity(i, tiLongitude)->Longitude, again.GetCity(i, tiLongitude)->Longitude);
    // Latitude can be compared by position in this order because equal longitudes are sorted by
    // latitude, north first.
    EXPECT_NEAR(list.GetCity(i, tiLongitude)->Latitude, again.GetCity(i, tiLongitude)->Latitude, 1e-12);
    EXPECT_EQ(list.GetCity(i, tiPopulation)->Population, again.GetCity(i, tiPopulation)->Population);
  }
}

TEST(TownList, RankingRules)
{
  struct TCase {
    const char* what;
    double latB, lonB;
    double expected;
  };
  // A: 1000 people at (0, 0), half sizes 5 x 20; B: 500 people, 5 x 15.
  const TCase cases[] = {
    {"apart in both directions: the smaller scale", 0.1, 0.3, 100},
    {"same latitude: longitude alone", 0.0000005, 0.5, 70},
    {"same longitude: latitude alone", 0.2, 0.0000005, 50},
    {"same place: never", 0, 0, 150000},
    {"far apart: the floor of 10", 5, 30, 10},
  };
  for (const TCase& c : cases) {
    TCityList list;
    list.Add(Town("A", 1000, 0, 0, 5, 20));
    auto b = Town("B", 500, 0, c.lonB, 5, 15);
    // Written directly so that the distance used by the ranking is the table's number, not its
    // Mercator projection.
    b->Latitude = c.latB;
    TCity* bp = b.get();
    list.Add(std::move(b));
    // Ranks with the half sizes given above; CalculateVisibility would measure the labels first
    // and replace them.
    list.RankVisibility();
    EXPECT_NEAR(bp->AppearsAt, c.expected, 1e-9) << c.what;
    EXPECT_EQ(list.GetCity(0, tiPopulation)->AppearsAt, 10) << c.what;
  }
}

TEST(TownList, FindIndexOrdersAndAccess)
{
  TCityList list;
  // An empty list has no nearest town, so the index is -1 and must not be passed on to GetCity.
  EXPECT_EQ(list.FindIndex(0), -1);
  list.BeginUpdate();
  list.Add(Town("East", 10, 40, -70));
  list.Add(Town("West", 30, 40, -120));
  list.Add(Town("MidSouth", 20, 30, -90));
  list.Add(Town("MidNorth", 5, 45, -90));
  EXPECT_EQ(list.GetCity(0, tiLongitude)->Name, "East"); // not sorted while updating
  list.EndUpdate();
  EXPECT_EQ(list.GetCity(0, tiLongitude)->Name, "West");
  EXPECT_EQ(list.GetCity(1, tiLongitude)->Name, "MidNorth"); // equal longitudes: north first
  EXPECT_EQ(list.GetCity(2, tiLongitude)->Name, "MidSouth");
  EXPECT_EQ(list.GetCity(0, tiPopulation)->Name, "West");
  EXPECT_EQ(list.GetCity(3, tiPopulation)->Name, "MidNorth");
  // FindIndex gives the first town at or east of the longitude. -90 finds the first of the two
  // equal ones, and -89 skips both and lands on East at -70.
  EXPECT_EQ(list.FindIndex(-130), 0);
  EXPECT_EQ(list.FindIndex(-90), 1);
  EXPECT_EQ(list.FindIndex(-89), 3);
  EXPECT_EQ(list.FindIndex(-60), 3); // east of every town: the last
  // An unknown order yields null, while a position past the end in a known order throws.
  EXPECT_EQ(list.GetCity(0, TCityIndexType(7)), nullptr);
  EXPECT_THROW(list.GetCity(4, tiLongitude), std::out_of_range);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TownList, ReadsThePeersFileWithProgress)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("Cities.tcd");
  // Latitudes are true degrees in the file, so -10.5 must come back as its Mercator form.
  Peer({"write", fn, R"([["Oslo", 60.0, 10.75, 700000, 9, 20, 10.0], ["Bø", -10.5, 9.0, 3000, 7, 12, 55.5]])"});
  TCityList list;
  std::vector<std::pair<QString, double>> progress;
  auto onProgress = [&](const void* sender, const QString& c, double f) {
    EXPECT_EQ(sender, &list);
    progress.emplace_back(c, f);
  };
  list.LoadFromFile(fn, onProgress);
  EXPECT_EQ(progress, (std::vector<std::pair<QString, double>>{{"Cities", 0}}));
  EXPECT_EQ(list.FontName(), "Liberation Sans");
  EXPECT_EQ(list.FontSize(), 11);
  EXPECT_EQ(list.PopulationThreshold(), 50000);
  ASSERT_EQ(list.Count(), 2);
  const TCity* bo = list.GetCity(0, tiAppearance); // largest AppearsAt first
  EXPECT_EQ(bo->Name, "Bø");
  EXPECT_EQ(bo->Latitude, LatitudeToMercator(-10.5));
  EXPECT_EQ(bo->Longitude, 9.0);
  EXPECT_EQ(bo->Population, 3000);
  EXPECT_EQ(bo->Height2, 7);
  EXPECT_EQ(bo->Width2, 12);
  EXPECT_EQ(bo->AppearsAt, 55.5);
  EXPECT_EQ(list.GetCity(0, tiLongitude)->Name, "Bø");

  // One town: a single report of 0. Many: before every 1024th.
  Peer({"write", fn, R"([["Solo", 1.0, 2.0, 5, 1, 1, 10.0]])"});
  progress.clear();
  list.LoadFromFile(fn, onProgress);
  EXPECT_EQ(progress, (std::vector<std::pair<QString, double>>{{"Cities", 0}}));
  QString many = "[";
  // With 2049 towns the reports come before towns 0, 1024 and 2048. The fraction is taken over
  // count minus one, so 1024 / 2048 gives exactly 0.5 and the last report is exactly 1.
  for (int i = 0; i < 2049; ++i)
    many += QString("%1[\"T%2\", 1.0, %3, 5, 1, 1, 10.0]").arg(i ? "," : "").arg(i).arg(i * 0.01);
  Peer({"write", fn, many + "]"});
  progress.clear();
  list.LoadFromFile(fn, onProgress);
  EXPECT_EQ(progress, (std::vector<std::pair<QString, double>>{{"Cities", 0}, {"Cities", 0.5}, {"Cities", 1}}));
  EXPECT_EQ(list.Count(), 2049);

  // Damaged files fail naming the file and leave the towns as they were.
  struct TDamage {
    const char* what;
    int keep;              // bytes kept, -1 for all
    QByteArray replace;    // the town count replaced
  };
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  // The font name has 15 characters of two bytes each, after 8 bytes of prefix. Size and threshold
  // take 4 bytes each, which puts the count at offset 46. Another font name in the peer's write
  // would move it.
  const int countAt = 4 + 4 + 2 * 15 + 8; // font name, size, threshold
  // Cutting 5 bytes leaves the last record's final double incomplete. The replaced counts are
  // little-endian 32-bit integers, 2147483647 and -2, which must be refused rather than used to
  // size or loop.
  for (const TDamage& d : {TDamage{"truncated in a record", int(good.size()) - 5, {}},
                           TDamage{"huge count", -1, QByteArray("\xff\xff\xff\x7f", 4)},
                           TDamage{"negative count", -1, QByteArray("\xfe\xff\xff\xff", 4)}}) {
    QByteArray bytes = d.keep < 0 ? good : good.left(d.keep);
    if (!d.replace.isEmpty())
      bytes.replace(countAt, 4, d.replace);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    try {
      list.LoadFromFile(fn);
      ADD_FAILURE() << d.what;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Cities.tcd"), std::string::npos) << d.what << ": " << e.what();
    }
    // The previous 2049 towns must survive, so a load may replace them only after the whole file
    // has been read successfully.
    EXPECT_EQ(list.Count(), 2049) << d.what;
  }
  EXPECT_THROW(list.LoadFromFile(dir.filePath("missing.tcd")), std::exception);
}

// An exception from the callback has to reach the caller of CalculateVisibility, and the callback
// must be cleared on that path too.
TEST(TownList, ProgressFailureEndsTheRanking)
{
  TCityList list;
  LoadFixture(list);
  list.SetOnCityProgress([](const void*, const QString&, double) { throw std::runtime_error("stopped"); });
  EXPECT_THROW(list.CalculateVisibility(), std::runtime_error);
  EXPECT_FALSE(list.OnCityProgress());
  // Off the main thread the loop runs in place and still reports.
  int reports = 0;
  list.SetOnCityProgress([&](const void*, const QString&, double) { ++reports; });
  // The counter needs no lock, because wait returns only after the worker has finished. The thread
  // object must not be deleted before that.
  QThread* worker = QThread::create([&] { list.RankVisibility(); });
  worker->start();
  worker->wait();
  delete worker;
  EXPECT_EQ(reports, 1);
}

namespace {

// A layer over one degree square at a scale; the town picture of that view.
struct TTownView {
  // Declared before the layer, which is built with its address and must be destroyed first.
  TMapZoom zoom;
  TCitiesLayer layer{&zoom};
  QImage picture = NewLayerPicture(200, 200);

  // The box is 200 / ppd degrees wide and high, so it fills the picture at any scale. The
  // assertion guards against the zoom settling on another scale, which would shift the pixels that
  // DotAt looks up.
  void DrawAt(double ppd)
  {
    TGeoBox box;
    box.Add(0.0, 0.0);
    box.Add(200 / ppd, 200 / ppd);
    zoom.ZoomBoxAtPPD(box, ppd);
    ASSERT_DOUBLE_EQ(zoom.PixelsPerDegree(), ppd);
    layer.Draw(picture, 0, 200 / ppd);
  }
  // The dot of a town at a place shows.
  bool DotAt(double lon, double lat, double ppd) const
  {
    // Picture rows run downwards from the top latitude 200 / ppd, so latitude is subtracted from
    // it. At 100 pixels per degree, a town at (1, 1) lands on pixel (100, 100).
    const int x = GeoToPixel(lon, ppd), y = GeoToPixel(200 / ppd - lat, ppd);
    return qAlpha(picture.pixel(x, y)) == 255 && qRed(picture.pixel(x, y)) == 0 &&
           qAlpha(picture.pixel(x + 1, y + 1)) == 255;
  }
  // Counts exact matches only, so blended edge pixels of the text are left out.
  int Painted(QColor colour) const
  {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixelColor(x, y) == colour)
          ++n;
    return n;
  }
};

} // namespace

TEST(CitiesLayer, ShowsTownsByDensityAndAppearance)
{
  struct TCase {
    double appearsAt, density, ppd;
    bool shows;
  };
  // A town shows when the scale is strictly above 2.5 / density x (AppearsAt - 10) + 10. A higher
  // density lowers that limit towards 10, and at 2.5 the limit is AppearsAt itself.
  const TCase cases[] = {
    {10, 1, 10, false},     // the most populous town: never at 10
    {10, 1, 10.5, true},    // just above
    {40, 2.5, 40, false},   // density 2.5: strictly above AppearsAt
    {40, 2.5, 40.5, true},
    {40, 1, 85, false},     // density 1: above 2.5 x (40 - 10) + 10 = 85
    {40, 1, 85.5, true},
  };
  for (const TCase& c : cases) {
    TTownView view;
    auto town = Town("Town", 100, 0, 0, 12, 20);
    // Ten pixels in from the left and bottom edges at every scale, so the dot is inside the
    // picture whatever the case's ppd.
    town->Latitude = 10 / c.ppd;
    town->Longitude = 10 / c.ppd;
    town->AppearsAt = c.appearsAt;
    view.layer.CityList().Add(std::move(town));
    view.layer.SetCityDensity(c.density);
    view.DrawAt(c.ppd);
    EXPECT_EQ(view.DotAt(10 / c.ppd, 10 / c.ppd, c.ppd), c.shows) << c.appearsAt << " " << c.density << " " << c.ppd;
  }
}

TEST(CitiesLayer, DrawsLabelsAboveDotsInTheBoxOnly)
{
  TTownView view;
  view.layer.CityList().SetPopulationThreshold(1000);
  view.layer.CityList().BeginUpdate();
  view.layer.CityList().Add(Town("Inside", 1000, 0, 0, 12, 20));
  view.layer.CityList().Add(Town("Beyond", 2000, 0, 0, 12, 20));
  view.layer.CityList().EndUpdate();
  view.layer.CityList().GetCity(0, tiLongitude)->Longitude = 1;
  view.layer.CityList().GetCity(0, tiLongitude)->Latitude = 1;
  view.layer.CityList().GetCity(1, tiLongitude)->Longitude = 5; // east of the box
  view.layer.CityList().GetCity(1, tiLongitude)->Latitude = 1;
  // The new longitudes left the sorted orders out of date, so they are rebuilt before drawing.
  view.layer.CityList().Sort();
  for (int i = 0; i < 2; ++i)
    view.layer.CityList().GetCity(i, tiAppearance)->AppearsAt = 10;
  view.layer.SetColor(RGBColor(0, 0, 255));
  view.DrawAt(100);
  EXPECT_TRUE(view.DotAt(1, 1, 100));
  EXPECT_EQ(qAlpha(view.picture.pixel(0, 0)), 0);
  // The label, in the label colour, lies above the dot; a white halo round it.
  int labelRows = 0, belowDot = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (view.picture.pixelColor(x, y) == QColor(0, 0, 255)) {
        // The dot sits around row 100 and is 4 pixels high, so rows below 97 in number are clear
        // of it. Label pixels from row 97 down would mean the text runs into the dot.
        if (y < 100 - 3)
          ++labelRows;
        else
          ++belowDot;
      }
  EXPECT_GT(labelRows, 10);
  EXPECT_EQ(belowDot, 0);
  const int halo = view.Painted(QColor(255, 255, 255));
  EXPECT_GT(halo, 10);
  view.layer.SetShowStroke(false);
  // Draws into the same picture, so finding no white afterwards also shows that Draw removes what
  // was there before.
  view.DrawAt(100);
  EXPECT_EQ(view.Painted(QColor(255, 255, 255)), 0);

  // A town at the threshold is drawn at the normal size, one above it larger.
  const int normal = view.Painted(QColor(0, 0, 255));
  view.layer.CityList().GetCity(0, tiLongitude)->Population = 1001;
  view.DrawAt(100);
  EXPECT_GT(view.Painted(QColor(0, 0, 255)), normal);
}

TEST(CitiesLayer, LoadsWithItsDensityFileAndWritesItBack)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("Cities.tcd");
  TCitiesLayer layer(nullptr);
  // Unlike the list, which throws for a missing file, the layer ignores it and keeps an empty file
  // name.
  layer.LoadFromFile(dir.filePath("none.tcd")); // missing: nothing changes
  EXPECT_TRUE(layer.FileName().isEmpty());

  // A row of towns 5 pixels apart at 200 pixels per degree, each later one
  // appearing 5 pixels per degree later.
  QString towns = "[";
  // Town i lies at pixel 5i + 2, so the 4-pixel dots do not touch and the last one, at 197, still
  // fits.
  for (int i = 0; i < 40; ++i)
    towns += QString("%1[\"T%2\", 0.5, %3, 5, 12, 1, %4]").arg(i ? "," : "").arg(i).arg(0.025 * i + 0.01).arg(10 + 5 * i);
  Peer({"write", fn, towns + "]"});
  // The dots drawn (4 x 4 black pixels each) with the layer's towns and density.
  auto shown = [&](TCitiesLayer& l) {
    TMapZoom zoom;
    TGeoBox box;
    box.Add(0.0, 0.0);
    box.Add(1.0, 1.0);
    zoom.ZoomBoxAtPPD(box, 200);
    TCitiesLayer view(&zoom);
    view.CityList().BeginUpdate();
    for (int i = 0; i < l.CityList().Count(); ++i)
      view.CityList().Add(std::make_unique<TCity>(*l.CityList().GetCity(i, tiAppearance)));
    view.CityList().EndUpdate();
    view.SetCityDensity(l.CityDensity());
    view.SetColor(RGBColor(0, 0, 255));
    view.SetShowStroke(false);
    QImage picture = NewLayerPicture(200, 200);
    view.Draw(picture, 0, 1);
    int black = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        black += picture.pixelColor(x, y) == QColor(0, 0, 0);
    return black / 16;
  };
  layer.LoadFromFile(fn);
  EXPECT_EQ(layer.FileName(), fn);
  EXPECT_EQ(layer.CityDensity(), 1.0); // no density file
  const int byDefault = shown(layer);
  // AppearsAt is 10 + 5i, and 10 + 5i < 86 holds for i = 0 to 15, which makes 16 towns.
  EXPECT_EQ(byDefault, 16); // AppearsAt below (200 - 10) / 2.5 + 10 = 86

  Peer({"writedensity", CityDensityFileName(fn), "2"});
  EXPECT_EQ(CityDensityFileName(fn), dir.filePath("Cities.ini"));
  layer.LoadFromFile(fn);
  EXPECT_EQ(layer.CityDensity(), 2.0);
  // At density 2 the limit is 190 x 2 / 2.5 + 10 = 162, which i = 0 to 30 meet.
  EXPECT_EQ(shown(layer), 31); // below 162

  // Starts from a rendered state so that the switch to dirty can only come from the density
  // change.
  layer.SetMapState(msRendered);
  layer.SetCityDensity(3.5);
  EXPECT_EQ(layer.MapState(), msDirty);
  EXPECT_EQ(Peer({"density", CityDensityFileName(fn)}), "3.5");

  // A folder in the density file's place is reported once and kept beside
  // the new file.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  // The ini written earlier has to go first, or mkdir could not use its name.
  QFile::remove(CityDensityFileName(fn));
  ASSERT_TRUE(QDir(dir.path()).mkdir("Cities.ini"));
  layer.SetCityDensity(1.5);
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("Cities.ini"));
  EXPECT_TRUE(prompts.fRecords[1].fText.contains("Cities.ini.damaged"));
  EXPECT_TRUE(QFileInfo(dir.filePath("Cities.ini.damaged")).isDir());
  EXPECT_EQ(Peer({"density", CityDensityFileName(fn)}), "1.5");
  EXPECT_EQ(layer.CityDensity(), 1.5);
  // Setting the same value returns without writing, so no further prompt is recorded.
  layer.SetCityDensity(1.5); // unchanged: nothing written
  EXPECT_EQ(prompts.fRecords.size(), 2u);
}

TEST(CitiesLayer, JsonObjectAndItsDefaults)
{
  TCitiesLayer layer(nullptr);
  layer.SetColor(RGBColor(10, 20, 30));
  layer.SetStrokeColor(RGBColor(200, 210, 220));
  TJsonWriter writer(false);
  layer.WriteProperties(writer);
  const QJsonObject o = QJsonDocument::fromJson(writer.Text()).object();
  // QJsonObject returns its keys sorted, so this does not depend on the order in which they were
  // written.
  EXPECT_EQ(o.keys(), (QStringList{"Color", "Show Stroke", "Stroke Color"}));
  EXPECT_EQ(o["Color"].toObject()["Red"].toInt(), 10);
  EXPECT_EQ(o["Color"].toObject()["Blue"].toInt(), 30);
  EXPECT_TRUE(o["Show Stroke"].toBool());
  EXPECT_EQ(o["Stroke Color"].toObject()["Green"].toInt(), 210);

  TCitiesLayer read(nullptr);
  read.ReadProperties(JsonParse(writer.Text()));
  EXPECT_EQ(read.Color(), RGBColor(10, 20, 30));
  EXPECT_EQ(read.StrokeColor(), RGBColor(200, 210, 220));
  EXPECT_TRUE(read.ShowStroke());
  // Missing keys reset the properties instead of keeping the values just read. The reading default
  // for the stroke is off, although a new layer starts with it on, as the object written above
  // shows.
  read.ReadProperties(JsonParse("{}"));
  EXPECT_EQ(read.Color(), clBlack);
  EXPECT_EQ(read.StrokeColor(), clBlack);
  EXPECT_FALSE(read.ShowStroke());
}
