/*
 * Tests the KML writer from two sides. Small helpers build features and options, and the first
 * tests compare the writer's in-memory text with exact fragments, so line ends, order and digits
 * all count. Another test writes into a temporary folder and looks at the file names that appear
 * and the message that comes back. The last one writes a .kml and a .kmz under comma-decimal
 * locales, saves the source features as JSON, and hands all of it to a Python script that works
 * out the expected names and values by itself and reports mismatches.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <locale>

#include "TestSupport.h"
#include "export/KMLWriter.h"

namespace {

// Gives count unit squares, each with a triangular hole. West edges lie 2 degrees apart, so
// neighbours never touch: with west -80 and count 2 the squares span -80 to -79 and -78 to -77.
// Rings are closed by repeating the first point, and the hole runs in the opposite direction to
// its outer ring.
std::unique_ptr<TExportFeature> Polygons(const QString& id, const QString& name, TColor fill, int count,
                                         double west = -80)
{
  auto f = std::make_unique<TExportFeature>(eetTerritory);
  f->SetID(id);
  f->SetName(name);
  f->SetFillColor(fill);
  f->SetGeometryType(count > 1 ? egtMultiPolygon : egtPolygon);
  for (int k = 0; k < count; ++k) {
    const double w = west + 2 * k;
    TExportPolygon& p = f->AddPolygon();
    for (const auto& [x, y] : {std::pair{w, 35.0}, {w, 36.0}, {w + 1, 36.0}, {w + 1, 35.0}, {w, 35.0}})
      p.OuterRing().AddPoint(x, y);
    TExportRing& hole = p.AddHole();
    for (const auto& [x, y] : {std::pair{w + 0.25, 35.25}, {w + 0.75, 35.25}, {w + 0.75, 35.75}, {w + 0.25, 35.25}})
      hole.AddPoint(x, y);
  }
  return f;
}

// One text serves as both ID and name, so a point's name and description are expected to be the
// same.
std::unique_ptr<TExportFeature> Point(const QString& name, double lon, double lat)
{
  auto f = std::make_unique<TExportFeature>(eetAccount);
  f->SetGeometryType(egtPoint);
  f->SetID(name);
  f->SetName(name);
  f->SetLongitude(lon);
  f->SetLatitude(lat);
  return f;
}

// The default opacity of 0.4 is what puts 66 in front of the style ids expected below. The caller
// hands the result to a writer, which takes ownership, so every writer needs its own call.
std::unique_ptr<TExportWriterOptions> KmlOptions(double opacity = 0.4, int decimals = 6, bool compress = false)
{
  auto o = std::make_unique<TExportWriterOptions>();
  o->SetOpacity(opacity);
  o->SetCoordinateDecimals(decimals);
  o->SetCompress(compress);
  return o;
}

QString KmlText(const TKMLWriter& w, const TExportFeatureCollection& c)
{
  // The byte count is passed on, so decoding covers the whole string and would not stop at a zero
  // byte.
  const std::string s = w.DocumentText(c);
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

TEST(KMLWriter, StylesInOrderOfFirstUseAndTheirIds)
{
  // The opacity is scaled to 255 and written as two hex digits: 0.4 x 255 = 102, which is 66.
  EXPECT_EQ(TKMLWriter::OpacityHex(0.4), "66");
  EXPECT_EQ(TKMLWriter::OpacityHex(1), "FF");
  EXPECT_EQ(TKMLWriter::OpacityHex(0), "00");
  // 0.5 x 255 = 127.5: halves to even.
  EXPECT_EQ(TKMLWriter::OpacityHex(0.5), "80");
  // A style id is opacity, blue, green, red, the reverse of the RGBColor arguments: 0x12, 0x34,
  // 0x56 comes out as 66 56 34 12.
  EXPECT_EQ(TKMLWriter::StyleId(0.4, RGBColor(255, 0, 0)), "660000FF");
  EXPECT_EQ(TKMLWriter::StyleId(0.4, RGBColor(0x12, 0x34, 0x56)), "66563412");

  TExportFeatureCollection c(eetTerritory);
  const TColor colors[] = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(255, 0, 0), RGBColor(0, 0, 255)};
  // The index picks blue for k = 2, 5, 8, red for k = 0, 4, 6 and green for k = 1, 3, 7, 9. The
  // colours therefore first appear as red, green, blue and come back in mixed order, which shows
  // that a style is neither repeated nor moved by later uses.
  for (int k = 0; k < 10; ++k)
    c.Add(Polygons(QString("T%1").arg(k), "n", colors[k % 3 == 2 ? 3 : k % 2], 1));
  const QString text = KmlText(TKMLWriter(KmlOptions()), c);
  const qsizetype red = text.indexOf("<Style id=\"660000FF\">"), green = text.indexOf("<Style id=\"6600FF00\">"),
                  blue = text.indexOf("<Style id=\"66FF0000\">");
  // indexOf gives -1 for text that is not found. Once red is known to be present, the rising chain
  // below also proves that green, blue and the first placemark were found.
  ASSERT_GE(red, 0);
  EXPECT_LT(red, green);
  EXPECT_LT(green, blue);
  EXPECT_LT(blue, text.indexOf("<Placemark>"));
  // Ten features share three styles, and the red one is referred to by T0, T4 and T6.
  EXPECT_EQ(text.count("<Style id="), 3);
  EXPECT_EQ(text.count("<styleUrl>#660000FF</styleUrl>"), 3);
  EXPECT_TRUE(text.contains("<LineStyle>\r\n<width>2</width>\r\n</LineStyle>\r\n<PolyStyle>\r\n<color>660000FF</color>"));
}

TEST(KMLWriter, PlacemarksGeometryAndNumberText)
{
  TExportFeatureCollection c(eetTerritory);
  // The blanks around the name and the ampersand are there to be changed: the description must
  // read "Sales + Marketing".
  TExportFeature& one = c.Add(Polygons("A1", " Sales & Marketing ", RGBColor(1, 2, 3), 1, -87.5));
  // Numbers are expected with grouping commas and at most six decimals, so the seventh digit
  // rounds .1234567 to .123457.
  one.AddProperty("Total", 1234567.1234567);
  one.AddProperty("Rep", "Kim & Co");
  // Same fill as the first feature but two polygons, so this one must be wrapped in a
  // MultiGeometry while sharing the style.
  c.Add(Polygons("B2", "Two", RGBColor(1, 2, 3), 2));
  c.Add(Point("Shop", -87.6, 35.4));
  const QString text = KmlText(TKMLWriter(KmlOptions()), c);
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                              "\r\n<Document>\r\n"));
  EXPECT_TRUE(text.endsWith("</Document>\r\n</kml>\r\n"));
  // Equal counts mean that no line feed stands without its carriage return.
  EXPECT_EQ(text.count("\n"), text.count("\r\n"));
  // For a polygon feature the name element carries the ID and the description carries the name.
  // Properties follow in the order they were added, and the writer's own entry comes after them.
  EXPECT_TRUE(text.contains("<Placemark>\r\n<name>A1</name>\r\n<description>Sales + Marketing</description>\r\n"
                            "<ExtendedData>\r\n<Data name=\"Total\">\r\n<value>1,234,567.123457</value>\r\n</Data>\r\n"
                            "<Data name=\"Rep\">\r\n<value>Kim + Co</value>\r\n</Data>\r\n"
                            "<Data name=\"Created Using:\"><value>https://velnar.example/terivane</value></Data>\r\n"
                            "</ExtendedData>\r\n<styleUrl>#66030201</styleUrl>\r\n<Polygon>\r\n"));
  // Each triple is longitude, latitude and a plain 0. Only the first two take the six decimals,
  // and a blank also follows the last triple before the line break.
  EXPECT_TRUE(text.contains("<coordinates>\r\n-87.500000,35.000000,0 -87.500000,36.000000,0 -86.500000,36.000000,0 "
                            "-86.500000,35.000000,0 -87.500000,35.000000,0 \r\n</coordinates>"));
  EXPECT_EQ(text.count("<MultiGeometry>"), 1);
  // One polygon from A1 and two from B2, each with its single hole.
  EXPECT_EQ(text.count("<Polygon>"), 3);
  EXPECT_EQ(text.count("<innerBoundaryIs>"), 3);
  EXPECT_TRUE(text.contains("<Placemark>\r\n<name>Shop</name>\r\n<description>Shop</description>\r\n"));
  EXPECT_TRUE(text.contains("<Point><coordinates>-87.600000,35.400000,0</coordinates></Point>\r\n</Placemark>"));
  // Point placemarks carry no style.
  EXPECT_EQ(text.count("<styleUrl>"), 2);

  // With no decimals the point -87.6, 35.4 rounds to -88 and 35, and the decimal point goes too.
  const QString whole = KmlText(TKMLWriter(KmlOptions(0.4, 0)), c);
  EXPECT_TRUE(whole.contains("<Point><coordinates>-88,35,0</coordinates></Point>"));
}

TEST(KMLWriter, CompressWritesOnlyTheKmzAndEmptyCollectionsNothing)
{
  QTemporaryDir dir;
  TExportFeatureCollection empty(eetTerritory);
  // An empty result text means success, so having nothing to export is not an error, yet no file
  // may appear.
  EXPECT_EQ(TKMLWriter(KmlOptions()).WriteCollection(dir.filePath("Map.kml"), empty), "");
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  TExportFeatureCollection c(eetTerritory);
  c.Add(Polygons("A", "A", RGBColor(255, 0, 0), 1));
  // The name asks for .kml but compression decides the extension. The listing is compared as a
  // whole, so a .kml left beside the .kmz would fail, and the check has to run before Plain is
  // written to the same folder.
  EXPECT_EQ(TKMLWriter(KmlOptions(0.4, 6, true)).WriteCollection(dir.filePath("Map.kml"), c), "");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Map.kmz"});
  // The reverse case: without compression a .kmz name turns into .kml.
  EXPECT_EQ(TKMLWriter(KmlOptions()).WriteCollection(dir.filePath("Plain.kmz"), c), "");
  EXPECT_TRUE(QFile::exists(dir.filePath("Plain.kml")));
  // A folder that cannot exist: the Part's message, nothing left behind.
  QFile blocker(dir.filePath("file"));
  // Opening for writing creates an ordinary file. Using its name as a folder then fails whatever
  // rights the user running the test has.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(TKMLWriter(KmlOptions()).WriteCollection(dir.filePath("file/Map.kml"), c), "Error Saving File");
}

// An independent check of KML and KMZ files: xmllint, python's XML parser
// and zipfile, GDAL's KML and LIBKML drivers.
const char* kKmlPeer = R"PY(
import json, re, subprocess, sys, tempfile, zipfile, os
from xml.etree import ElementTree as ET
from osgeo import gdal, ogr
gdal.UseExceptions()
errors = []
def check(c, m):
    if not c and len(errors) < 40:
        errors.append(m)
FORBIDDEN = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")
def clean(s):
    return FORBIDDEN.sub("", s.strip().replace("&", "+"))
def number(v):
    t = format(v, ",.6f").rstrip("0").rstrip(".")
    return "0" if t == "-0" else t
exp = json.load(open(sys.argv[2]))
ns = "{http://www.opengis.net/kml/2.2}"
scratch = tempfile.TemporaryDirectory()  # removed when the script ends
for item in exp["files"]:
    path = item["path"]
    if item["kmz"]:
        z = zipfile.ZipFile(path)
        infos = z.infolist()
        check([i.filename for i in infos] == [item["entry"]], "%s: entries %r" % (path, [i.filename for i in infos]))
        check(all(i.compress_type == zipfile.ZIP_DEFLATED for i in infos), path + ": not deflated")
        raw = z.read(infos[0].filename)
        kml = os.path.join(scratch.name, "entry.kml")
        open(kml, "wb").write(raw)
    else:
        raw = open(path, "rb").read()
        kml = path
    check(not raw.startswith(b"\xef\xbb\xbf"), path + ": byte-order mark")
    check(raw.count(b"\n") == raw.count(b"\r\n"), path + ": lines not CR LF")
    lint = subprocess.run(["xmllint", "--noout", kml], capture_output=True, text=True)
    check(lint.returncode == 0, path + ": xmllint " + lint.stderr)
    root = ET.fromstring(raw)
    marks = root.iter(ns + "Placemark")
    feats = exp["features"]
    marks = list(marks)
    check(len(marks) == len(feats), "%s: %d placemarks" % (path, len(marks)))
    for m, f in zip(marks, feats):
        name = m.find(ns + "name").text or ""
        check(name == clean(f["id"] if f["rings"] else f["name"]), "%s: name %r" % (path, name))
        check((m.find(ns + "description").text or "") == clean(f["name"]), path + ": description")
        data = [(d.get("name"), d.find(ns + "value").text or "") for d in m.iter(ns + "Data")]
        want = [(clean(n), number(v) if not isinstance(v, str) else clean(v)) for n, v in f["props"]]
        want.append(("Created Using:", "https://velnar.example/terivane"))
        check(data == want, "%s: data %r, expected %r" % (path, data, want))
        for c in m.iter(ns + "coordinates"):
            for triple in c.text.split():
                parts = triple.split(",")
                check(len(parts) == 3 and all(re.fullmatch(r"-?\d+\.\d{%d}" % exp["decimals"], p) for p in parts[:2]),
                      "%s: coordinate %r" % (path, triple))
    for driver in ("KML", "LIBKML"):
        # The plain KML driver reads a KMZ through GDAL's zip file system.
        target = "/vsizip/%s/%s" % (path, item["entry"]) if item["kmz"] and driver == "KML" else path
        ds = gdal.OpenEx(target, gdal.OF_VECTOR, allowed_drivers=[driver])
        check(ds is not None, "%s: %s cannot open it" % (path, driver))
        total = sum(ds.GetLayer(i).GetFeatureCount() for i in range(ds.GetLayerCount()))
        check(total == len(feats), "%s: %s reads %d features" % (path, driver, total))
        if driver == "LIBKML":
            names = [g.GetField("Name") for i in range(ds.GetLayerCount()) for g in ds.GetLayer(i)]
            check(names == [clean(f["id"] if f["rings"] else f["name"]) for f in feats], "%s: LIBKML names %r" % (path, names))
print(json.dumps({"errors": errors}))
)PY";

// Only the decimal point is replaced. Grouping stays as in the base class, which has none, so a
// number formatted through this locale would read 35,5.
struct TKmlCommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(KMLWriter, HostileNamesStayTextForEveryReader)
{
  // The locale takes ownership of the new facet. global() returns the previous locale, kept so
  // that it can be put back after the files are written.
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new TKmlCommaPoint));
  // Qt keeps its own default locale, separate from the C++ one, so both are switched to a decimal
  // comma.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QTemporaryDir dir;
  // Holds a tag, both kinds of quote, an ampersand, the end mark of a CDATA section, a control
  // character XML 1.0 forbids, and a non-ASCII letter. The script expects it trimmed, with + for
  // the ampersand and the control character dropped. The letter after \x01 must not be a hex
  // digit, or it would become part of the escape.
  const QString hostile = QString::fromUtf8(" <b>\"Bob's\" & ]]> \x01Ärger ");
  TExportFeatureCollection c(eetTerritory);
  TExportFeature& a = c.Add(Polygons(hostile + "ID", hostile, RGBColor(9, 8, 7), 1));
  a.AddProperty(hostile, hostile);
  // The script expects -1,234.5 here: grouped, with trailing zeros removed.
  a.AddProperty("Value <&>", -1234.5);
  c.Add(Polygons("Two", "Islands", RGBColor(9, 8, 7), 2));
  TExportFeature& p = c.Add(Point(hostile, -78.125, 35.5));
  p.AddProperty("Count", 3);

  QJsonArray features;
  for (const TExportFeature* f : c.Features()) {
    QJsonArray props;
    // Numbers stay JSON numbers and texts stay strings, because the script formats a value as a
    // number only when it is not a string.
    for (const TExportProperty& q : f->Properties())
      props.append(QJsonArray{q.Name(), q.IsNumeric() ? QJsonValue(q.ValueNum()) : QJsonValue(q.ValueStr())});
    // The rings flag tells the script whether the placemark name should come from the ID or from
    // the name.
    features.append(QJsonObject{{"id", f->ID()}, {"name", f->Name()}, {"props", props},
                                {"rings", f->GeometryType() != egtPoint}});
  }
  // Both files have to be written while the comma locales are in force, otherwise the coordinates
  // would prove nothing about them.
  ASSERT_EQ(TKMLWriter(KmlOptions()).WriteCollection(dir.filePath("Map.kml"), c), "");
  ASSERT_EQ(TKMLWriter(KmlOptions(0.4, 6, true)).WriteCollection(dir.filePath("Map.kmz"), c), "");
  std::locale::global(old);
  QLocale::setDefault(QLocale::c());

  QFile f(dir.filePath("expected.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The decimals value must agree with the KmlOptions default, since the script demands exactly
  // that many digits in longitude and latitude. The entry is the name expected inside the archive.
  f.write(QJsonDocument(QJsonObject{{"decimals", 6},
                                    {"features", features},
                                    {"files", QJsonArray{QJsonObject{{"path", dir.filePath("Map.kml")}, {"kmz", false}},
                                                         QJsonObject{{"path", dir.filePath("Map.kmz")},
                                                                     {"kmz", true},
                                                                     {"entry", "Map.kml"}}}}})
              .toJson());
  f.close();
  // The script reads its input path from the second argument, so the first word only fills the
  // place before it.
  const TPeerResult r = RunPeerPython(kKmlPeer, {"check", f.fileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  // Output that does not parse gives an empty object, which would otherwise look like a run
  // without errors.
  ASSERT_FALSE(out.isEmpty()) << r.fStdout.toStdString();
  QStringList errors;
  for (const QJsonValue& e : out["errors"].toArray())
    errors << e.toString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

} // namespace
