/*
 * Tests one map layer: its binary file, the ini beside it, its line widths, its drawing and its
 * hit test. A Python script writes and reads the same formats on its own, so an error made alike
 * in the layer's reader and writer would still show up. Where an ini exists, its values, or the
 * ini defaults for missing keys, replace those in the layer file, and several expectations depend
 * on that. Latitudes are degrees in the file but Mercator values in memory, so the tests convert
 * them when building shapes for saving or probing points after loading.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "LayerPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "map/layers/StaticLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/Prompts.h"

namespace {

// Independent writer and reader of the layer file and its ini, from the
// record tables, with python's struct and configparser.
const char* kStaticPeer = R"PY(

def shape(rings):
    b = struct.pack('<dd', 0, 0) + struct.pack('<d', 0) + struct.pack('<4d', 0, 0, 0, 0) + struct.pack('<i', len(rings))
    for ring in rings:
        b += struct.pack('<B', 0) + struct.pack('<d', 0) + struct.pack('<4d', 0, 0, 0, 0)
        b += struct.pack('<dd', ring[0][0], ring[0][1]) + struct.pack('<i', len(ring))
        for lat, lon in ring: b += struct.pack('<dd', lat, lon)
    return b

def square(lon, lat, size):
    return [(lat, lon), (lat + size, lon), (lat + size, lon + size), (lat, lon + size), (lat, lon)]

def write(fn, n, ini):
    b = struct.pack('<i', 1) + wstr('Counties') + wstr('ABC123') + struct.pack('<B', 1)
    b += struct.pack('<iiiIi', 7, 20, 5, 0x0000FF, 400) + struct.pack('<BB', 1, 1)
    b += struct.pack('<iiiI', 300, 9, 150, 0x00FF00) + wstr('Liberation Sans') + struct.pack('<i', n)
    # Written east to west: reading sorts them west to east.
    for i in reversed(range(n)):
        b += struct.pack('<i', 1) + wstr('E%d' % i) + struct.pack('<i', 10 + i) + struct.pack('<dd', 1.0, i * 2 + 0.5)
        b += shape([square(i * 2, 0, 1)])
    open(fn, 'wb').write(b)
    if ini:
        open(fn[:-4] + '.ini', 'w', encoding='utf-16').write('[General]\r\nUniqueID=FROMINI\r\n')

def read(fn):
    r = R(open(fn, 'rb').read())
    o = {}
    o['version'], = r.take('<i')
    o['name'] = r.s(); o['id'] = r.s()
    o['auto'], = r.take('<B')
    o['z'], o['appear'], o['width'], o['color'], o['full'] = r.take('<iiiIi')
    o['halo'], o['labels'] = r.take('<BB')
    o['hide'], o['minfont'], o['opacity'], o['fontcolor'] = r.take('<iiiI')
    o['font'] = r.s()
    n, = r.take('<i'); es = []
    for _ in range(n):
        v, = r.take('<i'); name = r.s(); ap, = r.take('<i'); lat, lon = r.take('<dd')
        r.take('<dd'); r.take('<d'); r.take('<4d'); parts, = r.take('<i')
        for _ in range(parts):
            r.take('<B'); r.take('<d'); r.take('<4d'); r.take('<dd'); m, = r.take('<i'); r.take('<%dd' % (2 * m))
        es.append([v, name, ap, lat, lon, parts])
    assert r.p == len(r.b), 'trailing bytes'
    o['elements'] = es
    raw = open(fn[:-4] + '.ini', 'rb').read()
    assert raw[:2] == b'\xff\xfe', 'no UTF-16LE byte-order mark'
    c = configparser.ConfigParser(); c.optionxform = str
    c.read_string(raw.decode('utf-16'))
    o['ini'] = {s + '/' + k: v for s in c.sections() for k, v in c[s].items()}
    print(json.dumps(o))

if sys.argv[1] == 'write': write(sys.argv[2], int(sys.argv[3]), sys.argv[4] == '1')
else: read(sys.argv[2])
)PY";

// Runs the shared helpers and the script above as one program. The arguments are either write, a
// path, an element count and 1 or 0 for an ini, or read and a path. The exit code is checked with
// EXPECT because ASSERT can't be used in a function that returns a value, so a test goes on after
// a failed run.
TPeerResult StaticPeer(const QStringList& args)
{
  const TPeerResult r = RunPeerPython(QString(kLayerPeerHelpers) + kStaticPeer, args);
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return r;
}

TEST(StaticLayer, ReadsThePeersFileAndTheIniDefaults)
{
  QTemporaryDir dir;
  const QString fn = dir.filePath("counties.sbf");
  // The final 0 means no ini, so the values checked below come from the layer file itself. 600
  // elements are enough for progress reports inside the loop.
  StaticPeer({"write", fn, "600", "0"});
  TStaticLayer layer(nullptr);
  std::vector<std::pair<QString, double>> progress;
  auto onProgress = [&](const void*, const QString& c, double f) { progress.emplace_back(c, f); };
  layer.LoadFromFile(fn, onProgress);
  EXPECT_EQ(layer.Name(), "Counties");
  EXPECT_EQ(layer.UniqueID(), "ABC123");
  EXPECT_TRUE(layer.AutoLoad());
  EXPECT_EQ(layer.ZOrder(), 7);
  EXPECT_EQ(layer.AppearAt(), 20);
  EXPECT_EQ(layer.LineWidth(), 5);
  EXPECT_EQ(layer.Color(), 0x0000FFu);
  EXPECT_EQ(layer.ShowFullWidthAt(), 400);
  EXPECT_TRUE(layer.Halo());
  EXPECT_TRUE(layer.ShowLabels());
  EXPECT_EQ(layer.HideLabelsAt(), 300);
  EXPECT_EQ(layer.MinFontSize(), 9);
  EXPECT_EQ(layer.LabelOpacity(), 150);
  EXPECT_EQ(layer.FontColor(), 0x00FF00u);
  EXPECT_EQ(layer.FontName(), "Liberation Sans");
  ASSERT_EQ(layer.Count(), 600);
  // The peer writes E599 first and E0 last, with longitude growing by 2 per element.
  EXPECT_EQ(layer.GetElement(0).Name(), "E0"); // sorted west to east
  EXPECT_EQ(layer.GetElement(599).Name(), "E599");
  EXPECT_EQ(layer.GetElement(3).AppearsAt(), 13);
  // The file holds 1.0 degree, which loading turns into a Mercator value.
  EXPECT_NEAR(layer.GetElement(3).LabelPoint().Latitude(), LatitudeToMercator(1.0), 1e-12);
  // After the opening report comes one for every 256th element, as index over count minus one: 0 /
  // 599, 256 / 599 (about 0.43) and 512 / 599 (about 0.85). The caption is the layer's name, so
  // the header must be read before the first report.
  const std::vector<std::pair<QString, double>> expected = {
    {"Counties", 0}, {"Counties", 0}, {"Counties", 256.0 / 599}, {"Counties", 512.0 / 599}, {"Completed", 1}};
  EXPECT_EQ(progress, expected);

  // One element: no division by zero, only the first and last reports.
  StaticPeer({"write", fn, "1", "1"});
  progress.clear();
  layer.LoadFromFile(fn, onProgress);
  EXPECT_EQ(progress, (std::vector<std::pair<QString, double>>{{"Counties", 0}, {"Completed", 1}}));
  // An ini holding only the ID resets the rest to the ini defaults.
  EXPECT_EQ(layer.UniqueID(), "FROMINI");
  EXPECT_FALSE(layer.AutoLoad());
  EXPECT_EQ(layer.LineWidth(), 3);
  EXPECT_EQ(layer.Color(), 0x808080u);
  EXPECT_EQ(layer.ShowFullWidthAt(), 500);
  EXPECT_EQ(layer.FontName(), "Impact");
  EXPECT_EQ(layer.ZOrder(), 0);

  // A truncated file fails naming it.
  QFile f(fn);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The file ends with the last point's two 8-byte doubles, so cutting 9 bytes removes the
  // longitude and one byte of the latitude. The reader runs out of data inside a point, after the
  // header and counts were read normally.
  f.resize(f.size() - 9);
  f.close();
  try {
    layer.LoadFromFile(fn);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("counties.sbf"), std::string::npos) << e.what();
  }
}

TEST(StaticLayer, SavedFileAndIniReadByThePeer)
{
  QTemporaryDir dir;
  TStaticLayer layer(nullptr);
  // A new layer gets its ID on construction, before anything is set or loaded.
  EXPECT_EQ(layer.UniqueID().size(), 24);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{24}$").match(layer.UniqueID()).hasMatch());
  // The accented letter checks that text beyond ASCII survives the file's string encoding.
  layer.SetName(QString::fromUtf8("Comtés"));
  layer.SetAutoLoad(true);
  layer.SetHalo(true);
  layer.SetLineWidth(4);
  layer.SetColor(0x123456);
  layer.SetZOrder(2);
  // The two unit squares cover longitudes 0 to 1 and 3 to 4. The gap between them is used by the
  // last hit test.
  for (int i = 0; i < 2; ++i) {
    auto e = std::make_unique<TStaticElement>();
    e->SetName(QString("N%1").arg(i));
    auto part = std::make_unique<TGeoPart>();
    for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}})
      part->AddPoint(lon + i * 3, LatitudeToMercator(lat));
    e->Shape().Add(std::move(part));
    layer.Add(std::move(e));
  }
  const QString fn = dir.filePath("out.sbf");
  layer.SaveToFile(fn, true);
  const QJsonObject o = QJsonDocument::fromJson(StaticPeer({"read", fn}).fStdout.toUtf8()).object();
  EXPECT_EQ(o["version"].toInt(), 1);
  EXPECT_EQ(o["name"].toString(), QString::fromUtf8("Comtés"));
  EXPECT_EQ(o["id"].toString(), layer.UniqueID());
  EXPECT_EQ(o["auto"].toInt(), 1);
  EXPECT_EQ(o["width"].toInt(), 4);
  EXPECT_EQ(o["color"].toInteger(), 0x123456);
  EXPECT_EQ(o["font"].toString(), "Impact");
  const QJsonArray es = o["elements"].toArray();
  ASSERT_EQ(es.size(), 2);
  // In the peer's element arrays the name is at index 1 and the number of parts at index 5.
  EXPECT_EQ(es[1].toArray()[1].toString(), "N1");
  EXPECT_EQ(es[1].toArray()[5].toInt(), 1);
  const QJsonObject ini = o["ini"].toObject();
  EXPECT_EQ(ini["General/UniqueID"].toString(), layer.UniqueID());
  EXPECT_EQ(ini["General/ZOrder"].toString(), "2");
  EXPECT_EQ(ini["Boundary/Width"].toString(), "4");
  // The ini keeps the colour as decimal text, so 0x123456 is expected as 1193046.
  EXPECT_EQ(ini["Boundary/Color"].toString(), QString::number(0x123456));
  // Auto Load and Show Halo are always written off.
  EXPECT_NE(ini["General/Auto Load"].toString(), "1");
  EXPECT_NE(ini["Boundary/Show Halo"].toString(), "1");

  // Read back and hit-tested.
  TStaticLayer again(nullptr);
  again.LoadFromFile(fn);
  // The layer file has the flag on, as the peer saw, but the ini written off beside it wins.
  EXPECT_FALSE(again.AutoLoad());
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.ItemAtPoint(TGeoPoint(3.5, LatitudeToMercator(0.5))), &again.GetElement(1));
  EXPECT_EQ(again.ItemAtPoint(TGeoPoint(0.5, LatitudeToMercator(0.5))), &again.GetElement(0));
  // Longitude 2 lies between the squares, so no element is hit.
  EXPECT_EQ(again.ItemAtPoint(TGeoPoint(2, LatitudeToMercator(0.5))), nullptr);
}

TEST(StaticLayer, FailedIniWriteIsReportedOnceAndTheLayerFileStays)
{
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("blocked.ini")); // no ini the program can read
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TStaticLayer layer(nullptr);
  const QString fn = dir.filePath("blocked.sbf");
  // Saving succeeds in spite of the folder in the way: the folder is renamed with .damaged added,
  // and a real ini file takes its place. The prompts are recorded by the scope set up above, so it
  // must exist before this call.
  layer.SaveToFile(fn, true);
  EXPECT_TRUE(QFileInfo::exists(fn));
  // The folder is reported once and kept beside the new ini.
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("blocked.ini"));
  EXPECT_TRUE(prompts.fRecords[1].fText.contains("blocked.ini.damaged"));
  EXPECT_TRUE(QFileInfo(dir.filePath("blocked.ini.damaged")).isDir());
  EXPECT_TRUE(QFileInfo(dir.filePath("blocked.ini")).isFile());
  layer.SaveToFile(fn, false);
  EXPECT_EQ(prompts.fRecords.size(), 2u);
}

TEST(StaticLayer, LineWidthRamp)
{
  // The first four rows follow one ramp that starts at 1 and gains 1.5 over 500 pixels per degree:
  // 250 gives 1 + 0.75 = 1.75, and 2000 would give 7 but is capped at 3. In the last two rows the
  // span from appearance to full width is zero or negative, which leaves no ramp to follow.
  const struct {
    int fAppearAt, fFull, fWidth;
    double fPPD;
    int fPen, fThin;
  } table[] = {
    {0, 500, 3, 0, 1, 1},      // w = 1
    {0, 500, 3, 250, 2, 2},    // w = 1.75
    {0, 500, 3, 500, 2, 2},    // w = 2.5, halves to even
    {0, 500, 3, 2000, 3, 3},   // capped at the line width
    {100, 100, 4, 150, 4, 4},  // full width at the appearance scale: full width
    {200, 100, 4, 300, 4, 4},  // full width below it: full width
  };
  for (const auto& row : table) {
    TStaticLayer layer(nullptr);
    layer.SetAppearAt(row.fAppearAt);
    layer.SetShowFullWidthAt(row.fFull);
    layer.SetLineWidth(row.fWidth);
    // Starting from -1, which no row expects, shows that LineMetrics sets both results.
    int pen = -1, thin = -1;
    layer.LineMetrics(row.fPPD, pen, thin);
    EXPECT_EQ(pen, row.fPen) << row.fPPD;
    EXPECT_EQ(thin, row.fThin) << row.fPPD;
  }
}

TEST(StaticLayer, DrawsOutlinesFromTheirScaleOn)
{
  TMapZoom zoom;
  zoom.SetZoom(200, 200, TGeoPoint(0, 0), TGeoPoint(10, 10)); // 20 pixels per degree
  TStaticLayer layer(&zoom);
  layer.SetLineWidth(1);
  layer.SetColor(RGBColor(255, 0, 0));
  layer.SetShowFullWidthAt(500);
  auto e = std::make_unique<TStaticElement>();
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{{2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}})
    part->AddPoint(lon, lat);
  e->Shape().Add(std::move(part));
  layer.Add(std::move(e));
  const QRgb red = qRgb(255, 0, 0);
  const QImage& map = layer.GetMap();
  // Longitude 2 is at x = 2 * 20 = 40, and latitude 8 is at y = (10 - 8) * 20 = 40 because y runs
  // downwards. The pixel (100, 100) is the square's middle at 5, 5, and (10, 10) lies outside it.
  EXPECT_EQ(map.pixel(40, 100), red);    // west side
  EXPECT_EQ(map.pixel(100, 40), red);    // north side
  EXPECT_EQ(qAlpha(map.pixel(100, 100)), 0); // no fill
  EXPECT_EQ(qAlpha(map.pixel(10, 10)), 0);
  // Round(PPD) one below AppearAt: nothing.
  layer.SetAppearAt(21);
  // The zoom itself is unchanged; the call tells the layer to work out its picture again with the
  // new AppearAt, 21 against a scale of 20.
  layer.OnZoomChange();
  const QImage& none = layer.GetMap();
  // Every pixel is counted, so a stray mark anywhere in the picture fails the test, not just one
  // on the old outline.
  int drawn = 0;
  for (int y = 0; y < none.height(); ++y)
    for (int x = 0; x < none.width(); ++x)
      drawn += qAlpha(none.pixel(x, y)) != 0;
  EXPECT_EQ(drawn, 0);
}

} // namespace

// A layer whose second element has a NaN ring centre (it once overran the
// element vector when sorted): refused naming the file and the value.
TEST(StaticLayer, NonFiniteCoordinateIsRefused)
{
  TStaticLayer layer(nullptr);
  const QString fn = TestDataPath("damaged/nan-centre.sbf");
  try {
    // A list turns this failure into a prompt and keeps its other layers, whereas loading a single
    // layer lets the exception reach the caller.
    layer.LoadFromFile(fn);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(fn.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find("is not a finite number"), std::string::npos) << what;
  }
}
